/*
 * Builds the window that archive runs share and supplies the checks and helpers such a run calls.
 * A derived window fills records_ and the enterprise list in the same order and connects the run
 * button itself; picking an entry copies its record into chosen_. The two flags work one way:
 * BaseRunChecks raises abort_ and the cancel button raises cancel_, and the run must clear each
 * one beforehand and look at it afterwards. EnaDisPnl switches between the input panels and the
 * progress panel.
 */
#include "shell/admin/fArcCustom.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/archive/archive.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "shell/admin/adminutil.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/database/archiverules.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {
namespace {

// The version text less its first character and its last two.
std::string VersionForComment(const std::string& verVer) {
  // Of the seven characters "v5.12\r\n" it keeps the four in the middle, "5.12". A text of three
  // characters or fewer has nothing left and gives an empty string.
  return verVer.size() > 3 ? base::trimmed(verVer.substr(1, verVer.size() - 3)) : std::string();
}

}  // namespace

// Each widget gets a parent, so Qt deletes them with the window and the pointers in the class own
// nothing.
TfrmArcCustom::TfrmArcCustom(QWidget* owner) : TZ5CustomSysForm(owner) {
  setWindowTitle(Q(W("Создание архива")));
  resize(442, 207);
  auto* layout = new QVBoxLayout(this);
  pnlInput = new QWidget(this);
  auto* grid = new QGridLayout(pnlInput);
  cbEnterprise = new QComboBox(pnlInput);
  edComment = new QLineEdit(pnlInput);
  edPassword = new QLineEdit(pnlInput);
  edPassword->setEchoMode(QLineEdit::Password);
  edFileName = new QLineEdit(pnlInput);
  Button1 = NewBrowseButton(pnlInput);
  WidenPathEdit(edFileName);
  lblEnterprise = new QLabel(Q(W("Предприятие")), pnlInput);
  grid->addWidget(lblEnterprise, 0, 0);
  grid->addWidget(cbEnterprise, 0, 1);
  grid->addWidget(new QLabel(Q(W("Комментарий")), pnlInput), 1, 0);
  grid->addWidget(edComment, 1, 1);
  grid->addWidget(new QLabel(Q(W("Пароль")), pnlInput), 2, 0);
  grid->addWidget(edPassword, 2, 1);
  grid->addWidget(new QLabel(Q(W("Имя архива")), pnlInput), 3, 0);
  grid->addWidget(edFileName, 3, 1);
  grid->addWidget(Button1, 3, 2);
  chkSetVoumeSize = new QCheckBox(Q(W("Разбить на тома")), pnlInput);
  edVolumeSize = new QLineEdit(pnlInput);
  Label6 = new QLabel(Q(W("по                  Мб")), pnlInput);
  grid->addWidget(chkSetVoumeSize, 4, 0);
  grid->addWidget(edVolumeSize, 4, 1);
  grid->addWidget(Label6, 4, 2);
  // The box starts unchecked and toggled comes only on a change, so the starting state has to be
  // set by hand.
  edVolumeSize->hide();
  Label6->hide();
  layout->addWidget(pnlInput);

  Panel4 = new QWidget(this);
  auto* progress = new QHBoxLayout(Panel4);
  pb1 = new QProgressBar(Panel4);
  pb1->setRange(0, 100);
  lblStatus = new QLabel(Q(W("Идёт сжатие")), Panel4);
  btnCancelProcess = new QPushButton(Q(W("Отмена")), Panel4);
  progress->addWidget(lblStatus);
  progress->addWidget(pb1);
  progress->addWidget(btnCancelProcess);
  Panel4->hide();
  layout->addWidget(Panel4);

  pnlBottom = new QWidget(this);
  auto* bottom = new QHBoxLayout(pnlBottom);
  btnRunArchivate = new QPushButton(Q(W("Выполнить")), pnlBottom);
  btnCancel = new QPushButton(Q(W("Отмена")), pnlBottom);
  bottom->addStretch();
  bottom->addWidget(btnRunArchivate);
  bottom->addWidget(btnCancel);
  layout->addWidget(pnlBottom);
  // The field starts empty and textChanged has not come yet, so the button is disabled here. Later
  // the handler below decides, and a name of blanks alone keeps it off.
  btnRunArchivate->setEnabled(false);
  btnRunArchivate->setDefault(true);  // Enter in a field runs it

  // This signal also comes while the list is being cleared or filled, when the index may be -1 or
  // have no record; cbEnterpriseChange has to cope with that.
  connect(cbEnterprise, &QComboBox::currentIndexChanged, this, [this] { cbEnterpriseChange(); });
  connect(chkSetVoumeSize, &QCheckBox::toggled, this, [this](bool on) {
    edVolumeSize->setVisible(on);
    Label6->setVisible(on);
  });
  connect(edFileName, &QLineEdit::textChanged, this,
          [this](const QString& text) { btnRunArchivate->setEnabled(!base::trimmed(FromQ(text)).empty()); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    edFileName->setText(Q(ShowSaveDialog("*.ace", "*.ace", W("Файлы архивных баз ЗОРВ-5|*.ace"))));
  });
  // Just raises the flag. The click arrives only while the running work lets events through, and
  // the work stops when it next reads the flag.
  connect(btnCancelProcess, &QPushButton::clicked, this, [this] { cancel_ = true; });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  const TActiveConfig& c = ActiveConfig;
  // A first proposal from the active configuration; choosing an enterprise overwrites it.
  edComment->setText(Q(c.DB_WORK_NAME + " " + VersionForComment(c.VerVer)));
}

TfrmArcCustom::~TfrmArcCustom() = default;

void TfrmArcCustom::cbEnterpriseChange() {
  int i = cbEnterprise->currentIndex();
  // Covers index -1 and a list entry whose record is not there; chosen_ then keeps its former
  // value.
  if (i < 0 || i >= int(records_.size())) return;
  chosen_ = records_[size_t(i)];
  // Replaces whatever stands in the comment, the user's own text included: the enterprise's name
  // and its version text.
  edComment->setText(Q(chosen_.Items[2] + " " + chosen_.Items[7]));
}

int64_t TfrmArcCustom::GetVolumeSize() {
  // -1 is also what the archiver is handed for an undivided archive, so the result can be passed
  // on unchanged.
  if (!chkSetVoumeSize->isChecked()) return -1;
  if (auto bytes = VolumeSizeOf(base::trimmed(FromQ(edVolumeSize->text())))) return *bytes;
  ShowMessage(W("Введен неправильный размер тома."), diInformation);
  return -1;
}

bool TfrmArcCustom::CheckAccessForFiles(const std::vector<std::string>& files) {
  try {
    pb1->setRange(0, 100);
    // One deadline for the whole list, taken before the loop: many held files share the waiting
    // time instead of each adding its own.
    const auto deadline = HeldFileDeadline();
    for (size_t i = 0; i < files.size(); ++i) {
      // Shows the share already checked: with four files the bar goes 0, 25, 50, 75. An empty list
      // skips the loop, so there is no division by zero, and passes.
      pb1->setValue(int(std::lround(double(i) / double(files.size()) * 100.0)));
      const int error = ExclusiveOpenCheckWaiting(files[i], deadline);
      // A file that vanished since it was listed has nothing to hold.
      if (error != 0 && error != ENOENT) return false;
    }
    return true;
  } catch (const std::exception& e) {
    // An exception counts as no access, so the caller refuses the run rather than packing files it
    // could not check.
    LogError("CheckAccessForFiles: " + std::string(e.what()));
    return false;
  }
}

bool TfrmArcCustom::DecodePackingError(int code) {
  std::string text;
  // These codes get their text here and end in false; the rest, success included, go to
  // DecodeError, the one way to a true result.
  if (code == archive::NoDiskSpace) text = W("Недостаточно места на диске для создания архива.");
  else if (code == archive::WriteFailed || code == archive::AccessDenied)
    text = W("Ошибка записи архива. Проверьте путь к архиву и права на запись в его папку.");
  else return hostcb::DecodeError(code);
  ShowMessage(text, diStop);
  return false;
}

// Unlinking needs write permission on the folder, not on the file, which is why a read-only
// archive goes too. The result is ignored, so a missing archive is no error.
void TfrmArcCustom::RemoveOldArchive(const std::string& name) {
  ::unlink(base::resolveForCreate(base::toLinuxPath(name)).c_str());
}

void TfrmArcCustom::EnaDisPnl(bool enable) {
  pnlInput->setEnabled(enable);
  pnlBottom->setEnabled(enable);
  Panel4->setVisible(!enable);
  // Lets the switched panels be drawn before the caller starts work that blocks. The process
  // cancel button sits in Panel4, outside the disabled panels, and stays usable.
  QApplication::processEvents();
}

void TfrmArcCustom::BaseRunChecks() {
  try {
    const TActiveConfig& c = ActiveConfig;
    std::string name = ArchivePathFor(base::trimmed(FromQ(edFileName->text())), c.DB_PRO_PATH);
    // The completed name goes back into the field because the run reads it from there after these
    // checks.
    edFileName->setText(Q(name));
    // As the archiver names the file on the disk: a Cyrillic folder or name is spelt there in UTF-8.
    const std::string file = base::resolveForCreate(name);
    if (base::fileExists(file)) {
      const std::string question =
          W("Внимание! Указанный Вами файл ") + name +
          W(" уже существует. При создании архива он будет заменен новым файлом. Продолжить выполнение архивации?");
      if (ShowDialog({dbYes, dbNo}, dbYes, diQuestion, std::nullopt, question) != kResultYes) {
        edFileName->setFocus();
        abort_ = true;
        return;
      }
    }
    // The place is tested by making the file; only a file this test made goes again.
    const bool existed = base::fileExists(file);
    // Opened without O_TRUNC: the test leaves the content of an existing archive untouched, so it
    // survives if the run is refused later on.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      edFileName->setFocus();
      abort_ = true;
      ShowMessage(existed ? W("Ошибка создания файла ") + name +
                                W("!\r\nИзмените путь и/или имя файла и продолжите архивирование!")
                          : W("Указаный путь к месту для создания файла ") + name +
                                W(" недоступен!\r\nИзмените путь и/или имя файла и продолжите архивирование!"),
                  diStop);
      return;
    }
    ::close(fd);
    if (!existed) ::unlink(file.c_str());
  } catch (const std::exception& e) {
    // A check that breaks off counts as a refusal, so the run does not go on with an untested
    // place.
    abort_ = true;
    ReportException(e, "TfrmArcCustom.btnRunArchivateClick");
  }
}

}  // namespace zorv
