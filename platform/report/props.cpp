/*
 * Answers property and method calls made by name on engine objects, and keeps the table of
 * constants that scripts look up. Names in any letter case enter through GetProp, SetProp and
 * CallMethod, which upper-case them and pass them to the virtual hooks, so the hooks can compare
 * with plain upper-case literals. An empty optional means the name is unknown, while an optional
 * holding a default Value means a method ran and has nothing to return. A mutex guards the
 * constants; objects and their lists have no locking here.
 */
#include "platform/report/props.h"

#include <map>
#include <mutex>

#include "platform/base/codepage.h"

namespace zorv::report {
namespace {

// A method's empty answer (built in place: the sanitizer build's optimizer otherwise sees the
// moved-from alternatives of a temporary as uninitialised).
std::optional<Value> NoValue() {
  std::optional<Value> answer;
  answer.emplace();
  return answer;
}

}  // namespace

const std::string& MethodArgs::Text(int i) const {
  static const std::string empty;
  return i >= 0 && i < Count() ? texts[size_t(i)] : empty;
}

Value MethodArgs::Eval(int i) const {
  if (i < 0 || i >= Count() || !evaluator) return Value{};
  return evaluator->EvaluateText(texts[size_t(i)]);
}

void TfrObject::DefineProperties(PropList&) const {}
std::optional<Value> TfrObject::GetPropValue(std::string_view) { return std::nullopt; }
bool TfrObject::SetPropValue(std::string_view, const Value&) { return false; }
std::optional<Value> TfrObject::DoMethod(std::string_view name, const MethodArgs& args) {
  if (name == "GETINDEXPROPERTY") return GetIndexProperty(base::upper1251(ToText(args.Eval(0))), args.Eval(1));
  if (name == "SETINDEXPROPERTY") {
    SetIndexProperty(base::upper1251(ToText(args.Eval(0))), args.Eval(1), args.Eval(2));
    return NoValue();
  }
  // "ITEMS.ADD" reaches StringListMethod as "ADD". An object without a list falls through to the
  // answer for an unknown method.
  if (name.substr(0, 6) == "ITEMS.")
    if (std::vector<std::string>* items = ItemsList()) return StringListMethod(*items, name.substr(6), args);
  return std::nullopt;
}

std::optional<Value> TfrObject::GetIndexProperty(std::string_view, const Value&) { return std::nullopt; }

bool TfrObject::SetIndexProperty(std::string_view, const Value&, const Value&) { return false; }

PropList TfrObject::Properties() const {
  PropList list;
  DefineProperties(list);
  return list;
}

std::optional<PropInfo> TfrObject::FindProperty(std::string_view name) const {
  // The list is built anew for each lookup, so the match is returned as a copy that outlives it.
  for (auto& p : Properties())
    if (base::equalNoCase1251(p.name, name)) return p;
  return std::nullopt;
}

std::optional<Value> TfrObject::GetProp(std::string_view name) { return GetPropValue(base::upper1251(name)); }

bool TfrObject::SetProp(std::string_view name, const Value& value) { return SetPropValue(base::upper1251(name), value); }

std::optional<Value> TfrObject::CallMethod(std::string_view name, const MethodArgs& args) {
  return DoMethod(base::upper1251(name), args);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Empty text gives no lines at all, not one empty line. Text that ends in a line break gives a
  // last empty line, so JoinLines puts the break back.
  if (text.empty()) return lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so it is emptied before the next line is
      // collected.
      line.clear();
      // CR LF is one break: without this skip the LF would end a second, empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

std::optional<Value> StringListMethod(std::vector<std::string>& list, std::string_view m, const MethodArgs& args) {
  auto index = [&](int i) -> int64_t { return ToInt64(args.Eval(i)); };
  auto valid = [&](int64_t i) { return i >= 0 && i < int64_t(list.size()); };
  if (m == "ADD") {
    list.push_back(ToText(args.Eval(0)));
    return int64_t(list.size() - 1);
  }
  if (m == "CLEAR") {
    list.clear();
    return NoValue();
  }
  if (m == "DELETE") {
    int64_t i = index(0);
    if (valid(i)) list.erase(list.begin() + i);
    return NoValue();
  }
  if (m == "INSERT") {
    int64_t i = index(0);
    // An index equal to the size is allowed here, unlike in DELETE, and appends. Outside the range
    // the text argument is not even evaluated.
    if (i >= 0 && i <= int64_t(list.size())) list.insert(list.begin() + i, ToText(args.Eval(1)));
    return NoValue();
  }
  if (m == "INDEXOF") {
    std::string s = ToText(args.Eval(0));
    for (size_t i = 0; i < list.size(); ++i)
      if (base::equalNoCase1251(list[i], s)) return int64_t(i);
    return int64_t(-1);
  }
  if (m == "COUNT") return int64_t(list.size());
  if (m == "STRINGS") {
    int64_t i = index(0);
    return valid(i) ? Value(list[size_t(i)]) : Value(std::string());
  }
  if (m == "TEXT") return JoinLines(list);
  return std::nullopt;
}

namespace {

struct Constants {
  std::mutex mutex;
  std::map<std::string, Value> values;  // by upper-cased name
};

Constants& TheConstants() {
  // Allocated once and never destroyed, so constants can still be looked up while other static
  // objects are being destroyed at exit.
  static Constants* c = [] {
    auto* made = new Constants;
    for (auto [name, value] : {std::pair{"MRNONE", 0}, {"MROK", 1}, {"MRCANCEL", 2}, {"MRABORT", 3}, {"MRRETRY", 4},
                               {"MRIGNORE", 5}, {"MRYES", 6}, {"MRNO", 7}})
      made->values[name] = int64_t(value);
    return made;
  }();
  return *c;
}

}  // namespace

void AddScriptConstant(std::string name, Value value) {
  auto& c = TheConstants();
  std::lock_guard lock(c.mutex);
  c.values[base::upper1251(name)] = std::move(value);
}

// The name must already be upper-cased. The pointer is used after the lock is released: map nodes
// do not move when others are added and nothing here erases one, but adding the same name again
// changes the value behind it.
const Value* FindScriptConstant(std::string_view upperName) {
  auto& c = TheConstants();
  std::lock_guard lock(c.mutex);
  auto it = c.values.find(std::string(upperName));
  return it == c.values.end() ? nullptr : &it->second;
}

}  // namespace zorv::report
