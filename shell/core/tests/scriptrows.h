// Script objects of the class TRowTable (scripts/rowtable.prg) built from C++, and datasets over
// them, for the tests and the benchmark. The shell's session must have the module loaded.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/data/value.h"
#include "shell/core/BObject.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"

namespace zorv::testing {

struct ScriptColumn {
  std::string name;
  char type;  // C N D L M Z
  int len = 0, dec = 0;
  std::string label;
};

// A value as an argument of a script call (null: NIL).
inline XbsArg ArgOf(const data::Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return XbsArg::Int(int32_t(*i));
  if (auto* d = std::get_if<double>(&v)) return XbsArg::Double(*d);
  if (auto* s = std::get_if<std::string>(&v)) return XbsArg::Text(*s);
  if (auto* b = std::get_if<bool>(&v)) return XbsArg::Bool(*b);
  if (auto* dt = std::get_if<data::Date>(&v)) return XbsArg::Date(dt->julian);
  return XbsArg::Item(nullptr);
}

// A new TRowTable with the columns and rows; its number in the shell's table (0 on failure).
inline int32_t NewRowTable(const std::vector<ScriptColumn>& columns, const std::vector<std::vector<data::Value>>& rows) {
  intptr_t item = 0;
  xbsCallMethod(0, "RowTableNew", {}, {}, {}, item);
  int32_t obj = xbsRegisterObject(reinterpret_cast<VMItem*>(item));
  if (!obj) return 0;
  for (const ScriptColumn& c : columns)
    xbsCall(obj, "AddField", {XbsArg::Text(c.name), XbsArg::Text(std::string(1, c.type)), XbsArg::Int(c.len),
                              XbsArg::Int(c.dec), XbsArg::Text(c.label.empty() ? c.name : c.label)});
  for (const auto& row : rows) {
    std::vector<XbsArg> args;
    for (const data::Value& v : row) args.push_back(ArgOf(v));
    xbsCall(obj, "AddRowOf", args);
  }
  return obj;
}

// A dataset over a script object, with a binder (the object saves and cancels its own edits) or
// without one (records are locked).
struct ScriptDataset {
  std::unique_ptr<TBObject> binder;
  std::unique_ptr<TZorvDataset> ds;
};

inline ScriptDataset OpenScriptDataset(int32_t obj, bool withBinder, ui::Component* owner = nullptr) {
  ScriptDataset s;
  if (withBinder) {
    s.binder = std::make_unique<TBObject>(nullptr);
    s.binder->xbsClassName = "TRowTable";
    s.binder->xbsClassPointer = obj;
    s.binder->SetActive(true);
  }
  s.ds = std::make_unique<TZorvDataset>(owner);
  s.ds->xbsClassPointer = obj;
  s.ds->xbsClassName = "TRowTable";
  if (withBinder) s.ds->SetBObject(s.binder.get());
  s.ds->Open();
  return s;
}

}  // namespace zorv::testing
