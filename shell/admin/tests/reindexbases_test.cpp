// The index rebuild window over the demo installation's server: what it offers, its choice rules,
// and the runs it hands to the reindex window.
#include "shell/admin/tests/adminfixture.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTabWidget>
#include <QTreeWidget>

#include "shell/admin/fReindexBases.h"
#include "shell/core/QtText.h"

namespace zorv {
namespace {

class ReindexBases : public testing::AdminTest {};

// The id of a process that has ended.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The centre of a row's check box in a grid column, where a user clicks it.
QPoint CheckBoxAt(QTreeWidget* grid, int row, int column) {
  const QRect line = grid->visualItemRect(grid->topLevelItem(row));
  QStyleOptionViewItem option;
  option.initFrom(grid);
  option.rect = QRect(grid->header()->sectionViewportPosition(column), line.top(), grid->columnWidth(column), line.height());
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  return grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid).center();
}

// The same with the server's script VM, whose Srv_Reindex the real reindex window runs.
class ReindexBasesOnServer : public ReindexBases {
protected:
  std::shared_ptr<IScriptHost> Scripts() override { return InstallationScripts(); }
};

// "Выполнить" runs the real reindex window on the demo company: "Завершена" is ticked only when
// the rebuild went through; a table that cannot be rebuilt leaves the row unticked and still
// chosen, and the message names the table. An index that cannot be read is made anew from the
// table's known tags; a table cut short is refused without recovery and keeps its whole records
// with it, the message saying so.
TEST_F(ReindexBasesOnServer, FinishedOnlyWhenTheDatabaseWasRebuilt) {
  struct Case {
    const char* damaged;  // a file of the company's folder, spoiled for the run and put back after
    bool cut;             // half a record cut off the end; otherwise the file becomes a few bytes
    bool recovery;
    bool rebuilt;
  };
  for (const Case c : {Case{"units.cdx", false, false, true}, Case{"units.dbf", true, false, false},
                       Case{"units.dbf", true, true, true}, Case{nullptr, false, false, true}}) {
    SCOPED_TRACE(std::string(c.damaged ? c.damaged : "intact") + (c.recovery ? " with recovery" : ""));
    ActiveConfig.DB_WORK_GUID = demo::kDemoDatabaseGuid;
    boxes.clear();
    TfrmReindexBases form;
    size_t row = 0;
    while (row < form.databases.size() && !form.databases[row].IsOk) ++row;
    ASSERT_LT(row, form.databases.size()) << U(ErrorLog());
    const std::string file = c.damaged ? base::toLinuxPath(form.databases[row].srvpath) + c.damaged : "";
    const std::optional<std::string> before = c.damaged ? base::readFile(file) : std::nullopt;
    if (c.damaged) {
      ASSERT_TRUE(before && before->size() > 16);
      ASSERT_TRUE(base::writeFileAtomic(file, c.cut ? before->substr(0, before->size() - 8) : "short"));
    }
    // A server killed while it wrote the table's index aside left an empty file behind.
    const std::string leftover = base::toLinuxPath(form.databases[row].srvpath) + "units.cdx.~" + std::to_string(DeadPid());
    ASSERT_TRUE(base::writeFileAtomic(leftover, ""));
    form.DBRecoverCheckBox->setChecked(c.recovery);
    // The connection's own poll timer brings the procedure's pushes while the window is modal.
    form.xbbtnRun->click();
    EXPECT_EQ(std::filesystem::exists(leftover), !c.rebuilt) << "a rebuild removes what a killed one left";
    std::filesystem::remove(leftover);
    const std::optional<std::string> after = c.damaged ? base::readFile(file) : std::nullopt;
    if (c.damaged) {
      ASSERT_TRUE(base::writeFileAtomic(file, *before));
    }
    EXPECT_EQ(form.databases[row].IsRnd, c.rebuilt) << U(ErrorLog());
    EXPECT_EQ(form.databases[row].IsOk, !c.rebuilt) << "a failed database stays chosen for another run";
    EXPECT_EQ(form.DBG->topLevelItem(int(row))->data(3, Qt::CheckStateRole).toInt(),
              c.rebuilt ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(form.xbbtnRun->isEnabled(), !c.rebuilt);
    ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
    const std::string& said = boxes[0].text;
    EXPECT_EQ(said.find(W("Не удалось перестроить индексы таблицы units.dbf")) != std::string::npos, !c.rebuilt)
        << U(said);
    EXPECT_EQ(said.find(W("Индексы перестроены")) != std::string::npos, c.rebuilt) << U(said);
    if (c.cut && c.recovery) {
      EXPECT_NE(said.find(W("число записей исправлено, целые записи сохранены")), std::string::npos) << U(said);
      const size_t record = size_t(uint8_t((*before)[10])) | size_t(uint8_t((*before)[11])) << 8;
      ASSERT_TRUE(after);
      EXPECT_EQ(after->size(), before->size() - record) << "the broken last record goes, the end mark stays";
      EXPECT_EQ(after->substr(32, after->size() - 33), before->substr(32, after->size() - 33));
    }
  }
}

TEST_F(ReindexBases, TheEnterpriseInUseIsChosenAndRunsUnderItsLock) {
  ActiveConfig.DB_WORK_GUID = demo::kDemoDatabaseGuid;
  TfrmReindexBases form;
  // The system database, the demo company and the demo's second enterprise; only the one in use is chosen.
  ASSERT_EQ(form.databases.size(), 3u) << U(ErrorLog());
  size_t demoRow = form.databases.size(), chosen = 0;
  for (size_t i = 0; i < form.databases.size(); ++i)
    if (form.databases[i].IsOk) {
      ++chosen;
      demoRow = i;
    }
  ASSERT_EQ(chosen, 1u);
  EXPECT_FALSE(form.databases[demoRow].System());
  EXPECT_TRUE(form.xbbtnRun->isEnabled());
  // The subsystem of the demo and the two applications every list ends with.
  ASSERT_EQ(form.applications.size(), 3u);
  EXPECT_EQ(form.applications[1].arm, "20");
  EXPECT_EQ(form.applications[2].arm, "TX");

  std::vector<RecoverParams> runs;
  form.RunRecover = [&](RecoverParams& p) {
    runs.push_back(p);
    p.messages += p.databaseName + ": ";
    p.completed = p.succeeded = true;
    return true;
  };
  form.HaveCheckedExecute();
  ASSERT_EQ(runs.size(), 1u) << U(ErrorLog());
  EXPECT_EQ(runs[0].localPath, form.databases[demoRow].srvpath);
  EXPECT_EQ(runs[0].runFolder, form.databases[demoRow].path);
  EXPECT_FALSE(runs[0].partial);
  EXPECT_FALSE(runs[0].recovery);
  EXPECT_TRUE(form.databases[demoRow].IsRnd);
  EXPECT_FALSE(form.databases[demoRow].IsOk);
  EXPECT_FALSE(form.xbbtnRun->isEnabled());

  // The server's lock was given back: another exclusive lock of the folder goes through.
  int reason = 0;
  EXPECT_TRUE(DM->ZrvCnnPro.SrvSetLock(form.databases[demoRow].srvpath, 2, false, reason));
  DM->ZrvCnnPro.SrvSetLock(form.databases[demoRow].srvpath, 0, false, reason);
}

// The desktops reach an enterprise through a share (its network path is not the server's path): a
// desktop at another workstation working in it keeps the rebuild off it, which says so; once that
// desktop has left, the rebuild runs and leaves the enterprise free again.
TEST_F(ReindexBases, AnEnterpriseADesktopWorksInByItsShareIsNotRebuilt) {
  std::filesystem::create_directory_symlink(inst / "data", inst / "share");
  const std::string shared = inst / "share/SHOP/";
  const std::string guid = CreateEnterprise(W("Магазин"), inst / "data/SHOP/", shared);
  ASSERT_TRUE(base::isGuidText(guid)) << U(ErrorLog());
  auto working = OtherWorkstation("WS2", "{22222222-3333-4444-5555-666666666666}", guid);
  testing::WireClient& other = *working;

  auto rebuild = [&] {
    boxes.clear();
    ActiveConfig.DB_WORK_GUID = guid;
    TfrmReindexBases form;
    size_t runs = 0;
    form.RunRecover = [&](RecoverParams& p) {
      ++runs;
      p.messages += p.databaseName + ": ";
      p.completed = p.succeeded = true;
      return true;
    };
    form.HaveCheckedExecute();
    return std::pair{runs, boxes.empty() ? std::string() : boxes.back().text};
  };
  auto [runs, said] = rebuild();
  EXPECT_EQ(runs, 0u);
  EXPECT_NE(said.find(W("Магазин: Не удалось заблокировать монопольно")), std::string::npos) << U(said);

  ASSERT_TRUE(other.request(cmd::CloseDatabase, ""));
  std::tie(runs, said) = rebuild();
  EXPECT_EQ(runs, 1u) << U(said);
  auto held = other.request(cmd::Lock, "2" + shared);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->data, "Y0");
}

// The server part is held by every desktop logged in: its rebuild is refused while a desktop at
// another workstation is logged in, runs once it has logged out, and leaves this desktop, still
// logged in, holding the server part as before.
TEST_F(ReindexBases, TheServerPartIsRebuiltOnlyWhenNobodyElseIsLoggedIn) {
  ActiveConfig.DB_WORK_GUID = demo::kDemoDatabaseGuid;
  auto loggedIn = OtherWorkstation("WS2", "{22222222-3333-4444-5555-666666666666}");
  testing::WireClient& other = *loggedIn;
  auto rebuild = [&] {
    boxes.clear();
    TfrmReindexBases form;
    for (int i = 0; i < form.DBG->topLevelItemCount(); ++i)
      form.DBG->topLevelItem(i)->setCheckState(0, form.databases[size_t(i)].System() ? Qt::Checked : Qt::Unchecked);
    size_t runs = 0;
    form.RunRecover = [&](RecoverParams& p) {
      ++runs;
      p.completed = p.succeeded = true;
      return true;
    };
    form.xbbtnRun->click();
    return std::pair{runs, boxes.empty() ? std::string() : boxes.back().text};
  };
  auto [runs, said] = rebuild();
  EXPECT_EQ(runs, 0u);
  EXPECT_NE(said.find(W(": Не удалось заблокировать монопольно")), std::string::npos) << U(said);

  ASSERT_TRUE(other.send(cmd::Logout, "ADMIN     WS2"));
  ASSERT_TRUE(other.closedByServer());
  std::tie(runs, said) = rebuild();
  EXPECT_EQ(runs, 1u) << U(said);
  auto held = OtherWorkstation("WS3", "{33333333-3333-4444-5555-666666666666}")->request(cmd::Lock, "2" + DM->ZrvCnnPro.SrvPartNetFolder());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->data, "N1") << "this desktop, logged in, still holds the server part";
}

TEST_F(ReindexBases, PartialChoicesFollowTheRecoveryRules) {
  TfrmReindexBases form;
  ASSERT_EQ(form.databases.size(), 3u);
  size_t system = 0;
  while (system < form.databases.size() && !form.databases[system].System()) ++system;
  ASSERT_LT(system, form.databases.size());
  const size_t enterprise = system == 0 ? 1 : 0;
  // Some applications unchosen and no database chosen: choosing the system database marks every
  // row for recovery of the server part and locks the recovery box.
  form.ChooseApplication(0, false);
  form.ChooseDatabase(system, true);
  EXPECT_TRUE(form.databases[system].IsOk);
  for (const auto& d : form.databases) EXPECT_TRUE(d.IsOkPro);
  EXPECT_FALSE(form.DBRecoverCheckBox->isEnabled());
  // An enterprise cannot join a partial run that recovers the server part.
  form.ChooseDatabase(enterprise, true);
  EXPECT_FALSE(form.databases[enterprise].IsOk);
  form.ChooseDatabase(system, false);
  for (const auto& d : form.databases) EXPECT_FALSE(d.IsOkPro);
  EXPECT_TRUE(form.DBRecoverCheckBox->isEnabled());
  EXPECT_FALSE(form.xbbtnRun->isEnabled());
}

// The server part is rebuilt only with its recovery: choosing it in the grid ticks the recovery box,
// so that "Выполнить" with the server part alone runs it rather than doing nothing.
TEST_F(ReindexBases, TheServerPartChosenAloneRunsWithItsRecovery) {
  ActiveConfig.DB_WORK_GUID = demo::kDemoDatabaseGuid;
  TfrmReindexBases form;
  ASSERT_EQ(form.databases.size(), 3u) << U(ErrorLog());
  for (int i = 0; i < form.DBG->topLevelItemCount(); ++i)
    form.DBG->topLevelItem(i)->setCheckState(0, form.databases[size_t(i)].System() ? Qt::Checked : Qt::Unchecked);
  EXPECT_TRUE(form.DBRecoverCheckBox->isChecked());
  EXPECT_FALSE(form.DBRecoverCheckBox->isEnabled());
  std::vector<RecoverParams> runs;
  form.RunRecover = [&](RecoverParams& p) {
    runs.push_back(p);
    return true;
  };
  form.xbbtnRun->click();
  ASSERT_EQ(runs.size(), 1u) << U(ErrorLog());
  EXPECT_TRUE(runs[0].system);
  EXPECT_TRUE(runs[0].recovery);
}

// The reference databases lie beside the server part (the installation's data folder holds
// Recovery\Dbf and Recovery\Pro): a recovery finds them whether or not the server folder is
// written with a trailing separator.
TEST_F(ReindexBases, RecoveryFindsTheReferenceDatabasesBesideTheServerPart) {
  ActiveConfig.DB_WORK_GUID = demo::kDemoDatabaseGuid;
  for (const std::string& proPath : {ServerPart(), ServerPart().substr(0, ServerPart().size() - 1)}) {
    ActiveConfig.DB_PRO_PATH = proPath;
    boxes.clear();
    TfrmReindexBases form;
    std::vector<RecoverParams> runs;
    form.RunRecover = [&](RecoverParams& p) {
      runs.push_back(p);
      return true;
    };
    form.DBRecoverCheckBox->setChecked(true);
    form.HaveCheckedExecute();
    for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
    ASSERT_EQ(runs.size(), 1u) << proPath;
    EXPECT_EQ(runs[0].installFolder, inst / "data/") << proPath;
    EXPECT_TRUE(runs[0].recovery);
  }
}

TEST_F(ReindexBases, GridsShowWholeNamesAndThePopupChoosesEveryApplication) {
  TfrmReindexBases form;
  form.show();
  for (QTreeWidget* grid : {form.DBG, form.DBG1})
    for (int c = 0; c < grid->columnCount(); ++c) {
      EXPECT_GE(grid->columnWidth(c), grid->header()->sectionSizeHint(c)) << "caption of column " << c;
      for (int r = 0; r < grid->topLevelItemCount(); ++r) {
        const QString text = grid->topLevelItem(r)->text(c);
        EXPECT_GT(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(text)) << U(FromQ(text));
      }
    }
  EXPECT_EQ(form.DBG->columnWidth(1), 273);
  EXPECT_GE(form.DBG1->columnWidth(1), 669);
  // The captions in the grids' fixed colour, the current row navy.
  EXPECT_EQ(form.DBG->palette().color(QPalette::Inactive, QPalette::Highlight), QColor(0, 0, 128));
  EXPECT_NE(form.DBG->header()->styleSheet().indexOf(QColor(168, 199, 255).name()), -1);

  ASSERT_GE(form.applications.size(), 2u);
  form.xbTabReindex->setCurrentIndex(1);
  EXPECT_TRUE(form.actCheckSub->isVisible());
  form.actUncheckSub->trigger();
  for (const auto& a : form.applications) EXPECT_FALSE(a.chosen);
  form.actCheckSub->trigger();
  for (const auto& a : form.applications) EXPECT_TRUE(a.chosen);
  // With the recovery box fixed by the system database, the applications are not chosen here.
  form.xbTabReindex->setCurrentIndex(0);
  form.DBRecoverCheckBox->setEnabled(false);
  form.xbTabReindex->setCurrentIndex(1);
  EXPECT_FALSE(form.actCheckSub->isVisible());
  EXPECT_FALSE(form.DBG1->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);

  // "Завершена" shows what this window rebuilt: a click on its box changes nothing.
  form.xbTabReindex->setCurrentIndex(0);
  for (int r = 0; r < form.DBG->topLevelItemCount(); ++r) {
    QTest::mouseClick(form.DBG->viewport(), Qt::LeftButton, {}, CheckBoxAt(form.DBG, r, 3));
    EXPECT_EQ(form.DBG->topLevelItem(r)->checkState(3), Qt::Unchecked) << r;
    EXPECT_FALSE(form.databases[size_t(r)].IsRnd) << r;
  }
}

// A click on the first row's check box sets the recovery box by that row's choice before the click:
// a row that was chosen frees the box, one that was not ticks and fixes it, whether or not the
// row's own rules let the click through.
TEST_F(ReindexBases, AClickOnTheFirstRowsBoxSetsTheRecoveryBox) {
  struct Case {
    const char* what;
    bool firstChosen;          // the first row chosen before the click
    bool partialWithAnother;   // some applications unchosen and the last row chosen
    bool enabled, checked;     // the recovery box after the click
  } cases[] = {
      {"unchosen, ticked by the click", false, false, false, true},
      {"chosen, unticked by the click", true, false, true, false},
      {"unchosen, beside a partial choice", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmReindexBases form;
    ASSERT_EQ(form.databases.size(), 3u) << U(ErrorLog());
    form.show();
    for (size_t i = 0; i < form.databases.size(); ++i) form.ChooseDatabase(i, false);
    if (c.partialWithAnother) {
      form.ChooseApplication(0, false);
      form.ChooseDatabase(form.databases.size() - 1, true);
    }
    if (c.firstChosen) form.ChooseDatabase(0, true);
    ASSERT_EQ(form.databases[0].IsOk, c.firstChosen);
    form.DBRecoverCheckBox->setChecked(false);
    form.DBRecoverCheckBox->setEnabled(!c.firstChosen);
    QTest::mouseClick(form.DBG->viewport(), Qt::LeftButton, {}, CheckBoxAt(form.DBG, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(form.DBRecoverCheckBox->isEnabled(), c.enabled);
    if (c.checked) {
      EXPECT_TRUE(form.DBRecoverCheckBox->isChecked());
    }
  }
}

}  // namespace
}  // namespace zorv
