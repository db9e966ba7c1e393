// The browser control: a frame window holding an adopted text browser that shows local HTML
// files. Nothing remote is fetched: a URL of any other scheme answers 0.
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

#include <cctype>
#include <optional>
#include <string>

#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/gdi/adopt.h"

using namespace zorv::kit;

namespace {

constexpr const char* kBrowserClass = "WND_XS_BROWSER";

xsBrowser* browserOf(xsControl* c) { return as<xsBrowser>(c); }

// "scheme:" with two or more letters before the colon (one letter is a drive).
std::optional<std::string> schemeOf(const std::string& url) {
  size_t i = 0;
  while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
    ++i;
  if (i < 2 || i >= url.size() || url[i] != ':' || !std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  return url.substr(0, i);
}

// The file a path names without regard to letter case, when it is one.
std::optional<std::string> existingFile(const std::string& path) {
  auto found = zorv::base::findExisting(path);
  if (!found || !QFileInfo(QString::fromStdString(*found)).isFile()) return std::nullopt;
  return found;
}

// The local file a URL names, when it names one that exists.
std::optional<std::string> localFile(const char* url) {
  std::string text = zorv::base::cp1251ToUtf8(url);
  if (auto scheme = schemeOf(text)) {
    if (!zorv::base::equalNoCase1251(*scheme, "file")) return std::nullopt;
    text = QUrl(QString::fromStdString(text)).toLocalFile().toStdString();
    if (text.empty()) return std::nullopt;
  }
  return existingFile(zorv::base::toLinuxPath(text));
}

// A clicked link: an anchor of the page or an existing local file is shown; anything else leaves
// the page as it is (the text browser itself would empty it for a page it cannot load).
void followLink(QTextBrowser* view, const QUrl& link) {
  const QUrl target = view->source().resolved(link);
  if (!target.isLocalFile()) return;
  if (target.adjusted(QUrl::RemoveFragment) == view->source().adjusted(QUrl::RemoveFragment)) {
    if (target.hasFragment()) view->scrollToAnchor(target.fragment());
    return;
  }
  const auto found = existingFile(target.toLocalFile().toStdString());
  if (!found) return;
  QUrl shown = QUrl::fromLocalFile(QString::fromStdString(*found));
  shown.setFragment(target.fragment());
  view->setSource(shown);
}

int browserOnSize(xsControl* c) {
  followClientSize(c);
  if (browserOf(c)->view) MoveWindow(browserOf(c)->view, 0, 0, c->width, c->height, TRUE);
  return 1;
}

}  // namespace

namespace zorv::kit {

bool browserStartup() { return registerKitClass(kBrowserClass, 0, controlWndProc, 0, LoadCursor(0, IDC_ARROW)); }

void browserShutdown() { UnregisterClass(kBrowserClass, 0); }

}  // namespace zorv::kit

XSKIT_API xsControl* xsBrowserInit(xsControl* parent, const char* name) {
  if (!parent || !name || !*name) return nullptr;
  auto* b = make<xsBrowser>();
  xsControl* c = &b->ctl;
  c->anchor = 3;
  c->tabStop = 1;
  c->visible = 1;
  c->enabled = 1;
  c->name = copyText(name);
  c->create = xsBrowserCreate;
  c->destroy = xsBrowserDestroy;
  c->size = browserOnSize;
  joinParent(c, parent);
  return c;
}

XSKIT_API int xsBrowserCreate(xsControl* c) {
  if (!c) return 0;
  if (c->hwnd && IsWindow(c->hwnd)) return browserOf(c)->browser ? 1 : 0;
  if (!createControlWindow(c, WS_EX_TRANSPARENT, kBrowserClass, WS_CLIPSIBLINGS | WS_TABSTOP)) return 0;
  if (c->onCreated) c->onCreated(c);
  if (!stillAlive(c->hwnd, c)) return 0;
  auto* view = new QTextBrowser;
  // Links are followed only to local files; nothing opens outside the control.
  view->setOpenExternalLinks(false);
  view->setOpenLinks(false);
  QObject::connect(view, &QTextBrowser::anchorClicked, view, [view](const QUrl& link) { followLink(view, link); });
  view->setGeometry(0, 0, c->width, c->height);
  xsBrowser* b = browserOf(c);
  b->view = adoptWidget(view, c->hwnd);
  b->browser = b->view ? view : nullptr;
  if (!b->view) delete view;
  return b->browser ? 1 : 0;
}

XSKIT_API int xsBrowserNavigate(xsControl* c, const char* url) {
  if (!c || !browserOf(c)->browser || !url || !IsWindow(browserOf(c)->view)) return 0;
  const auto file = localFile(url);
  if (!file) return 0;
  static_cast<QTextBrowser*>(browserOf(c)->browser)->setSource(QUrl::fromLocalFile(QString::fromStdString(*file)));
  return 1;
}

XSKIT_API int xsBrowserDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  // The text browser is a child of the frame's widget and goes with it.
  detachControl(c);
  release(c->name);
  release(c);
  *address = nullptr;
  return 1;
}
