/*
 * Drives the server's reindex procedure from a modal window. StartRecover routes the connection's
 * messages into the form and starts the timer; from there TimerTick does the steering: the first
 * tick prepares the folder and starts the first run, later ticks notice a lost connection, a start
 * that never came or a result, and start the next run or close. HandleServerMessage only records
 * what the procedure reports, in flags the next tick reads. The other way goes through a one-word
 * command file in the run folder. Texts for the caller gather in collected_ all along.
 */
#include "shell/admin/fRecover.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "shell/admin/adminutil.h"
#include "shell/admin/animation.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

std::string Cut50(const std::string& s) { return s.substr(0, 50); }
// The whole trimmed text must be a number, otherwise the result is 0: "42" gives 42, "42%" gives
// 0. A message code that cannot be read thus lands in the default case of HandleServerMessage.
int ToInt(const std::string& s) {
  std::string t = base::trimmed(s);
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  return end && *end == '\0' && !t.empty() ? int(v) : 0;
}
// Unlike ToInt it tells an unreadable field from a real 0, so a blank field in the status file
// leaves its bar where it stands.
bool ReadInt(const std::string& s, int* out) {
  std::string t = base::trimmed(s);
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || !end || *end != '\0') return false;
  *out = int(v);
  return true;
}

// The details button's glyphs: a double chevron pointing up (the details fold away) and down.
QIcon InfoGlyph(bool shown) {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), 1.5));
  for (int top : {2, 6}) {
    const int tip = shown ? top : top + 3, ends = shown ? top + 3 : top;
    painter.drawPolyline(QPolygonF({QPointF(2, ends), QPointF(6, tip), QPointF(10, ends)}));
  }
  return QIcon(pixmap);
}

}  // namespace

TfrmRecover::TfrmRecover(QWidget* owner, TZrvConnection* connection, const RecoverParams& params)
    : TZ5CustomSysForm(owner), connection_(connection), p_(params) {
  setObjectName("frmRecover");
  setWindowTitle(Q(W("Выполнение реиндексации")));
  resize(400, 120);
  auto* layout = new QVBoxLayout(this);
  // While the details are folded away, the copy animation says the work goes on.
  Anim = new TProgressAnimation(TProgressAnimation::Kind::CopyFiles, this);
  Anim->setFixedHeight(60);
  layout->addWidget(Anim);
  Panel1 = new QWidget(this);
  auto* panel = new QHBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  IM1 = new QLabel(Panel1);
  IM1->setObjectName("IM1");
  IM1->setFixedSize(64, 64);
  IM1->setPixmap(ReindexPictures()[0]);
  panel->addWidget(IM1, 0, Qt::AlignTop);
  auto* details = new QVBoxLayout;
  panel->addLayout(details, 1);
  details->setSpacing(2);
  pb2 = new QProgressBar(Panel1);
  pb1 = new QProgressBar(Panel1);
  details->addWidget(new QLabel(Q(W("Общий ход выполнения")), Panel1));
  details->addWidget(pb2);
  for (auto [caption, label] : {std::pair{"Приложение", &lbl1}, {"Таблица", &lbl2}, {"Индекс", &lbl3},
                                {"Комментарий", &lbl4}}) {
    details->addWidget(new QLabel(Q(W(caption)), Panel1));
    *label = new QLabel(Panel1);
    details->addWidget(*label);
  }
  details->addWidget(pb1);
  Panel1->hide();
  layout->addWidget(Panel1);
  Anim->Start();
  auto* bottom = new QHBoxLayout;
  xbbtnCancel = new QPushButton(Q(W("Отмена")), this);
  xbbtnInfo = new QPushButton(this);
  ShowInfoState();
  // Cancelling is off until the procedure allows it with message 7000.
  xbbtnCancel->setEnabled(false);
  bottom->addWidget(xbbtnInfo);
  bottom->addStretch();
  bottom->addWidget(xbbtnCancel);
  layout->addLayout(bottom);
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { TimerTick(); });
  connect(xbbtnCancel, &QPushButton::clicked, this, [this] { xbbtnCancelClick(); });
  connect(xbbtnInfo, &QPushButton::clicked, this, [this] { xbbtnInfoClick(); });
  // The messages open with the database's name and a colon; fReindexBases looks for that ending to
  // tell that no run had anything to say.
  collected_ = base::trimmed(p_.databaseName) + ": ";
  StartProcedure = [this](const std::vector<zorv::data::Value>& args) {
    TZorvServerDLL sp;
    sp.SetZorvConnection(connection_);
    int errorNo = 0;
    std::string errorText;
    if (!sp.ExecuteHBSP(false, "hbsp.bdll", "Srv_Reindex", args, errorNo, errorText))
      throw std::runtime_error(errorText);
  };
}

TfrmRecover::~TfrmRecover() = default;

std::string TfrmRecover::RunFile(const char* name) const {
  // The run folder is named in the system's text; on the disk its letters may be UTF-8.
  return base::resolveForCreate(base::joinPath(base::toLinuxPath(p_.runFolder), name));
}

// The old command is removed first and the word then written into a new file. True means that the
// whole word was written and the close succeeded; close stands left of the && so that the
// descriptor is released after a short write too.
bool TfrmRecover::WriteCommandFile(const std::string& word) {
  const std::string file = RunFile("x_x.x_x");
  ::unlink(file.c_str());
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, word.data(), word.size()) == ssize_t(word.size());
  return ::close(fd) == 0 && ok;
}

bool TfrmRecover::CopyReferenceContainers(const std::string& folder) {
  try {
    if (base::trimmed(p_.installFolder).empty()) throw std::runtime_error(W("Не определен путь к системной части"));
    const std::string install = base::toLinuxPath(p_.installFolder);
    auto dbf = base::findExisting(base::joinPath(install, "Recovery/Dbf/zorv5.dbc"));
    auto pro = base::findExisting(base::joinPath(install, "Recovery/Pro/zorv5pro.dbc"));
    if (!dbf || !pro) throw std::runtime_error(W("Восстановление не прошло, отсутствуют эталонные БД!"));
    const std::string from = base::parentPath(p_.system ? *pro : *dbf);
    const std::string stem = p_.system ? "ZORV5PRO." : "ZORV5.";
    for (const char* ext : {"DBC", "DCT", "DCX", "H", "PRG"}) {
      auto source = base::findExisting(base::joinPath(from, stem + ext));
      if (!source) continue;
      // The container there under another letter case is the one replaced, never left beside the
      // copy; and replaced whole, so that a crash leaves the old or the new one.
      const std::string named = base::joinPath(folder, base::fileName(*source));
      const auto existing = base::findExisting(named);
      const std::string target = existing.value_or(named);
      std::error_code ec;
      // Read before the copy, which replaces the file; unknown means that there was no container
      // whose access would have to be put back.
      const fs::perms kept = existing ? fs::status(target, ec).permissions() : fs::perms::unknown;
      if (!base::copyFileAtomic(*source, target))
        throw std::runtime_error(W("Ошибка копирования файла:\r") + base::diskNameTo1251(target));
      // The container keeps the access the folder's own had (the server part's is its owner's alone).
      if (kept != fs::perms::unknown) fs::permissions(target, kept, fs::perm_options::replace, ec);
      fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    return true;
  } catch (const std::exception& e) {
    collected_ += e.what();
    return false;
  }
}

// Gets everything ready for the first run; false means that no run is started. For a recovery the
// order matters: the folder is found, both probe files are shown to be free, and only then are the
// containers replaced and the marker written. After that the application list is split into the
// names StartRun takes in pairs.
bool TfrmRecover::PrepareStartReindex() {
  // A command left over from an earlier run must not reach this one.
  try {
    ::unlink(RunFile("x_x.x_x").c_str());
    if (p_.recovery) {
      const bool local = ActiveConfig.LocalServer;
      const std::string named = base::toLinuxPath(local ? p_.localPath : p_.runFolder);
      const auto found = base::findExisting(named);
      if (!found || !base::folderExists(*found)) {
        collected_ += W("Нет папки ") + named + "!";
        return false;
      }
      const std::string& folder = *found;
      const char* const probes[2] = {p_.system ? "label.pro" : "partner.dbf", p_.system ? "base_all.dbf" : "grantv.dbf"};
      // Taken once, so that both probes share one deadline and the second does not start the wait
      // anew.
      const auto deadline = HeldFileDeadline();
      for (const char* probe : probes) {
        auto found = base::findExisting(base::joinPath(folder, probe));
        const int error = found ? ExclusiveOpenCheckWaiting(*found, deadline) : ENOENT;
        // A missing probe has nobody holding it.
        if (error != 0 && error != ENOENT) {
          collected_ += W("Не удалось открыть в монопольном режиме.\r\nВозможно кто-то работает\r\nили была ошибка, "
                          "перезапустите программу.");
          return false;
        }
      }
      if (!CopyReferenceContainers(folder)) return false;
      // A marker already there is left as it is; TimerTick removes the one in the run folder when
      // a run's result arrives.
      const std::string marker = base::joinPath(folder, "recovery.txt");
      if (!base::fileExists(marker) && !base::writeFileAtomic(marker, W("Необходимо восстановление базы данных")))
        return false;
    }
    names_.clear();
    // Without a ";" the list is one name and makes one run together with extraName. Otherwise
    // every name must end in ";", as text after the last one is dropped: "00; ;CD; ;" gives "00",
    // " ", "CD", " ", which is two runs.
    const std::string& list = p_.applications;
    if (list.find(';') == std::string::npos) {
      names_ = {Cut50(list), Cut50(p_.extraName)};
    } else {
      severalRuns_ = true;
      size_t start = 0;
      for (size_t semi; (semi = list.find(';', start)) != std::string::npos; start = semi + 1)
        names_.push_back(Cut50(list.substr(start, semi - start)));
      // With a blank second name pb1 is left to the progress inside each run; otherwise, over
      // several runs, TimerTick sets it.
      if (names_.size() > 1 && base::trimmed(names_[1]).empty()) blankSecond_ = true;
    }
    return true;
  } catch (const std::exception& e) {
    LogError("PrepareStartReindex: " + std::string(e.what()));
    return false;
  }
}

// Starts the run for the pair of names at step_ - 1 and step_: step_ 1 takes the first two, step_
// 3 the next two, and an index past the end gives an empty name. The arguments go by position, so
// their order must stay. An exception is only collected here; on the first run the start limit in
// TimerTick then closes the window.
void TfrmRecover::StartRun() {
  try {
    auto name = [this](size_t i) { return i < names_.size() ? names_[i] : std::string(); };
    using data::Value;
    StartProcedure({Value(p_.localPath), Value(name(step_ - 1)), Value(p_.partial), Value(int64_t(p_.mode)),
                    Value(name(step_)), Value(p_.switchB), Value(p_.switchA), Value(false), Value(true),
                    Value(p_.recovery), Value(p_.system), Value(int64_t(0)), Value(int64_t(p_.databaseId)),
                    Value(int64_t(0)), Value(std::string()), Value(details_)});
  } catch (const std::exception& e) {
    collected_ += std::string("Exception:") + "\r" + e.what();
  }
}

// Ends with done() because reject() is overridden to do nothing. The cursor set on the first tick
// is restored here, so the ways out of TimerTick all go through this method.
void TfrmRecover::Finish() {
  QApplication::restoreOverrideCursor();
  Timer1->stop();
  done(QDialog::Accepted);
}

void TfrmRecover::TimerTick() {
  picture_ = (picture_ + 1) % int(ReindexPictures().size());
  IM1->setPixmap(ReindexPictures()[size_t(picture_)]);
  // The preparation waits for the first tick, when exec() is already running, since the probes may
  // wait for held files.
  if (firstTick_) {
    firstTick_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    started_ = false;
    startTime_ = std::chrono::steady_clock::now();
    if (!PrepareStartReindex()) {
      Finish();
      return;
    }
    step_ = 1;
    resultReceived_ = false;
    StartRun();
  } else if (connection_ && !connection_->Active() && !resultReceived_) {
    // The connection is gone: the procedure can neither report nor read a cancel through it, and
    // the window would wait for its result for ever.
    const std::string text = W("Соединение с сервером прервано, индексация не завершена.");
    LogError(text);
    collected_ += "\r\n" + text;
    Finish();
    return;
  } else if (!started_ && std::chrono::steady_clock::now() - startTime_ > StartLimit) {
    const std::string text = W("Ошибка старта процедуры индексации!");
    LogError(text);
    collected_ += "\r\n" + text;
    Finish();
    return;
  } else if (resultReceived_) {
    // Two names are used up by each run: with four names step_ goes 1, 3, 5, and 5 is past the
    // end, so the window closes after two runs.
    step_ += 2;
    if (p_.recovery) ::unlink(RunFile("recovery.txt").c_str());
    if (severalRuns_ && !names_.empty()) {
      const int value = int(step_ * 200 / names_.size());
      pb2->setValue(value);
      if (!blankSecond_) pb1->setValue(value);
    }
    if (names_.size() < step_) {
      Finish();
      return;
    }
    // Cleared before the start, since the result may come while StartProcedure is still running.
    resultReceived_ = false;
    StartRun();
  }
  marquee_ = (marquee_ + 1) % (pb2->maximum() + 1);
  if (details_) ReadStatusFile();
  else pb2->setValue(marquee_);
  QApplication::processEvents();
}

void TfrmRecover::ReadStatusFile() {
  auto text = base::readFile(RunFile("reindex.rep"));
  // A file that is missing or still too short is passed over; the next tick reads again. The check
  // also keeps the fixed positions below, counted from 1 with both ends included, inside the text:
  // part(2, 31) is the 30 characters from offset 1.
  if (!text || text->size() < 113) return;
  auto part = [&](size_t from, size_t to) { return base::trimmed(text->substr(from - 1, to - from + 1)); };
  lbl1->setText(Q(part(2, 31)));
  lbl2->setText(Q(part(32, 51)));
  lbl3->setText(Q(part(52, 61)));
  lbl4->setText(Q(part(62, 101)));
  int n = 0;
  if (ReadInt(part(102, 107), &n) && !(severalRuns_ && !blankSecond_)) pb1->setValue(n);
  if (ReadInt(part(108, 112), &n) && !severalRuns_) pb2->setValue(n);
}

void TfrmRecover::HandleServerMessage(const std::string& text) {
  if (text.size() < 4) return;
  // The first four characters are the code, the rest the payload. chars() counts from 1 over the
  // whole message, code included: in "800000done" chars(5, 6) is "00", result code 0, and the text
  // is "done".
  const int code = ToInt(text.substr(0, 4));
  const std::string payload = text.size() > 4 ? text.substr(4) : std::string();
  auto chars = [&](size_t from, size_t to) {
    return text.size() >= from ? text.substr(from - 1, std::min(text.size(), to) - from + 1) : std::string();
  };
  switch (code) {
    case 1000: lbl1->setText(Q(payload)); break;
    case 1001: break;
    case 2000: lbl2->setText(Q(payload)); break;
    case 3000:
      lbl3->setText(Q(chars(5, 39)));
      lbl4->setText(Q(chars(40, 74)));
      break;
    case 4000:
      if (!(severalRuns_ && !blankSecond_)) pb1->setValue(ToInt(payload));
      break;
    case 5000:
      if (!severalRuns_) pb2->setValue(ToInt(payload));
      break;
    case 6000: setWindowTitle(Q(payload)); break;
    case 7000: xbbtnCancel->setEnabled(payload == "T" && !p_.cancelForbidden); break;
    case 8000:
      resultCode_ = ToInt(chars(5, 6));
      // Only the last code goes out; a failure of an earlier run must not be lost behind it.
      if (resultCode_ != 0) runFailed_ = true;
      collected_ += "\r\n" + (text.size() > 6 ? text.substr(6) : std::string());
      // Only a flag: the next tick starts the following run or closes, so no run is started from
      // inside the connection's message handler.
      resultReceived_ = true;
      break;
    case 9000: started_ = true; break;
    default: LogError(W("-- срочно разобратся --\r\n") + text); return;
  }
  QApplication::processEvents();
}

// The test compares characters 8 to 11: "Error: 1569" is dropped without a log line, while other
// errors are logged and do not end the run.
void TfrmRecover::HandleConnectionError(const std::string& text) {
  if (text.size() >= 11 && text.substr(7, 4) == "1569") return;
  LogError(W("Сообщение из TfrmRecover.SrvError: ") + text);
}

// The button stays off once CANCEL is written and comes back on when the file could not be
// written.
void TfrmRecover::xbbtnCancelClick() { xbbtnCancel->setEnabled(!WriteCommandFile("CANCEL")); }

void TfrmRecover::ShowInfoState() {
  if (!infoGlyphs_) {
    xbbtnInfo->setText(Q(details_ ? W("<<  Информация") : W("Информация  >>")));
    return;
  }
  xbbtnInfo->setText(Q(W("Информация")));
  xbbtnInfo->setIcon(InfoGlyph(details_));
  // A push button puts its icon before the caption: right to left, that is on the right.
  xbbtnInfo->setLayoutDirection(details_ ? Qt::LeftToRight : Qt::RightToLeft);
}

void TfrmRecover::xbbtnInfoClick() {
  details_ = !details_;
  if (details_) {
    Anim->Stop();
    Anim->hide();
  } else {
    Anim->Start();
  }
  Panel1->setVisible(details_);
  // The layout's least height follows the details at once, so the new height is not clamped.
  layout()->activate();
  resize(width(), details_ ? 286 : 120);
  ShowInfoState();
  // Tells a running procedure of the same choice that StartRun passes to each new run as its last
  // argument.
  WriteCommandFile(details_ ? "SEND" : "NOSEND");
}

// Copies the parameters into the form and writes the results back after it closes. True says only
// that the window ran to its end, even if the preparation failed; whether the database was rebuilt
// is in params.succeeded.
bool StartRecover(QWidget* owner, TZrvConnection* connection, RecoverParams& params) {
  if (base::trimmed(params.localPath).empty() || base::trimmed(params.installFolder).empty() ||
      base::trimmed(params.runFolder).empty()) {
    if (!params.messages.empty()) params.messages += "\r\n";
    params.messages += W("Ошибка передачи данных для индексации базы!");
    return false;
  }
  try {
    TfrmRecover form(owner, connection, params);
    // The new handlers refer to the local form, so the caller's own are kept here and put back
    // straight after exec().
    auto savedMessage = connection->OnServerMessage;
    auto savedError = connection->OnError;
    connection->OnServerMessage = [&form](TZrvConnection&, const std::string& text) { form.HandleServerMessage(text); };
    connection->OnError = [&form](TZrvConnection&, TDataBaseType, uint32_t, const std::string&, const std::string& m) {
      form.HandleConnectionError(m);
    };
    form.Timer1->start();
    form.exec();
    connection->OnServerMessage = savedMessage;
    connection->OnError = savedError;
    params.resultCode = form.ResultCode();
    params.completed = form.ResultReceived();
    // ResultReceived() speaks of the last run, RunFailed() of all of them, so an earlier failure
    // still counts.
    params.succeeded = params.completed && !form.RunFailed();
    if (!params.messages.empty()) params.messages += "\r\n";
    params.messages += form.Collected();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zorv
