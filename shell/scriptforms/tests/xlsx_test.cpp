// Spreadsheet opening: a DBF table becomes an .xlsx workbook, read back here from its zip parts.
#include <zip.h>

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "shell/database/ZrvEnv.h"
#include "shell/database/sde.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/RunFormLinks.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/fExcel.h"
#include "serverscript.h"

// The export a script reaches by name; named here so that this program, the bridge's host, has it.
extern "C" void StartXLSSheet(const char* fileName);

namespace zorv::testing {
namespace {

std::string ZipPart(const std::string& file, const char* name) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::string out;
  zip_stat_t st;
  if (zip_stat(z, name, 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
      out.resize(size_t(st.size));
      out.resize(size_t(std::max<zip_int64_t>(0, zip_fread(f, out.data(), st.size))));
      zip_fclose(f);
    }
  }
  zip_close(z);
  return out;
}

// The XML element of a cell ("<c r="C3" .../>" or "<c r="C3" ...>...</c>").
std::string CellXml(const std::string& sheet, const std::string& ref) {
  size_t at = sheet.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return {};
  size_t selfClosed = sheet.find("/>", at), open = sheet.find('>', at);
  if (selfClosed != std::string::npos && selfClosed < open + 1 && selfClosed + 1 == open) return sheet.substr(at, selfClosed + 2 - at);
  return sheet.substr(at, sheet.find("</c>", at) + 4 - at);
}

class XlsxTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    env.SetDeleted(true);
    temp = dir / "tmp";
    std::filesystem::create_directories(temp);
    ActiveConfig.TempPath = temp;
    SetSpreadsheetOpener({[this] { return openerPresent; },
                          [this](const std::vector<std::string>& argv) {
                            launched.push_back(argv);
                            return true;
                          }});
  }
  void TearDown() override {
    SetSpreadsheetOpener({});
    ShellTest::TearDown();
  }
  // NAME C(100), LONGAMOUNT N(6,2), DOC_DATE D, PAID L: three records, the second deleted, the
  // third without a date.
  std::string MakeTable(const std::string& folder, const std::string& name) {
    std::string file = folder + "/" + name;
    {
      std::lock_guard lock(SdeLock());
      SdeApi& sx = Sde();
      int area = sx.sx_CreateNew(file.c_str(), "ZCREATE", 2, 3);
      EXPECT_GT(area, 0);
      sx.sx_CreateField("NAME", "C", 100, 0);
      sx.sx_CreateField("LONGAMOUNT", "N", 6, 2);
      sx.sx_CreateField("DOC_DATE", "D", 8, 0);
      sx.sx_CreateField("PAID", "L", 1, 0);
      EXPECT_EQ(sx.sx_CreateExec(), 1);
      sx.sx_Select(area);
      sx.sx_Close();
    }
    TZorvTable t;
    t.SetTableName(file);
    t.Open();
    t.AppendRecord({std::string("first"), 1.5, data::Date{base::julianFromYmd(2024, 1, 31)}, true});
    t.AppendRecord({std::string("gone"), 2.0, data::Date{base::julianFromYmd(2024, 2, 1)}, true});
    t.AppendRecord({std::string("third"), 3.25, data::Value{}, false});
    t.First();
    t.Next();
    t.DeleteRecord();
    t.Close();
    return file;
  }

  TZrvEnv env;
  std::string temp;
  bool openerPresent = true;
  std::vector<std::vector<std::string>> launched;
};

TEST_F(XlsxTest, WorkbookOfATable) {
  std::string table = MakeTable(temp, "export.dbf");
  StartXLS(table);
  ASSERT_EQ(launched.size(), 1u) << ErrorLog();
  ASSERT_EQ(launched[0].size(), 2u);
  EXPECT_EQ(launched[0][0], "xdg-open");
  std::string xlsx = launched[0][1];
  EXPECT_EQ(std::filesystem::path(xlsx).parent_path(), std::filesystem::path(temp));
  EXPECT_EQ(std::filesystem::path(xlsx).extension(), ".xlsx");
  EXPECT_FALSE(std::filesystem::exists(table));  // the session's own file goes

  std::string sheet = ZipPart(xlsx, "xl/worksheets/sheet1.xml");
  std::string styles = ZipPart(xlsx, "xl/styles.xml");
  std::string strings = ZipPart(xlsx, "xl/sharedStrings.xml");
  ASSERT_FALSE(sheet.empty());
  // Widths: min(60, max(data size, name length) + 1); libxlsxwriter stores them with its padding.
  EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"60.7"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<col min=\"2\" max=\"2\" width=\"11.7"), std::string::npos) << sheet;
  // Header and two records; the deleted one is not there.
  EXPECT_NE(strings.find(">NAME<"), std::string::npos);
  EXPECT_NE(strings.find(">first<"), std::string::npos);
  EXPECT_NE(strings.find(">third<"), std::string::npos);
  EXPECT_EQ(strings.find(">gone<"), std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"3\""), std::string::npos);
  EXPECT_EQ(sheet.find("<row r=\"4\""), std::string::npos);
  EXPECT_NE(CellXml(sheet, "B3").find("<v>3.25</v>"), std::string::npos) << CellXml(sheet, "B3");
  // The null date is an empty cell, not a zero date.
  std::string nullDate = CellXml(sheet, "C3");
  ASSERT_FALSE(nullDate.empty());
  EXPECT_EQ(nullDate.find("<v>"), std::string::npos) << nullDate;
  // Logical values are boolean cells, not the English words of their text.
  EXPECT_NE(CellXml(sheet, "D2").find("t=\"b\""), std::string::npos) << CellXml(sheet, "D2");
  EXPECT_NE(CellXml(sheet, "D2").find("<v>1</v>"), std::string::npos) << CellXml(sheet, "D2");
  EXPECT_NE(CellXml(sheet, "D3").find("<v>0</v>"), std::string::npos) << CellXml(sheet, "D3");
  EXPECT_EQ(strings.find("True"), std::string::npos) << strings;
  EXPECT_EQ(strings.find("False"), std::string::npos) << strings;
  // Header style: bold on #99CCFF, Tahoma 8, thin borders.
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
  EXPECT_NE(styles.find("FF99CCFF"), std::string::npos);
  EXPECT_NE(styles.find("<name val=\"Tahoma\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<sz val=\"8\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<left style=\"thin\">"), std::string::npos);
}

// A temporary folder with Russian letters, as the session record spells it (1251) while the disk
// names it in UTF-8: the workbook goes there and the table, the session's own, is deleted.
TEST_F(XlsxTest, ATemporaryFolderWithRussianLettersTakesTheWorkbook) {
  const std::string folder = dir / W("Врем");
  std::filesystem::create_directories(base::cp1251ToUtf8(folder));
  ActiveConfig.TempPath = folder + "/";
  std::string table = MakeTable(base::cp1251ToUtf8(folder), base::cp1251ToUtf8(W("Остатки.dbf")));
  StartXLS(folder + "/" + W("Остатки.dbf"));
  ASSERT_EQ(launched.size(), 1u) << ErrorLog();
  EXPECT_EQ(launched[0].back(), base::cp1251ToUtf8(folder + "/" + W("Остатки.xlsx")));
  EXPECT_TRUE(std::filesystem::exists(launched[0].back()));
  EXPECT_FALSE(std::filesystem::exists(table));
  EXPECT_EQ(ErrorLog(), "");
}

// A table with a Russian name that is no table: the log names the file in the system's text, and
// the file stays.
TEST_F(XlsxTest, ABrokenTableIsNamedReadably) {
  const std::string name = base::cp1251ToUtf8(W("Отчёт.dbf"));
  std::string table = MakeTable(temp, name);
  std::filesystem::resize_file(table, 150);  // cut inside the first record
  StartXLS(temp + "/" + W("Отчёт.dbf"));
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(std::filesystem::exists(table));
  EXPECT_NE(ErrorLog().find(W("StartXLS: Не удалось открыть таблицу.\rФайл: ") + temp + "/" + W("Отчёт.dbf")),
            std::string::npos)
      << ErrorLog();
}

TEST_F(XlsxTest, CallerNamedFileOutsideTheTemporaryFolderStays) {
  std::filesystem::create_directories(dir / "docs");
  std::string table = MakeTable(dir / "docs", "report.dbf");
  StartXLS(table);
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(table));
  // A server table named by a GUID is the session's own wherever it lies.
  std::string guidTable = MakeTable(dir / "docs", "{6B29FC40-CA47-1067-B31D-00DD010662DA}.dbf");
  StartXLS(guidTable);
  EXPECT_FALSE(std::filesystem::exists(guidTable));
}

TEST_F(XlsxTest, MissingFileAndMissingOpener) {
  StartXLS(dir / "none.dbf");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("Не найден файл '") + std::string(dir / "none.dbf") + "'");
  EXPECT_TRUE(launched.empty());

  // No opener, or no room for the workbook: the user reads why in Russian, and the table stays.
  struct Case {
    bool opener;
    std::string tempPath;
    std::string logged;
  };
  const Case cases[] = {
      {false, temp, W("StartXLS: Не найдена программа, открывающая электронные таблицы (xdg-open).")},
      {true, dir / "gone/", W("StartXLS: Не удалось записать книгу ") + std::string(dir / "gone/kept.xlsx")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    std::filesystem::remove(dir / "state/zorv5/Errors.log");
    openerPresent = c.opener;
    ActiveConfig.TempPath = c.tempPath;
    std::string table = MakeTable(temp, "kept.dbf");
    StartXLS(table);
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(std::filesystem::exists(table));
    EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << ErrorLog();
    std::filesystem::remove(table);
  }
}

// A table the application server has just written, handed over by a script by the export's name:
// the data module's table reads it, the workbook opens, and the server's file goes.
TEST_F(ServerScriptTest, AScriptShowsATableTheServerWroteAsAWorkbook) {
  ASSERT_NE(reinterpret_cast<void*>(&StartXLSSheet), nullptr);
  Connect();
  InstallRunFormLinks();
  std::vector<std::string> opened;
  SetSpreadsheetOpener({[] { return true; },
                        [&](const std::vector<std::string>& argv) {
                          opened.push_back(argv.back());
                          return true;
                        }});
  std::filesystem::create_directories(dir / "tmp");
  ActiveConfig.TempPath = dir / "tmp/";
  std::string table = DM->ZrvCnn.zs_GetSQLTMP("select ename, rname, jrn_id from oper_head where jrn_id == 5 order by ename");
  std::optional<std::string> file = base::findExisting(table);
  ASSERT_TRUE(file) << table;
  EXPECT_EQ(Call("OpenSheet", "%s", reinterpret_cast<intptr_t>(table.c_str())), "done");
  SetSpreadsheetOpener({});
  hostcb::ResetCallbackServices();
  ASSERT_EQ(opened.size(), 1u) << ErrorLog();
  EXPECT_FALSE(std::filesystem::exists(*file));
  std::string strings = ZipPart(opened[0], "xl/sharedStrings.xml");
  for (const char* text : {">ENAME<", ">RNAME<", ">Odd<", ">Кавычки<", ">Sale<", ">Продажа товара<"})
    EXPECT_NE(strings.find(text), std::string::npos) << text << " in " << strings;
  EXPECT_EQ(strings.find(">Buy<"), std::string::npos);
  EXPECT_NE(ZipPart(opened[0], "xl/worksheets/sheet1.xml").find("<row r=\"3\""), std::string::npos);
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace zorv::testing
