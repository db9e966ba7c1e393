// The wire side of temporary tables over a dataset of the framework.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/dates.h"
#include "platform/data/memdataset.h"
#include "server/protocol/protocol.h"
#include "shell/database/bexcept.h"
#include "shell/database/texts.h"
#include "shell/database/tmptable.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;

TEST(TmpTableTest, QueryTextAndServerNames) {
  // The blank between table name and condition is written even when the condition is empty, which
  // is why this text ends in one.
  EXPECT_EQ(TmpQueryText("enttype", ""), "select *,RecNo() as _RecNo_ from enttype ");
  EXPECT_EQ(TmpQueryText("label", "where lbl_active == .T."),
            "select *,RecNo() as _RecNo_ from label where lbl_active == .T.");
  EXPECT_EQ(TmpQueryText("pro!SVRGroups", "order by ORDERBY"), "select *,RecNo() as _RecNo_ from pro!SVRGroups order by ORDERBY");
  // The name goes into the SQL text unquoted, so an empty name, a blank, a semicolon, a quote or a
  // leading digit must raise instead of reaching the query.
  for (const char* bad : {"", "label; delete from users", "a b", "1table", "x'--"})
    EXPECT_THROW(TmpQueryText(bad, ""), BExcept) << bad;
  EXPECT_EQ(CleanServerText("\"C:\\SRV\\TMP\\{A}.is_tmp\" "), "C:\\SRV\\TMP\\{A}.is_tmp");
  // Hexadecimal 2A is 2 * 16 + 10 = 42; the next line shows that text after the eighth character
  // is ignored.
  EXPECT_EQ(NewRowNumber("0000002A"), 42);
  EXPECT_EQ(NewRowNumber("0000002Atail"), 42);
  // Fewer than eight characters give no number at all, not a short reading such as 0x12.
  EXPECT_EQ(NewRowNumber("12"), std::nullopt);
  EXPECT_EQ(NewRowNumber("0000002G"), std::nullopt);
}

TEST(TmpTableTest, WholeTableStreamIsTwoPaddedNames) {
  std::string s = WholeTableStream("label", "C:\\SRV\\TMP\\{6F9619FF-8B86-D011-B42D-00C04FC964FF}.is_tmp");
  // Two fields of 255 bytes make 510, and the folder of the path must not appear in either of
  // them.
  ASSERT_EQ(s.size(), 510u);
  EXPECT_EQ(s, padRight("label", 255) + padRight("{6F9619FF-8B86-D011-B42D-00C04FC964FF}.is_tmp", 255));
  EXPECT_THROW(WholeTableStream(std::string(256, 'x'), "a.dbf"), BExcept);
}

TEST(TmpTableTest, RowUpdateCarriesEveryColumnTyped) {
  data::MemDataSet ds;
  auto& defs = ds.GetFieldDefs();
  defs.Add("NAME", FieldType::String, 10);
  defs.Add("QTY", FieldType::Integer);
  defs.Add("PRICE", FieldType::Float);
  defs.Add("PAID", FieldType::Boolean);
  defs.Add("DAY", FieldType::Date);
  defs.Add("NOTE", FieldType::Memo);
  defs.Add("_RECNO_", FieldType::Integer);
  ds.Open();
  ds.AppendRecord({W("Иван"), int64_t(3), 2.5, true, Value(data::Date{base::julianFromYmd(2024, 2, 29)}),
                   std::string("a\r\nb"), int64_t(17)});
  auto field = [](const char* name, const char* wire) { return padRight(name, 20) + wire; };
  std::string head = padRight("orders", 255) + "0007";
  // After the name padded to 20 come two digits that vary with the field type, "02" for the
  // direction, an eight-digit length and the value: QTY 3 is "01", "02", "00000001", "3". The name
  // counts 4 because it is measured in Windows-1251 bytes. The positive argument 1 leaves the
  // stored record number 17 alone.
  EXPECT_EQ(RowUpdateStream("orders", ds, 1),
            head + field("NAME", "020200000004") + W("Иван") + field("QTY", "0102000000013") +
                field("PRICE", "0302000000032.5") + field("PAID", "050200000001Y") +
                field("DAY", "04020000000820240229") + field("NOTE", "020200000004a\r\nb") +
                field("_RECNO_", "01020000000217"));
  // A deletion sends the negated record number; nulls travel as their empty forms.
  ds.Edit();
  ds.FieldByName("QTY").Clear();
  ds.FieldByName("DAY").Clear();
  ds.FieldByName("PAID").Clear();
  ds.Post();
  // The column is named _RECNO_ here and _RecNo_ in the constant, so the replacement with -17 also
  // proves that the match ignores case.
  std::string del = RowUpdateStream("orders", ds, -17);
  EXPECT_NE(del.find(field("QTY", "0102000000010")), std::string::npos);
  EXPECT_NE(del.find(field("DAY", "040200000008        ")), std::string::npos);
  EXPECT_NE(del.find(field("PAID", "050200000001N")), std::string::npos);
  EXPECT_NE(del.find(field("_RECNO_", "010200000003-17")), std::string::npos);
}

TEST(TmpTableTest, ClosingDeletesOnlyTheServerTableFiles) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps test runs that overlap from deleting each other's
  // files.
  fs::path dir = fs::temp_directory_path() / ("zorv_tmptable_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  // The first three names share the GUID before their first dot and must go; the "x" after the
  // brace makes the last one a different base name.
  for (std::string name : {guid + ".is_tmp", guid + ".CDX", guid + ".fpt", std::string("other.dbf"), guid + "x.dbf"})
    std::ofstream(dir / name) << "x";
  // An empty directory could be removed by the same library call, so this one checks that the
  // search is limited to regular files.
  fs::create_directories(dir / (guid + ".dir"));
  std::string systemPath = dir.string() + "/" + guid + ".IS_TMP";
  EXPECT_EQ(DeleteTableFiles(systemPath), 3);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other.dbf", guid + ".dir", guid + "x.dbf"}));
  // A table whose name is not the server's temporary form is never deleted.
  EXPECT_EQ(DeleteTableFiles((dir / "other.dbf").string()), 0);
  EXPECT_TRUE(fs::exists(dir / "other.dbf"));
  EXPECT_EQ(DeleteTableFiles(systemPath), 0) << "a second close finds nothing";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zorv
