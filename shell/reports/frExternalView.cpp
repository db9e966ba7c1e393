/*
 * Stores, exposes and draws the memo-based report objects that carry submission settings beside
 * their text. Each class handles its own fields and passes the rest to its base, in the stream as
 * well as in property access. The read and write methods must keep the same field order, since the
 * stream calls carry no field names. In the cells view, count and width are tied through the
 * object's length along the text, and both place the separators and characters that Draw paints.
 */
#include "shell/reports/frExternalView.h"

#include <algorithm>
#include <stdexcept>

#include <QFontMetricsF>
#include <QPainter>

#include "platform/base/codepage.h"
#include "platform/report/registry.h"
#include "platform/report/text.h"
#include "platform/ui/colors.h"

namespace zorv {

using report::PropInfo;
using report::PropType;
using report::StreamMode;
using report::StreamReader;
using report::StreamWriter;
using report::Value;

namespace {

int32_t Int(const Value& v) { return int32_t(report::ToInt64(v)); }

}  // namespace

// ---- TfrExternalView ---------------------------------------------------------------------

TfrExternalView::TfrExternalView() : TfrMemoView(report::gtAddIn) {}

void TfrExternalView::ReadExternalFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  ExportTxtRow = s.String();
  ExportTxtCol = s.Int();
  SaveInArxiv = s.Bool();
  ArrayNum = s.String();
  ArrayType = s.Int();
  ArrayOrder = s.Int();
  PrintedText.clear();
  // Versions 0, 1 and 4 are read without the text; a string read there would take bytes of the
  // next field, which for a cells view is CellCount.
  if (mode.prepared && version > 1 && version != 4) {
    size_t start = s.Position();
    std::string text = s.String();
    // Records of some older writers carry no printed text here: the bytes belong to what follows.
    if (text.find('\0') != std::string::npos) s.Seek(start);
    else PrintedText = std::move(text);
  }
}

void TfrExternalView::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  TfrMemoView::ReadFields(s, version, mode);
  ReadExternalFields(s, version, mode);
}

// The printed text is taken from Memo, so a change to PrintedText alone does not reach the stream.
void TfrExternalView::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrMemoView::WriteFields(s, mode);
  s.String(ExportTxtRow);
  s.Int(ExportTxtCol);
  s.Bool(SaveInArxiv);
  s.String(ArrayNum);
  s.Int(ArrayType);
  s.Int(ArrayOrder);
  // Prepared pages hold the text as printed, also after a tool changed it there.
  if (mode.prepared) s.String(report::JoinLines(Memo));
}

// Strips the coded marks from the left: "^05^^Base" loses its first mark, the '^' at index 2 makes
// "05" the array number, and the next '^' selects type 1 and leaves "Base". Settings the name does
// not code keep their values, so the caller must set defaults first.
void TfrExternalView::ConvertLegacyName() {
  if (!Name.empty() && Name[0] == '^') {
    SaveInArxiv = true;
    std::string rest = Name.substr(1);
    if (rest.size() >= 3 && rest[2] == '^') {
      ArrayNum = rest.substr(0, 2);
      rest.erase(0, 3);
      if (!rest.empty() && rest[0] == '^') {
        ArrayType = 1;
        rest.erase(0, 1);
      } else {
        ArrayType = 0;
      }
    }
    SetPropValue("NAME", rest);
  }
  // For "X#07" the size is 4, so index 1 is tested; "07" gives 7 and the code shrinks to "X". The
  // digits are copied before resize cuts them off.
  if (NalogName.size() >= 3 && NalogName[NalogName.size() - 3] == '#') {
    std::string digits = NalogName.substr(NalogName.size() - 2);
    ArrayOrder = int32_t(report::ToInt64(Value(digits)));
    NalogName.resize(NalogName.size() - 3);
  }
}

void TfrExternalView::DefineProperties(report::PropList& list) const {
  TfrMemoView::DefineProperties(list);
  list.push_back(report::MakeProp("ExportTxtRow", PropType::String));
  list.push_back(report::MakeProp("ExportTxtCol", PropType::Integer));
  list.push_back(report::MakeProp("SaveInArxiv", PropType::Boolean));
  list.push_back(report::MakeProp("ArrayNum", PropType::String));
  list.push_back(report::MakeProp("ArrayType", PropType::Enumeration, 0, report::W("Гориз. массив;Вертик. массив")));
  list.push_back(report::MakeProp("ArrayOrder", PropType::Integer));
}

// Names are matched in upper case, unlike the spelling in DefineProperties, so a caller must pass
// them that way.
std::optional<Value> TfrExternalView::GetPropValue(std::string_view n) {
  if (n == "EXPORTTXTROW") return ExportTxtRow;
  if (n == "EXPORTTXTCOL") return int64_t(ExportTxtCol);
  if (n == "SAVEINARXIV") return SaveInArxiv;
  if (n == "ARRAYNUM") return ArrayNum;
  if (n == "ARRAYTYPE") return int64_t(ArrayType);
  if (n == "ARRAYORDER") return int64_t(ArrayOrder);
  return TfrMemoView::GetPropValue(n);
}

bool TfrExternalView::SetPropValue(std::string_view n, const Value& v) {
  if (n == "EXPORTTXTROW") ExportTxtRow = report::ToText(v);
  else if (n == "EXPORTTXTCOL") ExportTxtCol = Int(v);
  else if (n == "SAVEINARXIV") SaveInArxiv = report::ToBool(v);
  else if (n == "ARRAYNUM") ArrayNum = report::ToText(v);
  else if (n == "ARRAYTYPE") ArrayType = Int(v);
  else if (n == "ARRAYORDER") ArrayOrder = Int(v);
  else return TfrMemoView::SetPropValue(n, v);
  return true;
}

// ---- TfrCellsView ------------------------------------------------------------------------

TfrCellsView::TfrCellsView() {
  // Over the default five cells this gives the default cell width: 96 / 5 = 19.
  dx = 96;
  FrameTyp = report::frLeft | report::frTop | report::frRight | report::frBottom;
}

void TfrCellsView::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  if (version > 3) {
    TfrExternalView::ReadFields(s, version, mode);
  } else {
    // The older cells record: the memo's fields, then the cell fields; the external settings lie
    // in the name and the tax code.
    TfrMemoView::ReadFields(s, version, mode);
    // ConvertLegacyName sets only what it finds coded, so without these defaults an object read
    // over an earlier state would keep old settings.
    ExportTxtRow.clear();
    ExportTxtCol = 0;
    SaveInArxiv = true;
    ArrayNum.clear();
    ArrayType = 0;
    ArrayOrder = 0;
    PrintedText.clear();
  }
  // The cell fields end the record in every version. They bypass the checks of the setters, so
  // Draw has to test CellWidth itself.
  CellCount = s.Int();
  CellWidth = s.Int();
  CellFillAlign = s.Byte();
  if (version <= 3) ConvertLegacyName();
}

void TfrCellsView::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrExternalView::WriteFields(s, mode);
  s.Int(CellCount);
  s.Int(CellWidth);
  s.Byte(CellFillAlign);
}

// Integer division can leave an uncovered rest at the far end: a span of 96 with 10 cells gives a
// width of 9 and 6 left over.
void TfrCellsView::SetCellCount(int32_t n) {
  if (n <= 0) throw std::invalid_argument(report::W("Количество ячеек должно быть больше 0"));
  CellCount = n;
  CellWidth = Span() / n;
}

// The reverse of SetCellCount: a span of 96 and a width of 20 give 4 cells. A width above the span
// gives 0 cells, and then neither separators nor characters are placed.
void TfrCellsView::SetCellWidth(int32_t w) {
  if (w <= 0) throw std::invalid_argument(report::W("Ширина ячейки должна быть больше 0"));
  CellWidth = w;
  CellCount = Span() / w;
}

void TfrCellsView::DefineProperties(report::PropList& list) const {
  TfrExternalView::DefineProperties(list);
  static const char* const kRemoved[] = {"AutoWidth", "FormatStr", "HideZeros", "RTLReading", "Stretched",
                                         "Suppress",  "Underlines", "WordBreak", "WordWrap"};
  // This hides the names from the list only; GetPropValue and SetPropValue still pass them to the
  // base class.
  std::erase_if(list, [](const PropInfo& p) {
    return std::any_of(std::begin(kRemoved), std::end(kRemoved), [&](const char* r) { return p.name == r; });
  });
  list.push_back(report::MakeProp("CellCount", PropType::Integer));
  list.push_back(report::MakeProp("CellWidth", PropType::Integer));
  list.push_back(report::MakeProp("CellFillAlign", PropType::Enumeration, 0,
                                  report::W("заполнить ячейки с левого края;заполнить ячейки с правого края")));
}

std::optional<Value> TfrCellsView::GetPropValue(std::string_view n) {
  if (n == "CELLCOUNT") return int64_t(CellCount);
  if (n == "CELLWIDTH") return int64_t(CellWidth);
  if (n == "CELLFILLALIGN") return int64_t(CellFillAlign);
  return TfrExternalView::GetPropValue(n);
}

bool TfrCellsView::SetPropValue(std::string_view n, const Value& v) {
  if (n == "CELLCOUNT") SetCellCount(Int(v));
  else if (n == "CELLWIDTH") SetCellWidth(Int(v));
  else if (n == "CELLFILLALIGN") CellFillAlign = uint8_t(Int(v) ? 1 : 0);
  else if (n == "WIDTH") {
    dx = Int(v);
    // Keeps the count and rescales the cells: in a horizontal object 5 cells in a new width of 120
    // become 24 wide. The count can be 0 after SetCellWidth, hence the test before dividing.
    if (CellCount > 0) CellWidth = Span() / CellCount;
  } else return TfrExternalView::SetPropValue(n, v);
  return true;
}

std::vector<int32_t> TfrCellsView::SeparatorOffsets() const {
  std::vector<int32_t> out;
  // The outer edges belong to the frame, so 5 cells of 19 give four offsets: 19, 38, 57 and 76.
  for (int32_t i = 1; i < CellCount; ++i) out.push_back(i * CellWidth);
  return out;
}

// Text longer than the cells loses the end away from the alignment: with 5 cells "1234567" gives
// "12345" from the left and "34567" from the right. Both cases return ascending cell numbers.
std::vector<std::pair<int, QChar>> TfrCellsView::CellCharacters(const QString& firstLine) const {
  QString text = firstLine;
  // A trailing character of code 1 must go before counting, or right-aligned text would sit one
  // cell too far left.
  if (text.endsWith(QChar(1))) text.chop(1);
  std::vector<std::pair<int, QChar>> out;
  const int n = int(std::min<qsizetype>(text.size(), CellCount));
  if (CellFillAlign == 1) {
    // With 5 cells "123" puts 3 into cell 5, 2 into cell 4 and 1 into cell 3; the reversal then
    // restores reading order.
    for (int k = 0; k < n; ++k) out.emplace_back(CellCount - k, text[text.size() - 1 - k]);
    std::reverse(out.begin(), out.end());
  } else {
    for (int i = 0; i < n; ++i) out.emplace_back(i + 1, text[i]);
  }
  return out;
}

bool TfrCellsView::DrawsFrame(bool designer) const {
  if (CellCount > 100) return false;
  return designer || FrameTyp != 0;
}

void TfrCellsView::Draw(QPainter& painter, const report::RenderOptions& options) const {
  const QRectF rect(x, y, dx, dy);
  if (FillColor != report::clNone) painter.fillRect(rect, ui::toQColor(ui::Color(FillColor)));
  const bool vertical = Flags & report::flVertical;
  painter.save();
  if (options.designer && dx > 0 && dy > 0) {
    // Corner marks: an L of a 3- and a 4-pixel stroke at each corner.
    painter.setPen(QPen(Qt::black, 1));
    const double l = x, t = y, r = x + dx, b = y + dy;
    painter.drawLine(QPointF(l, t), QPointF(l + 3, t));
    painter.drawLine(QPointF(l, t), QPointF(l, t + 4));
    painter.drawLine(QPointF(r, t), QPointF(r - 3, t));
    painter.drawLine(QPointF(r, t), QPointF(r, t + 4));
    painter.drawLine(QPointF(l, b), QPointF(l + 3, b));
    painter.drawLine(QPointF(l, b), QPointF(l, b - 4));
    painter.drawLine(QPointF(r, b), QPointF(r - 3, b));
    painter.drawLine(QPointF(r, b), QPointF(r, b - 4));
  }
  if (DrawsFrame(options.designer)) {
    report::DrawFrame(painter, *this);
    QPen pen(ui::toQColor(ui::Color(FrameColor)));
    pen.setWidthF(std::max(1, FrameWidth));
    painter.setPen(pen);
    for (int32_t offset : SeparatorOffsets()) {
      if (vertical) painter.drawLine(QPointF(x, y + offset), QPointF(x + dx, y + offset));
      else painter.drawLine(QPointF(x + offset, y), QPointF(x + offset, y + dy));
    }
  }
  if (!Memo.empty() && CellWidth > 0) {
    QFont font = report::TemplateFont(*this, painter.device());
    painter.setFont(font);
    painter.setPen(ui::toQColor(ui::Color(FontColor)));
    // Set only after the frame and corner marks, which lie on the edges that this clip cuts off.
    painter.setClipRect(QRectF(x + 1, y, dx - 3, dy - 1), Qt::IntersectClip);
    QFontMetricsF fm(font, painter.device());
    for (const auto& [cell, ch] : CellCharacters(report::QText(Memo.front()))) {
      const double w = fm.horizontalAdvance(ch);
      // Distance along the text to the centred character: in cell 2 of width 19, a character 7
      // wide starts at 19 + 6 = 25.
      const double start = (cell - 1) * double(CellWidth) + (CellWidth - w) / 2;
      if (vertical) {
        // Cells run downwards; the character is turned to read downwards, centred in its cell.
        painter.save();
        // After the quarter turn the local x axis runs down the page and the local y axis runs
        // left, so the origin is the right edge of the line of text. With dx 20 and a font height
        // of 14 it lies at x + 17, and the line reaches to x + 3.
        painter.translate(x + (dx + fm.height()) / 2, y + start);
        painter.rotate(90);
        painter.drawText(QPointF(0, fm.ascent()), QString(ch));
        painter.restore();
      } else {
        painter.drawText(QPointF(x + start, y + (dy - fm.height()) / 2 + fm.ascent()), QString(ch));
      }
    }
  }
  painter.restore();
}

void RegisterExternalViews() {
  report::frRegisterObject("TfrCellsView", [] { return std::make_unique<TfrCellsView>(); }, "FR_CELLSVIEW",
                           "TfrCellsView");
  report::frRegisterObject(
      "TfrExternalView", [] { return std::make_unique<TfrExternalView>(); }, "FR_EXTERNALVIEW",
      report::W("TfrExternalView - данный объект позволяет сохранить данные в системные таблицы ЗОРВ"));
}

void UnRegisterExternalViews() {
  report::frUnRegisterObject("TfrCellsView");
  report::frUnRegisterObject("TfrExternalView");
}

}  // namespace zorv
