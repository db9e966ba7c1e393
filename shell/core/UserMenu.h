// The enterprise's own user menu, userbdll.txt in its database folder: one task a line, merged into
// the tree window's two tables when it is shown. A line is five fields separated by ";": the path
// (group, subsystem, then folders, separated by "\"), the task's caption, the script function (or
// module) name, a second text for a module, and "0" (call the function) or "1"/"01" (start a
// console module). Reading stops at the first empty line; "*" starts a comment.
#pragma once
#include <string>
#include <vector>

namespace zorv {

class TZorvTable;

struct TUserMenuEntry {
  std::vector<std::string> path;  // 2 to 100 parts
  std::string caption;
  std::string name;    // field 2: an identifier
  std::string second;  // field 3
  int typeRun = 100;   // 100 the function, 101 a console module
  std::string params;  // the function's name, or the CrtRun block
};

// The entries that pass the checks, in file order.
std::vector<TUserMenuEntry> ParseUserMenu(const std::string& text);
// {|| CrtRun (<second>,<name>,,,,,.T.)} with both values as literals.
std::string CrtRunBlock(const std::string& second, const std::string& name);

// The subsystem table's group (found by parent and name, else appended).
std::string FindOrAddMenuGroup(TZorvTable& groups, const std::string& name, const std::string& parentId, int isGroup);
// The menu tree's node (found by parent and caption, else appended and posted).
std::string FindOrAddMenuNode(TZorvTable& tree, const std::string& caption, const std::string& parentId,
                              bool terminal, int typeRun, const std::string& params, const std::string& svrid);
// Merges the entries; both tables keep their index, filter and position. The captions of the
// console-module tasks (node Id + subsystem + "-" + caption) go to `captions`.
void MergeUserMenu(TZorvTable& groups, TZorvTable& tree, const std::vector<TUserMenuEntry>& entries,
                   std::vector<std::string>* captions);

// One item per console-module task of the user menu merged last; the console window looks its
// caption up there.
std::vector<std::string>& UserMenuCaptions();

}  // namespace zorv
