// "Восстановление индексных файлов и целостности БД": the administrator chooses databases and
// applications; each chosen database is rebuilt by the reindex window under an exclusive server
// lock, the shell's own session of it closed around the run; the runs' error files join into one
// report.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shell/admin/fRecover.h"
#include "shell/core/Z5Form.h"

class QAction;
class QCheckBox;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace zorv {

class TfrmReindexBases : public TZ5CustomSysForm {
public:
  struct Database {
    bool IsOk = false, IsRnd = false, IsOkPro = false;
    std::string guid, name, path, srvpath;
    int32_t id = 0;
    bool System() const;
  };
  struct Application {
    bool chosen = true;
    std::string arm, file, name;
  };

  explicit TfrmReindexBases(QWidget* owner = nullptr);

  bool GetLblReindex();
  bool GetSubSystemsReindex();
  // Ticks or unticks a database or an application as the grids' check boxes do, with their rules.
  void ChooseDatabase(size_t row, bool on);
  void ChooseApplication(size_t row, bool on);
  bool HaveCheckedEnabled() const { return ChosenDatabases() > 0; }
  void HaveCheckedExecute();

  std::vector<Database> databases;
  std::vector<Application> applications;
  // One run of the reindex window (the window itself by default).
  std::function<bool(RecoverParams& params)> RunRecover;

  // Every application chosen (or none), as the applications' pop-up does.
  void CheckAllApplications(bool on);
  // Entering the applications page: their check boxes and the pop-up are there only while the
  // recovery box may change.
  void xbTabReindexChanging();

  QTabWidget* xbTabReindex = nullptr;
  QTreeWidget *DBG = nullptr, *DBG1 = nullptr;
  QCheckBox* DBRecoverCheckBox = nullptr;
  QPushButton *xbbtnRun = nullptr, *xbbtnCancel = nullptr;
  QAction *actCheckSub = nullptr, *actUncheckSub = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;
  // A click in the first database row's check-box cell.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int ChosenDatabases() const;
  void IsRecoverPro(bool value);
  // The recovery box after a click in the first row's check-box cell, by that row's choice before it.
  void DBGCellClick(bool firstRowChosen);
  void RunDatabase(Database& row, bool lock, bool partial, const std::string& applicationList);
  void ReindexBase();
  void ReindexOnlyPro();
  void ReindexSubSystems();
  void MakeErrorReport();
  void Refill();
  void FitColumns();

  std::string installFolder_, collected_;
  std::vector<std::string> errorFiles_;
  bool recoveryAllowed_ = true, recovery_ = false, loading_ = true, applicationsEditable_ = true,
       pressedFirstCell_ = false;
};

}  // namespace zorv
