// The variables pane's trees: one model for each frame, each module's statics and each memory-
// variable page of a VM, kept across stops and updated in place, so that the nodes the user
// opened stay open and the selected node stays selected. Values that changed since the last
// stop are marked; objects and arrays open member by member.
#pragma once
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bridge/debugger/dbgsettings.h"
#include "bridge/kit/xskit.h"
#include "platform/vm/zorvvm.h"

namespace zorv {

// How one entry of a class shows in the tree, by its kind and the options.
struct dbgMemberRow {
  bool shown = false;
  std::string text;
  enum Value { None, Element, Message } value = None;  // where its value comes from
};
dbgMemberRow dbgMemberRowOf(const VMMemberText& member, bool hasSetter, const dbgSettings& options);

// Cell styles of the tree's nodes.
enum { DBG_STYLE_PLAIN = 0, DBG_STYLE_MEMBERS = 1, DBG_STYLE_CHANGED = 2 };

class dbgVariableTrees {
public:
  // Which model: the VM's record, the page (1 locals, 2 privates, 3 publics, 4 statics), and what
  // the page shows (the frame's depth and function, the module).
  struct Key {
    const void* vm;
    int page;
    int depth;
    const void* scope;
    bool operator<(const Key& o) const {
      return std::tie(vm, page, depth, scope) < std::tie(o.vm, o.page, o.depth, o.scope);
    }
  };
  struct Variable {
    std::string name;
    VMItem* item;  // null: it could not be read
  };
  // What values are read with; `evaluate` sends a member's message to a held object (null when
  // it failed).
  struct Reader {
    DynVMSession* vm = nullptr;
    bool extended = false;
    dbgSettings options{};
    VMItem* (*evaluate)(VMItem* object, const std::string& name) = nullptr;
  };

  ~dbgVariableTrees() { clear(nullptr); }
  // Gives the view the model of `key` with its top-level nodes updated from `vars` (new ones
  // appended, gone ones removed) and the members of open nodes filled again.
  void show(xsControl* view, const Key& key, const std::vector<Variable>& vars, const Reader& reader);
  // The members of a node (an array or an object), updated in place.
  void fillMembers(xsControl* view, xsTreeNode* node, const Reader& reader);
  // Forgets the models of a VM's record (it went), or every model (rec null); the view is
  // detached first when it shows one of them.
  void forget(xsControl* view, const void* rec);
  void clear(xsControl* view) { forget(view, nullptr); }
  // Drops the members of every open node: they are read again (with new options) when shown.
  void dropMembers();

private:
  void update(xsControl* view, xsTreeNode* node, VMItem* item, bool created, const Reader& reader);
  std::map<Key, xsTree*> models_;
};

}  // namespace zorv
