// Small helpers shared by the administration windows.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/value.h"

namespace zorv {

class TZorvTable;
class TZrvConnection;
enum class TDataBaseType;
}
class QBoxLayout;
class QObject;
class QLineEdit;
class QDialog;
class QWidget;
class QProgressBar;
class QPushButton;
namespace zorv {

// Between apostrophes, inner apostrophes doubled (how the windows quote paths and names).
std::string Quoted(const std::string& text);
// A trimmed field of the current row.
std::string FieldText(TZorvTable& table, const char* name);
// The out values of a stored procedure: an integer (0 for an empty or unreadable value) and a text.
int64_t OutInt(const data::Value& value);
std::string OutText(const data::Value& value);
// Remote branches (type letters S, Z, T, any case).
bool IsRemoteType(const std::string& typeLetter);
// One step of an archive call's progress: the bar at processed / total percent, the window's
// events handled; -1 (stop) once `cancelled`.
int32_t ArchiveProgress(QProgressBar* bar, bool cancelled, int64_t processed, int64_t total);
// While it lives, Esc and the close of `window` do nothing: a window's long click (an archive call,
// a release of the session's tables) lets the window's events run, and a window gone half way
// would leave the desktop open to the tables the click holds or writes.
class HoldWindowOpen {
public:
  explicit HoldWindowOpen(QWidget* window);
  ~HoldWindowOpen();
  HoldWindowOpen(const HoldWindowOpen&) = delete;
  HoldWindowOpen& operator=(const HoldWindowOpen&) = delete;

private:
  std::unique_ptr<QObject> filter_;
};
// While it lives, the archiver's progress callback `ArchiveRunProgress` drives this bar and stops
// once the flag is set.
class ArchiveRun {
public:
  ArchiveRun(QProgressBar* bar, const bool* cancelled);
  ~ArchiveRun();
  ArchiveRun(const ArchiveRun&) = delete;
  ArchiveRun& operator=(const ArchiveRun&) = delete;
};
int32_t ArchiveRunProgress(int64_t processed, int64_t unused, int64_t total);
// The question the archiver never gets to ask.
int32_t ArchiveConfirm(const char* name);
// "Введите пароль": the password of an archive; false when cancelled.
bool AskArchivePassword(QWidget* parent, const std::string& text, std::string& password);
// The small "..." button beside a path field.
QPushButton* NewBrowseButton(QWidget* parent);
// A path field shows a folder of several levels whole: as wide as that text at the least.
void WidenPathEdit(QLineEdit* edit);
// The bottom row of a window: its two buttons at the right; the second one closes it with Cancel.
void AddButtonRow(QDialog* window, QBoxLayout* layout, QPushButton*& first, const std::string& firstCaption,
                  QPushButton*& second);

// The server's exclusive hold of a registered enterprise's folder for a run that reads or rewrites it
// whole, on the work connection (the system connection when no enterprise is open). The enterprise in
// use is held by the folder its connection opened, once the desktop's session of it was closed; another
// one by the name its working desktops hold it by (network and local path of the register).
class EnterpriseHold {
public:
  EnterpriseHold(bool inUse, std::string network, std::string local);
  ~EnterpriseHold() { Release(); }
  EnterpriseHold(const EnterpriseHold&) = delete;
  EnterpriseHold& operator=(const EnterpriseHold&) = delete;
  // False when somebody else works in the enterprise.
  bool Take();
  // As it was before: the enterprise in use shared again (after its session was reopened), another
  // one free, so that no desktop that does not work in it keeps others from holding it.
  void Release();

private:
  TZrvConnection* connection_ = nullptr;
  bool inUse_;
  std::string name_;
  bool held_ = false;
};

// The application server keeps a table it read open for a few idle seconds (five) before it closes
// it: the exclusive-open check of `path` (0, or the errno of dbf::exclusiveOpenCheck) tried again every
// 200 ms while the file is held and `deadline` has not passed, the window's events handled meanwhile,
// so a task started right after the enterprise was browsed does not fail on the server's cache.
int ExclusiveOpenCheckWaiting(const std::string& path, std::chrono::steady_clock::time_point deadline);
// The deadline for the checks of one task: past the server's idle time.
std::chrono::steady_clock::time_point HeldFileDeadline();

// While it lives, the connection's error road also notes the first reason given on it (the
// server's refusal, a lost connection) and whether the road showed it, so that a read that failed
// says why once instead of guessing after it.
class ServerReasonWatch {
public:
  explicit ServerReasonWatch(TZrvConnection& connection);
  ~ServerReasonWatch();
  ServerReasonWatch(const ServerReasonWatch&) = delete;
  ServerReasonWatch& operator=(const ServerReasonWatch&) = delete;
  bool Noted() const { return noted_; }
  // Raises the warning of a failed read: an empty one when the road showed the reason already,
  // the reason when nothing showed it, `ownText` when nobody gave one.
  [[noreturn]] void Raise(const std::string& ownText) const;

private:
  using Road = std::function<void(TZrvConnection&, TDataBaseType, uint32_t, const std::string&, const std::string&)>;
  TZrvConnection& connection_;
  Road road_;
  std::string reason_;
  bool noted_ = false;
  bool shown_ = false;
};

// Opens the server's table `name` with a condition on the table's connection, first row current.
// A refusal raises the reason given once (ServerReasonWatch::Raise); a table that cannot be opened
// without a reason raises `ownText`; the connection's own failures pass as they come.
void OpenServerTable(TZorvTable& table, const std::string& name, const std::string& condition,
                     const std::string& ownText);
// The register (the server's "label") opened so, with "Не удалось получить данные о базе данных!"
// where nobody said why.
void OpenRegister(TZorvTable& table, const std::string& condition);
// The GUIDs of the register's rows, active or not, at these paths (compared without regard to case),
// read over `connection`.
std::vector<std::string> RegisterGuidsAt(TZrvConnection* connection, const std::string& local, const std::string& network);

}  // namespace zorv
