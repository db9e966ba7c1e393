/*
 * Splits a data file into blocks, encodes each as an Aztec symbol in a bitmap file, and spreads
 * the bitmaps over the barcode objects of a prepared report. The single manager owns the source
 * file name, the temporary folder and the sorted file list; the objects reach it through
 * AztecManager, so they share one file name. ApplyToPages drives the work: it refreshes the
 * bitmaps if they are out of date, loads the objects of the pages, has each one compose its
 * picture with StartComposite, AddBlock and FinishComposite, and saves the pages again.
 */
#include "shell/reports/zalAztecView.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <zint.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>

#include "platform/base/paths.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/report/prepared.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"

namespace zorv {

using report::W;

namespace {

// Empty until RegisterAztecView fills it and again after UnRegisterAztecView, so users of the
// manager have to test for null.
std::unique_ptr<TZorvAztecViewManeger>& ManagerSlot() {
  static std::unique_ptr<TZorvAztecViewManeger> manager;
  return manager;
}

// One block as a 1-bit picture: black modules on white.
std::optional<QImage> EncodeBlock(std::string_view bytes) {
  // The symbol owns the bitmap, so the pixels are copied into the image before ZBarcode_Delete,
  // which every path after creation reaches.
  zint_symbol* symbol = ZBarcode_Create();
  if (!symbol) return std::nullopt;
  symbol->symbology = BARCODE_AZTEC;
  symbol->input_mode = DATA_MODE;
  symbol->scale = 1.0f;
  std::optional<QImage> out;
  // Zint's warnings lie below ZINT_ERROR, so a symbol made with a warning is still used.
  if (ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), 0) <
          ZINT_ERROR &&
      symbol->bitmap) {
    QImage image(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < symbol->bitmap_height; ++y)
      for (int x = 0; x < symbol->bitmap_width; ++x) {
        // Zint's buffer holds three bytes per pixel, row after row without padding. In a symbol 50
        // pixels wide, pixel (2, 1) starts at 3 * (1 * 50 + 2) = 156. Its first byte is enough to
        // tell black from white.
        const unsigned char* px = symbol->bitmap + 3 * (size_t(y) * size_t(symbol->bitmap_width) + size_t(x));
        image.setPixel(x, y, px[0] < 128 ? 1 : 0);
      }
    out = std::move(image);
  }
  ZBarcode_Delete(symbol);
  return out;
}

// A plain threshold is used because a scattering dither would put stray dots into the modules.
QImage ToMono(const QImage& image) {
  return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

}  // namespace

int CreateAztecBarCodeFiles(const std::string& source, const std::string& folder, int option) {
  (void)option;  // one symbol size rule for every block
  // The name comes from a script, in the system's 8-bit text; a Cyrillic file it wrote lies on the
  // disk under its UTF-8 name, which the exact name never found.
  const std::optional<std::string> found = base::findExisting(source);
  std::optional<std::string> data = found ? base::readFile(*found) : std::nullopt;
  // Returns 0 for a missing or empty file or a missing folder, and 1 when every block was written.
  // Files written before a failure stay in the folder, and EnsureBitmaps clears them away.
  if (!data || data->empty() || !base::folderExists(folder)) return 0;
  int number = 0;
  for (size_t at = 0; at < data->size(); at += kAztecBlockBytes) {
    // substr shortens the last piece, so data of two and a half blocks gives three files, the last
    // from the half block.
    std::optional<QImage> block = EncodeBlock(std::string_view(*data).substr(at, kAztecBlockBytes));
    if (!block) return 0;
    char name[32];
    // The zero padding makes sorting by name, as EnsureBitmaps does, give the order of the blocks:
    // block0002 comes before block0010.
    std::snprintf(name, sizeof name, "block%04d.bmp", ++number);
    if (!block->save(QString::fromStdString(base::joinPath(folder, name)), "BMP")) return 0;
  }
  return 1;
}

// ---- TZorvAztecView -------------------------------------------------------------------------

namespace {

// Barcode objects alive (templates and prepared copies): the header's flag follows it.
int& LiveAztecViews() {
  static int count = 0;
  return count;
}

void AztecViewArrived() {
  ++LiveAztecViews();
  if (report::TfrReport* current = report::frCurrent().report) current->ReportData.HasAztecViews = 1;
}

}  // namespace

TZorvAztecView::TZorvAztecView() : TfrView(report::gtAddIn) {
  dx = 55;
  dy = 280;
  AztecViewArrived();
}

// A copy has to be counted as well, because its destructor lowers the count; otherwise the flag
// would drop while barcode objects were still alive.
TZorvAztecView::TZorvAztecView(const TZorvAztecView& other)
    : TfrView(other), SelfDrawingView(other), Orientation(other.Orientation), Picture(other.Picture),
      blocks_(other.blocks_), offset_(other.offset_) {
  AztecViewArrived();
}

TZorvAztecView::~TZorvAztecView() {
  // Only the last object to go clears the flag, and only on the report that is current at that
  // moment.
  if (--LiveAztecViews() > 0) return;
  if (report::TfrReport* current = report::frCurrent().report) current->ReportData.HasAztecViews = 0;
}

// Must run before the first AddBlock. With orientation 1 the picture starts empty and grows
// downwards; otherwise it has the size of the object and is filled from its right edge to the
// left.
void TZorvAztecView::StartComposite() {
  blocks_ = 0;
  if (Orientation == 1) {
    Picture = QImage();
    offset_ = 0;
  } else {
    Picture = QImage(std::max(1, dx), std::max(1, dy), QImage::Format_RGB32);
    Picture.fill(Qt::white);
    offset_ = dx;
  }
}

void TZorvAztecView::AddBlock(const QImage& blockImage) {
  const QImage block = blockImage.convertToFormat(QImage::Format_RGB32);
  if (Orientation == 1) {
    // The picture becomes as wide as the widest block and gains 20 rows of white under each one.
    // Two blocks 60 high start at rows 0 and 80 and give a height of 160, so offset_ stays equal
    // to the height.
    QImage grown(std::max(Picture.width(), block.width()), Picture.height() + block.height() + 20, QImage::Format_RGB32);
    grown.fill(Qt::white);
    QPainter painter(&grown);
    if (!Picture.isNull()) painter.drawImage(0, 0, Picture);
    painter.drawImage(0, offset_, block);
    painter.end();
    Picture = std::move(grown);
    offset_ += block.height() + 20;
  } else {
    if (Picture.isNull()) StartComposite();
    // With dx = 280 and blocks 60 high, the first takes columns 220 to 279, the gap of 20 moves
    // offset_ to 200, and the second starts at column 140.
    offset_ -= block.height();
    // The block turned onto its side; what falls outside the picture is cut off.
    for (int y = 0; y < block.height(); ++y)
      for (int x = 0; x < block.width(); ++x) {
        const int tx = offset_ + y, ty = x;
        if (tx >= 0 && ty >= 0 && tx < Picture.width() && ty < Picture.height()) Picture.setPixel(tx, ty, block.pixel(x, y));
      }
    offset_ -= 20;
  }
  ++blocks_;
}

// A false result only reports more than three blocks; the picture is kept and converted all the
// same.
bool TZorvAztecView::FinishComposite() {
  if (!Picture.isNull()) Picture = ToMono(Picture);
  return blocks_ <= 3;
}

void TZorvAztecView::ReadFields(report::StreamReader& s, uint8_t, const report::StreamMode&) {
  // The name goes to the shared manager, so the object read last decides the source file, and the
  // bitmaps are marked out of date.
  SetPropValue("FILENAME", s.String());
  Orientation = s.Int() & 0x7F;
  // The stored number is the stream position just after the picture, not its length. It is checked
  // against the current position and the stream size before anything is read; a value equal to the
  // current position means no picture.
  const int32_t end = s.Int();
  if (end < 0 || size_t(end) < s.Position() || size_t(end) > s.Size())
    throw report::ReportLoadError(report::UnreadableTemplate("у штрихкода ") + Name + report::W(" повреждён рисунок"));
  Picture = QImage();
  if (size_t(end) > s.Position()) {
    std::string_view bytes = s.Bytes(size_t(end) - s.Position());
    if (!Picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "BMP"))
      throw report::ReportLoadError(report::UnreadableTemplate("у штрихкода ") + Name + report::W(" повреждён рисунок"));
  }
}

void TZorvAztecView::WriteFields(report::StreamWriter& s, const report::StreamMode&) const {
  s.String(AztecManager() ? AztecManager()->SourceFile : std::string());
  s.Int(Orientation);
  QByteArray bytes;
  if (!Picture.isNull()) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Picture.save(&buffer, "BMP");
  }
  // The 4 is the size of this number itself. At position 100 with 500 bytes of picture it stores
  // 604; the reader stands at 104 after reading it and takes 604 - 104 = 500 bytes.
  s.Int(int32_t(s.Position() + 4 + size_t(bytes.size())));
  s.Bytes(std::string_view(bytes.constData(), size_t(bytes.size())));
}

void TZorvAztecView::DefineProperties(report::PropList& list) const {
  TfrView::DefineProperties(list);
  list.push_back(report::MakeProp("FileName", report::PropType::String));
  // The names stand in the order of the stored values: the first is 0, the second is 1.
  list.push_back(report::MakeProp("Orientation", report::PropType::Enumeration, 0, W("горизонтальная;вертикальная")));
}

std::optional<report::Value> TZorvAztecView::GetPropValue(std::string_view n) {
  if (n == "FILENAME") return AztecManager() ? AztecManager()->SourceFile : std::string();
  if (n == "ORIENTATION") return int64_t(Orientation);
  return TfrView::GetPropValue(n);
}

bool TZorvAztecView::SetPropValue(std::string_view n, const report::Value& v) {
  if (n == "FILENAME") {
    if (AztecManager()) AztecManager()->SetSourceFile(report::ToText(v));
  } else if (n == "ORIENTATION") {
    // The mask is the one ReadFields applies and keeps the value within 0 to 127; 129 becomes 1.
    Orientation = int32_t(report::ToInt64(v)) & 0x7F;
  } else {
    return TfrView::SetPropValue(n, v);
  }
  return true;
}

void TZorvAztecView::Draw(QPainter& painter, const report::RenderOptions& options) const {
  const QRectF rect(x, y, dx, dy);
  painter.save();
  if (options.designer) {
    painter.setPen(Qt::black);
    painter.drawRect(rect);
    QString text = report::QText(W("Штрих-код Aztec"));
    painter.translate(rect.center());
    if (Orientation == 1) painter.rotate(-90);
    // The text box is centred on the origin, which now lies at the middle of the object, and is
    // twice its size, so the caption also fits when turned. For 55 by 280 it is 560 by 110 before
    // the turn.
    painter.drawText(QRectF(-rect.height(), -rect.width(), 2 * rect.height(), 2 * rect.width()), Qt::AlignCenter, text);
  } else if (!Picture.isNull()) {
    // The picture keeps its own size and is not scaled to the frame. On screen the excess is cut
    // at the frame; for a printer it is not, and the picture is reduced to black and white.
    if (!options.printer) painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawImage(QRectF(x, y, Picture.width(), Picture.height()), options.printer ? ToMono(Picture) : Picture);
  }
  painter.restore();
}

// ---- TZorvAztecViewManeger -------------------------------------------------------------------

TZorvAztecViewManeger::TZorvAztecViewManeger() {
  Encoder = [](const std::string& source, const std::string& folder, int option) {
    return CreateAztecBarCodeFiles(source, folder, option);
  };
  // The user learns why the barcode button gave no barcodes.
  ShowMessage = [](const std::string& text) { report::ShowMessageBox(std::string(), text, ui::MessageIcon::Warning); };
}

TZorvAztecViewManeger::~TZorvAztecViewManeger() { RemoveBitmaps(); }

// Only marks the bitmaps as stale. Files stays as it is until the next EnsureBitmaps, so changing
// the name costs no encoding.
void TZorvAztecViewManeger::SetSourceFile(const std::string& name) {
  SourceFile = name;
  OutOfDate = true;
}

void TZorvAztecViewManeger::RemoveBitmaps() {
  std::error_code ec;
  for (const auto& f : Files) std::filesystem::remove(f, ec);
  Files.clear();
  // Folder is empty until one has been made, and the test keeps remove_all from being called on an
  // empty path. Errors go into ec and are ignored, so this can run from the destructor and when
  // nothing exists.
  if (!Folder.empty()) std::filesystem::remove_all(Folder, ec);
  Folder.clear();
}

void TZorvAztecViewManeger::EnsureBitmaps() {
  if (!OutOfDate) return;
  if (SourceFile.empty()) {
    // No data file: the blocks of an earlier file must not reach this report's objects.
    RemoveBitmaps();
    OutOfDate = false;
    return;
  }
  RemoveBitmaps();
  // A folder of our own that nobody else can enter or guess.
  std::string pattern = base::joinPath(QDir::tempPath().toStdString(), "bazXXXXXX");
  // mkdtemp writes the final name over the X characters in place, so pattern holds the real path
  // afterwards. On failure OutOfDate stays set and the next call tries again.
  if (!mkdtemp(pattern.data())) {
    ShowMessage(W("Не удалось создать временную папку для штрих-кодов"));
    return;
  }
  ::chmod(pattern.c_str(), 0700);
  Folder = base::withTrailingSeparator(pattern);
  // Encoder can be replaced, and 1 is its only success code. The others show a message and fall
  // through to the cleanup with OutOfDate still set.
  switch (Encoder(SourceFile, Folder, Option)) {
    case 1:
      for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 4 && base::equalNoCase1251(name.substr(name.size() - 4), ".bmp"))
          Files.push_back(entry.path().string());
      }
      // A directory is listed in no particular order, while ApplyToPages relies on the order of
      // the blocks.
      std::sort(Files.begin(), Files.end());
      OutOfDate = false;
      return;
    case 2: ShowMessage(W("Не найдена функция CreateAztecBarCodeFiles в библиотеке VAztecBarCode.dll")); break;
    case 3: ShowMessage(W("Не найдена библиотека VAztecBarCode.dll")); break;
    default:
      ShowMessage(W("Ошибочное завершение функции CreateAztecBarCodeFiles из библиотеки VAztecBarCode.dll"));
  }
  RemoveBitmaps();  // nothing half-made is handed out; still out of date
}

void TZorvAztecViewManeger::ApplyToPages(report::TfrPreparedPages& pages) {
  EnsureBitmaps();
  // Owns the objects that views points into, so it has to live until SaveObjects has written them
  // back.
  std::vector<std::vector<std::unique_ptr<report::TfrView>>> loaded;
  std::vector<TZorvAztecView*> views;
  for (int p = 0; p < pages.Count(); ++p) {
    loaded.push_back(pages.LoadObjects(p));
    for (const auto& o : loaded.back())
      if (auto* v = dynamic_cast<TZorvAztecView*>(o.get())) views.push_back(v);
  }
  if (views.empty()) return;
  const size_t v = views.size(), f = Files.size();
  for (size_t i = 0; i < v; ++i) {
    std::vector<std::string> mine;
    // Blocks are dealt out in turns, one to each object per round. With 3 objects and 7 files the
    // first gets files 0, 3 and 6, the second 1 and 4, the third 2 and 5; a tenth file would give
    // the first object a fourth block and bring up the message.
    for (size_t k = i; k < f; k += v) mine.push_back(Files[k]);
    if (mine.empty()) {
      views[i]->Picture = QImage();  // no stale barcode from an earlier run
      continue;
    }
    views[i]->StartComposite();
    for (const auto& file : mine) views[i]->AddBlock(QImage(QString::fromStdString(file)));
    if (!views[i]->FinishComposite())
      ShowMessage(W("Не правильно сформирован Aztec код.\r\nНа одной странице не может быть больше трех блоков. "
                    "Увеличьте количество страниц на которых может быть штрих код."));
  }
  for (int p = 0; p < pages.Count(); ++p) pages.SaveObjects(p, loaded[size_t(p)]);
}

TZorvAztecViewManeger* AztecManager() { return ManagerSlot().get(); }

void RegisterAztecView() {
  // A repeated call keeps the existing manager together with its file name and bitmaps.
  if (!ManagerSlot()) ManagerSlot() = std::make_unique<TZorvAztecViewManeger>();
  report::frRegisterObject("TZorvAztecView", [] { return std::make_unique<TZorvAztecView>(); }, "FR_AZTECVIEW",
                           W("TZorvAztecView - Двухмерный штрих-код \"Aztec\""));
}

void UnRegisterAztecView() {
  report::frUnRegisterObject("TZorvAztecView");
  // Destroying the manager also deletes its temporary folder; AztecManager returns null from here
  // on.
  ManagerSlot().reset();
}

}  // namespace zorv
