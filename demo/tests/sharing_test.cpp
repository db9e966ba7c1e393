// Two workstations on one of the demo's reference books: the lists' table module in two script
// sessions of the real VM with the real bridge, each with a work area of its own on the same
// files, as two desktops have. A record one edits the other cannot, and what each saves stays; a
// record deleted by one is not edited by the other; one code is never written twice.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <QApplication>

#include "platform/dbf/dbf.h"
#include "platform/vm/zorvvm.h"
#include "demo/tests/scriptbridge.h"
#include "servertest.h"
#include "shell/core/FormsList.h"
#include "shell/core/ShellModules.h"
#include "shell/core/fMainConsole.h"

namespace zorv::sharing {
namespace {

// What a workstation does with the partners' list, one call at a time; every answer is a text.
const char* const kDesk = R"(
FUNCTION D_Open(cFile)
  PUBLIC g_oBook
  IF !__LOADMODULE("dbftable")
    RETURN "no module"
  ENDIF
  g_oBook := TDbfTable():New(cFile, NIL, {{"CODE", "Код"}, {"NAME", "Наименование"}, {"INN", "ИНН"}}, "CODE")
  g_oBook:cUnique := "CODE"
RETURN IIF(g_oBook:Opened(), "ok", "not opened")

FUNCTION D_Go(cCode)
RETURN IIF(g_oBook:Seek(cCode, .F.), "ok", "not found")

FUNCTION D_Edit()
RETURN IIF(g_oBook:Edit(), "ok", "refused")

FUNCTION D_Put(cField, cValue)
RETURN LTrim(Str(g_oBook:ds_PutValue(cField, cValue)))

FUNCTION D_Value(cField)
RETURN AllTrim(g_oBook:Value(cField))

FUNCTION D_Save()
RETURN IIF(g_oBook:Save(), "ok", "refused")

FUNCTION D_Cancel()
  g_oBook:Cancel()
RETURN "ok"

FUNCTION D_Delete()
RETURN IIF(g_oBook:Delete() == 1, "ok", "refused")

FUNCTION D_Add(cCode, cName)
  g_oBook:AppendRecord()
  g_oBook:ds_PutValue("CODE", cCode)
  g_oBook:ds_PutValue("NAME", cName)
  IF g_oBook:Save()
    RETURN "saved"
  ENDIF
  g_oBook:Cancel()
RETURN "refused"

FUNCTION D_Close()
  g_oBook:Close()
RETURN "ok"
)";

class TwoDesks : public testing::ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(nullptr); }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_NE(testing::ScriptBridge(), nullptr) << dlerror();
    // The scripts' boxes go through the desktop's main window, as in the program.
    form_ = CurrentShellForm();
    SetShellForm(ShellForm::Program);
    InstallShellModules();
    main_ = new TfrmMainConsole();
    main_->show();
    // A copy of the demo's partners, so the suite's own data stays as the demo made it.
    const std::string books = dir / "books";
    std::filesystem::create_directories(books);
    for (const char* file : {"partners.dbf", "partners.cdx"})
      std::filesystem::copy_file(inst->dir.path() + "/data/DEMO/" + file, books + "/" + file);
    table = books + "/partners";
    std::ofstream(dir / "desk.prg") << W(kDesk);
    vmSetScriptPath((dir.path() + ";" + inst->dir.path() + "/bin").c_str());
    for (DynVMSession*& s : desks) {
      s = dynvmCreate(0, 2);
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(Call(s, "D_Open", {table}), "ok") << vmLastError(s);
    }
  }
  void TearDown() override {
    for (DynVMSession* s : desks)
      if (s) {
        Call(s, "D_Close");
        dynvmSessionDestroy(s);
      }
    delete main_;
    FormsList().Clear();
    QApplication::processEvents();
    SetShellForm(form_);
    ServerTest::TearDown();
  }

  // The answer of a function of the desk module, its arguments texts (UTF-8 here, Windows-1251
  // there); "" when the call failed.
  static std::string Call(DynVMSession* s, const char* function, std::vector<std::string> args = {}) {
    std::string call = "desk 0 desk " + std::string(function);
    for (const std::string& a : args) {
      const char quote = a.find('"') == std::string::npos ? '"' : '\'';
      call += " C " + std::string(1, quote) + W(a) + quote;
    }
    const char* answer = ExecuteHBFunc(s, call.c_str());
    std::string text = answer ? U(answer) : std::string();
    return text.substr(text.find(':') + 1);
  }
  // Live records of the table file by code: how many have each code, and the name of the last.
  std::map<std::string, std::pair<int, std::string>> Records() {
    auto t = dbf::Table::open(table + ".dbf");
    std::map<std::string, std::pair<int, std::string>> rows;
    for (t->goTop(); !t->eof(); t->skip())
      if (!t->deleted()) {
        auto& r = rows[U(t->getTrim(t->fieldIndex("CODE")))];
        ++r.first;
        r.second = U(t->getTrim(t->fieldIndex("NAME")));
      }
    return rows;
  }
  std::string LastBox() const { return boxes.empty() ? std::string() : U(boxes.back().text); }

  std::string table;
  DynVMSession* desks[2] = {nullptr, nullptr};
  TfrmMainConsole* main_ = nullptr;
  ShellForm form_ = ShellForm::Program;
};

// One workstation edits, the other is told and waits; once the first has saved, the second edits
// what the first wrote, and both changes stay.
TEST_F(TwoDesks, ARecordInEditIsRefusedToTheOtherAndNeitherSaveIsLost) {
  auto [a, b] = desks;
  const std::string code = Records().begin()->first;
  for (DynVMSession* s : desks) ASSERT_EQ(Call(s, "D_Go", {code}), "ok") << vmLastError(s);
  ASSERT_EQ(Call(a, "D_Edit"), "ok");
  EXPECT_EQ(Call(a, "D_Put", {"NAME", "ООО \"Ромашка\""}), "0");
  EXPECT_EQ(Call(b, "D_Edit"), "refused");
  EXPECT_EQ(LastBox(), "Запись редактируется другим пользователем.");
  EXPECT_EQ(Call(a, "D_Save"), "ok");
  ASSERT_EQ(Call(b, "D_Edit"), "ok") << LastBox();
  EXPECT_EQ(Call(b, "D_Value", {"NAME"}), "ООО \"Ромашка\"");
  EXPECT_EQ(Call(b, "D_Put", {"INN", "7701234567"}), "0");
  EXPECT_EQ(Call(b, "D_Save"), "ok");
  auto t = dbf::Table::open(table + ".dbf");
  t->setOrder(t->orderByTag("CODE"));
  ASSERT_TRUE(t->seek(W(code), false));
  EXPECT_EQ(U(t->getTrim(t->fieldIndex("NAME"))), "ООО \"Ромашка\"");
  EXPECT_EQ(t->getTrim(t->fieldIndex("INN")), "7701234567");
}

// A record the other workstation deleted while this one showed it is not taken into an edit, so
// nothing is written into a deleted record.
TEST_F(TwoDesks, ARecordDeletedElsewhereIsNotEdited) {
  auto [a, b] = desks;
  const std::string code = Records().begin()->first;
  for (DynVMSession* s : desks) ASSERT_EQ(Call(s, "D_Go", {code}), "ok");
  ASSERT_EQ(Call(b, "D_Delete"), "ok") << LastBox();
  EXPECT_EQ(Call(a, "D_Edit"), "refused");
  EXPECT_EQ(LastBox(), "Запись удалена другим пользователем.");
  EXPECT_EQ(Call(a, "D_Save"), "ok");  // nothing to write
  EXPECT_EQ(Records().count(code), 0u);
}

// A code the book has is refused, on a new record and on an edit, and the table keeps what it
// had; a new partner with a Russian name and a new code is written.
TEST_F(TwoDesks, ACodeTheBookHasIsRefusedAndANewOneWritten) {
  auto [a, b] = desks;
  auto before = Records();
  const std::string first = before.begin()->first, second = std::next(before.begin())->first;
  EXPECT_EQ(Call(a, "D_Add", {first, "Дубль"}), "refused");
  EXPECT_EQ(LastBox(), "Код " + first + " уже есть в справочнике.");
  ASSERT_EQ(Call(b, "D_Go", {second}), "ok");
  ASSERT_EQ(Call(b, "D_Edit"), "ok");
  EXPECT_EQ(Call(b, "D_Put", {"CODE", first}), "0");
  EXPECT_EQ(Call(b, "D_Save"), "refused");
  EXPECT_EQ(Call(b, "D_Cancel"), "ok");
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(Call(a, "D_Add", {"Н-001", "ООО \"Ёлка и Щука\""}), "saved") << LastBox();
  auto after = Records();
  EXPECT_EQ(after["Н-001"], std::make_pair(1, std::string("ООО \"Ёлка и Щука\"")));
  EXPECT_EQ(after.size(), before.size() + 1);
}

// Both workstations add the same next codes at the same moment: each code is in the table once,
// and every workstation told "saved" finds its record there.
TEST_F(TwoDesks, TwoWorkstationsAddingOneCodeAtOnceNeverWriteItTwice) {
  constexpr int kCodes = 25;
  std::vector<std::string> saved[2];
  std::atomic<int> done{0};
  auto desk = [&](int k) {
    for (int i = 0; i < kCodes; ++i) {
      const std::string code = "Z" + std::to_string(100 + i);
      if (Call(desks[k], "D_Add", {code, "Стол " + std::to_string(k)}) == "saved") saved[k].push_back(code);
    }
    ++done;
  };
  std::thread one(desk, 0), two(desk, 1);
  // A refusal is said in a box: the boxes are served here, as the desktop's UI thread serves them.
  while (done < 2) QApplication::processEvents(QEventLoop::AllEvents, 10);
  one.join();
  two.join();
  auto rows = Records();
  int kept = 0;
  for (int i = 0; i < kCodes; ++i) {
    const std::string code = "Z" + std::to_string(100 + i);
    EXPECT_LE(rows[code].first, 1) << code;
    kept += rows[code].first;
  }
  for (int k = 0; k < 2; ++k)
    for (const std::string& code : saved[k]) EXPECT_EQ(rows[code].second, "Стол " + std::to_string(k)) << code;
  EXPECT_EQ(size_t(kept), saved[0].size() + saved[1].size());
  EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace zorv::sharing
