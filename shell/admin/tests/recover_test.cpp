// The reindex progress window driven as the server's procedure drives it: messages by sub-code,
// the command file, the runs over a list of applications, the checks before a recovery.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/dbf/dbf.h"
#include "shell/admin/fRecover.h"
#include "shell/core/QtText.h"
#include "shell/core/tests/shelltest.h"
#include "shell/database/ZrvConn.h"

namespace zorv {
namespace {

class Recover : public testing::ShellTest {
protected:
  RecoverParams Params() {
    RecoverParams p;
    p.localPath = dir / "db/";
    p.runFolder = dir / "db/";
    p.installFolder = dir / "install/";
    p.databaseName = "  Shop ";
    std::filesystem::create_directories(dir / "db");
    return p;
  }
  // The window with the procedure's starts recorded (their second and fifth arguments).
  std::unique_ptr<TfrmRecover> Window(const RecoverParams& p) {
    auto w = std::make_unique<TfrmRecover>(nullptr, nullptr, p);
    w->StartProcedure = [this](const std::vector<data::Value>& args) {
      ASSERT_EQ(args.size(), 16u);
      runs.push_back(std::get<std::string>(args[1]) + "|" + std::get<std::string>(args[4]));
    };
    return w;
  }
  std::vector<std::string> runs;
};

TEST_F(Recover, MissingFoldersStopBeforeAnyWindow) {
  RecoverParams p = Params();
  p.runFolder.clear();
  p.messages = "before";
  EXPECT_FALSE(StartRecover(nullptr, nullptr, p));
  EXPECT_EQ(p.messages, "before\r\n" + W("Ошибка передачи данных для индексации базы!"));
}

TEST_F(Recover, ApplicationListsGivePairsOfNames) {
  struct Case {
    std::string list, extra;
    std::vector<std::string> names;
  } cases[] = {{"01", "X", {"01", "X"}}, {"a;b;c", "", {"a", "b"}}, {"a;b;c;d;", "", {"a", "b", "c", "d"}}};
  for (const Case& c : cases) {
    RecoverParams p = Params();
    p.applications = c.list;
    p.extraName = c.extra;
    TfrmRecover w(nullptr, nullptr, p);
    ASSERT_TRUE(w.PrepareStartReindex());
    EXPECT_EQ(w.Names(), c.names) << c.list;
  }
}

TEST_F(Recover, MessagesDriveTheWindowAndTheResultEndsTheRuns) {
  RecoverParams p = Params();
  p.applications = "01; ;02; ;";
  auto w = Window(p);
  w->TimerTick();
  EXPECT_EQ(runs, (std::vector<std::string>{"01| "}));
  w->HandleServerMessage("9000");
  w->HandleServerMessage("1000" + W("Склад"));
  w->HandleServerMessage("2000goods");
  w->HandleServerMessage("3000" + std::string("TAG_CODE") + std::string(27, ' ') + "rebuilt");
  w->HandleServerMessage("7000T");
  w->HandleServerMessage("6000" + W("Индексация"));
  EXPECT_EQ(FromQ(w->lbl1->text()), W("Склад"));
  EXPECT_EQ(FromQ(w->lbl2->text()), "goods");
  EXPECT_EQ(FromQ(w->lbl3->text()).substr(0, 8), "TAG_CODE");
  EXPECT_EQ(FromQ(w->lbl4->text()), "rebuilt");
  EXPECT_TRUE(w->xbbtnCancel->isEnabled());
  EXPECT_EQ(FromQ(w->windowTitle()), W("Индексация"));

  // Cancel asks the procedure through the command file; the window stays.
  w->xbbtnCancelClick();
  EXPECT_EQ(base::readFile(dir / "db/x_x.x_x"), "CANCEL");
  EXPECT_FALSE(w->xbbtnCancel->isEnabled());
  w->xbbtnInfoClick();
  EXPECT_EQ(base::readFile(dir / "db/x_x.x_x"), "SEND");
  EXPECT_TRUE(w->Panel1->isVisibleTo(w.get()));

  w->HandleServerMessage("800000first");
  w->TimerTick();
  EXPECT_EQ(runs, (std::vector<std::string>{"01| ", "02| "}));
  w->HandleServerMessage("800003second");
  w->TimerTick();
  EXPECT_EQ(runs.size(), 2u) << "no third run";
  EXPECT_EQ(w->ResultCode(), 3);
  EXPECT_EQ(w->Collected(), "Shop: \r\nfirst\r\nsecond");
  EXPECT_EQ(w->result(), QDialog::Accepted);

  // A sub-code outside the table is logged and changes nothing.
  w->HandleServerMessage("4321odd");
  EXPECT_NE(ErrorLog().find(W("-- срочно разобратся --")), std::string::npos);
  EXPECT_EQ(w->ResultCode(), 3);
}

// Only the last run's code goes out; a failed earlier run still makes the whole a failure.
TEST_F(Recover, AFailedEarlierRunIsNotHiddenByALaterSuccess) {
  RecoverParams p = Params();
  p.applications = "01; ;02; ;";
  auto w = Window(p);
  w->TimerTick();
  w->HandleServerMessage("9000");
  w->HandleServerMessage("800002failed");
  w->TimerTick();
  w->HandleServerMessage("800000done");
  w->TimerTick();
  ASSERT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(w->ResultCode(), 0);
  EXPECT_TRUE(w->RunFailed());
}

TEST_F(Recover, TheInformationButtonTogglesTheDetailsWithArrowsOrGlyphs) {
  struct State {
    std::string caption;
    int height;
    const char* word;
    Qt::LayoutDirection iconSide;  // right to left puts the glyph on the right
  };
  struct Case {
    bool glyphs;
    State hidden, shown;
  } cases[] = {
      {false, {W("Информация  >>"), 120, "NOSEND", Qt::LeftToRight}, {W("<<  Информация"), 286, "SEND", Qt::LeftToRight}},
      {true, {W("Информация"), 120, "NOSEND", Qt::RightToLeft}, {W("Информация"), 286, "SEND", Qt::LeftToRight}},
  };
  for (const Case& c : cases) {
    TfrmRecover::InfoGlyphs = c.glyphs;
    auto w = Window(Params());
    TfrmRecover::InfoGlyphs = false;
    w->show();
    auto check = [&](const State& s, bool details) {
      EXPECT_EQ(FromQ(w->xbbtnInfo->text()), s.caption) << c.glyphs;
      EXPECT_EQ(w->xbbtnInfo->icon().isNull(), !c.glyphs);
      EXPECT_EQ(w->xbbtnInfo->layoutDirection(), s.iconSide) << c.glyphs << details;
      EXPECT_EQ(w->Panel1->isVisible(), details);
    };
    check(c.hidden, false);
    QImage hiddenGlyph = w->xbbtnInfo->icon().pixmap(12, 12).toImage();
    for (const State* s : {&c.shown, &c.hidden}) {
      QTest::mouseClick(w->xbbtnInfo, Qt::LeftButton);
      check(*s, s == &c.shown);
      EXPECT_EQ(w->height(), s->height) << c.glyphs;
      EXPECT_EQ(base::readFile(dir / "db/x_x.x_x"), s->word);
      if (c.glyphs && s == &c.shown) {
        EXPECT_NE(w->xbbtnInfo->icon().pixmap(12, 12).toImage(), hiddenGlyph) << "two different glyphs";
      }
    }
  }
}

// The server's procedure goes on without the window, and its caller frees the database once the
// window is gone: Esc and the window's close must not end it before the result.
TEST_F(Recover, EscAndTheWindowsCloseLeaveItOpenUntilTheResult) {
  auto w = Window(Params());
  std::vector<bool> openAfter;
  QTimer::singleShot(0, w.get(), [&] {
    w->TimerTick();
    w->HandleServerMessage("9000");
    QTest::keyClick(w.get(), Qt::Key_Escape);
    openAfter.push_back(w->isVisible());
    w->close();
    openAfter.push_back(w->isVisible());
    w->HandleServerMessage("800000done");
    w->TimerTick();
  });
  EXPECT_EQ(w->exec(), QDialog::Accepted);
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true}));
  EXPECT_TRUE(w->ResultReceived());
}

// Without its connection the procedure can send no result: the window does not wait for ever.
TEST_F(Recover, ALostConnectionEndsTheWaitWithoutAResult) {
  TZrvConnection gone;
  ASSERT_FALSE(gone.Active());
  TfrmRecover w(nullptr, &gone, Params());
  w.StartProcedure = [](const std::vector<data::Value>&) {};
  w.TimerTick();
  w.HandleServerMessage("9000");
  w.TimerTick();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_FALSE(w.ResultReceived());
  EXPECT_NE(w.Collected().find(W("Соединение с сервером прервано, индексация не завершена.")), std::string::npos);
}

TEST_F(Recover, AProcedureThatNeverStartsClosesTheWindow) {
  auto w = Window(Params());
  w->StartLimit = std::chrono::milliseconds(0);
  w->TimerTick();
  w->TimerTick();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_NE(w->Collected().find(W("Ошибка старта процедуры индексации!")), std::string::npos);
}

TEST_F(Recover, RecoveryNeedsAFreeDatabaseAndTheReferenceContainers) {
  RecoverParams p = Params();
  p.recovery = true;
  {
    TfrmRecover w(nullptr, nullptr, p);
    EXPECT_FALSE(w.PrepareStartReindex());
    EXPECT_NE(w.Collected().find(W("Восстановление не прошло, отсутствуют эталонные БД!")), std::string::npos);
  }
  for (const char* f : {"install/Recovery/Dbf/zorv5.dbc", "install/Recovery/Dbf/zorv5.dct", "install/Recovery/Pro/zorv5pro.dbc"})
    dir.write(f, "container");
  auto partner = dbf::Table::create(dir / "db/partner.dbf", {{"NAME", 'C', 8, 0}});
  {
    TfrmRecover w(nullptr, nullptr, p);
    EXPECT_FALSE(w.PrepareStartReindex()) << "the table is held open";
    EXPECT_NE(w.Collected().find(W("Не удалось открыть в монопольном режиме.")), std::string::npos);
  }
  // The application server gives a table it read back after a few idle seconds: a table held just
  // now and closed a moment later is waited for, not refused.
  std::thread server([&partner] {
    base::sleepMs(1500);
    partner.reset();
  });
  TfrmRecover w(nullptr, nullptr, p);
  const bool prepared = w.PrepareStartReindex();
  server.join();
  ASSERT_TRUE(prepared) << U(w.Collected());
  EXPECT_EQ(base::readFile(dir / "db/zorv5.dct"), "container");
  EXPECT_EQ(base::readFile(dir / "db/recovery.txt"), W("Необходимо восстановление базы данных"));
}

// An installation in a folder with Russian letters: the system names the folders in Windows-1251,
// the disk in UTF-8. The recovery prepares the database there, and the command file and the status
// file are the ones the procedure uses.
TEST_F(Recover, FoldersWithRussianLettersAreFoundOnTheDisk) {
  const std::string disk = dir / "Демо/db/";
  std::filesystem::create_directories(disk);
  for (const char* f : {"Демо/Recovery/Dbf/zorv5.dbc", "Демо/Recovery/Dbf/zorv5.dct", "Демо/Recovery/Pro/zorv5pro.dbc"})
    dir.write(f, "container");
  RecoverParams p = Params();
  p.localPath = p.runFolder = base::utf8ToCp1251(disk);
  p.installFolder = base::utf8ToCp1251(dir / "Демо/");
  p.recovery = true;
  auto w = Window(p);
  w->TimerTick();
  ASSERT_EQ(runs.size(), 1u) << U(w->Collected());
  EXPECT_EQ(base::readFile(disk + "zorv5.dct"), "container");
  EXPECT_EQ(base::readFile(disk + "recovery.txt"), W("Необходимо восстановление базы данных"));
  w->HandleServerMessage("9000");
  w->HandleServerMessage("7000T");
  w->xbbtnInfoClick();
  EXPECT_EQ(base::readFile(disk + "x_x.x_x"), "SEND");
  std::string status = " " + std::string(30, ' ');
  status += "goods" + std::string(15, ' ') + std::string(10, ' ') + std::string(40, ' ') + "    42" + "   50 ";
  ASSERT_TRUE(base::writeFileAtomic(disk + "reindex.rep", status));
  w->TimerTick();
  EXPECT_EQ(FromQ(w->lbl2->text()), "goods");
  EXPECT_EQ(w->pb1->value(), 42);
  w->xbbtnCancelClick();
  EXPECT_EQ(base::readFile(disk + "x_x.x_x"), "CANCEL");
  EXPECT_FALSE(w->xbbtnCancel->isEnabled()) << "the word was written";
  w->HandleServerMessage("800000done");
  w->TimerTick();
  EXPECT_FALSE(base::fileExists(disk + "recovery.txt")) << "the run is over";
}

// The server part keeps its containers in capitals and its files for its owner alone, the references
// are in small letters: the recovery writes over the containers there, not beside them.
TEST_F(Recover, TheReferenceContainersReplaceTheServerPartsOwn) {
  RecoverParams p = Params();
  p.recovery = p.system = true;
  for (const char* f : {"install/Recovery/Dbf/zorv5.dbc", "install/Recovery/Pro/zorv5pro.dbc", "install/Recovery/Pro/zorv5pro.dct"})
    dir.write(f, "reference");
  for (const char* f : {"db/ZORV5PRO.DBC", "db/ZORV5PRO.DCT"}) {
    dir.write(f, "damaged");
    std::filesystem::permissions(dir / f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  TfrmRecover w(nullptr, nullptr, p);
  ASSERT_TRUE(w.PrepareStartReindex()) << U(w.Collected());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir / "db")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ZORV5PRO.DBC", "ZORV5PRO.DCT", "recovery.txt"}));
  for (const char* f : {"db/ZORV5PRO.DBC", "db/ZORV5PRO.DCT"}) {
    EXPECT_EQ(base::readFile(dir / f), "reference") << f;
    EXPECT_EQ(std::filesystem::status(dir / f).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << f;
  }
}

}  // namespace
}  // namespace zorv
