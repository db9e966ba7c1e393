// The engine's object protocol: a property list for the inspector and scripts, get and set by
// upper-cased property name, and script methods by upper-cased name with up to three argument
// texts that the object evaluates itself when it needs their values.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/values.h"

namespace zorv::report {

enum class PropType : uint8_t { String, Integer, Boolean, Enumeration, Float, Text };

enum PropFlags : uint32_t {
  pfReadOnly = 1,  // shown, never set
  pfEditor = 2,    // edited in a dialog of its own (memo text, fields, parameters)
  pfChoices = 4,   // a list of names to choose from (data sets, fields)
};

struct PropInfo {
  std::string name;  // as the inspector shows it ("NalogName")
  PropType type = PropType::String;
  uint32_t flags = 0;
  std::string enumeration;  // Enumeration: the names of values 0, 1, ... separated by ";"
  std::function<std::string()> choices;  // pfChoices: the names, separated by ";"
};
using PropList = std::vector<PropInfo>;
inline PropInfo MakeProp(std::string name, PropType type, uint32_t flags = 0, std::string enumeration = {}) {
  return PropInfo{std::move(name), type, flags, std::move(enumeration), {}};
}

// Evaluates argument texts of a script method in the caller's context.
class ArgEvaluator {
public:
  virtual ~ArgEvaluator() = default;
  virtual Value EvaluateText(std::string_view text) = 0;
};

struct MethodArgs {
  std::vector<std::string> texts;  // up to three unevaluated argument texts
  ArgEvaluator* evaluator = nullptr;
  int Count() const { return int(texts.size()); }
  const std::string& Text(int i) const;  // empty past the end
  Value Eval(int i) const;              // null past the end or without an evaluator
};

class TfrObject {
public:
  virtual ~TfrObject() = default;
  virtual std::string ClassName() const = 0;

  // Properties in the order the inspector lists them (each class appends to its base's).
  virtual void DefineProperties(PropList& list) const;
  // By upper-cased name; nullopt when the object has no such property.
  virtual std::optional<Value> GetPropValue(std::string_view upperName);
  // False when the object has no such property (or it cannot be set).
  virtual bool SetPropValue(std::string_view upperName, const Value& value);
  // By upper-cased name; nullopt when the object has no such method. The base answers
  // "GETINDEXPROPERTY" (name, index) and "SETINDEXPROPERTY" (name, index, value) through the
  // indexed properties below, and "ITEMS.<method>" through ItemsList.
  virtual std::optional<Value> DoMethod(std::string_view upperName, const MethodArgs& args);
  // Indexed properties by upper-cased name (the items of a list, the fields of a data set).
  virtual std::optional<Value> GetIndexProperty(std::string_view upperName, const Value& index);
  virtual bool SetIndexProperty(std::string_view upperName, const Value& index, const Value& value);
  // The object's list of items, when it has one.
  virtual std::vector<std::string>* ItemsList() { return nullptr; }
  // The dialog of a property marked pfEditor that is no text (a catalog choice), by upper-cased
  // name; true when the property was changed.
  virtual bool EditProperty(std::string_view) { return false; }

  // The same in any letter case.
  PropList Properties() const;
  std::optional<PropInfo> FindProperty(std::string_view name) const;
  std::optional<Value> GetProp(std::string_view name);
  bool SetProp(std::string_view name, const Value& value);
  std::optional<Value> CallMethod(std::string_view name, const MethodArgs& args);
};

// The engine's string-list methods ("ADD", "CLEAR", "DELETE", "INSERT", "INDEXOF", "COUNT",
// "STRINGS", "TEXT") on a list: what an object answers for "ITEMS.<method>".
std::optional<Value> StringListMethod(std::vector<std::string>& list, std::string_view upperMethod,
                                      const MethodArgs& args);
// Lines joined by CR LF, and a text split at CR LF, CR or LF.
std::string JoinLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitLines(std::string_view text);

// Constants scripts and expressions see by name (mrOk, cbChecked ...); controls register theirs.
void AddScriptConstant(std::string name, Value value);
const Value* FindScriptConstant(std::string_view upperName);

}  // namespace zorv::report
