// The browser control: local HTML by path or file: URL shows in the text browser and is seen on
// the form; any other URL, a missing file or a folder answers 0 and shows nothing new, and a link
// leads only to a local page.
#include <gtest/gtest.h>

#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <string>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

// Writes a page into the folder; answers its path.
QString writePage(const QTemporaryDir& dir, const char* name, const char* html) {
  QFile file(dir.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name;
  file.write(html);
  return file.fileName();
}

// A 400 x 300 form that a browser fills, showing the page; answers the browser.
xsControl* showPage(const QString& path, xsControl*& form) {
  form = test::newForm("Help", 400, 300);
  xsControl* browser = xsBrowserInit(form, "help");
  xsControlMove(browser, 0, 0, 400, 300, 0);
  EXPECT_EQ(xsFormCreate(form), 1);
  EXPECT_EQ(xsBrowserNavigate(browser, path.toStdString().c_str()), 1);
  return browser;
}

TEST(Browser, ShowsLocalHtmlAndNothingElse) {
  QTemporaryDir dir;
  const QString path =
      writePage(dir, "Help.html", "<html><body><h1>Debugger help</h1><p>Press F8 to step.</p></body></html>");

  xsControl* form = test::newForm("Help", 500, 400);
  EXPECT_EQ(xsBrowserInit(form, nullptr), nullptr);
  EXPECT_EQ(xsBrowserInit(form, ""), nullptr);
  EXPECT_EQ(xsBrowserInit(nullptr, "b"), nullptr);
  xsControl* browser = xsBrowserInit(form, "help");
  xsControlMove(browser, 10, 10, 400, 300, 0);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsBrowser* b = as<xsBrowser>(browser);
  ASSERT_NE(b->browser, nullptr);
  auto* view = static_cast<QTextBrowser*>(b->browser);
  EXPECT_EQ(view->size(), QSize(400, 300));
  auto shown = [&] { return view->toPlainText().toStdString(); };

  struct Case {
    std::string url;
    int result;
  };
  const std::string local = path.toStdString();
  std::string upper = local;
  upper.replace(upper.size() - 9, 4, "HELP");  // found without regard to letter case
  const Case refused[] = {{"http://example.com/", 0}, {"https://example.com/a.html", 0},
                          {"ftp://host/Help.html", 0}, {"about:blank", 0},
                          {dir.filePath("none.html").toStdString(), 0}, {dir.path().toStdString(), 0}};
  for (const Case& c : refused) EXPECT_EQ(xsBrowserNavigate(browser, c.url.c_str()), c.result) << c.url;
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(xsBrowserNavigate(browser, upper.c_str()), 1);
  EXPECT_NE(shown().find("Debugger help"), std::string::npos);
  view->clear();
  const std::string url = QUrl::fromLocalFile(path).toString().toStdString();
  EXPECT_EQ(xsBrowserNavigate(browser, url.c_str()), 1) << url;
  EXPECT_NE(shown().find("Press F8"), std::string::npos);
  EXPECT_EQ(xsBrowserNavigate(nullptr, url.c_str()), 0);

  MoveWindow(browser->hwnd, 10, 10, 300, 200, TRUE);  // the view fills the frame
  EXPECT_EQ(view->size(), QSize(300, 200));
  DestroyWindow(form->hwnd);
  test::drain();
}

// The page is seen on the form's picture, not only held as text: large black letters on white.
TEST(Browser, ThePageIsSeenOnTheForm) {
  QTemporaryDir dir;
  xsControl* form = nullptr;
  showPage(writePage(dir, "big.html",
                     "<html><body style=\"color:#000;background:#fff\"><p style=\"font-size:60px\"><b>WWWW</b></p>"
                     "</body></html>"),
           form);
  test::drain();
  const QImage picture = widgetOf(form->hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 64;
  EXPECT_GT(dark, 500);
  DestroyWindow(form->hwnd);
  test::drain();
}

// A clicked link shows a local page it names; a remote or missing one leaves the page as it was.
TEST(Browser, LinksLeadOnlyToLocalPages) {
  QTemporaryDir dir;
  writePage(dir, "b.html", "<html><body><p>Second page</p></body></html>");
  xsControl* form = nullptr;
  xsControl* browser =
      showPage(writePage(dir, "a.html",
                         "<html><body><p>Start page</p><p><a href=\"http://example.com/x\">remote</a></p>"
                         "<p><a href=\"gone.html\">missing</a></p><p><a href=\"B.HTML\">next</a></p></body></html>"),
               form);
  auto* view = static_cast<QTextBrowser*>(as<xsBrowser>(browser)->browser);
  auto click = [&](const char* text) {  // the left button on the link's middle letter
    QTextCursor found = view->document()->find(QString::fromUtf8(text));
    ASSERT_FALSE(found.isNull()) << text;
    QTextCursor at(view->document());
    at.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QPoint p = view->cursorRect(at).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(p), QPointF(view->viewport()->mapToGlobal(p)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view->viewport(), &e);
    }
  };
  struct Case {
    const char* link;
    const char* shown;
  } cases[] = {{"remote", "Start page"}, {"missing", "Start page"}, {"next", "Second page"}};
  for (const Case& c : cases) {
    click(c.link);
    EXPECT_NE(view->toPlainText().toStdString().find(c.shown), std::string::npos) << c.link;
  }
  DestroyWindow(form->hwnd);
  test::drain();
}

}  // namespace
}  // namespace zorv::kit
