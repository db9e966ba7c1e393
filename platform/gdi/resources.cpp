/*
 * Loads pictures and icons, keeps popup menus and shows message boxes through Qt, behind
 * Windows-style calls. Loaded pictures, icons and menus are put in the object table and callers
 * hold only handles, which each menu call looks up again. A menu is a plain list of items until it
 * is tracked; then a hook may answer for the user, or a QMenu is built from a copy of the list.
 * Most failures are reported by a zero result, often with the last error set.
 */
#include "platform/gdi/resources.h"

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/gdi/errors.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/windows.h"
#include "platform/gdi/windowstate.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QPointer>
#include <QStyle>

namespace zorv::gdi {
namespace {

// Holds items in the order they were appended, separators included. No Qt object belongs to it, so
// it can be filled and changed without a widget.
struct Menu final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Menu;
  ObjectKind kind() const override { return kKind; }
  std::vector<MenuItem> items;
};

// Built on first use and empty until a hook is set. It is returned by reference so that
// setPopupMenuHook can swap its content.
PopupMenuHook& menuHook() {
  static PopupMenuHook hook;
  return hook;
}

// The labels in this source are UTF-8, while message box text is Windows-1251.
ui::MessageButton button(const char* utf8, int result) { return {base::utf8ToCp1251(utf8), result}; }

// The file of a picture: a file name (found without regard to letter case) or a named resource.
std::optional<QString> pictureFile(const char* name, UINT flags) {
  if (!name || !*name) return std::nullopt;
  if (flags & LR_LOADFROMFILE) {
    auto found = base::findExisting(base::toLinuxPath(name));
    if (found) return QString::fromStdString(*found);
    return std::nullopt;
  }
  // Resource paths are case-sensitive, so the name is tried as given and then in capitals, each
  // with four endings; the first that exists wins. "idb_choice" tries ":/res/idb_choice", then the
  // same with .bmp, .png and .ico, and only then ":/res/IDB_CHOICE".
  for (const QString& n : {QString::fromLatin1(name), QString::fromLatin1(name).toUpper()})
    for (const char* ext : {"", ".bmp", ".png", ".ico"}) {
      QString path = ":/res/" + n + ext;
      if (QFile::exists(path)) return path;
    }
  return std::nullopt;
}

// The icon image of the size nearest to the one asked.
QImage readIcon(const QString& file, int width, int height) {
  QImageReader reader(file);
  QImage best;
  // A reader may report zero images for a format that does not tell its count; one read is tried
  // even then.
  for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (image.isNull()) continue;
    // Only widths are compared, and on a tie the earlier image stays. For 32 asked, images of 16
    // and 48 are both 16 away, so the 16 is kept; a later one of 32 would replace it.
    if (best.isNull() || std::abs(image.width() - width) < std::abs(best.width() - width)) best = image;
  }
  if (!best.isNull() && best.size() != QSize(width, height))
    best = best.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // If nothing could be read this stays a null image, which LoadImage checks for.
  return best.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// The file is looked up before the type is checked, so a missing file is reported as such even for
// an unsupported type.
HANDLE LoadImage(HINSTANCE, const char* name, UINT type, int width, int height, UINT flags) {
  auto file = pictureFile(name, flags);
  if (!file) {
    setLastError((flags & LR_LOADFROMFILE) ? ERROR_FILE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (type == IMAGE_ICON) {
    // A width or height of zero or less means the system icon size, each on its own.
    int w = width > 0 ? width : GetSystemMetrics(SM_CXICON), h = height > 0 ? height : GetSystemMetrics(SM_CYICON);
    QImage image = readIcon(*file, w, h);
    if (image.isNull()) {
      setLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    auto icon = std::make_shared<Icon>();
    icon->image = std::move(image);
    return addObject(icon);
  }
  if (type != IMAGE_BITMAP) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  QImage image(*file);
  if (image.isNull()) {
    setLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // The loops below read pixels as 32-bit values, so the conversion has to come first.
  image = image.convertToFormat(kSurfaceFormat);
  // Scales only when both sides are given. Fast scaling picks existing pixels and blends none, so
  // the exact colour match below still works afterwards.
  if (width > 0 && height > 0) image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (flags & LR_LOADTRANSPARENT) {
    // Copied out before the loop, because the top-left pixel is itself the first to be replaced.
    // Every pixel of exactly this value changes, also inside the picture.
    uint32_t key = reinterpret_cast<const uint32_t*>(image.constScanLine(0))[0];
    uint32_t window = pixelOf(GetSysColor(COLOR_WINDOW));
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if (row[x] == key) row[x] = window;
    }
  }
  return addObject(std::make_shared<Bitmap>(std::move(image)));
}

// One icon is made on the first call and its handle is given to every caller, whatever the id.
HICON LoadIcon(HINSTANCE, int) {
  static HICON application = [] {
    auto icon = std::make_shared<Icon>();
    icon->stock = true;
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The style's icon needs a QApplication. Without one the icon stays transparent, and the first
    // result is kept for the rest of the run.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
      image = app->style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32).toImage()
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    icon->image = image;
    return addObject(icon);
  }();
  return application;
}

HMENU CreatePopupMenu() { return addObject(std::make_shared<Menu>()); }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  auto m = objectOf<Menu>(menu);
  if (!m) {
    setLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Separators and null texts are stored with an empty string, since a std::string must not be
  // built from null.
  m->items.push_back(MenuItem{flags, UINT(id), (flags & MF_SEPARATOR) || !text ? std::string() : text});
  return TRUE;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  auto m = objectOf<Menu>(menu);
  if (!m) return -1;
  // A position counts separators, an id skips them. If several items share an id, the last one is
  // taken.
  MenuItem* target = nullptr;
  if (flags & MF_BYPOSITION) {
    if (item < m->items.size()) target = &m->items[item];
  } else {
    for (auto& i : m->items)
      if (i.id == item && !(i.flags & MF_SEPARATOR)) target = &i;
  }
  if (!target) return -1;
  int previous = int(target->flags & (MF_GRAYED | MF_DISABLED));
  // Only the two state bits are replaced and the other flags stay. Passing 0 to a grayed item
  // enables it and returns MF_GRAYED.
  target->flags = (target->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

// The lookup by type comes first, so a handle of another kind is not removed here.
BOOL DestroyMenu(HMENU menu) { return objectOf<Menu>(menu) ? removeObject(menu) : FALSE; }

// The swap leaves the old hook in the parameter and returns it, so a caller can put it back later.
// An empty function turns the hook off.
PopupMenuHook setPopupMenuHook(PopupMenuHook hook) {
  std::swap(menuHook(), hook);
  return hook;
}

int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
  auto m = objectOf<Menu>(menu);
  if (!m) {
    setLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  std::vector<MenuItem> items = m->items;  // the menu may be changed or destroyed meanwhile
  UINT chosen = 0;
  std::optional<UINT> answer;
  // An answer of 0 means that nothing was chosen and still keeps the menu from showing; only an
  // empty optional leads to the real one.
  if (auto& hook = menuHook()) answer = hook(items);
  if (answer) {
    chosen = *answer;
  } else {
    // The owner may be destroyed while the menu is up (its deferred delete runs inside exec) and
    // takes its child menu with it: the menu lives on the heap and is deleted only if still there.
    QPointer<QMenu> popup = new QMenu(widgetOf(hwnd));
    for (const auto& item : items) {
      if (item.flags & MF_SEPARATOR) {
        popup->addSeparator();
        continue;
      }
      QAction* action = popup->addAction(base::toQString(item.text));
      action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
      action->setData(item.id);
    }
    QAction* a = popup->exec(QPoint(x, y));
    // If the owner took the menu with it, the action is gone too and must not be read; chosen then
    // stays 0.
    if (popup) {
      if (a) chosen = a->data().toUInt();
      delete popup.data();
    }
  }
  if (flags & TPM_RETURNCMD) return int(chosen);
  // Posted, not sent: the window handles the command after this function has returned.
  if (chosen && !(flags & TPM_NONOTIFY)) PostMessage(hwnd, WM_COMMAND, chosen, 0);
  return chosen != 0;
}

int MessageBox(HWND, const char* text, const char* caption, UINT type) {
  ui::MessageBoxParams p;
  p.text = text ? text : "";
  p.caption = caption ? caption : "Error";
  // The low four bits choose the button set; plain MB_OK and unknown values fall to the single OK
  // button.
  switch (type & 0x0F) {
    case MB_OKCANCEL: p.buttons = {ui::okButton(), ui::cancelButton()}; break;
    case MB_YESNOCANCEL: p.buttons = {ui::yesButton(), ui::noButton(), ui::cancelButton()}; break;
    case MB_YESNO: p.buttons = {ui::yesButton(), ui::noButton()}; break;
    case MB_RETRYCANCEL: p.buttons = {button("Повтор", IDRETRY), ui::cancelButton()}; break;
    case MB_ABORTRETRYIGNORE:
      p.buttons = {button("Прервать", IDABORT), button("Повтор", IDRETRY), button("Пропустить", IDIGNORE)};
      break;
    default: p.buttons = {ui::okButton()}; break;
  }
  // Counts from zero: MB_YESNOCANCEL with MB_DEFBUTTON2 gives 1, the No button.
  p.defaultButton = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  switch (type & 0xF0) {
    case MB_ICONERROR: p.icon = ui::MessageIcon::Error; break;
    case MB_ICONQUESTION: p.icon = ui::MessageIcon::Question; break;
    case MB_ICONWARNING: p.icon = ui::MessageIcon::Warning; break;
    case MB_ICONINFORMATION: p.icon = ui::MessageIcon::Information; break;
    default: break;
  }
  return ui::messageBox(p);
}

}  // namespace zorv::gdi
