// "Выполнение реиндексации": runs the server's reindex and recovery procedure Srv_Reindex of
// "hbsp.bdll" once or several times in a row and shows its progress from the server's messages;
// talks back through a command file the procedure reads. Before a recovery it proves that nobody
// holds the database, copies the reference containers in and leaves a marker file.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/value.h"
#include "shell/core/Z5Form.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace zorv {

class TZrvConnection;
class TProgressAnimation;

struct RecoverParams {
  std::string localPath;        // 1: the database as the server sees it
  std::string messages;         // 2: in and out
  int32_t resultCode = 0;       // 3: out
  int32_t databaseId = 0;       // 4
  bool switchA = false;         // 5
  bool switchB = false;         // 6
  bool cancelForbidden = false; // 7
  std::string extraName;        // 8
  int32_t mode = 3;             // 9
  bool partial = false;         // 10
  std::string applications;     // 11: one name, or names each ended by ";"
  bool system = false;          // 12
  bool recovery = false;        // 13
  std::string databaseName;     // 14
  std::string installFolder;    // 15: holds Recovery\Dbf and Recovery\Pro
  std::string runFolder;        // 16: the network path; command, marker and status files
  bool completed = false;       // out: the procedure sent its result for every run
  bool succeeded = false;       // out: completed, and no run's result code said it failed
};

class TfrmRecover : public TZ5CustomSysForm {
public:
  TfrmRecover(QWidget* owner, TZrvConnection* connection, const RecoverParams& params);

  // The desktop program's "Информация" button shows glyphs in place of the library's text arrows:
  // the first on the left while the details are shown, the second on the right while hidden.
  static inline bool InfoGlyphs = false;
  ~TfrmRecover() override;

  bool PrepareStartReindex();
  // A server message of the procedure ("<sub-code><payload>").
  void HandleServerMessage(const std::string& text);
  void HandleConnectionError(const std::string& text);
  bool WriteCommandFile(const std::string& word);
  void TimerTick();
  void xbbtnCancelClick();
  void xbbtnInfoClick();
  // Esc and the window's close do nothing: the window closes when the runs are over (or the
  // connection is lost), as the server's procedure goes on without it and the caller frees the
  // database after it.
  void reject() override {}

  const std::vector<std::string>& Names() const { return names_; }
  const std::string& Collected() const { return collected_; }
  int32_t ResultCode() const { return resultCode_; }
  // The last run sent its result (the window did not close on a failed preparation or start).
  bool ResultReceived() const { return resultReceived_; }
  // Some run's result code was not 0 (the procedure failed or was cancelled).
  bool RunFailed() const { return runFailed_; }
  // How long the procedure may take to report its start.
  std::chrono::milliseconds StartLimit{25920};
  // Starts one run of the procedure (the server call by default).
  std::function<void(const std::vector<zorv::data::Value>& args)> StartProcedure;

  QLabel *lbl1 = nullptr, *lbl2 = nullptr, *lbl3 = nullptr, *lbl4 = nullptr;
  QProgressBar *pb1 = nullptr, *pb2 = nullptr;
  QPushButton *xbbtnCancel = nullptr, *xbbtnInfo = nullptr;
  QWidget* Panel1 = nullptr;
  QTimer* Timer1 = nullptr;
  // The copy animation while the details are hidden; the details' picture, one a tick.
  TProgressAnimation* Anim = nullptr;
  QLabel* IM1 = nullptr;

private:
  bool CopyReferenceContainers(const std::string& folder);
  void StartRun();
  void ShowInfoState();
  void ReadStatusFile();
  void Finish();
  std::string RunFile(const char* name) const;

  TZrvConnection* connection_;
  RecoverParams p_;
  std::string collected_;
  std::vector<std::string> names_;
  size_t step_ = 1;
  bool severalRuns_ = false, blankSecond_ = false, resultReceived_ = false, started_ = false, details_ = false;
  bool runFailed_ = false;
  bool infoGlyphs_ = InfoGlyphs;
  bool firstTick_ = true;
  int32_t resultCode_ = 0;
  int marquee_ = 0;
  int picture_ = 0;
  std::chrono::steady_clock::time_point startTime_;
};

// Runs the window modally; false (with a line in the messages) when the local path, the install
// folder or the run folder is missing, or when something failed.
bool StartRecover(QWidget* owner, TZrvConnection* connection, RecoverParams& params);

}  // namespace zorv
