/*
 * Small controls and components that give Qt widgets or plain data a class table, through which
 * forms and scripts reach their properties by name. Each staticClassInfo builds its table once, on
 * the first call, and keeps it for the rest of the program. The longest path is the picture's:
 * stored bytes and picture files both end in TPicture::SetData, which decodes them and calls
 * OnChange, and xbImage answers that by resizing and repainting.
 */
#include "shell/controls/PlainControls.h"

#include "platform/ui/dialogs.h"

#include <QFileDialog>
#include <QPainter>
#include <cstring>
#include <optional>

#include "platform/base/paths.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/filedialogs.h"
#include "shell/controls/Styles.h"

namespace zorv {

// ---- frame ------------------------------------------------------------------------------------

xbFrame::xbFrame(ui::Component* owner) : xbWidget<QFrame>(owner) {
  resize(185, 105);
  ApplyColorScheme(*this);
}

void xbFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!ParentColor) p.fillRect(rect(), ui::toQColor(Color));
  QFontMetrics fm(font());
  // Half the caption's height down, so the border runs level with the middle of the text. With a
  // font 16 high, top is 8.
  int top = Caption.empty() ? 0 : fm.height() / 2;
  p.setPen(ui::toQColor(ColorBorder));
  // drawRect puts its right and bottom edges one pixel beyond the size given, hence the 1 taken
  // off: at 185 by 105 they fall on 184 and 104.
  p.drawRect(QRect(0, top, width() - 1, height() - 1 - top));
  if (Caption.empty()) return;
  QString text = QtText(Caption);
  QRect label(8, 0, fm.horizontalAdvance(text) + 4, fm.height());
  // Drawn after the border, to wipe it behind the caption; the 4 added to the width leaves about 2
  // pixels free on each side.
  if (!ParentColor) p.fillRect(label, ui::toQColor(Color));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(label, Qt::AlignCenter, text);
}

const ui::ClassInfo& xbFrame::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbFrame", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbFrame>(*ci)
        .creatable()
        .text("Caption", &xbFrame::Caption)
        .colour("Color", &xbFrame::Color)
        .colour("ColorBorder", &xbFrame::ColorBorder)
        .boolean("ParentColor", &xbFrame::ParentColor);
    return ci;
  }();
  return *info;
}

// ---- splitter ---------------------------------------------------------------------------------

xbSpliter::xbSpliter(ui::Component* owner) : xbWidget<QFrame>(owner) {
  resize(3, 100);
  setCursor(Qt::SplitHCursor);
}

const ui::ClassInfo& xbSpliter::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbSpliter", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbSpliter>(*ci)
        .creatable()
        .boolean("Beveled", &xbSpliter::Beveled)
        .boolean("AutoSnap", &xbSpliter::AutoSnap)
        .integer("MinSize", &xbSpliter::MinSize)
        .enumeration("ResizeStyle", {"rsNone", "rsLine", "rsUpdate", "rsPattern"}, &xbSpliter::ResizeStyle)
        .colour("Color", &xbSpliter::Color);
    return ci;
  }();
  return *info;
}

// ---- picture ----------------------------------------------------------------------------------

void TPicture::SetData(std::string data) {
  data_ = std::move(data);
  pixmap_ = QPixmap();
  // A short string naming the graphic's class, then for the file formats a 32-bit length and
  // the file's bytes; every length is checked against what is there.
  if (!data_.empty()) {
    // "TBitmap" is stored with the byte 7 before it, so the 32-bit length is read at offset 8 and
    // the file starts at 12. A name that runs past the data decodes nothing. The name is not
    // compared with anything: Qt finds the format from the file's bytes.
    size_t nameLength = static_cast<unsigned char>(data_[0]);
    size_t at = 1 + nameLength;
    if (at <= data_.size()) {
      std::string rest = data_.substr(at);
      if (rest.size() >= 4) {
        uint32_t n = 0;
        std::memcpy(&n, rest.data(), 4);
        if (n <= rest.size() - 4 && pixmap_.loadFromData(reinterpret_cast<const uchar*>(rest.data() + 4), n)) {
          if (OnChange) OnChange();
          return;
        }
      }
      // Without a fitting length, or when those bytes do not decode, all that follows the name is
      // tried as the picture.
      pixmap_.loadFromData(reinterpret_cast<const uchar*>(rest.data()), uint(rest.size()));
    }
  }
  if (OnChange) OnChange();
}

bool TPicture::LoadFromFile(const std::string& fileName) {
  if (fileName.empty()) {
    SetData({});
    return true;
  }
  std::optional<std::string> path = base::findExisting(base::toLinuxPath(fileName));
  std::optional<std::string> bytes = path ? base::readFile(*path) : std::nullopt;
  // A throwaway pixmap tries the bytes first, since SetData drops the current picture before it
  // decodes the new one.
  if (!bytes || !QPixmap().loadFromData(reinterpret_cast<const uchar*>(bytes->data()), uint(bytes->size())))
    return false;
  // Kept as a stored form writes it: the graphic's class, the length and the file's bytes.
  const bool jpeg = bytes->size() > 2 && uint8_t((*bytes)[0]) == 0xFF && uint8_t((*bytes)[1]) == 0xD8;
  // JPEG is told by its first two bytes, FF D8. Any other format Qt could read is stored as
  // "TBitmap", which still loads because SetData skips over the name.
  const std::string kind = jpeg ? "TJPEGImage" : "TBitmap";
  std::string data(1, char(kind.size()));
  data += kind;
  const uint32_t n = uint32_t(bytes->size());
  data.append(reinterpret_cast<const char*>(&n), 4);
  data += *bytes;
  SetData(std::move(data));
  return true;
}

const ui::ClassInfo& TPicture::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TPicture", nullptr);
    ui::PropertyInfo p;
    p.name = "Data";
    p.kind = ui::PropKind::Binary;
    p.getText = [](const ui::Persistent& o) { return static_cast<const TPicture&>(o).Data(); };
    // Going through SetData means that stored bytes are decoded and reported by OnChange just like
    // those of a file.
    p.setText = [](ui::Persistent& o, std::string v) { static_cast<TPicture&>(o).SetData(std::move(v)); };
    ci->addProperty(std::move(p));
    return ci;
  }();
  return *info;
}

xbImage::xbImage(ui::Component* owner) : xbWidget<QLabel>(owner) {
  resize(105, 105);
  // The control follows its picture through this one callback, so assigning another would end the
  // resizing and repainting. An emptied picture leaves the size as it was.
  Picture.OnChange = [this] {
    if (AutoSize && !Picture.Pixmap().isNull()) resize(Picture.Pixmap().size());
    update();
  };
}

void xbImage::paintEvent(QPaintEvent*) {
  const QPixmap& pm = Picture.Pixmap();
  if (pm.isNull()) return;
  QPainter p(this);
  // Without Stretch, Proportional only shrinks: 200 by 100 in a control of 105 by 105 is drawn 105
  // by 52, while 50 by 50 keeps its size. With both set, the small one grows to 105 by 105.
  QSize size = pm.size();
  if (Stretch) size = Proportional ? pm.size().scaled(this->size(), Qt::KeepAspectRatio) : this->size();
  else if (Proportional && (size.width() > width() || size.height() > height()))
    size = pm.size().scaled(this->size(), Qt::KeepAspectRatio);
  // A centred picture larger than the control gets a negative offset and is cropped on both sides:
  // 205 wide in 105 starts at -50.
  QPoint at = Center ? QPoint((width() - size.width()) / 2, (height() - size.height()) / 2) : QPoint(0, 0);
  p.drawPixmap(QRect(at, size), pm);
}

const ui::ClassInfo& xbImage::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbImage", &xbControl::staticClassInfo());
    // PictureFile reads as empty and is not stored; the picture's bytes are kept through Picture,
    // not a path.
    ui::ClassBuilder<xbImage>(*ci)
        .creatable()
        .object("Picture", &xbImage::Picture)
        .boolean("Stretch", &xbImage::Stretch)
        .boolean("Center", &xbImage::Center)
        .boolean("Proportional", &xbImage::Proportional)
        .boolean("Transparent", &xbImage::Transparent)
        .boolean("AutoSize", &xbImage::AutoSize)
        // A script names a picture file; the empty name clears the picture.
        .text("PictureFile", [](const xbImage&) { return std::string(); },
              [](xbImage& i, std::string file) { i.Picture.LoadFromFile(file); })
        .notStored();
    return ci;
  }();
  return *info;
}

// ---- file-open dialog -------------------------------------------------------------------------

bool xbOpenDialog::Execute() {
  QFileDialog dialog(nullptr, QtText(Title), QtText(InitialDir));
  dialog.setFileMode(QFileDialog::ExistingFile);
  ui::applyFileFilter(dialog, Filter, FilterIndex, DefaultExt);
  // A cancelled dialog leaves FileName as it was. The emptiness test guards first(), which needs
  // an entry.
  if (ui::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = TextOf(dialog.selectedFiles().first());
  return true;
}

const ui::ClassInfo& xbOpenDialog::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbOpenDialog", &ui::Component::staticClassInfo());
    // The order of the Options names is their bit order: the starting value 4 is 1 << 2, the third
    // name, ofHideReadOnly.
    ui::ClassBuilder<xbOpenDialog>(*ci)
        .creatable()
        .text("DefaultExt", &xbOpenDialog::DefaultExt)
        .text("FileName", &xbOpenDialog::FileName)
        .text("Filter", &xbOpenDialog::Filter)
        .integer("FilterIndex", &xbOpenDialog::FilterIndex)
        .text("InitialDir", &xbOpenDialog::InitialDir)
        .text("Title", &xbOpenDialog::Title)
        .set("Options",
             {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
              "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
              "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
              "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
              "ofDontAddToRecent", "ofForceShowHidden"},
             &xbOpenDialog::Options);
    return ci;
  }();
  return *info;
}

// ---- data source and image list ---------------------------------------------------------------

const ui::ClassInfo& xbADSDataSource::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbADSDataSource", &TDataSource::staticClassInfo());
    // Adds no property to those of TDataSource's table, just a class name that can be created.
    ui::ClassBuilder<xbADSDataSource>(*ci).creatable();
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& TImageList::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TImageList", &ui::Component::staticClassInfo());
    // Bitmap is published as raw bytes and is not decoded here, so setting Width or Height leaves
    // it untouched.
    ui::ClassBuilder<TImageList>(*ci)
        .creatable()
        .integer("Width", &TImageList::Width)
        .integer("Height", &TImageList::Height)
        .integer("AllocBy", &TImageList::AllocBy)
        .binary("Bitmap", &TImageList::Bitmap);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
