// Finds files by mask in one or more folders, optionally in their subfolders or in the folders of
// PATH, and reports each folder and each file through events. Only regular files count (not
// links, devices or sockets); only real folders are entered (not links to folders).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zorv {

class TATFileSearch {
public:
  std::string Folder;    // the folders to search, one per line
  std::string FileMask;  // "*.bmp": "*" any run, "?" one character, letters without regard to case
  bool SubFolder = true;
  bool UsePathEnvironment = false;  // search the folders of PATH instead of Folder
  std::vector<std::string> LockedFolders;  // kept with the component; the search does not use it
  std::function<void(TATFileSearch& sender, const std::string& fileName)> OnFileFind;
  std::function<void(TATFileSearch& sender, const std::string& folder)> OnDirChange;

  // Folders and files in name order; a folder that cannot be read is passed over.
  void Execute();

private:
  void Search(const std::string& folder);
};

// Whether a file name matches a mask of "*" and "?" (Windows-1251 letters without regard to case).
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace zorv
