// The shell's small helpers: texts (Windows-1251, positions 1-based), files and folders, file
// dialogs, system information and the property test on the shell's own objects.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zorv::ui {
class Persistent;
}

namespace zorv {

std::string PadRight(const std::string& text, int length, char ch);
std::string Iif(bool flag, const std::string& a, const std::string& b);
// a..z and а..я (bytes above 223) upper-cased; ё and every other byte unchanged.
std::string UpperCaseRus(const std::string& text);
// First position >= start whose one character equals `sub` without regard to case; 0 when none.
int InStr(const std::string& sub, const std::string& text, int start);
// The same from `start` (-1: the last character) down to 1; -1 when none.
int InStrRev(const std::string& text, const std::string& sub, int start);
std::string ReverseString(const std::string& text);
std::string MakeString(const std::string& text, int count);
// The text as XML or HTML character data and attribute values: & < > " ' as entities, control
// characters other than tab and line ends left out; other bytes as they are (Windows-1251 or
// UTF-8 alike).
std::string XmlEscape(const std::string& text);
// Shift (bit 0), Alt (bit 1) and Ctrl (bit 2) as short-cut modifier bits.
uint16_t ShiftFlagsToShortCut(int flags);
std::string NewGuidString();
// A DOS (CP866) text as Windows-1251.
std::string ToAnsi(const char* text);

// The folder with a trailing '/' (an empty text stays empty).
std::string WithSeparator(std::string path);
bool FileSizeExceeds(const std::string& path, int64_t limit);
// The files below `folder` (with a trailing separator), recursively; each folder after its
// contents when `addFolders`, the folder itself last.
bool ListFiles(const std::string& folder, std::vector<std::string>* list, bool addFolders);
bool DeleteFileEx(const std::string& fileName, bool missingIsOk);
bool DeleteDirectory(const std::string& folder);
// The chosen folder with a trailing separator; empty when cancelled.
std::string ShowBrowseFolder(const std::string& startFolder);
// A name of an existing file answers true at once; otherwise the open-file dialog.
bool ShowOpenDialog(std::string& fileName, const char* filter, const char* title, const char* initialDir);
std::string ShowSaveDialog(const std::string& fileName, const std::string& defaultExt, const std::string& filter);
// <temporary folder>/<new GUID>.tmp (the folder is created).
std::string mGetTemporaryFileName();

// Opens a file or an address with the desktop's default application (xdg-open, from an argument
// vector). False when it could not be started.
bool OpenWithDesktop(const std::string& target);
// Tests see what would be opened instead (null: xdg-open again).
void SetDesktopOpenerForTests(std::function<bool(const std::string&)> opener);

std::string mGetComputerName();
std::string mGetTempPath();
// The session's temporary folder (ActiveConfig.TempPath, kept in the system's text for scripts and
// captions) as the disk spells it, for file calls; the system's text itself when it is not found.
std::string TempFolderOnDisk();
// "Linux 6.1.0": the system's name and its release as major.minor.patch.
std::string GetFullWinVer();

// True when the class of the shell object publishes a property of that name (any case).
bool IsMethodExists(const ui::Persistent* obj, const std::string& name);

}  // namespace zorv
