// The reindex window driving the server procedure Srv_Reindex of a demo installation: its pushes
// fill the window, CANCEL in the command file stops it, the tables' indexes are rebuilt.
#include "shell/admin/tests/adminfixture.h"

#include <sys/stat.h>

#include <filesystem>

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "shell/admin/fRecover.h"

namespace zorv {
namespace {

class ServerReindex : public testing::AdminTest {
protected:
  std::shared_ptr<IScriptHost> Scripts() override { return InstallationScripts(); }
  // Runs the window as its timer would until the procedure's runs are done (at most 60 s). The
  // connection's own poll takes one push a second; the test takes what has come each tick.
  void Drive(TfrmRecover& w) {
    DM->ZrvCnnPro.OnServerMessage = [&w, this](TZrvConnection&, const std::string& text) {
      heard.push_back(text);
      w.HandleServerMessage(text);
    };
    for (int i = 0; i < 600 && w.result() != QDialog::Accepted; ++i) {
      w.TimerTick();
      for (size_t before = heard.size() + 1; before != heard.size();) {
        before = heard.size();
        DM->ZrvCnnPro.Poll();
      }
      QTest::qWait(100);
    }
  }
  std::string Heard() const {
    std::string all;
    for (const auto& h : heard) all += h + "\n";
    return all;
  }
  std::vector<std::string> heard;
  RecoverParams Params() {
    RecoverParams p;
    const std::string demo = inst / "data/DEMO/";
    p.localPath = p.runFolder = demo;
    p.installFolder = inst / "data/";
    p.applications = "01";
    p.databaseName = "Demo";
    return p;
  }
};

TEST_F(ServerReindex, ProcedureRebuildsTheTablesAndReportsItsResult) {
  TfrmRecover w(nullptr, &DM->ZrvCnnPro, Params());
  Drive(w);
  ASSERT_EQ(w.result(), QDialog::Accepted) << U(w.Collected()) << U(ErrorLog()) << U(Heard());
  EXPECT_NE(heard.size(), 0u) << U(w.Collected());
  EXPECT_EQ(w.ResultCode(), 0) << U(w.Collected()) << U(ErrorLog());
  EXPECT_EQ(FromQ(w.lbl1->text()), "01") << U(Heard());
  EXPECT_FALSE(w.lbl2->text().isEmpty()) << "the last table the procedure named";
  EXPECT_EQ(w.pb1->value(), 100);
}

// With recovery: the reference containers beside the server part go into the database, the
// marker stays while the procedure runs and goes with its result.
TEST_F(ServerReindex, RecoveryCopiesTheReferenceContainersAndRebuilds) {
  RecoverParams p = Params();
  p.recovery = true;
  const std::string demo = inst / "data/DEMO/";
  ASSERT_TRUE(base::writeFileAtomic(demo + "zorv5.dct", "damaged"));
  TfrmRecover w(nullptr, &DM->ZrvCnnPro, p);
  ActiveConfig.LocalServer = true;
  Drive(w);
  ASSERT_EQ(w.result(), QDialog::Accepted) << U(w.Collected()) << U(ErrorLog()) << U(Heard());
  EXPECT_EQ(w.ResultCode(), 0) << U(w.Collected());
  EXPECT_EQ(base::readFile(demo + "zorv5.dct"), base::readFile(inst / "data/Recovery/Dbf/zorv5.dct"));
  EXPECT_FALSE(base::fileExists(demo + "recovery.txt")) << "the marker goes with the result";
  EXPECT_NE(w.Collected().find(W("Контейнер базы данных восстановлен из эталона.")), std::string::npos)
      << U(w.Collected());
}

// A table that cannot be rebuilt (its file cut short, no recovery asked) is named in the result,
// and the tables after it are rebuilt all the same; a structural index deleted is made anew from
// the table's known tags.
TEST_F(ServerReindex, TablesThatFailAreNamedAndTheOthersStillRebuilt) {
  const std::string demo = inst / "data/DEMO/";
  ASSERT_TRUE(std::filesystem::remove(demo + "accounts.cdx"));
  const auto units = base::readFile(demo + "units.dbf");
  ASSERT_TRUE(units && units->size() > 8);
  ASSERT_TRUE(base::writeFileAtomic(demo + "units.dbf", units->substr(0, units->size() - 8)));
  // A rebuilt index is a new file renamed over the old one.
  auto inode = [&](const char* name) {
    struct stat st {};
    return ::stat((demo + name).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode("tovar.cdx");
  TfrmRecover w(nullptr, &DM->ZrvCnnPro, Params());
  Drive(w);
  ASSERT_EQ(w.result(), QDialog::Accepted) << U(ErrorLog()) << U(Heard());
  EXPECT_NE(w.ResultCode(), 0) << U(w.Collected());
  EXPECT_NE(w.Collected().find(W("Не удалось перестроить индексы таблицы units.dbf")), std::string::npos)
      << U(w.Collected());
  EXPECT_EQ(w.Collected().find(W("таблицы accounts.dbf")), std::string::npos) << U(w.Collected());
  EXPECT_NE(inode("accounts.cdx"), 0u) << "the deleted index was made anew";
  EXPECT_EQ(w.pb1->value(), 100) << "every table was visited";
  EXPECT_NE(inode("tovar.cdx"), before) << "a table after the failed one was rebuilt";
}

TEST_F(ServerReindex, CancelInTheCommandFileStopsTheProcedure) {
  TfrmRecover w(nullptr, &DM->ZrvCnnPro, Params());
  auto start = w.StartProcedure;
  w.StartProcedure = [&](const std::vector<data::Value>& args) {
    ASSERT_TRUE(w.WriteCommandFile("CANCEL"));
    start(args);
  };
  Drive(w);
  ASSERT_EQ(w.result(), QDialog::Accepted) << U(ErrorLog());
  EXPECT_EQ(w.ResultCode(), 1);
  EXPECT_NE(w.Collected().find(W("Индексация прервана пользователем.")), std::string::npos) << U(w.Collected());
}

}  // namespace
}  // namespace zorv
