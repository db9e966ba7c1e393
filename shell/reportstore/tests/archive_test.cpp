// The archive of a computed form against a recording caller: the head, single values, and the
// three array layouts as the codec serialises them.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/report/objects.h"
#include "shell/core/zalArraysFuncs.h"
#include "shell/reports/frExternalView.h"
#include "shell/reportstore/zalArchiveSave.h"

namespace zorv {
namespace {

using dataserver::Variant;

// Takes the place of the caller that SaveArchive writes to, and keeps what it is handed so that
// the tests can read it afterwards. Prepare overwrites the head while Execute appends, so each
// save gets a Recorder of its own.
struct Recorder : ArchiveCaller {
  std::vector<Variant> head;
  std::vector<std::vector<Variant>> rows;
  bool closed = false;
  void Prepare(const std::vector<Variant>& h) override { head = h; }
  void Execute(const std::vector<Variant>& row) override { rows.push_back(row); }
  void Close() override { closed = true; }
};

// The form to be archived. `pages` holds bare pointers as SaveArchive takes them, and `owned`
// keeps the views alive for the length of the test. The views sit behind unique_ptr, so their
// addresses stay good when the vector grows. One empty page is there from the start.
struct Archive : ::testing::Test {
  std::vector<std::unique_ptr<TfrExternalView>> owned;
  std::vector<std::vector<const report::TfrView*>> pages{{}};

  // Builds one printed object and files it on a page. The defaults give a plain text outside any
  // array. The returned pointer lets a test change further fields before the save.
  TfrExternalView* View(const std::string& name, int x, int y, const std::string& text, int format = report::fcText,
                        const std::string& array = "", int type = 0, int order = 0, int page = 0) {
    auto v = std::make_unique<TfrExternalView>();
    v->Name = name;
    v->x = x;
    v->y = y;
    v->Format = report::MakeFormat(format, 0);
    v->Memo = {text};
    // The printed text ends with a line break and the memo does not. The tests expect values
    // without it, e.g. "(15)\r\n" as -15.0.
    v->PrintedText = text + "\r\n";
    v->ArrayNum = array;
    v->ArrayType = type;
    v->ArrayOrder = order;
    // Pages are added on demand: page 1 with only page 0 present resizes the list to 2.
    if (pages.size() <= size_t(page)) pages.resize(size_t(page) + 1);
    pages[size_t(page)].push_back(v.get());
    // The bare pointer has to be taken before the move in the next step, which leaves `v` null.
    owned.push_back(std::move(v));
    return owned.back().get();
  }
  // Turns a braced index path into the vector the array reader takes. The call's parentheses also
  // keep the commas of the path from splitting the arguments of the EXPECT macros.
  std::vector<int32_t> P(std::initializer_list<int32_t> path) { return path; }
};

TEST_F(Archive, TheEmptyArrayIsTheCodecsFourBytes) {
  // The length 8 is given because the text holds two zero bytes; without it the string would end
  // after "#52A".
  EXPECT_EQ(WriteArrayString(ListArray{}), std::string("#52A\x00\x00\x7C\x40", 8));
}

TEST_F(Archive, SingleValuesByTypeWithNegativeBracketsAndTheHead) {
  View("Sum", 10, 10, "(15)", report::fcNumber);
  View("Big", 10, 30, "1 234,56", report::fcNumber);
  View("Text", 10, 50, base::utf8ToCp1251("Итог"));
  View("OnDate", 10, 70, "01.03.2026", report::fcDate);
  View("Empty", 10, 90, "", report::fcDate);
  View("Flag", 10, 110, "T", report::fcBoolean);
  // Seven views are placed and six rows expected: this one is left out by its own flag.
  View("NotArchived", 10, 130, "x")->SaveInArxiv = false;
  ArchiveOptions o;
  o.variant = *base::Guid::parse("{00000000-0000-0000-0000-0000000000A1}");
  o.preparedBytes = "PAGES";
  o.variantCode = "001";
  Recorder r;
  SaveArchive(pages, o, r);
  EXPECT_TRUE(r.closed);
  ASSERT_EQ(r.head.size(), 6u);
  EXPECT_EQ(r.head[0].asText(), "{00000000-0000-0000-0000-0000000000A1}");
  EXPECT_EQ(r.head[1].byteData(), "PAGES");
  EXPECT_EQ(r.head[3].asInteger(), 1);
  ASSERT_EQ(r.rows.size(), 6u);
  // A number in brackets is a negative one: "(15)" arrives as -15.0 with the type letter N.
  EXPECT_EQ(r.rows[0], (std::vector<Variant>{Variant("Sum"), Variant(-15.0), Variant("N")}));
  EXPECT_EQ(r.rows[1], (std::vector<Variant>{Variant("Big"), Variant(1234.56), Variant("N")}));
  EXPECT_EQ(r.rows[2][1].asText(), base::cp1251ToCp866(base::utf8ToCp1251("Итог"))) << "single texts in OEM";
  // Dates travel as yyyymmdd, so 01.03.2026 becomes 20260301. An empty date keeps that width as
  // eight blanks.
  EXPECT_EQ(r.rows[3][1].asText(), "20260301");
  EXPECT_EQ(r.rows[4][1].asText(), "        ");
  EXPECT_EQ(r.rows[5][1].asText(), "T");
}

TEST_F(Archive, TheTemplateRoutineWithAPointReadsACommaNumberAsAnErrorNamingTheObject) {
  View("Big", 10, 10, "1 234,56", report::fcNumber);
  ArchiveOptions o;
  o.fromPages = false;
  o.decimal = '.';
  // With a blank as the group sign and a point as the decimal sign, the comma in "1 234,56" has no
  // meaning, so the text is no number.
  o.thousands = ' ';
  Recorder r;
  try {
    SaveArchive(pages, o, r);
    FAIL() << "an unreadable number must stop the save";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Big"), std::string::npos);
  }
  // The caller is closed although the save ended in an exception. The head had already gone out by
  // then, but no row had.
  EXPECT_TRUE(r.closed);
  EXPECT_TRUE(r.rows.empty());
  ASSERT_EQ(r.head.size(), 6u);
  EXPECT_TRUE(r.head[1].isEmpty());
}

// A number printed by a fixed or grouped format with a decimal comma is read by that comma, also
// on a desktop whose locale writes a point and groups with commas (it read 53400,00 as 5340000).
TEST_F(Archive, NumbersAreReadWithTheSeparatorsTheirFormatPrintedThemWith) {
  View("Grouped", 10, 10, "53 400,00", report::fcNumber)->Format = report::MakeFormat(report::fcNumber, 2, 2, ',');
  View("Fixed", 10, 30, "53400,50", report::fcNumber)->Format = report::MakeFormat(report::fcNumber, 1, 2, ',');
  // The opposite case: here the format's point agrees with the options, but the groups are parted
  // by a blank where the options name a comma.
  View("Point", 10, 50, "1 234.25", report::fcNumber)->Format = report::MakeFormat(report::fcNumber, 2, 2, '.');
  ArchiveOptions o;
  o.decimal = '.';
  o.thousands = ',';
  Recorder r;
  SaveArchive(pages, o, r);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0][1], Variant(53400.0));
  EXPECT_EQ(r.rows[1][1], Variant(53400.5));
  EXPECT_EQ(r.rows[2][1], Variant(1234.25));
}

TEST_F(Archive, VerticalArrayRowsByNameAndTheLongestRowDeclared) {
  // Two cells of one name on one line go to two rows.
  View("Code", 10, 10, "A", report::fcText, "01", 1, 1);
  // Same name, left and top as the cell before it, so only the order number tells the two apart.
  // Both belong to the column "Code": A goes to its first row and B to its second.
  View("Code", 10, 10, "B", report::fcText, "01", 1, 2);
  View("Qty", 60, 10, "5", report::fcNumber, "01", 1, 3);
  Recorder r;
  ArchiveOptions o;
  SaveArchive(pages, o, r);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0].asText(), "01");
  EXPECT_EQ(r.rows[0][2].asText(), "A");
  const std::string a = r.rows[0][1].asText();
  // A path {0} asks for the number of rows and {n, 0} for the length of row n, with false as the
  // last argument; with true the element itself is read. Indexes start at 1, and row 1 holds the
  // names.
  EXPECT_EQ(ArrayValueOrCount(a, P({0}), false), data::Value(int64_t(3))) << "header row and two rows";
  EXPECT_EQ(ArrayValueOrCount(a, P({1, 0}), false), data::Value(int64_t(2)));
  // Row 3 holds only "B", since Qty has a single cell, yet it declares two elements.
  EXPECT_EQ(ArrayValueOrCount(a, P({3, 0}), false), data::Value(int64_t(2))) << "as long as the longest row";
  EXPECT_EQ(ArrayValueOrCount(a, P({1, 1}), true), data::Value(std::string("Code")));
  EXPECT_EQ(ArrayValueOrCount(a, P({1, 2}), true), data::Value(std::string("Qty")));
  EXPECT_EQ(ArrayValueOrCount(a, P({2, 1}), true), data::Value(std::string("A")));
  EXPECT_EQ(ArrayValueOrCount(a, P({3, 1}), true), data::Value(std::string("B")));
}

TEST_F(Archive, HorizontalArrayColumnsByLeftAndTheTemplateStopsAtTheFirstColumnsLength) {
  View("Name", 10, 10, "x1", report::fcText, "07");
  View("Name", 10, 30, "x2", report::fcText, "07");
  View("Sum", 90, 10, "1,5", report::fcNumber, "07");
  View("Sum", 90, 30, "2", report::fcNumber, "07");
  View("Sum", 90, 50, "3", report::fcNumber, "07", 0, 0, 1);  // a longer column on the next page
  ArchiveOptions o;
  o.fromPages = false;
  o.decimal = ',';
  Recorder t;
  SaveArchive(pages, o, t);
  const std::string a = t.rows.at(0)[1].asText();
  // The first column has two cells, so the template routine writes the header and two rows, which
  // makes 3. The third Sum from the second page is dropped.
  EXPECT_EQ(ArrayValueOrCount(a, P({0}), false), data::Value(int64_t(3)));
  EXPECT_EQ(ArrayValueOrCount(a, P({1, 2}), true), data::Value(std::string("Sum")));
  EXPECT_EQ(ArrayValueOrCount(a, P({2, 1}), true), data::Value(std::string("x1")));
  EXPECT_EQ(ArrayValueOrCount(a, P({2, 2}), true), data::Value(1.5));
  EXPECT_EQ(ArrayValueOrCount(a, P({3, 2}), true), data::Value(2.0));
  EXPECT_EQ(ArrayValueOrCount(a, P({0}), false), data::Value(int64_t(3))) << "the third cell is not written";

  o.fromPages = true;
  Recorder p;
  SaveArchive(pages, o, p);
  // The pages routine goes by the longest column: the header and three rows make 4, although Name
  // has only two cells.
  EXPECT_EQ(ArrayValueOrCount(p.rows.at(0)[1].asText(), P({0}), false), data::Value(int64_t(4)))
      << "the pages routine writes every cell";
}

TEST_F(Archive, ConsoleLayoutCarriesNamesLettersAndRowLabels) {
  View("Label", 0, 10, "Row one");
  // The row label is named "label" while the view is called "Label", so the match must not depend
  // on letter case. The text of that view becomes the label of the row.
  View("Name", 10, 10, "x1", report::fcText, "09")->ExportTxtRow = "label";
  View("Sum", 90, 10, "7", report::fcNumber, "09");
  ArchiveOptions o;
  o.consoleDatabase = true;
  Recorder r;
  SaveArchive(pages, o, r);
  ASSERT_EQ(r.rows.size(), 2u) << "the label is a single value of its own";
  const std::string a = r.rows[1][1].asText();
  // The three parts are the array's number, the list of columns as name and type letter, and one
  // data row. That row holds its label at 1 and its values at 2, so {3, 1, 2, 2} is the second
  // column's 7.
  EXPECT_EQ(ArrayValueOrCount(a, P({0}), false), data::Value(int64_t(3)));
  EXPECT_EQ(ArrayValueOrCount(a, P({1}), true), data::Value(std::string("09")));
  EXPECT_EQ(ArrayValueOrCount(a, P({2, 2, 1}), true), data::Value(std::string("Sum")));
  EXPECT_EQ(ArrayValueOrCount(a, P({2, 2, 2}), true), data::Value(std::string("N")));
  EXPECT_EQ(ArrayValueOrCount(a, P({3, 1, 1}), true), data::Value(std::string("Row one")));
  EXPECT_EQ(ArrayValueOrCount(a, P({3, 1, 2, 2}), true), data::Value(7.0));
}

}  // namespace
}  // namespace zorv
