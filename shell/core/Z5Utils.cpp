/*
 * A toolbox of free functions for the shell: text handling on single-byte Windows-1251 strings,
 * file and folder work, file dialogs, and questions about the system. File functions turn the
 * caller's path into a Linux one before they touch the disk, and the dialogs run inside
 * ui::sendFor and hand back their choice as text. Many functions catch exceptions, log or report
 * them and return a neutral value, so callers must check for an empty string, false, 0 or -1.
 * DeleteDirectory depends on the order in which ListFiles builds its list. The opener used by
 * OpenWithDesktop is the one piece of state kept here.
 */
#include "shell/core/Z5Utils.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QDialog>
#include <QFileDialog>
#include <algorithm>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/qttext.h"
#include "platform/ui/components.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/filedialogs.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5ErrorLogQuiet.h"

namespace zorv {
namespace fs = std::filesystem;
namespace {

// Doubles inner apostrophes, so it's becomes 'it''s' and the arguments in a reported message stay
// distinguishable.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

// An empty path stays empty: adding the separator would turn "no folder" into the root folder.
std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string PadRight(const std::string& text, int length, char ch) {
  if (int(text.size()) >= length) return text;
  // The int comparison above has already returned for negative and too small lengths, so this
  // unsigned subtraction cannot wrap. "ab" padded to 5 with a dot gives "ab...".
  return text + std::string(size_t(length) - text.size(), ch);
}

std::string Iif(bool flag, const std::string& a, const std::string& b) { return flag ? a : b; }

std::string UpperCaseRus(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Read as unsigned, because a Cyrillic byte held in a signed char would be negative and fail
    // both range tests. Lower and upper case lie 32 apart in both ranges: 97 becomes 65, and 224
    // becomes 192.
    auto b = static_cast<unsigned char>(c);
    if ((b >= 97 && b <= 122) || b > 223) c = char(b - 32);
  }
  return out;
}

// Positions count from 1 and case is ignored by the Windows-1251 rules: "B" in "abc" from 1 gives
// 2. The search takes a single character; a sub of any other length gives 0, as does a start past
// the end.
int InStr(const std::string& sub, const std::string& text, int start) {
  try {
    if (start < 1) start = 1;
    if (sub.size() != 1) return 0;
    for (int p = start; p <= int(text.size()); ++p)
      if (base::upper1251(static_cast<unsigned char>(text[size_t(p - 1)])) == base::upper1251(static_cast<unsigned char>(sub[0])))
        return p;
    return 0;
  } catch (...) {
    ReportException("InStr(" + Quoted(text) + ", " + Quoted(sub) + ")");
    return 0;
  }
}

// Walks backwards from start, where -1 or a value past the end means the last character. The
// argument order is the reverse of InStr's, and "not found" is -1 here but 0 there. "a" in "abca"
// from -1 gives 4, from 3 gives 1.
int InStrRev(const std::string& text, const std::string& sub, int start) {
  try {
    if (start == -1 || start > int(text.size())) start = int(text.size());
    if (sub.size() != 1) return -1;
    for (int p = start; p >= 1; --p)
      if (base::upper1251(static_cast<unsigned char>(text[size_t(p - 1)])) == base::upper1251(static_cast<unsigned char>(sub[0])))
        return p;
    return -1;
  } catch (...) {
    ReportException("InStrRev(" + Quoted(text) + ", " + Quoted(sub) + ")");
    return -1;
  }
}

std::string ReverseString(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

std::string MakeString(const std::string& text, int count) {
  try {
    std::string out;
    // A zero or negative count skips the loop and gives an empty string.
    for (int i = 0; i < count; ++i) out += text;
    return out;
  } catch (const std::exception& e) {
    LogError("MakeString: " + std::string(e.what()));
    return {};
  }
}

// The flag bits are translated independently and combined: flags 5 (1 and 4) give 0x6000.
uint16_t ShiftFlagsToShortCut(int flags) {
  uint16_t out = 0;
  if (flags & 1) out |= 0x2000;
  if (flags & 4) out |= 0x4000;
  if (flags & 2) out |= 0x8000;
  return out;
}

std::string NewGuidString() { return base::Guid::create().text(); }

std::string ToAnsi(const char* text) {
  try {
    return base::cp866ToCp1251(text ? text : "");
  } catch (const std::exception& e) {
    LogError("ToAnsi: " + std::string(e.what()));
    return {};
  }
}

// The comparison is strict, so a file of exactly limit bytes gives false. A missing file or a
// failed size query gives false too, so false does not prove that the file exists.
bool FileSizeExceeds(const std::string& path, int64_t limit) {
  auto found = base::findExisting(base::toLinuxPath(path));
  if (!found) return false;
  std::error_code ec;
  auto size = fs::file_size(*found, ec);
  return !ec && int64_t(size) > limit;
}

// Walks the tree depth first and puts a folder after its contents, marked by a trailing slash. A
// folder /a holding b.txt and c/d gives /a/b.txt, /a/c/d, /a/c/, /a/ when addFolders is set. The
// list is appended to, never cleared, which the recursion needs.
bool ListFiles(const std::string& folder, std::vector<std::string>* list, bool addFolders) {
  try {
    // The folder as the disk names it (the system's text names it in Windows-1251).
    std::string dir = WithSeparator(base::findExisting(folder).value_or(base::toLinuxPath(folder)));
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      // With a null list the call is just a test whether the folder exists: false here, true
      // below.
      if (!list) return false;
      if (addFolders) list->push_back(dir);
      return true;
    }
    if (!list) return true;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      std::string name = e.path().filename().string();
      if (!name.empty() && name[0] != '.') names.push_back(name);
    }
    // The directory iterator promises no order; sorting by bytes makes the result repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      std::string path = dir + name;
      // symlink_status looks at the link itself, so a link to a folder is listed as a file and not
      // entered. DeleteDirectory therefore removes the link and leaves its target's contents
      // alone, and a link cycle cannot trap the recursion.
      if (fs::is_directory(fs::symlink_status(path, ec)))
        ListFiles(path + "/", list, addFolders);
      else
        list->push_back(path);
    }
    if (addFolders) list->push_back(dir);
    return true;
  } catch (...) {
    return false;
  }
}

bool DeleteFileEx(const std::string& fileName, bool missingIsOk) {
  std::string path = base::toLinuxPath(fileName);
  std::error_code ec;
  // A dangling link still counts as present here and goes on to unlink; fs::exists on the path
  // itself would follow it and call it missing.
  if (missingIsOk && !fs::exists(fs::symlink_status(path, ec))) return true;
  return ::unlink(path.c_str()) == 0;
}

bool DeleteDirectory(const std::string& folder) {
  try {
    std::vector<std::string> list;
    ListFiles(folder, &list, true);
    for (const auto& entry : list) {
      // The trailing slash from ListFiles tells folders from files. As contents come first, a
      // folder's listed entries are gone when rmdir reaches it. The first failure ends the loop,
      // and what was removed before it stays removed.
      bool ok = !entry.empty() && entry.back() == '/' ? ::rmdir(entry.c_str()) == 0 : DeleteFileEx(entry, true);
      if (!ok) return false;
    }
    return true;
  } catch (...) {
    ReportException("DeleteDirectory");
    return false;
  }
}

std::string ShowBrowseFolder(const std::string& startFolder) {
  try {
    return ui::sendFor(
        [&] {
          QFileDialog dialog(nullptr, QString(), Q(base::toLinuxPath(startFolder)));
          dialog.setFileMode(QFileDialog::Directory);
          dialog.setOption(QFileDialog::ShowDirsOnly);
          // Cancelling gives an empty string; a chosen folder comes back with its trailing slash.
          if (ui::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
          return WithSeparator(FromQ(dialog.selectedFiles().first()));
        },
        std::string());
  } catch (const std::exception& e) {
    LogError("ShowBrowseFolder: " + std::string(e.what()));
    return {};
  }
}

bool ShowOpenDialog(std::string& fileName, const char* filter, const char* title, const char* initialDir) {
  // A name that already leads to something on disk is accepted without a dialog and left as the
  // caller wrote it.
  if (!fileName.empty() && base::findExisting(base::toLinuxPath(fileName))) return true;
  std::string folder = initialDir ? base::toLinuxPath(initialDir) : base::parentPath(base::toLinuxPath(fileName));
  std::optional<std::string> chosen = ui::sendFor(
      [&]() -> std::optional<std::string> {
        QFileDialog dialog(nullptr, Q(title ? title : ""), Q(folder));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly);
        ui::applyFileFilter(dialog, filter ? filter : "");
        if (ui::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return FromQ(dialog.selectedFiles().first());
      },
      std::optional<std::string>());
  // Cancelling clears fileName as well as returning false, so a caller that needs the old name
  // must keep a copy.
  fileName = chosen ? *chosen : std::string();
  return chosen.has_value();
}

std::string ShowSaveDialog(const std::string& fileName, const std::string& defaultExt, const std::string& filter) {
  try {
    return ui::sendFor(
        [&] {
          // A name with a wildcard ("*.ace") names no file: only its folder is taken.
          std::string path = base::toLinuxPath(fileName);
          std::string name = base::fileName(path);
          ui::SaveFileDialog dialog(nullptr, QString(), Q(base::parentPath(path)));
          ui::applyFileFilter(dialog, filter, 1, defaultExt);
          if (!name.empty() && name.find_first_of("*?") == std::string::npos) dialog.selectFile(Q(name));
          if (ui::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
          return FromQ(dialog.selectedFiles().first());
        },
        std::string());
  } catch (const std::exception& e) {
    LogError("ShowSaveDialog: " + std::string(e.what()));
    return {};
  }
}

// Makes sure the folder exists but does not create the file; a fresh GUID in the name keeps calls
// from colliding.
std::string mGetTemporaryFileName() {
  try {
    std::string folder = WithSeparator(TempFolderOnDisk());
    fs::create_directories(folder);
    return folder + NewGuidString() + ".tmp";
  } catch (const std::exception& e) {
    LogError("mGetTemporaryFileName: " + std::string(e.what()));
    return {};
  }
}

namespace {
// Returns a reference to one static slot, which SetDesktopOpenerForTests assigns through. An empty
// function in it selects xdg-open.
std::function<bool(const std::string&)>& DesktopOpener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}
}  // namespace

bool OpenWithDesktop(const std::string& target) {
  if (DesktopOpener()) return DesktopOpener()(target);
  std::string error;
  // A target containing "://" is passed on unchanged, since path conversion is meant for file
  // names.
  std::string local = target.find("://") == std::string::npos ? base::toLinuxPath(target) : target;
  // Only a failure to start the program is caught here. True means that xdg-open was started, not
  // that the target was opened.
  if (base::startProcess({"xdg-open", local}, &error) < 0) {
    // The user is told what could not be opened; the system's words are for the log.
    LogErrorQuietly("OpenWithDesktop: " + base::utf8ToCp1251(error));
    ShowMessage(W("Не удалось открыть ") + base::diskNameTo1251(target) + W(": не найдена программа для его открытия."),
                diStop);
    return false;
  }
  return true;
}

void SetDesktopOpenerForTests(std::function<bool(const std::string&)> opener) { DesktopOpener() = std::move(opener); }

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML takes no other control characters, not even as references.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

std::string mGetComputerName() {
  try {
    return base::computerName();
  } catch (const std::exception& e) {
    LogError("mGetComputerName: " + std::string(e.what()));
    return {};
  }
}

// Gives the configured folder as the disk spells it when it is found, else the converted setting.
// The second form is not given a separator here, which is why mGetTemporaryFileName adds one
// itself.
std::string TempFolderOnDisk() {
  const std::string& temp = ActiveConfig.TempPath;
  if (temp.empty()) return {};
  std::optional<std::string> found = base::findExisting(temp);
  return found ? base::withTrailingSeparator(*found) : base::toLinuxPath(temp);
}

std::string mGetTempPath() {
  try {
    std::string tmp = base::getEnv("TMPDIR", "");
    // A relative TMPDIR would depend on the current directory, so it is replaced by /tmp just like
    // an unset one.
    if (tmp.empty() || tmp[0] != '/') tmp = "/tmp";
    return WithSeparator(tmp);
  } catch (const std::exception& e) {
    LogError("mGetTempPath: " + std::string(e.what()));
    return {};
  }
}

std::string GetFullWinVer() {
  try {
    utsname u{};
    if (::uname(&u) != 0) return {};
    int major = 0, minor = 0, patch = 0;
    // Parsing stops at the first mismatch and the remaining parts keep their 0: release 6.1-rc3 on
    // Linux gives "Linux 6.1.0".
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
    return std::string(u.sysname) + " " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(patch);
  } catch (const std::exception& e) {
    LogError("GetFullWinVer: " + std::string(e.what()));
    return {};
  }
}

bool IsMethodExists(const ui::Persistent* obj, const std::string& name) {
  try {
    // The name is looked up among the properties in the object's class information; a null object
    // gives false.
    return obj && obj->classInfo().findProperty(name) != nullptr;
  } catch (const std::exception& e) {
    LogError("IsMethodExists: " + std::string(e.what()));
    return false;
  }
}

}  // namespace zorv
