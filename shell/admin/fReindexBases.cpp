/*
 * Lets the user choose databases and applications and rebuilds them through StartRecover, one
 * database after another. Two server procedures fill the vectors databases and applications; these
 * hold the truth, and a choice goes into them first and is then drawn by Refill.
 * HaveCheckedExecute picks one of three ways, whole databases, the server part alone or chosen
 * applications, and all three go through RunDatabase. That releases the shell's own databases
 * before the run and reopens them after it. Error logs met on the way are joined into one report
 * at the end.
 */
#include "shell/admin/fReindexBases.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/gridcolours.h"
#include "shell/admin/admin.h"
#include "shell/admin/adminutil.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/fNotepad.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {
namespace {

// The grids' captions, as the shell's grids have them.
constexpr ui::Color kFixedColour = ui::rgb(168, 199, 255);

// The server's table of a procedure that answers its path in its one value. A refusal raises the
// reason once (ServerReasonWatch); the procedure's own error text is the server's reason too.
bool OpenProcTable(const std::string& proc, TZorvTable& table) {
  // The watch is made before the call so that it can catch a reason noted during it. values is in
  // and out: an empty string goes in, and the procedure puts the path of its table there, from
  // which the table is then fetched and opened at its first row.
  ServerReasonWatch watch(DM->ZrvCnnPro);
  TZorvServerDLL sp;
  sp.SetZorvConnection(&DM->ZrvCnnPro);
  std::vector<data::Value> values{data::Value(std::string())};
  int errorNo = 0;
  std::string errorText;
  if (!sp.ExecServerProc(proc, values, errorNo, errorText))
    watch.Raise(errorText.empty() ? W("Не создана таблица на сервере!") : errorText);
  table.OEMTranslate = false;
  table.SetZorvConnection(&DM->ZrvCnnPro);
  if (!table.SaveAndOpenTmpFile(OutText(values[0]), "")) throw std::runtime_error(W("Не создана таблица на сервере!"));
  table.First();
  return true;
}

void CallEngine(decltype(&::DbEngineOpenDic) entry) {
  if (entry) entry();
}

}  // namespace

// The row with the null GUID is the server part; it has its own path, lock name and rules
// throughout this window.
bool TfrmReindexBases::Database::System() const { return guid == base::kNullGuid; }

TfrmReindexBases::TfrmReindexBases(QWidget* owner) : TZ5CustomSysForm(owner) {
  setObjectName("frmReindexBases");
  setWindowTitle(Q(W("Восстановление индексных файлов и целостности БД")));
  resize(712, 363);
  auto* layout = new QVBoxLayout(this);
  auto* attention = new QLabel(Q(W("Внимание !")), this);
  QFont bold = attention->font();
  bold.setBold(true);
  attention->setFont(bold);
  layout->addWidget(attention);
  layout->addWidget(new QLabel(Q(W("Во время индексации БД никто не должен работать в ЗОРВ-5 !")), this));
  auto* hint = new QLabel(Q(W("На закладке \"Базы данных\" укажите предприятия, данные которых Вы хотите "
                              "проиндексировать. На закладке \"Приложения\" укажите \r\nприложения при частичной "
                              "индексации.")),
                          this);
  layout->addWidget(hint);
  xbTabReindex = new QTabWidget(this);
  DBG = new QTreeWidget(xbTabReindex);
  DBG->setObjectName("DBG");
  DBG->setRootIsDecorated(false);
  DBG->setHeaderLabels({" ", Q(W("Наименование")), Q(W("Путь к БД")), Q(W("Завершена"))});
  DBG1 = new QTreeWidget(xbTabReindex);
  DBG1->setObjectName("DBG1");
  DBG1->setRootIsDecorated(false);
  DBG1->setHeaderLabels({" ", Q(W("Наименование приложений"))});
  for (QTreeWidget* grid : {DBG, DBG1}) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAllColumnsShowFocus(true);
    ui::setGridColours(*grid, kFixedColour, ui::clNavy, ui::clWhite);
  }
  xbTabReindex->addTab(DBG, Q(W("Базы данных")));
  xbTabReindex->addTab(DBG1, Q(W("Приложения")));
  layout->addWidget(xbTabReindex, 1);
  // The applications' pop-up: all of them chosen, or none.
  actCheckSub = new QAction(Q(W("Установить все приложения для индексации")), this);
  actUncheckSub = new QAction(Q(W("Запретить индексацию для всех приложений")), this);
  DBG1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DBG1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!actCheckSub->isVisible()) return;
    QMenu menu(this);
    menu.addAction(actCheckSub);
    menu.addAction(actUncheckSub);
    menu.exec(DBG1->viewport()->mapToGlobal(at));
  });
  connect(actCheckSub, &QAction::triggered, this, [this] { CheckAllApplications(true); });
  connect(actUncheckSub, &QAction::triggered, this, [this] { CheckAllApplications(false); });
  connect(xbTabReindex, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == 1) xbTabReindexChanging();
  });
  DBRecoverCheckBox = new QCheckBox(Q(W("Восстанавливать целостность БД")), this);
  layout->addWidget(DBRecoverCheckBox);
  AddButtonRow(this, layout, xbbtnRun, W("Выполнить"), xbbtnCancel);
  connect(xbbtnRun, &QPushButton::clicked, this, [this] { HaveCheckedExecute(); });
  connect(DBG, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Refill sets the check marks itself, and that signals changes too; loading_ keeps those from
    // being taken for the user's clicks.
    if (loading_) return;
    const int row = DBG->indexOfTopLevelItem(item);
    // ChooseDatabase ends in Refill, which builds the rows anew, so item must not be used after
    // it. A row of -1 turns into a huge size_t and is refused there.
    if (column == 0) {
      ChooseDatabase(size_t(row), item->checkState(0) == Qt::Checked);
    } else if (column == 3 && row >= 0 && size_t(row) < databases.size()) {
      // "Завершена" is the window's own mark: a click on its box puts the mark back.
      loading_ = true;
      item->setCheckState(3, databases[size_t(row)].IsRnd ? Qt::Checked : Qt::Unchecked);
      loading_ = false;
    }
  });
  // An item view gets its mouse events at the viewport, so the filter has to sit there and not on
  // the grid.
  DBG->viewport()->installEventFilter(this);
  connect(DBG1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (!loading_ && column == 0)
      ChooseApplication(size_t(DBG1->indexOfTopLevelItem(item)), item->checkState(0) == Qt::Checked);
  });
  RunRecover = [this](RecoverParams& p) { return StartRecover(this, &DM->ZrvCnnPro, p); };
  try {
    if (!DM || !DM->ZrvCnnPro.Active()) {
      ShowMessage(W("Нет соединения с сервером"), diExclamation);
    } else {
      installFolder_ = RecoveryInstallFolder(ActiveConfig.DB_PRO_PATH);
      // Without the databases nothing can run: a refusal is said once, not again for the applications.
      if (GetLblReindex()) GetSubSystemsReindex();
    }
  } catch (const std::exception& e) {
    LogError("fReindexBases:FormCreate: " + std::string(e.what()));
  }
  loading_ = false;
  Refill();
}

bool TfrmReindexBases::GetLblReindex() {
  try {
    TZorvTable t;
    OpenProcTable("sp\\GetLblReindex", t);
    databases.clear();
    for (; !t.Eof(); t.Next()) {
      Database d;
      d.guid = FieldText(t, "LBL_GUID");
      d.name = FieldText(t, "LBL_NAME");
      d.path = FieldText(t, "LBL_PATH");
      d.srvpath = FieldText(t, "LBL_SRVPTH");
      d.id = int32_t(t.FieldByName("LBL_ID").AsInteger());
      d.IsOk = base::equalNoCase1251(d.guid, ActiveConfig.DB_WORK_GUID);
      databases.push_back(d);
    }
    t.Close();
    return true;
  } catch (const std::exception& e) {
    ReportException(e, "fReindexBases:GetLblReindex");
    return false;
  }
}

bool TfrmReindexBases::GetSubSystemsReindex() {
  try {
    TZorvTable t;
    OpenProcTable("sp\\GetSubSystemsReindex", t);
    applications.clear();
    // Compares only with the row kept last, in upper case, so rows over one file are folded only
    // when they follow one another.
    std::string lastFile;
    for (; !t.Eof(); t.Next()) {
      Application a;
      a.arm = FieldText(t, "ARM");
      a.file = FieldText(t, "FILE");
      a.name = FieldText(t, "NAME");
      // These three are not offered by themselves; ReindexSubSystems adds "CD" to the run of "00".
      if (a.arm == "CD" || a.arm == "CZ" || a.arm == "CP") continue;
      // Of applications over the same file only the first stays.
      if (!applications.empty() && base::upper1251(a.file) == lastFile) continue;
      lastFile = base::upper1251(a.file);
      if (a.arm == "00") a.name = W("Главная книга\\Общие данные");
      applications.push_back(a);
    }
    t.Close();
    applications.push_back({true, "20", "bases_20.dbf", W("Договоры закупки/продажи")});
    applications.push_back({true, "TX", "", W("Экспорт в электронном виде")});
    return true;
  } catch (const std::exception& e) {
    ReportException(e, "fReindexBases:GetSubSystemsReindex");
    return false;
  }
}

// Rebuilds both grids from the vectors, so it has to follow each change of them. The current rows
// are remembered before clear() loses them; no current row is -1, which the clamp turns into the
// first, and a row past a shortened list becomes the last.
void TfrmReindexBases::Refill() {
  loading_ = true;
  const int dbRow = DBG->currentIndex().row(), appRow = DBG1->currentIndex().row();
  DBG->clear();
  for (const Database& d : databases) {
    auto* item = new QTreeWidgetItem(QStringList{QString(), Q(d.name), Q(d.path), QString()});
    item->setCheckState(0, d.IsOk ? Qt::Checked : Qt::Unchecked);
    // "Завершена" is the window's own mark: shown, never edited.
    item->setData(3, Qt::CheckStateRole, d.IsRnd ? Qt::Checked : Qt::Unchecked);
    DBG->addTopLevelItem(item);
  }
  DBG1->clear();
  for (const Application& a : applications) {
    auto* item = new QTreeWidgetItem(QStringList{QString(), Q(a.name)});
    item->setCheckState(0, a.chosen ? Qt::Checked : Qt::Unchecked);
    if (!applicationsEditable_) item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    DBG1->addTopLevelItem(item);
  }
  for (auto [grid, row] : {std::pair{DBG, dbRow}, {DBG1, appRow}})
    if (grid->topLevelItemCount() > 0)
      grid->setCurrentItem(grid->topLevelItem(std::clamp(row, 0, grid->topLevelItemCount() - 1)));
  FitColumns();
  xbbtnRun->setEnabled(HaveCheckedEnabled());
  loading_ = false;
}

void TfrmReindexBases::FitColumns() {
  // The window's widths at the least, wider where a caption or a name needs it: nothing is cut.
  static const int kDatabaseWidths[] = {20, 273, 324, 70};
  static const int kApplicationWidths[] = {20, 669};
  for (auto [grid, widths, count] : {std::tuple{DBG, kDatabaseWidths, 4}, {DBG1, kApplicationWidths, 2}}) {
    grid->header()->setStretchLastSection(false);
    // Sizing to the contents comes first and undoes the stretch of an earlier call, so the spare
    // width given out below does not add up over repeated resizes.
    for (int c = 0; c < count; ++c) {
      grid->resizeColumnToContents(c);
      const int caption = grid->header()->sectionSizeHint(c);
      grid->setColumnWidth(c, std::max({widths[c], grid->columnWidth(c), caption}));
    }
    // The window is as wide as the columns: none is cut at its right edge. Room beyond them goes
    // to the widest text column (the path, the application's name).
    const int frame = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    // The scroll bar's width counts even while none is shown. For DBG the least column widths make
    // 20 + 273 + 324 + 70 = 687, and the frame comes on top.
    int total = frame;
    for (int c = 0; c < count; ++c) total += grid->columnWidth(c);
    grid->setMinimumWidth(total);
    const int stretched = count == 4 ? 2 : 1;
    if (grid->width() > total) grid->setColumnWidth(stretched, grid->columnWidth(stretched) + grid->width() - total);
  }
}

void TfrmReindexBases::resizeEvent(QResizeEvent* event) {
  TZ5CustomSysForm::resizeEvent(event);
  FitColumns();
}

// Watches for a full left click on the first cell of the first row: press and release must both
// fall there, so a drag from elsewhere does not count. The event is passed on in either case, and
// the grid still ticks the box itself.
bool TfrmReindexBases::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBG->viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex at = DBG->indexAt(mouse->position().toPoint());
    const bool firstCell = mouse->button() == Qt::LeftButton && at.isValid() && at.row() == 0 && at.column() == 0;
    if (event->type() == QEvent::MouseButtonPress) {
      pressedFirstCell_ = firstCell;
    } else if (firstCell && pressedFirstCell_ && !databases.empty()) {
      // The cell's rule sees the row as it was before the click ticked or unticked it, and acts
      // after the grid's own handling of the click.
      const bool wasChosen = databases[0].IsOk;
      QTimer::singleShot(0, this, [this, wasChosen] { DBGCellClick(wasChosen); });
    }
  }
  return TZ5CustomSysForm::eventFilter(watched, event);
}

// The flag is the state before the click. True means that the click took the tick away, which
// frees the recovery box; false means that the click asks for the row, and recovery is switched on
// and locked.
void TfrmReindexBases::DBGCellClick(bool firstRowChosen) {
  if (firstRowChosen) {
    DBRecoverCheckBox->setEnabled(true);
  } else {
    DBRecoverCheckBox->setChecked(true);
    DBRecoverCheckBox->setEnabled(false);
  }
}

void TfrmReindexBases::CheckAllApplications(bool on) {
  for (Application& a : applications) a.chosen = on;
  Refill();
}

void TfrmReindexBases::xbTabReindexChanging() {
  // The applications are chosen here only while the recovery box may still change.
  applicationsEditable_ = DBRecoverCheckBox->isEnabled();
  actCheckSub->setVisible(applicationsEditable_);
  actUncheckSub->setVisible(applicationsEditable_);
  Refill();
}

int TfrmReindexBases::ChosenDatabases() const {
  int n = 0;
  for (const Database& d : databases) n += d.IsOk ? 1 : 0;
  return n;
}

// Sets the mark on all rows, not on the server part alone, because HaveCheckedExecute asks only
// the last chosen row for it. While the server part is chosen the recovery box is locked.
void TfrmReindexBases::IsRecoverPro(bool value) {
  for (Database& d : databases) d.IsOkPro = value;
  DBRecoverCheckBox->setEnabled(!value);
}

// Applies one click under two rules: with a partial choice of applications an enterprise and the
// server part do not go together, and choosing the server part switches recovery on. A partial
// choice means some applications but not all of them; with none or all, any combination is
// allowed. A refused tick disappears when Refill redraws the row.
void TfrmReindexBases::ChooseDatabase(size_t row, bool on) {
  if (row >= databases.size()) return;
  Database& d = databases[row];
  size_t chosenApps = 0;
  for (const Application& a : applications) chosenApps += a.chosen ? 1 : 0;
  const bool someApps = chosenApps > 0 && chosenApps < applications.size();
  // Counted before this row changes. With 3 of 12 applications and one enterprise chosen the count
  // is 1, so ticking the server part is refused; with no database chosen it is 0 and the tick
  // stands.
  recoveryAllowed_ = someApps ? ChosenDatabases() == 0 : true;
  if (on) {
    d.IsOk = true;
    if (!d.System() && someApps && d.IsOkPro) {
      d.IsOk = false;
    } else if (d.System()) {
      if (recoveryAllowed_) {
        IsRecoverPro(true);
        // The server part is rebuilt only with its recovery: chosen without it, it would not run.
        DBRecoverCheckBox->setChecked(true);
      } else {
        d.IsOk = false;
        IsRecoverPro(false);
      }
    }
  } else {
    d.IsOk = false;
    if (d.System()) IsRecoverPro(false);
  }
  Refill();
}

void TfrmReindexBases::ChooseApplication(size_t row, bool on) {
  if (row >= applications.size()) return;
  applications[row].chosen = on;
  Refill();
}

// Takes one database through release, lock, run, unlock and reopening. Exceptions of the run are
// caught in the middle, so the steps after it still follow: a lock that was taken goes back and
// the shell's databases are opened again. `network` is the path used from this machine, `local`
// the one the server gets; for the server part both are DB_PRO_PATH.
void TfrmReindexBases::RunDatabase(Database& row, bool lock, bool partial, const std::string& applicationList) {
  const bool system = row.System();
  std::string local = row.srvpath, network = row.path;
  if (system) local = network = ActiveConfig.DB_PRO_PATH;
  ShellNeighbours& n = Neighbours();
  hostcb::relese_databases(true, false);
  if (system) CallEngine(Ext.DbEngineCloseDic);
  row.IsRnd = false;
  bool locked = false;
  // The name desktops working in the folder hold it by, whichever path the procedure is given: the
  // server part is held by every desktop logged in, this one too, which holds it again afterwards.
  const std::string lockName = system ? DM->ZrvCnnPro.SrvPartNetFolder() : EnterpriseLockName(row.path, row.srvpath);
  try {
    int reason = 0;
    // Asked for only by the full runs; ReindexSubSystems passes false and works without a lock. A
    // refused lock adds a line to the messages and skips the run, leaving the row chosen.
    if (lock && !DM->ZrvCnnPro.SrvSetLock(lockName, 2, false, reason)) {
      collected_ += "\r\n" + row.name + W(": Не удалось заблокировать монопольно");
    } else {
      locked = lock;
      ::unlink(base::resolveForCreate(base::joinPath(network, "reindexerr.log")).c_str());
      if (!system || recovery_) {
        RecoverParams p;
        p.localPath = local;
        // The messages go in and come back longer, so those of several databases gather in one
        // text.
        p.messages = collected_;
        p.databaseId = row.id;
        p.partial = partial;
        p.applications = applicationList;
        p.system = system;
        p.recovery = recovery_;
        p.databaseName = row.name;
        p.installFolder = installFolder_;
        p.runFolder = network;
        // "Завершена" only for a database the procedure rebuilt: a failed or cancelled run keeps
        // its row chosen for another try, and its messages say why.
        if (RunRecover(p) && p.succeeded) {
          row.IsOk = false;
          row.IsRnd = true;
        }
        collected_ = p.messages;
      }
    }
  } catch (const std::exception& e) {
    LogError("fReindexBases:ReindexBase: " + std::string(e.what()));
  }
  int reason = 0;
  // The server part returns to mode 1 and not to 0, since this desktop goes on holding it.
  if (locked) DM->ZrvCnnPro.SrvSetLock(lockName, system ? 1 : 0, false, reason);
  n.ReopenDatabases();
  // A run that went ahead deleted the old log first, so a file found now was written during it.
  const std::string errors = base::resolveForCreate(base::joinPath(network, "reindexerr.log"));
  if (base::fileExists(errors)) errorFiles_.push_back(errors);
  if (system) CallEngine(Ext.DbEngineOpenDic);
}

// Full rebuild of each chosen database under a lock. The empty application list holds no ";",
// which the progress window takes as a single run.
void TfrmReindexBases::ReindexBase() {
  collected_.clear();
  for (Database& d : databases)
    if (d.IsOk) RunDatabase(d, true, false, "");
  if (!collected_.empty()) ShowDialog({dbOk}, dbOk, diInformation, W("ИНФОРМАЦИЯ"), collected_);
}

// Rebuilds the server part alone. One chosen enterprise is enough to refuse the whole request
// before anything is run.
void TfrmReindexBases::ReindexOnlyPro() {
  for (const Database& d : databases)
    if (d.IsOk && !d.System()) {
      ShowMessage(W("Индексация баз данных производится не будет, так как нет отмеченых приложений, возможна "
                    "индексация только серверной части!"),
                  diInformation);
      return;
    }
  collected_.clear();
  for (Database& d : databases)
    if (d.System() && recovery_) RunDatabase(d, true, false, "");
  if (!collected_.empty()) ShowMessage(collected_, diInformation);
}

void TfrmReindexBases::ReindexSubSystems() {
  std::string list, lines;
  for (const Application& a : applications) {
    if (!a.chosen) continue;
    // Each application adds its code and a blank second name, and "00" adds "CD" as well: "00" and
    // "20" chosen give "00; ;CD; ;20; ;", six names and so three runs of the procedure.
    list += a.arm == "00" ? std::string("00; ;CD; ;") : a.arm + "; ;";
    lines += W("Индексация приложения \"") + a.name + W("\" прошла успешно.") + "\r\n";
  }
  if (list.empty()) {
    ShowMessage(W("Индексация баз данных производится не будет, так как нет отмеченых приложений, возможна "
                  "индексация только серверной части!"),
                diInformation);
    return;
  }
  std::string summary;
  for (Database& d : databases) {
    if (!d.IsOk || (d.System() && !recovery_)) continue;
    // Emptied for each database, as the test below must see the messages of this one alone.
    collected_.clear();
    RunDatabase(d, false, true, list);
    const std::string head = base::trimmed(d.name) + ":";
    // The progress window starts the messages with the database's name and a colon. If they still
    // end there, no run had anything to tell, and the success lines may follow. The size is
    // compared first because the subtraction would otherwise wrap below zero.
    const bool quiet = base::trimmed(collected_).size() >= head.size() &&
                       base::trimmed(collected_).compare(base::trimmed(collected_).size() - head.size(), head.size(),
                                                         head) == 0;
    summary += d.IsRnd && quiet ? collected_ + "\r\n" + lines : collected_;
  }
  if (!summary.empty()) ShowDialog({dbOk}, dbOk, diInformation, W("ИНФОРМАЦИЯ"), summary);
}

// Joins the logs noted by RunDatabase, each under a line with its path, into one file in the
// temporary folder, or in the program's own folder when none is set, and shows it. A log that
// cannot be read is noted in the error log and left out; the others still appear.
void TfrmReindexBases::MakeErrorReport() {
  if (errorFiles_.empty()) return;
  try {
    const TActiveConfig& c = ActiveConfig;
    const std::string report =
        base::resolveForCreate(base::joinPath(c.TempPath.empty() ? c.APP_PATH : c.TempPath, "reindexerr.log"));
    std::string text;
    for (size_t i = 0; i < errorFiles_.size(); ++i) {
      auto content = base::readFile(errorFiles_[i]);
      if (!content) {
        LogError(W("Ошибка открытия: ") + base::diskNameTo1251(errorFiles_[i]));
        continue;
      }
      if (i > 0) text += "\r\n";
      text += W("Индексация базы: ") + base::diskNameTo1251(errorFiles_[i]) + "\r\n" + *content + "\r\n";
    }
    std::string error;
    if (!base::writeFileAtomic(report, text, &error)) throw std::runtime_error(error);
    StartNotepad(report, W("Ошибки индексации."), false, false);
  } catch (const std::exception& e) {
    LogError("fReindexBases:MakeErrorReport: " + std::string(e.what()));
  }
}

// Decides between the three ways by what is chosen, then shows the error report and redraws the
// rows, where finished databases have lost their tick and gained the finished mark. recovery_ is
// taken from the box once at the start and holds for all databases of the run.
void TfrmReindexBases::HaveCheckedExecute() {
  HoldWindowOpen hold(this);
  errorFiles_.clear();
  recovery_ = DBRecoverCheckBox->isChecked();
  // Checked before any database is released or locked: these are the two files
  // CopyReferenceContainers asks for later.
  if (recovery_ && (!base::findExisting(base::joinPath(installFolder_, "Recovery/Dbf/zorv5.dbc")) ||
                    !base::findExisting(base::joinPath(installFolder_, "Recovery/Pro/zorv5pro.dbc")))) {
    ShowMessage(W("Восстановление не прошло, отсутствуют эталонные БД!"), diExclamation);
    return;
  }
  size_t chosenApps = 0;
  for (const Application& a : applications) chosenApps += a.chosen ? 1 : 0;
  const Database* current = nullptr;
  for (const Database& d : databases)
    if (d.IsOk) current = &d;
  // Counts that are both 0, with no application read, also mean a full run.
  if (chosenApps == applications.size()) {
    ReindexBase();
  } else if (current && current->IsOkPro && recoveryAllowed_) {
    ReindexOnlyPro();
  } else if (current && current->IsOkPro) {
    // Here the server part is chosen with a partial list, and the last click found databases
    // already chosen. If an enterprise still is, the request is refused; if not, the server part
    // is rebuilt alone.
    bool other = false;
    for (const Database& d : databases) other = other || (d.IsOk && !d.System());
    if (other)
      ShowMessage(W("При частичной индексации восстановление баз данных не возможно, возможно восстановление только "
                    "серверной части!"),
                  diInformation);
    else
      ReindexOnlyPro();
  } else {
    ReindexSubSystems();
  }
  MakeErrorReport();
  Refill();
}

}  // namespace zorv
