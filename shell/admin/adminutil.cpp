/*
 * Gives the administration windows their common steps: reading values, driving an archive call's
 * progress, opening server tables and holding an enterprise for exclusive work. The guard objects
 * change something for as long as they live and put it back when destroyed: a window's event
 * filter, the current archive run, a connection's OnError or a server lock. The archive run is one
 * static slot, because the progress callback receives only numbers. ArchiveProgress and
 * ExclusiveOpenCheckWaiting handle window events while they work, so other handlers of the program
 * can run in the middle of either call.
 */
#include "shell/admin/adminutil.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/DataModule.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {

std::string Quoted(const std::string& text) {
  // A doubled apostrophe stands for one inside the quoted text: a'b becomes 'a''b'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string FieldText(TZorvTable& table, const char* name) { return base::trimmed(table.FieldByName(name).AsString()); }

int64_t OutInt(const data::Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (auto* d = std::get_if<double>(&v)) return int64_t(std::llround(*d));
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&v)) {
    std::string t = base::trimmed(*s);
    int64_t n = 0;
    // Reads the leading digits and ignores what follows, so "12abc" gives 12. On text without a
    // number, or one too large for 64 bits, n keeps its 0.
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
  }
  return 0;
}

// Only a text value yields text; a number comes back as an empty string, not as its digits.
std::string OutText(const data::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return base::trimmed(*s);
  return {};
}

bool IsRemoteType(const std::string& typeLetter) {
  const std::string u = base::upper1251(base::trimmed(typeLetter));
  return u == "S" || u == "Z" || u == "T";
}

int32_t ArchiveProgress(QProgressBar* bar, bool cancelled, int64_t processed, int64_t total) {
  // Computed in double, so a large byte count is not multiplied by 100 as an integer; 1 of 3 shows
  // 33. A total of zero leaves the bar at 0 instead of dividing by it.
  bar->setValue(total > 0 ? int(std::llround(100.0 / double(total) * double(processed))) : 0);
  // Lets a click on the window's cancel button through. `cancelled` was passed by value before
  // this, so a cancel handled here takes effect at the next progress call.
  QApplication::processEvents();
  return cancelled ? -1 : 0;
}

namespace {
struct RunTarget {
  QProgressBar* bar = nullptr;
  const bool* cancelled = nullptr;
};
// The one slot that ArchiveRun fills and ArchiveRunProgress reads. Runs must not overlap: a second
// one replaces the first, and the end of either empties the slot.
RunTarget& CurrentRun() {
  static RunTarget run;
  return run;
}

// Swallows the window's Esc and close while a run lasts.
class WindowCloseFilter : public QObject {
public:
  explicit WindowCloseFilter(QWidget* window) : window_(window) {
    if (window_) window_->installEventFilter(this);
  }
  ~WindowCloseFilter() override {
    if (window_) window_->removeEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::Close) {
      // A close event counts as accepted unless it is ignored, and the window would then still
      // close; returning true alone only keeps the event from the window.
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      return key->key() == Qt::Key_Escape;
    }
    return false;
  }

private:
  // Turns null if the window is destroyed first, so the destructor does not touch a dead widget.
  QPointer<QWidget> window_;
};

}  // namespace

HoldWindowOpen::HoldWindowOpen(QWidget* window) : filter_(std::make_unique<WindowCloseFilter>(window)) {}
// Defined here because the header only declares QObject, and unique_ptr needs the complete type to
// delete the filter. Its virtual destructor takes the filter off the window.
HoldWindowOpen::~HoldWindowOpen() = default;

ArchiveRun::ArchiveRun(QProgressBar* bar, const bool* cancelled) { CurrentRun() = {bar, cancelled}; }
ArchiveRun::~ArchiveRun() { CurrentRun() = {}; }

int32_t ArchiveRunProgress(int64_t processed, int64_t, int64_t total) {
  const RunTarget run = CurrentRun();
  // Without a live ArchiveRun there is nothing to show, and 0 lets the archiver go on.
  if (!run.bar) return 0;
  try {
    return ArchiveProgress(run.bar, run.cancelled && *run.cancelled, processed, total);
  } catch (const std::exception& e) {
    LogError("ProgressCallback: " + std::string(e.what()));
    // An exception stops the run by the return value and does not travel through the archiver that
    // called back.
    return -1;
  }
}

int32_t ArchiveConfirm(const char*) { return -1; }

bool AskArchivePassword(QWidget* parent, const std::string& text, std::string& password) {
  bool ok = false;
  QString typed = QInputDialog::getText(parent, Q(W("Введите пароль")), Q(text), QLineEdit::Password, QString(), &ok);
  // Overwritten on cancel too, so the caller must go by the result and not by the text.
  password = FromQ(typed);
  return ok;
}

QPushButton* NewBrowseButton(QWidget* parent) {
  auto* button = new QPushButton("...", parent);
  button->setAutoDefault(false);  // Enter in the window's fields is never a folder choice
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  return button;
}

void WidenPathEdit(QLineEdit* edit) {
  // Room for a path such as /home/accounts/zorv5/data/DBF/Demo/ and the field's margins.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("/home/accounts/zorv5/data/DBF/Demo/")) + 16);
}

// Hands both new buttons back through the references. Only the second is connected here; the
// caller connects the first to its own action.
void AddButtonRow(QDialog* window, QBoxLayout* layout, QPushButton*& first, const std::string& firstCaption,
                  QPushButton*& second) {
  auto* row = new QHBoxLayout;
  first = new QPushButton(Q(firstCaption), window);
  second = new QPushButton(Q(W("Отмена")), window);
  // Enter in a field of the window presses its first button.
  first->setDefault(true);
  row->addStretch();
  row->addWidget(first);
  row->addWidget(second);
  layout->addLayout(row);
  QObject::connect(second, &QPushButton::clicked, window, &QDialog::reject);
}

// Keeps the previous handler in road_ before replacing it. The new one holds `this`, so the
// connection must outlive the watch, whose destructor puts the old handler back.
ServerReasonWatch::ServerReasonWatch(TZrvConnection& connection) : connection_(connection), road_(connection.OnError) {
  connection.OnError = [this](TZrvConnection& c, TDataBaseType type, uint32_t code, const std::string& source,
                              const std::string& text) {
    // Only the first reason is kept; later errors are still passed on to the previous handler.
    if (!noted_) {
      noted_ = true;
      reason_ = text;
      shown_ = bool(road_);
    }
    if (road_) road_(c, type, code, source, text);
  };
}

ServerReasonWatch::~ServerReasonWatch() { connection_.OnError = road_; }

void ServerReasonWatch::Raise(const std::string& ownText) const {
  if (noted_ && shown_) throw Z5ShowWarning(std::string());
  // A blank reason counts as none, so the user gets ownText and not an empty message.
  throw Z5ShowWarning(noted_ && !base::trimmed(reason_).empty() ? reason_ : ownText);
}

void OpenServerTable(TZorvTable& table, const std::string& name, const std::string& condition,
                     const std::string& ownText) {
  if (table.Active()) table.Close();
  // Empty when the table has no connection. It leaves with the function, also by an exception, so
  // OnError is restored on each way out.
  std::optional<ServerReasonWatch> watch;
  if (TZrvConnection* connection = table.ZorvConnection()) watch.emplace(*connection);
  bool opened = false;
  try {
    opened = table.OpenTmpTable(name, condition);
  } catch (const std::exception&) {
    // "No table made" after a reason is that reason; without one the failure speaks for itself.
    if (watch && watch->Noted()) watch->Raise(ownText);
    throw;
  }
  if (!opened) {
    if (watch) watch->Raise(ownText);
    throw Z5ShowWarning(ownText);
  }
  table.First();
}

void OpenRegister(TZorvTable& table, const std::string& condition) {
  OpenServerTable(table, "label", condition, W("Не удалось получить данные о базе данных!"));
}

std::vector<std::string> RegisterGuidsAt(TZrvConnection* connection, const std::string& local, const std::string& network) {
  TZorvTable rows;
  rows.OEMTranslate = false;
  rows.SetZorvConnection(connection);
  OpenRegister(rows, "");
  // FieldText trims the register's values but the arguments are compared untrimmed, so they must
  // come without outer spaces.
  const std::string path = base::upper1251(network), srvpath = base::upper1251(local);
  std::vector<std::string> guids;
  for (rows.First(); !rows.Eof(); rows.Next())
    if (base::upper1251(FieldText(rows, "lbl_path")) == path && base::upper1251(FieldText(rows, "lbl_srvpth")) == srvpath)
      guids.push_back(FieldText(rows, "lbl_guid"));
  rows.Close();
  return guids;
}

EnterpriseHold::EnterpriseHold(bool inUse, std::string network, std::string local)
    : inUse_(inUse), name_(inUse ? std::string() : EnterpriseLockName(network, local)) {
  // Chosen once, at construction. Without a data module it stays null, and Take then returns
  // false.
  if (DM) connection_ = DM->ZrvCnn.Active() ? &DM->ZrvCnn : &DM->ZrvCnnPro;
}

bool EnterpriseHold::Take() {
  int reason = 0;
  held_ = connection_ && connection_->SrvSetLock(name_, 2, inUse_, reason);
  return held_;
}

void EnterpriseHold::Release() {
  // Makes a second call harmless: the destructor calls Release again after an explicit one, and a
  // hold never taken leaves the lock alone.
  if (!held_) return;
  held_ = false;
  int reason = 0;
  // Take asked for state 2; this sets 1 for the enterprise in use and 0 for another one.
  connection_->SrvSetLock(name_, inUse_ ? 1 : 0, inUse_, reason);
}

int ExclusiveOpenCheckWaiting(const std::string& path, std::chrono::steady_clock::time_point deadline) {
  int error = dbf::exclusiveOpenCheck(path);
  // Only a held file is worth waiting for; any other error returns at once. The first check runs
  // even when the deadline has passed, and the last wait may overrun it slightly.
  while (error == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents();
    base::sleepMs(200);
    error = dbf::exclusiveOpenCheck(path);
  }
  return error;
}

std::chrono::steady_clock::time_point HeldFileDeadline() {
  // Two seconds beyond the five idle ones. Computed once and passed to several checks, it limits
  // their total wait: three held files take about 7 seconds together, not 21.
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(7000);
}

}  // namespace zorv
