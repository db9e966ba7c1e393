/*
 * Packs the report database of the server folder into an archive, or unpacks such an archive over
 * it, as the mode given to the constructor decides. Both directions start with FreeReportFiles,
 * which makes the report data sets let go of the files and lists them by kMasks. Packing hands
 * that list to the archive library. Restoring goes through a scratch folder: the archive's comment
 * and ver.ver are read first, the user confirms, the whole archive is unpacked, IsReportFile
 * checks what came out, and only then does anything move into the server folder.
 */
#include "shell/admin/fArcReportTables.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include "platform/archive/acecalls.h"
#include "platform/archive/archive.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "shell/admin/adminutil.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// The report database: a folder of data sources and the tables' files, in this order.
const char* const kMasks[] = {"DataSource\\*.*", "category.*",       "datasource.*",     "dscategory.*",
                              "generator.*",     "reptempl.*",       "rtcategory.*",     "userdefaultrep.*",
                              "userparamrep.*",  "ver.ver"};

// Cuts front characters from the start and back characters from the end. With 1 and 1, "[5.1]"
// gives "5.1", while a text of two characters or fewer gives an empty string instead of a substr
// past its end.
std::string Without(const std::string& text, size_t front, size_t back) {
  return text.size() > front + back ? text.substr(front, text.size() - front - back) : std::string();
}

// The refusal of an archive of another kind, before anything reaches the server folder.
[[noreturn]] void RefuseArchive(const std::string& archiveFile, const std::string& why) {
  throw Z5ShowWarning(W("Файл ") + Quoted(archiveFile) + W(" не является архивом базы отчётов: ") + why +
                      W("``Восстановление отменено, база отчётов не изменена."));
}

}  // namespace

// Splits path and mask at the last slash and compares folder with folder and name with name, so a
// mask takes files of its own folder and not of deeper ones. "datasource\a.dbf" passes by the
// first mask; "sub/ver.ver" fails, because the ver.ver mask has an empty folder part.
// RestoreReportTables uses this to refuse foreign files, so a mask added to kMasks widens what a
// restore may write.
bool TfrmArcReportTables::IsReportFile(const std::string& relativePath) {
  const std::string path = base::toLinuxPath(relativePath);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const char* mask : kMasks) {
    const std::string m = base::toLinuxPath(mask);
    const size_t mslash = m.rfind('/');
    const std::string mfolder = mslash == std::string::npos ? std::string() : m.substr(0, mslash);
    if (base::equalNoCase1251(folder, mfolder) &&
        base::wildcardMatch(name, mslash == std::string::npos ? m : m.substr(mslash + 1), '*', '?', true))
      return true;
  }
  return false;
}

// Gives full paths in the order of kMasks, sorted by name within each mask, so the same folder
// yields the same list each time. A missing server folder gives an empty list, and a missing
// DataSource folder only skips its mask. Subfolders are not entered.
std::vector<std::string> TfrmArcReportTables::ListReportFiles(const std::string& serverFolder) {
  std::vector<std::string> files;
  const auto top = base::findExisting(base::toLinuxPath(serverFolder));
  if (!top) return files;
  for (const char* mask : kMasks) {
    std::string m = base::toLinuxPath(mask);
    std::string folder = *top, pattern = m;
    if (size_t slash = m.rfind('/'); slash != std::string::npos) {
      auto sub = base::findExisting(base::joinPath(*top, m.substr(0, slash)));
      if (!sub) continue;
      // sub is looked up below *top, so the paths found there still begin with the server folder.
      // ArchiveReportTables relies on that when it cuts the folder off.
      folder = *sub;
      pattern = m.substr(slash + 1);
    }
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.is_regular_file() && base::wildcardMatch(entry.path().filename().string(), pattern, '*', '?', true))
        found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// The window is set up for archiving first and then changed for mode 1, where the comment and the
// volume size have no use. AskPassword is a replaceable function; the restore calls it only for a
// protected archive when the password field is blank.
TfrmArcReportTables::TfrmArcReportTables(int mode, QWidget* owner) : TfrmArcCustom(owner), mode_(mode) {
  setObjectName("frmArcReportTables");
  setWindowTitle(Q(W("Создание архива базы отчётов")));
  lblStatus->setText(Q(W("Идёт сжатие базы отчётов")));
  edComment->setText(Q(W("База данных отчётов ") + base::trimmed(Without(ActiveConfig.VerVer, 1, 1))));
  cbEnterprise->hide();
  lblEnterprise->hide();
  if (mode_ == 1) {
    setWindowTitle(Q(W("Восстановление базы отчётов из архива")));
    lblStatus->setText(Q(W("Идёт распаковка базы отчётов из архива...")));
    edComment->setEnabled(false);
    chkSetVoumeSize->hide();
  }
  connect(btnRunArchivate, &QPushButton::clicked, this, [this] { btnRunArchivateClick(); });
  AskPassword = [this](std::string& password) {
    return AskArchivePassword(this, W("Для извлечения файлов из выбранного архива нужно ввести пароль."), password);
  };
}

void TfrmArcReportTables::btnRunArchivateClick() {
  HoldWindowOpen hold(this);
  if (mode_ == 1) {
    RestoreReportTables();
    return;
  }
  // Cleared before the checks so that a refusal left from an earlier click cannot stop this one.
  // BaseRunChecks runs for archiving only; the restore makes its own checks.
  abort_ = false;
  BaseRunChecks();
  if (!abort_) ArchiveReportTables();
}

std::vector<std::string> TfrmArcReportTables::FreeReportFiles() {
  // The report data sets let the files go first.
  Neighbours().ResetReportEnvironment();
  // The list is taken and tested only after the reset above, otherwise the program's own open
  // report tables could count as files in use. The list returned is never empty, since an empty
  // one throws.
  const std::vector<std::string> files = ListReportFiles(ActiveConfig.DB_PRO_PATH);
  if (files.empty()) throw Z5ShowWarning(W("Нет файлов для архивации!"));
  if (!CheckAccessForFiles(files))
    throw Z5ShowWarning(W("Операция отменена.``Не удалось получить доступ к некоторым файлам базы данных.``Возможно не "
                          "все документы закрыты или с предприятием работают по сети."));
  return files;
}

void TfrmArcReportTables::ArchiveReportTables() {
  const TActiveConfig& c = ActiveConfig;
  try {
    const std::vector<std::string> files = FreeReportFiles();
    // Stays at this value when the archive library offers no CallACEAdd, so DecodePackingError
    // gets a failure code and the window is not accepted.
    int code = archive::NotAvailable;
    cancel_ = false;
    if (auto add = Ext.CallACEAdd) {
      const std::string archiveFile = base::toLinuxPath(FromQ(edFileName->text()));
      RemoveOldArchive(archiveFile);
      EnaDisPnl(false);
      // The lookup can be dereferenced without a test: FreeReportFiles throws on an empty list,
      // and the list is empty when this folder is not found.
      const std::string top = base::withTrailingSeparator(*base::findExisting(base::toLinuxPath(c.DB_PRO_PATH)));
      std::string list;
      // The library gets names relative to top, each ended by a carriage return: with top
      // "/srv/pro/", the file "/srv/pro/ver.ver" becomes "ver.ver" in the list. top must therefore
      // end with a separator, or the names would start with one.
      for (const std::string& f : files) list += f.substr(top.size()) + "\r";
      ArchiveRun running(pb1, &cancel_);
      code = add(0, 0, archiveFile.c_str(), FromQ(edPassword->text()).c_str(), FromQ(edComment->text()).c_str(),
                 top.c_str(), list.c_str(), GetVolumeSize(), -1, ArchiveRunProgress, ArchiveConfirm, 2);
    }
    if (DecodePackingError(code)) {
      ShowMessage(W("Создан архив ") + Quoted(FromQ(edFileName->text())) + ".", diInformation);
      accept();
    }
  } catch (const std::exception& e) {
    ReportException(e, "TfrmArcReportTables.btnRunArchivateClick");
  }
  EnaDisPnl(true);
}

void TfrmArcReportTables::RestoreReportTables() {
  const TActiveConfig& c = ActiveConfig;
  std::string scratch;
  try {
    const std::vector<std::string> files = FreeReportFiles();
    const std::string archiveFile = base::toLinuxPath(FromQ(edFileName->text()));
    auto read = Ext.CallACEReadComment;
    auto extract = Ext.CallACEExtract;
    if (!read || !extract) throw Z5ShowWarning(hostcb::DecodeErrorText(archive::NotAvailable));
    char comment[1024] = {};
    int32_t withPassword = 0;
    // The comment is read before any unpacking, which also tells whether a password is needed.
    // Returning from here or from the password question is possible without clean-up, because
    // scratch is still empty and the window has not been disabled yet.
    if (int rc = read(0, intptr_t(c.AppHandle), archiveFile.c_str(), comment, sizeof comment, &withPassword, 2); rc != 0) {
      hostcb::DecodeError(rc);
      return;
    }
    // An enterprise archive carries its name after "###" in the comment.
    if (std::string(comment).find("###") != std::string::npos)
      RefuseArchive(FromQ(edFileName->text()), W("это архив предприятия."));
    std::string password = FromQ(edPassword->text());
    if (withPassword != 0 && base::trimmed(password).empty() && !AskPassword(password)) return;

    const std::string top = c.TempPath.empty() ? fs::temp_directory_path().string() : TempFolderOnDisk();
    // A new GUID names the folder, so it cannot meet the remains of another run. Once scratch is
    // set, leave by throwing and not by returning, or the removal at the end of the method is
    // skipped.
    scratch = base::withTrailingSeparator(base::joinPath(top, base::Guid::create().text()));
    std::error_code ec;
    if (!fs::create_directories(scratch, ec) || ec) throw Z5ShowWarning(W("Не удалось создать временную папку."));
    // Only ver.ver is unpacked here, so the version can be compared and the question asked before
    // the long work starts.
    if (int rc = extract(0, intptr_t(c.AppHandle), archiveFile.c_str(), password.c_str(), "ver.ver", "",
                         scratch.c_str(), nullptr, nullptr, 2);
        rc != 0) {
      hostcb::DecodeError(rc);
      throw Z5ShowWarning("");
    }
    auto ver = base::readFile(scratch + "ver.ver");
    if (!ver) throw Z5ShowWarning(W("Не удалось обнаружить файл, определяющий версию БД."));
    const std::string line = ver->substr(0, ver->find_first_of("\r\n"));
    const std::string sp = "[SP" + std::to_string(c.SpNumber) + "]";
    // The versions count as different when the current one is unknown, when the first line of
    // ver.ver does not contain it, or when that line names another SP. With SpNumber 3, a line
    // holding "[SP2]" differs, while a line without any "[SP" is judged by the version alone. A
    // difference only adds a warning to the question; the user may still go on.
    const bool differ = c.CurrentVersion.empty() || line.find(c.CurrentVersion) == std::string::npos ||
                        (line.find("[SP") != std::string::npos && line.find(sp) == std::string::npos);
    const std::string replace = W("Все изменения в текущей базе отчётов будут заменены данными разворачиваемой БД.``Вы "
                                  "уверены, что желаете развернуть архив?");
    const std::string question =
        differ ? W("Внимание! Версии, разворачиваемой базы отчётов и теущей базы отчётов, не совпадают.``") + replace
               : replace;
    if (ShowDialog({dbYes, dbNo}, dbNo, diQuestion, std::nullopt, question) == kResultYes) {
      // The full unpacking brings ver.ver again, so the early copy goes first and the library does
      // not meet a file of that name.
      fs::remove(scratch + "ver.ver", ec);
      EnaDisPnl(false);
      cancel_ = false;
      int code;
      {
        ArchiveRun running(pb1, &cancel_);
        code = extract(0, intptr_t(c.AppHandle), archiveFile.c_str(), password.c_str(), "", "", scratch.c_str(),
                       ArchiveRunProgress, ArchiveConfirm, 2);
      }
      if (hostcb::DecodeError(code)) {
        // Only the report database's own files may reach the server folder: an archive holding
        // any other file (the register, the roles, the stored procedures) is refused whole.
        std::vector<std::string> foreign;
        for (const auto& entry : fs::recursive_directory_iterator(scratch, ec))
          if (entry.is_regular_file() && !IsReportFile(fs::relative(entry.path(), scratch).string()))
            foreign.push_back(fs::relative(entry.path(), scratch).string());
        // Tested before the list of foreign files: a folder that could not be opened gives no
        // entries, and the empty list would then look like an archive with nothing foreign in it.
        if (ec) throw Z5ShowWarning(W("Не удалось прочитать распакованный архив: ") + ec.message());
        if (!foreign.empty()) {
          std::sort(foreign.begin(), foreign.end());
          std::string names;
          // At most five names are shown and the rest are counted: eight foreign files give five
          // names and the number 3.
          for (size_t i = 0; i < foreign.size() && i < 5; ++i) names += (i ? ", " : "") + foreign[i];
          if (foreign.size() > 5) names += W(" и ещё ") + std::to_string(foreign.size() - 5);
          RefuseArchive(FromQ(edFileName->text()), W("в нём есть чужие файлы (") + names + ").");
        }
        // Every entry moves into the server folder, replacing files of the same name; a failure
        // half way leaves the report database as it was.
        if (archive::placeFolder(scratch, c.DB_PRO_PATH) != archive::Ok)
          throw Z5ShowWarning(W("Во время копирования возникла непредвиденная ошибка."));
        ShowMessage(W("Восстановление базы данных отчётов успешно завершено."), diInformation);
      }
    }
  } catch (const std::exception& e) {
    ReportException(e, "TfrmArcReportTables.btnRunArchivateClick");
  }
  // Runs after success, refusal and failure alike, and uses its own error code, so a folder that
  // cannot be removed raises nothing.
  if (!scratch.empty()) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  EnaDisPnl(true);
}

bool StartArcReportTables(int mode) {
  try {
    TfrmArcReportTables form(mode, QApplication::activeWindow());
    if (mode == 1) {
      // For a restore the archive is chosen before the window opens; cancelling the choice ends
      // the command with false.
      std::string name;
      if (!ShowOpenDialog(name, W("Файлы архивных баз ЗОРВ-5|*.ace").c_str(), W("Выбор архива").c_str(), nullptr))
        return false;
      form.edFileName->setText(Q(name));
    }
    return form.exec() == QDialog::Accepted;
  } catch (const Z5ShowWarning& e) {
    // A warning is meant for the user and is shown, while other exceptions go to the log only.
    // This handler must stay ahead of the general one, which would take the warning too.
    ShowMessage(e.what(), diStop);
  } catch (const std::exception& e) {
    LogError("StartArcEnterprise: " + std::string(e.what()));
  }
  return false;
}

}  // namespace zorv
