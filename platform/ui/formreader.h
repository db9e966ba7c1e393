// The form-text reader: the textual component stream in which forms are stored.
//
//   object frmOrder: TfrmOrder            (also "inherited" and "inline", "object TClass")
//     Caption = 'Order '#1 + 'text'       identifiers, integers, floats, strings with #nnn
//     Anchors = [akLeft, akTop]           sets, binary {hex}, lists ( ), collections
//     Columns = < item FieldName = 'A' end >
//     object Panel1: TPanel ... end       nested objects
//   end
//
// Texts are Windows-1251. #nnn up to 255 is that byte; above 255 it is a Unicode code point,
// stored as its Windows-1251 byte ("?" when the code page has none).
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::ui {

class Component;
class Persistent;
struct PropertyAssignment;

// An error of the text or of a value; names the line and, where known, class and property.
class FormError : public std::runtime_error {
public:
  FormError(int line, std::string className, std::string property, const std::string& message);
  int line() const { return line_; }
  const std::string& className() const { return className_; }
  const std::string& property() const { return property_; }
  // The message without the line, class and property.
  const std::string& reason() const { return reason_; }

private:
  int line_;
  std::string className_, property_, reason_;
};

struct FormValue {
  enum class Type { Ident, Integer, Float, String, Set, Binary, List, Collection };
  Type type = Type::Integer;
  std::string text;                // Ident (dotted names kept), String, Binary bytes
  int64_t integer = 0;
  double number = 0;
  std::vector<std::string> names;  // Set
  std::vector<FormValue> items;    // List
  struct Item {
    std::vector<PropertyAssignment> properties;
    int line = 0;
  };
  std::vector<Item> collection;    // Collection
  int line = 0;
};

struct PropertyAssignment {
  std::string path;  // "Font.Name"
  FormValue value;
  int line = 0;
};

struct ObjectNode {
  enum class Kind { Object, Inherited, Inline };
  Kind kind = Kind::Object;
  std::string name, className;
  std::vector<PropertyAssignment> properties;
  std::vector<ObjectNode> children;
  int line = 0;
};

// Parses the text; throws FormError. Nesting deeper than 200 levels is refused.
ObjectNode parseFormText(std::string_view text);

struct ReaderHooks {
  // Sees every property first; true when it took the value itself.
  std::function<bool(Persistent& object, const PropertyAssignment& property)> onProperty;
  // A property that does not exist or a value it cannot take: true skips the property and
  // reading goes on; otherwise the error leaves the reader.
  std::function<bool(const FormError& error)> onError;
  // A handler name that the root publishes no method for: true leaves the event as it was.
  std::function<bool(Component& root, std::string_view handler)> onMissingMethod;
};

// Reads the text into `root`: the top object's name, properties and children go to it (its
// class in the text is not checked). Children are created from registered classes, owned by
// `root` and put inside the object that encloses them. Handler names are root's published
// methods. Throws FormError; what was created before the error stays owned by root.
void readComponent(Component& root, std::string_view text, const ReaderHooks& hooks = {});
// Creates the top object from its registered class, owned by `owner`, and reads into it.
// On an error nothing is left behind.
Component* readNewComponent(std::string_view text, Component* owner, const ReaderHooks& hooks = {});

}  // namespace zorv::ui
