// The variables pane's models, updated in place at every stop.
#include "bridge/debugger/dbgvartree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "bridge/debugger/dbgvalues.h"
#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "utility/trimbo.h"

namespace zorv {

namespace {

// Keeps a tree model for each key and updates it in place, so that opened branches survive a stop
// and changed values can be marked. show picks the model, puts it in the view and matches the root
// nodes to the variables by name. It passes each one to update, which writes the value and type
// and, for an expanded container, calls fillMembers; that in turn calls update for the members
// that have a value. Nodes carry their VM item in userData, which fillMembers reads, so update has
// to store the current item first.
bool hasMembers(VMItem* item) { return item && itemType(item) == VM_IT_ARRAY && itemSize(item) > 0; }

// Columns count from 1, so column 2 is texts[1]. A missing text reads as empty, which spares the
// callers a null check.
const char* textOf(const xsTreeNode* node, int column) {
  return node->texts && node->texts[column - 1] ? node->texts[column - 1] : "";
}

// A text as the tree keeps it (up to a NUL, blanks at its ends dropped): what a new value is
// compared with, so that a padded text that stays the same is not marked as changed.
std::string asKept(const std::string& text) {
  // Building from c_str() cuts the text at its first NUL. The trim then works inside the buffer
  // and cannot change the string's length, so the size is set again from the new terminator.
  std::string kept = text.c_str();
  xsAllTrim(kept.data());
  kept.resize(std::strlen(kept.c_str()));
  return kept;
}

void deleteChildren(xsControl* view, xsTreeNode* node) {
  while (node->firstChild) xsTreeViewDelNode(view, node->firstChild);
}

// The nodes of one level by their names, taken in order as variables of the same name come.
class ByName {
public:
  explicit ByName(xsTreeNode* first) {
    for (xsTreeNode* n = first; n; n = n->next) nodes_[textOf(n, 1)].push_back(n);
  }
  xsTreeNode* take(const std::string& name) {
    auto it = nodes_.find(name);
    if (it == nodes_.end() || it->second.empty()) return nullptr;
    xsTreeNode* n = it->second.front();
    it->second.erase(it->second.begin());
    return n;
  }
  // The nodes nobody took.
  std::vector<xsTreeNode*> rest() const {
    // The order across names is that of the hash map; the callers only delete these nodes, so it
    // does not matter to them.
    std::vector<xsTreeNode*> out;
    for (const auto& [name, list] : nodes_) out.insert(out.end(), list.begin(), list.end());
    return out;
  }

private:
  std::unordered_map<std::string, std::vector<xsTreeNode*>> nodes_;
};

// These three names are never sent as messages: their rows show as plain text even when runInline
// is set. The comparison expects upper case.
bool runsInline(const std::string& name) {
  return name != "ISKINDOF" && name != "MSGNOTFOUND" && name != "ISDERIVEDFROM";
}

}  // namespace

// Decides from the member's kind and the options whether it gets a row, with what text, and where
// its value comes from: Element is read from the object's array, Message has to be sent to the
// object, None shows the text alone. It runs no script itself. A row nobody fills in stays hidden.
dbgMemberRow dbgMemberRowOf(const VMMemberText& member, bool hasSetter, const dbgSettings& opt) {
  const std::string name = member.name ? member.name : "";
  dbgMemberRow row;
  auto show = [&](std::string text, dbgMemberRow::Value value = dbgMemberRow::None) {
    row.shown = true;
    row.text = std::move(text);
    row.value = value;
  };
  switch (member.kind) {
    case 0:
      if (hasSetter) {  // a property with its setter
        // Reading such a property means running its code, so without runSetGet the row only says
        // that it was not evaluated.
        if (opt.runSetGet) show(name, dbgMemberRow::Message);
        else if (opt.showClassFunctions) show(name + base::utf8ToCp1251(" (не вычислялось)"));
      } else if (opt.showClassFunctions) {
        show(name + "()");
      }
      break;
    case 1: show(name, dbgMemberRow::Element); break;
    case 2: show(name + " class data"); break;
    case 3:
      if (!opt.showClassFunctions) break;
      if (opt.runInline && runsInline(name)) show(name, dbgMemberRow::Message);
      else show("::" + name + " () inline");
      break;
    case 4: show(name + " virtual"); break;
    case 5:
      if (opt.showClassFunctions) show("::" + name + "() super");
      break;
    case 6:
      if (opt.showClassFunctions) show(name + " onerror");
      break;
    case 7: show(name + " destructor"); break;
    case 8: show(name + " property"); break;
    case 9: show(name + " msg property"); break;
    case 10: show(name + " class property"); break;
    default: show(name + " ???"); break;
  }
  // Names the class keeps to itself show only when asked for.
  if (row.shown && !row.text.empty() && row.text[0] == '_' && !opt.showPrivate) row = dbgMemberRow{};
  return row;
}

// Writes one node from its item. A null item is allowed: it shows the error texts and becomes a
// leaf.
void dbgVariableTrees::update(xsControl* view, xsTreeNode* node, VMItem* item, bool created, const Reader& r) {
  node->userData = item;
  const bool members = hasMembers(item);
  const std::string value = dbgValueText(r.vm, item, r.extended), type = dbgTypeText(r.vm, item, r.extended);
  if (members) {
    node->style = DBG_STYLE_MEMBERS;
  } else if (created) {
    node->style = DBG_STYLE_PLAIN;
  } else {
    // The old texts have to be read before the columns are overwritten below. A value going from 5
    // to 6 is marked at this stop and is plain again at the next if it is still 6.
    const std::string oldValue = textOf(node, 2), oldType = textOf(node, 3);
    node->style = oldValue != asKept(value) || oldType != asKept(type) ? DBG_STYLE_CHANGED : DBG_STYLE_PLAIN;
  }
  xsTreeViewSetColumnValue(view, node, 2, value.c_str());
  xsTreeViewSetColumnValue(view, node, 3, type.c_str());
  node->leaf = members ? 0 : 1;
  // Only expanded nodes are descended into, so the members of closed ones are not read at every
  // stop.
  if (members && node->expanded) {
    fillMembers(view, node, r);
  } else {
    // Closed or no longer a container: its members are read again when it opens.
    deleteChildren(view, node);
    if (!members) node->expanded = 0;
  }
}

// Rebuilds the children of a container from the item in its node. Existing children are reused by
// their text, new ones are added, and those left over at the end are deleted. A null node, or one
// without members, is left as it is.
void dbgVariableTrees::fillMembers(xsControl* view, xsTreeNode* node, const Reader& r) {
  auto* object = node ? static_cast<VMItem*>(node->userData) : nullptr;
  if (!hasMembers(object)) return;
  ByName old(node->firstChild);
  auto place = [&](const std::string& text, VMItem* value, bool hasValue) {
    // The row's text is the key, so a property whose text changes with the options gets a new node
    // instead of its old one.
    xsTreeNode* child = old.take(text);
    const bool created = !child;
    if (created) child = xsTreeViewAddNode(view, node, 1, text.c_str(), nullptr, DBG_STYLE_PLAIN);
    if (!child) return;
    if (hasValue) {
      update(view, child, value, created, r);
    } else {  // an entry shown by its text alone
      // A reused node may still hold an item and children from an earlier stop, so both are
      // cleared.
      child->userData = nullptr;
      child->leaf = 1;
      child->style = DBG_STYLE_PLAIN;
      deleteChildren(view, child);
      xsTreeViewSetColumnValue(view, child, 2, "");
      xsTreeViewSetColumnValue(view, child, 3, "");
    }
  };
  const VMMemberText* members = nullptr;
  const int count = dbgObjectMembers(r.vm, object, &members);
  if (count > 0) {
    // The texts live until the next call on the session, and sending a message is one.
    std::vector<std::string> names;
    std::vector<VMMemberText> list(members, members + count);
    for (const auto& m : list) names.emplace_back(m.name ? m.name : "");
    // A member _VALUE in this set marks VALUE as a property with a setter.
    std::unordered_set<std::string> setters(names.begin(), names.end());
    for (size_t i = 0; i < list.size(); ++i) {
      VMMemberText m = list[i];
      // The copied record still points at the session's text, which may be gone by now, so it is
      // turned to the local copy.
      m.name = names[i].c_str();
      const dbgMemberRow row = dbgMemberRowOf(m, setters.count("_" + names[i]) > 0, r.options);
      if (!row.shown) continue;
      // Stays null when the index lies outside the object or there is no evaluator; the row then
      // shows its text alone.
      VMItem* value = nullptr;
      if (row.value == dbgMemberRow::Element && m.dataIndex >= 1 && size_t(m.dataIndex) <= itemSize(object))
        value = itemArrayGet(r.vm, object, size_t(m.dataIndex));
      else if (row.value == dbgMemberRow::Message && r.evaluate)
        value = r.evaluate(object, names[i]);
      place(row.text, value, value != nullptr);
    }
  } else {
    char name[32];
    for (size_t i = 1, n = itemSize(object); i <= n; ++i) {
      // Element 1 is named "[     1]". The name depends on the index alone, so an element finds
      // its node again at the next stop.
      std::snprintf(name, sizeof name, "[%6d]", int(i));
      place(name, itemArrayGet(r.vm, object, i), true);
    }
  }
  for (xsTreeNode* gone : old.rest()) xsTreeViewDelNode(view, gone);
}

void dbgVariableTrees::show(xsControl* view, const Key& key, const std::vector<Variable>& vars, const Reader& r) {
  // Only page 1 drops models here, and only those of the same VM and depth; other depths keep
  // theirs.
  if (key.page == 1 && !models_.count(key)) {
    // Another function runs at this depth now: the model of the one before goes.
    for (auto it = models_.begin(); it != models_.end();) {
      const Key& k = it->first;
      if (k.vm == key.vm && k.page == key.page && k.depth == key.depth) {
        // The view has to let go of the model before it is destroyed, or it would be left with a
        // dangling pointer.
        if (kit::as<xsTreeView>(view)->tree == it->second) xsTreeViewSetTree(view, nullptr, 0);
        xsTreeDestroy(it->second);
        it = models_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A new key gets a null entry, filled just below. The reference is taken after the erasing
  // above, so it stays valid.
  xsTree*& model = models_[key];
  if (!model) {
    model = xsTreeCreate();
    // The two added fields are columns 2 and 3, the value and the type.
    xsTreeAddField(model, 256);
    xsTreeAddField(model, 64);
  }
  if (kit::as<xsTreeView>(view)->tree != model) xsTreeViewSetTree(view, model, 0);
  xsTreeViewBeginUpdate(view);
  ByName old(model->firstRoot);
  for (const auto& v : vars) {
    xsTreeNode* node = old.take(v.name);
    const bool created = !node;
    if (created) node = xsTreeViewAddNode(view, nullptr, 1, v.name.c_str(), nullptr, DBG_STYLE_PLAIN);
    if (node) update(view, node, v.item, created, r);
  }
  for (xsTreeNode* gone : old.rest()) xsTreeViewDelNode(view, gone);
  xsTreeViewEndUpdate(view);
}

// Removes everything below the roots in each model. The roots keep their texts, so the next update
// can still tell whether a value changed.
void dbgVariableTrees::dropMembers() {
  for (auto& [key, model] : models_)
    for (xsTreeNode* root = model->firstRoot; root; root = root->next)
      while (root->firstChild) xsTreeDelNode(model, root->firstChild);
}

// Destroys the models of one VM record, or all of them when rec is null. Without a view the
// detaching is skipped, so no view may still be showing one of these models then.
void dbgVariableTrees::forget(xsControl* view, const void* rec) {
  for (auto it = models_.begin(); it != models_.end();) {
    if (rec && it->first.vm != rec) {
      ++it;
      continue;
    }
    if (view && kit::as<xsTreeView>(view)->tree == it->second) xsTreeViewSetTree(view, nullptr, 0);
    xsTreeDestroy(it->second);
    it = models_.erase(it);
  }
}

}  // namespace zorv
