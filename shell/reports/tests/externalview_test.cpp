// External and cells views: properties, stream records (old cells records too), legacy names and
// the geometry of cells.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/report/codec.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "taxfixture.h"

namespace zorv {
namespace {

using report::W;

// Writes the view and reads it back in the same mode. The AtEnd check matters as much as the
// fields: a reader that takes fewer bytes than were written would leave whatever follows in a real
// stream out of step.
std::unique_ptr<report::TfrView> RoundTrip(const report::TfrView& view, bool prepared) {
  report::StreamWriter w;
  report::WriteObject(w, view, report::StreamMode{prepared});
  std::string bytes = w.Take();
  report::StreamReader r(bytes);
  auto back = report::ReadObject(r, report::StreamMode{prepared});
  EXPECT_TRUE(r.AtEnd());
  return back;
}

// The fields are set directly, not through SetCellCount or SetCellWidth, so the stream has to
// return the stored numbers as they are. The setters would derive one of the pair from the other.
TEST(ExternalView, FieldsSurviveTheStreamAndPreparedPagesCarryThePrintedText) {
  test::TaxObjects registered;
  TfrCellsView cells;
  cells.Name = "Inn";
  cells.ExportTxtRow = "R010";
  cells.ExportTxtCol = 4;
  cells.SaveInArxiv = false;
  cells.ArrayNum = "07";
  cells.ArrayType = 1;
  cells.ArrayOrder = 3;
  cells.NalogName = "AB0100";
  cells.Rotation = 270;
  cells.CellCount = 12;
  cells.CellWidth = 8;
  cells.CellFillAlign = 1;
  cells.Memo = {"7701", "line 2"};
  // The same object goes through both modes. A template record comes back with PrintedText empty,
  // while a prepared one carries the memo lines joined by CR LF, with no break after the last:
  // "7701\r\nline 2".
  for (bool prepared : {false, true}) {
    auto back = RoundTrip(cells, prepared);
    auto* c = dynamic_cast<TfrCellsView*>(back.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ExportTxtRow, "R010");
    EXPECT_EQ(c->ExportTxtCol, 4);
    EXPECT_FALSE(c->SaveInArxiv);
    EXPECT_EQ(c->ArrayNum, "07");
    EXPECT_EQ(c->ArrayType, 1);
    EXPECT_EQ(c->ArrayOrder, 3);
    EXPECT_EQ(c->NalogName, "AB0100");
    EXPECT_EQ(c->Rotation, 270);
    EXPECT_EQ(c->CellCount, 12);
    EXPECT_EQ(c->CellWidth, 8);
    EXPECT_EQ(c->CellFillAlign, 1);
    EXPECT_EQ(c->PrintedText, prepared ? "7701\r\nline 2" : "");
  }
}

// A cells record as older templates stored it: the memo's fields (no rotation), then the cells.
class OldCellsRecord : public report::TfrMemoView {
public:
  // The record is written under the name TfrCellsView, so reading it back builds the real cells
  // view and not this class. Version 3 is what marks the layout as the old one.
  OldCellsRecord() : TfrMemoView(report::gtAddIn) {}
  std::string ClassName() const override { return "TfrCellsView"; }
  uint8_t ObjectVersion() const override { return 3; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<OldCellsRecord>(*this); }
  // The memo's fields go to a writer of their own first, because their last four bytes, the
  // rotation, must be cut off before anything follows. The string is kept in a local since the
  // string_view only points into it. The numbers after it are the cell count 7, the cell width 13
  // and the fill alignment 1, in the order the reader expects.
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override {
    report::StreamWriter memo;
    TfrMemoView::WriteFields(memo, mode);
    std::string bytes = memo.Take();
    s.Bytes(std::string_view(bytes).substr(0, bytes.size() - 4));  // without Rotation
    s.Int(7);
    s.Int(13);
    s.Byte(1);
  }
};

// The old record has no fields for the archive settings, so they are taken out of the texts.
// "^05^^Base" gives the archive flag, array number "05", array type 1 and the name "Base"; "X#07"
// gives order 7 and the code "X". Rotation, absent from the record, comes back as 0.
TEST(ExternalView, AnOldCellsRecordTakesItsSettingsFromTheNameAndTheCode) {
  test::TaxObjects registered;
  OldCellsRecord old;
  old.Name = "^05^^Base";
  old.NalogName = "X#07";
  old.Memo = {"abc"};
  auto back = RoundTrip(old, false);
  auto* c = dynamic_cast<TfrCellsView*>(back.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name, "Base");
  EXPECT_TRUE(c->SaveInArxiv);
  EXPECT_EQ(c->ArrayNum, "05");
  EXPECT_EQ(c->ArrayType, 1);
  EXPECT_EQ(c->ArrayOrder, 7);
  EXPECT_EQ(c->NalogName, "X");
  EXPECT_EQ(c->Rotation, 0);
  EXPECT_EQ(c->CellCount, 7);
  EXPECT_EQ(c->CellWidth, 13);
  EXPECT_EQ(c->CellFillAlign, 1);
  EXPECT_EQ(c->Memo, std::vector<std::string>{"abc"});
}

// A leading caret marks an archived view, digits closed by a second caret are the array number,
// and a doubled caret after them sets type 1. In the code, "#" with two digits is the order and is
// cut off, even with nothing before it ("#15"). One digit is not enough: "A#1" stays whole.
TEST(ExternalView, ConvertLegacyName) {
  struct Case {
    const char* name;
    const char* code;
    const char* newName;
    const char* arrayNum;
    int arrayType;
    int order;
    const char* newCode;
  };
  for (const Case& c : {Case{"^Base", "AB", "Base", "", 0, 0, "AB"}, Case{"^12^Base", "", "Base", "12", 0, 0, ""},
                        Case{"^12^^Base", "AB#03", "Base", "12", 1, 3, "AB"}, Case{"Plain", "A#1", "Plain", "", 0, 0, "A#1"},
                        Case{"Plain", "#15", "Plain", "", 0, 15, ""}}) {
    SCOPED_TRACE(c.name);
    TfrExternalView v;
    v.Name = c.name;
    v.NalogName = c.code;
    // Cleared first, so that a true value afterwards can only come from the caret in the name.
    v.SaveInArxiv = false;
    v.ConvertLegacyName();
    EXPECT_EQ(v.Name, c.newName);
    EXPECT_EQ(v.ArrayNum, c.arrayNum);
    EXPECT_EQ(v.ArrayType, c.arrayType);
    EXPECT_EQ(v.ArrayOrder, c.order);
    EXPECT_EQ(v.NalogName, c.newCode);
    EXPECT_EQ(v.SaveInArxiv, c.name[0] == '^');
  }
}

TEST(ExternalView, PropertiesByNameAndTheCellsViewsList) {
  TfrCellsView c;
  EXPECT_TRUE(c.SetProp("exporttxtrow", std::string("R1")));
  EXPECT_TRUE(c.SetProp("ArrayOrder", int64_t(4)));
  EXPECT_EQ(c.ExportTxtRow, "R1");
  EXPECT_EQ(report::ToInt64(*c.GetProp("ARRAYORDER")), 4);
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& p : c.Properties()) out.push_back(p.name);
    return out;
  }();
  for (const char* gone : {"FormatStr", "HideZeros", "Stretched", "WordWrap"})
    EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
  // Gives the position in the list. A name that is missing gives names.size(), which can neither
  // be less than another position nor equal the last index.
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("NalogName"), at("ExportTxtRow"));
  EXPECT_LT(at("ArrayOrder"), at("CellCount"));
  EXPECT_EQ(size_t(at("CellFillAlign")), names.size() - 1);
}

// Division drops the remainder: 96 / 5 gives 19. A new width keeps the count (150 / 5 = 30), and a
// new cell width changes the count (150 / 25 = 6). With flVertical the height is divided instead,
// so dy 40 and 4 cells give 10.
TEST(CellsView, CountAndWidthFollowEachOther) {
  TfrCellsView c;  // width 96, 5 cells
  EXPECT_EQ(c.CellWidth, 19);
  c.SetProp("Width", int64_t(150));
  EXPECT_EQ(c.CellWidth, 30);
  c.SetCellWidth(25);
  EXPECT_EQ(c.CellCount, 6);
  c.Flags |= report::flVertical;
  c.dy = 40;
  c.SetCellCount(4);
  EXPECT_EQ(c.CellWidth, 10);
  // Refused values must leave the view untouched, which is why the count and the width are
  // compared again after both throws.
  EXPECT_THROW(c.SetCellCount(0), std::invalid_argument);
  EXPECT_THROW(c.SetCellWidth(-1), std::invalid_argument);
  EXPECT_EQ(c.CellCount, 4);
  EXPECT_EQ(c.CellWidth, 10);
  try {
    c.SetCellCount(0);
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(e.what(), W("Количество ячеек должно быть больше 0"));
  }
}

// Five cells of 19 need four inner lines; there is none at 95, after the last cell. Cells are
// numbered from 1. Alignment 0 fills from the left and keeps the first five characters of a longer
// text, alignment 1 fills from the right and keeps the last five. The control character \x01 takes
// no cell.
TEST(CellsView, SeparatorsAndCharacterPlaces) {
  TfrCellsView c;
  EXPECT_EQ(c.SeparatorOffsets(), (std::vector<int32_t>{19, 38, 57, 76}));
  struct Case {
    uint8_t align;
    const char* text;
    std::vector<std::pair<int, char>> cells;
  };
  for (const Case& k : {Case{0, "AB", {{1, 'A'}, {2, 'B'}}}, Case{1, "AB", {{4, 'A'}, {5, 'B'}}},
                        Case{1, "ABCDEFG", {{1, 'C'}, {2, 'D'}, {3, 'E'}, {4, 'F'}, {5, 'G'}}},
                        Case{0, "ABCDEFG", {{1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'D'}, {5, 'E'}}},
                        Case{0, "AB\x01", {{1, 'A'}, {2, 'B'}}}}) {
    SCOPED_TRACE(k.text);
    c.CellFillAlign = k.align;
    auto placed = c.CellCharacters(QString::fromLatin1(k.text));
    ASSERT_EQ(placed.size(), k.cells.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].first, k.cells[i].first);
      EXPECT_EQ(placed[i].second, QChar(k.cells[i].second));
    }
  }
}

TEST(CellsView, DrawsSeparatorsOnlyUpToAHundredCells) {
  auto draw = [](TfrCellsView& c) {
    QImage image(200, 40, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so without the fill the white checks would mean
    // nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    report::DrawView(painter, c, report::RenderOptions{});
    return image;
  };
  TfrCellsView c;
  c.x = 10, c.y = 10, c.dy = 20;
  QImage five = draw(c);
  // The view starts at x 10, so the lines fall on pixels 29, 48, 67 and 86. Row 20 is in the
  // middle of the view's height, away from its edges, and pixel 38 lies between two lines.
  for (int sep : {19, 38, 57, 76}) EXPECT_EQ(five.pixelColor(10 + sep, 20), QColor(Qt::black)) << sep;
  EXPECT_EQ(five.pixelColor(10 + 28, 20), QColor(Qt::white));
  // The fields are set directly to pass the limit by one without touching the view's width. With
  // no text and no separators the whole image must stay white.
  c.CellCount = 101;
  c.CellWidth = 1;
  QImage many = draw(c);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(many.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}

}  // namespace
}  // namespace zorv
