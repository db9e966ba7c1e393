/*
 * Reads a menu text into entries and merges them into two tables, groups and subsystems in one,
 * folders and tasks in the other. ParseUserMenu drops a line that fails a check and goes on.
 * MergeUserMenu then walks each entry's path from the outside in, and the id found or created at
 * one step is the parent id of the next. The lookups change index, filter and position of both
 * tables, so the whole merge runs under TableState, which puts them back.
 */
#include "shell/core/UserMenu.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/ui/numbers.h"
#include "platform/xbase/literal.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Utils.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

bool Blank(const std::string& s) { return base::trimBlanks(s).empty(); }

// The table's order, filter and position, given back however the merge ends.
class TableState {
public:
  explicit TableState(TZorvTable& t)
      : t_(t), index_(t.IndexName()), filter_(t.Filter()), filtered_(t.Filtered()), recno_(t.RecNo()) {}
  ~TableState() {
    // An exception leaving a destructor ends the program, and this one may run while another
    // exception is under way, so it is held here.
    try {
      // The filter is off while its text and the index change. The record number comes last, once
      // the table is back in its old order and selection.
      t_.SetFiltered(false);
      t_.SetFilterText(filter_);
      t_.SetIndexName(index_);
      t_.SetFiltered(filtered_);
      if (recno_ > 0) t_.SetRecNo(recno_);
    } catch (...) {
      // the table stays where the merge left it
    }
  }
  TableState(const TableState&) = delete;
  TableState& operator=(const TableState&) = delete;

private:
  TZorvTable& t_;
  std::string index_, filter_;
  bool filtered_;
  int recno_;
};

void Filter(TZorvTable& t, const std::string& text) {
  t.SetFiltered(false);
  t.SetFilterText(text);
  // First() moves to the first match, so a caller can test Eof() at once to learn that nothing
  // matched.
  t.SetFiltered(true);
  t.First();
}

int NextOrder(TZorvTable& t) {
  // Highest ORDERBY in the current selection plus one: 3, 7, 5 give 8, an empty selection gives 1.
  // Gaps are not filled.
  int64_t order = 0;
  for (t.First(); !t.Eof(); t.Next()) order = std::max(order, t.FieldByName("ORDERBY").AsInteger());
  return int(order + 1);
}

}  // namespace

std::vector<std::string>& UserMenuCaptions() {
  static std::vector<std::string> captions;
  return captions;
}

std::string CrtRunBlock(const std::string& second, const std::string& name) {
  // The five commas after the name leave the third to sixth arguments empty, so .T. is the
  // seventh.
  return "{|| CrtRun (" + xbase::stringLiteral(second) + "," + xbase::stringLiteral(name) + ",,,,,.T.)}";
}

std::vector<TUserMenuEntry> ParseUserMenu(const std::string& text) {
  std::vector<TUserMenuEntry> entries;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A last line without a newline is still read; the position then goes to the end of the text
    // and stops the loop.
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line of blanks is not empty here: it fails the field count below and reading goes on.
    if (line.empty()) break;
    if (line[0] == '*') continue;
    std::vector<std::string> fields;
    Split(";", line, fields, true);
    // The count is exact, so a caption with a ";" in it makes six fields and loses its line.
    if (fields.size() != 5) continue;
    TUserMenuEntry e;
    Split("\\", fields[0], e.path, true, {}, true);
    // MergeUserMenu reads the first two parts of the path without testing its size.
    if (e.path.size() < 2 || e.path.size() > 100) continue;
    if (std::any_of(e.path.begin(), e.path.end(), Blank)) continue;
    e.caption = base::trimmed(fields[1]);
    e.name = base::trimmed(fields[2]);
    e.second = base::trimmed(fields[3]);
    std::string kind = base::trimmed(fields[4]);
    if (e.caption.empty() || e.second.empty() || !xbase::isIdentifier(e.name)) continue;
    if (kind == "0") {
      e.typeRun = 100;
      e.params = e.name;
    } else if (kind == "1" || kind == "01") {
      e.typeRun = 101;
      e.params = CrtRunBlock(e.second, e.name);
    } else {
      continue;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string FindOrAddMenuGroup(TZorvTable& groups, const std::string& name, const std::string& parentId, int isGroup) {
  const std::string parent = "ID_PARENT==" + xbase::stringLiteral(parentId);
  Filter(groups, parent + ".AND.ALLTRIM(NAME_GROUP)==" + xbase::stringLiteral(name));
  // A row already there is returned as it stands; isGroup is neither compared nor updated.
  if (!groups.Eof()) return base::trimmed(groups.FieldByName("ID_GROUP").AsString());
  std::string id = NewGuidString();
  // The filter is widened from the one name to all children of the parent, because the new row is
  // numbered among its siblings.
  Filter(groups, parent);
  int order = NextOrder(groups);
  groups.SetFiltered(false);
  groups.Append();
  groups.FieldByName("ID_GROUP").SetAsString(id);
  groups.FieldByName("ID_PARENT").SetAsString(parentId);
  groups.FieldByName("NAME_GROUP").SetAsString(name);
  groups.FieldByName("ORDERBY").SetAsInteger(order);
  groups.FieldByName("ISGROUP").SetAsInteger(isGroup);
  groups.Post();
  return id;
}

std::string FindOrAddMenuNode(TZorvTable& tree, const std::string& caption, const std::string& parentId, bool terminal,
                              int typeRun, const std::string& params, const std::string& svrid) {
  tree.SetIndexName("IDX_PARENT");
  Filter(tree, "IDPARENT==" + xbase::stringLiteral(parentId) + ".AND.ALLTRIM(CAPTION)==" + xbase::stringLiteral(caption));
  // An existing node keeps its PARAMS and TYPERUN, whatever the entry says.
  if (!tree.Eof()) return base::trimmed(tree.FieldByName("ID").AsString());
  std::string id = NewGuidString();
  tree.SetIndexName("IDX_SVRID");
  // Nodes are numbered across the whole subsystem, not within a folder: after orders 1 to 4 a new
  // folder gets 5 and the task put into it 6.
  Filter(tree, "SVRID==" + xbase::stringLiteral(svrid));
  int order = NextOrder(tree);
  tree.SetFiltered(false);
  tree.Append();
  tree.FieldByName("ID").SetAsString(id);
  tree.FieldByName("IDPARENT").SetAsString(parentId);
  tree.FieldByName("CAPTION").SetAsString(caption);
  tree.FieldByName("SVRID").SetAsString(svrid);
  tree.FieldByName("ALLOWED").SetAsInteger(1);
  tree.FieldByName("ORDERBY").SetAsInteger(order);
  tree.FieldByName("PARAMS").SetAsString(params);
  tree.FieldByName("TYPERUN").SetAsInteger(typeRun);
  tree.FieldByName("ISTERMINAL").SetAsInteger(terminal ? 1 : 0);
  tree.Post();
  return id;
}

void MergeUserMenu(TZorvTable& groups, TZorvTable& tree, const std::vector<TUserMenuEntry>& entries,
                   std::vector<std::string>* captions) {
  TableState keepGroups(groups), keepTree(tree);
  for (const TUserMenuEntry& e : entries) {
    std::string group = FindOrAddMenuGroup(groups, e.path[0], "{00000000-0000-0000-0000-000000000000}", 1);
    // The subsystem's id serves twice below: as parent of the first folder or task and as SVRID of
    // the nodes under it.
    std::string subsystem = FindOrAddMenuGroup(groups, e.path[1], group, 0);
    std::string parent = subsystem;
    for (size_t i = 2; i < e.path.size(); ++i)
      parent = FindOrAddMenuNode(tree, e.path[i], parent, false, 0, "", subsystem);
    std::string leaf = FindOrAddMenuNode(tree, e.caption, parent, true, e.typeRun, e.params, subsystem);
    // Captions are appended, for nodes found as well as added; the list is not cleared here, and
    // null means that nobody wants them.
    if (e.typeRun == 101 && captions) captions->push_back(leaf + e.path[1] + "-" + e.caption);
  }
}

}  // namespace zorv
