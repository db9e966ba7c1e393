// Components: classes registered by name, objects created by name with an owner and a
// parent, and published properties and events read and written by name. This is what form
// texts are read into and what scripts reach through property names.
//
// Text inside the system is Windows-1251; names of classes and properties are ASCII.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/colors.h"

class QFont;
class QWidget;

namespace zorv::ui {

class ClassInfo;
class Component;

// Thrown for a property that is missing or read-only, or given a value it cannot take.
class PropertyError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Anything with published properties: components, fonts, collection items.
class Persistent {
public:
  virtual ~Persistent() = default;
  virtual const ClassInfo& classInfo() const = 0;
  const std::string& className() const;
};

// Declares the class's ClassInfo; define staticClassInfo() in the source.
#define ZORV_UI_PUBLISHED(T)                                              \
public:                                                                   \
  static const ::zorv::ui::ClassInfo& staticClassInfo();                  \
  const ::zorv::ui::ClassInfo& classInfo() const override { return T::staticClassInfo(); }

enum class PropKind {
  Integer,       // 64-bit integer; may accept identifiers of its own (Charset = RUSSIAN_CHARSET)
  Float,
  Boolean,
  Text,          // Windows-1251 text
  Enumeration,   // one of `names`, stored as its index
  Set,           // bits of `names`
  Colour,        // colour number, written by name where it has one
  ShortCut,      // 16-bit short-cut code
  Font,          // a nested Font object
  StringList,
  Collection,    // a nested Collection of items
  ComponentRef,  // another component of the same form, by name
  Binary,        // raw bytes
  Object,        // a nested object reached as Name.Property
  Event,         // a handler: receiver and method name
};
// The kind's name in messages, in Russian (UTF-8).
const char* kindName(PropKind kind);
// A message of this library as users see it: the sources are UTF-8, the system's texts Windows-1251.
std::string uiText(std::string_view utf8);

// Arguments of an event as handlers see them. Fields that an event does not carry stay 0.
struct EventArgs {
  Persistent* sender = nullptr;
  int key = 0;                 // virtual-key code; a handler may change it (0 swallows it)
  int shift = 0;               // shift state (ShiftStateBit of keys.h)
  int button = 0;              // mbLeft, mbRight, mbMiddle
  int x = 0, y = 0;
  std::string text;            // a typed character or a text argument
  bool cancel = false;         // var Cancel / Allow / Accept / Handled
  bool flag = false;           // a plain boolean argument (HandEnter)
  Persistent* item = nullptr;  // column, node, field
  int index = 0, index2 = 0;
  int64_t result = 0;
};

using MethodFn = std::function<void(Persistent& self, EventArgs& args)>;

// An event slot's value: a published method of `receiver`, by name.
struct EventHandler {
  Persistent* receiver = nullptr;
  std::string method;
  bool assigned() const { return receiver != nullptr && !method.empty(); }
  bool operator==(const EventHandler&) const = default;
};
// Calls the handler's method; false when it is unassigned or the method does not exist.
bool fireEvent(const EventHandler& handler, EventArgs& args);

struct PropertyInfo {
  std::string name;
  PropKind kind = PropKind::Integer;
  std::vector<std::string> names;                       // enumeration and set elements
  std::vector<std::pair<std::string, int64_t>> idents;  // identifiers an integer accepts
  const ClassInfo* objectClass = nullptr;               // nested object / collection item class
  bool stored = true;                                   // written when the tree is dumped

  // Integer, Boolean (0/1), Enumeration (index), Set (bits), Colour, ShortCut.
  std::function<int64_t(const Persistent&)> getInt;
  std::function<void(Persistent&, int64_t)> setInt;
  std::function<double(const Persistent&)> getFloat;
  std::function<void(Persistent&, double)> setFloat;
  // Text and Binary.
  std::function<std::string(const Persistent&)> getText;
  std::function<void(Persistent&, std::string)> setText;
  std::function<std::vector<std::string>(const Persistent&)> getList;
  std::function<void(Persistent&, std::vector<std::string>)> setList;
  // Font, Object, Collection: the nested object itself.
  std::function<Persistent*(Persistent&)> object;
  std::function<Component*(const Persistent&)> getRef;
  std::function<void(Persistent&, Component*)> setRef;  // may throw PropertyError (wrong class)
  std::function<EventHandler(const Persistent&)> getEvent;
  std::function<void(Persistent&, EventHandler)> setEvent;

  bool isEvent() const { return kind == PropKind::Event; }
  bool isObject() const {
    return kind == PropKind::Font || kind == PropKind::Object || kind == PropKind::Collection;
  }
  bool readOnly() const;
};

class ClassInfo {
public:
  ClassInfo(std::string name, const ClassInfo* parent);
  ClassInfo(const ClassInfo&) = delete;
  ClassInfo& operator=(const ClassInfo&) = delete;

  const std::string& name() const { return name_; }
  const ClassInfo* parent() const { return parent_; }
  // This class or one derived from `base`.
  bool inheritsFrom(const ClassInfo& base) const;

  // Published properties and events by name (any letter case), this class first, then its bases.
  const PropertyInfo* findProperty(std::string_view name) const;
  // All of them in publishing order: the bases' first; a name published again keeps its place.
  std::vector<const PropertyInfo*> properties() const;
  std::vector<const PropertyInfo*> events() const;

  // Published methods (event handlers a form text may name).
  const MethodFn* findMethod(std::string_view name) const;
  std::vector<std::string> methodNames() const;

  bool creatable() const;
  // A new component of this class owned by `owner`; throws std::logic_error when abstract.
  Component* create(Component* owner) const;
  bool makesItems() const { return bool(itemFactory_); }
  std::unique_ptr<Persistent> createItem() const;

  // Building (at start-up, before the class is used).
  PropertyInfo& addProperty(PropertyInfo property);
  void addMethod(std::string name, MethodFn fn);
  void setFactory(std::function<Component*(Component* owner)> factory);
  void setItemFactory(std::function<std::unique_ptr<Persistent>()> factory);

private:
  std::string name_;
  const ClassInfo* parent_;
  std::deque<PropertyInfo> properties_;
  std::vector<std::pair<std::string, MethodFn>> methods_;
  std::function<Component*(Component*)> factory_;
  std::function<std::unique_ptr<Persistent>()> itemFactory_;
};

// The base of every component: a name, an owner that frees it, a parent (the enclosing
// control of a form), a tag. Published: Name, Tag.
class Component : public Persistent {
  ZORV_UI_PUBLISHED(Component)
public:
  explicit Component(Component* owner = nullptr);
  ~Component() override;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& name() const { return name_; }
  // Checks the name (letters, digits, "_", not starting with a digit; empty allowed) and that
  // no other component of the owner has it; throws PropertyError.
  void setName(std::string name);
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }

  Component* owner() const { return owner_; }
  const std::vector<Component*>& components() const { return components_; }
  // An owned component by name, any letter case; nullptr when none.
  Component* findComponent(std::string_view name) const;
  // Frees the owned components now. A class that is also a QWidget calls this first in its
  // destructor, so that they go while the widget is whole.
  void destroyComponents();

  Component* parentComponent() const { return parent_; }
  const std::vector<Component*>& childComponents() const { return children_; }
  // Puts the component into `parent`; when both have widgets the widget moves too.
  virtual void setParentComponent(Component* parent);
  // The widget of a visual component (nullptr for others).
  virtual QWidget* widget() { return nullptr; }

  bool isLoading() const { return loading_; }
  void setLoading(bool loading) { loading_ = loading; }
  // Called once the reader has set every property of this component and its form.
  virtual void loaded() {}

private:
  void insertComponent(Component* c);
  void removeComponent(Component* c);

  std::string name_;
  int64_t tag_ = 0;
  Component* owner_ = nullptr;
  std::vector<Component*> components_;
  Component* parent_ = nullptr;
  std::vector<Component*> children_;
  bool loading_ = false;
};

// A font as components publish it: Charset, Color, Height, Name, Pitch, Size, Style.
class Font : public Persistent {
  ZORV_UI_PUBLISHED(Font)
public:
  enum Style : uint32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
  std::string name = "MS Sans Serif";  // Windows-1251
  int height = -11;                    // negative: character height in pixels
  Color color = clWindowText;
  uint32_t style = 0;
  int charset = 1;                     // DEFAULT_CHARSET
  int pitch = 0;                       // fpDefault, fpVariable, fpFixed

  // Points at 96 pixels per inch.
  int size() const;
  void setSize(int points);
  QFont toQFont() const;
  void assign(const QFont& font);
  bool operator==(const Font& o) const {
    return name == o.name && height == o.height && color == o.color && style == o.style &&
           charset == o.charset && pitch == o.pitch;
  }
};

class Collection;

// An item of a collection. `id` is given when the item is added and never reused.
class CollectionItem : public Persistent {
public:
  Collection* collection() const { return collection_; }
  int id() const { return id_; }
  int index() const;

private:
  friend class Collection;
  Collection* collection_ = nullptr;
  int id_ = 0;
};

class Collection : public Persistent {
  ZORV_UI_PUBLISHED(Collection)
public:
  explicit Collection(const ClassInfo& itemClass) : itemClass_(&itemClass) {}
  const ClassInfo& itemClass() const { return *itemClass_; }
  CollectionItem& add();
  void clear();
  void remove(int index);
  int count() const { return int(items_.size()); }
  CollectionItem& item(int index) const { return *items_.at(index); }
  int indexOf(const CollectionItem* item) const;

private:
  const ClassInfo* itemClass_;
  std::vector<std::unique_ptr<CollectionItem>> items_;
  int nextId_ = 0;
};

// The class registry.
void registerClass(const ClassInfo& info);
void unregisterClass(const ClassInfo& info);
// A registered class by name (any letter case); nullptr when none.
const ClassInfo* findClass(std::string_view name);
std::vector<const ClassInfo*> registeredClasses();
// Creates a registered class by name; throws PropertyError for an unknown or abstract class.
Component* createComponent(std::string_view className, Component* owner, Component* parent);

// A property reached by a dotted path ("Font.Name", "Styles.Style1.FieldName").
struct PropertyRef {
  Persistent* object = nullptr;
  const PropertyInfo* property = nullptr;
};
// Throws PropertyError naming the path when a step is missing.
PropertyRef resolveProperty(Persistent& object, std::string_view path);

// Reads and writes a property as text (Integer: decimal; Boolean: True/False; Enumeration:
// its name; Set: "[a,b]"; Colour: name or number; ShortCut: "Ctrl+F5"; StringList: lines
// each ending in CR LF; Binary: hex; ComponentRef: the name; Event: the method name).
// Component and handler names are looked up in `context` (default: the object's owner, or
// the object itself when it has none). Throws PropertyError.
std::string getPropertyText(Persistent& object, std::string_view path);
void setPropertyText(Persistent& object, std::string_view path, std::string_view text,
                     Component* context = nullptr);

// Ordinal values of Integer, Boolean (0/1), Enumeration (index), Set (bits), Colour and
// ShortCut properties, as callers that pass numbers use them. Throws PropertyError for other
// kinds and for values the property cannot take.
int64_t getPropertyOrdinal(Persistent& object, std::string_view path);
void setPropertyOrdinal(Persistent& object, std::string_view path, int64_t value);

// Finds `name` for a reference: `context` itself, one of its components, or "Form.Name"
// with the context's name first. nullptr when none.
Component* findReference(Component* context, std::string_view name);
// The component whose components references and handlers resolve against.
Component* lookupRoot(Persistent& object);

// Element names of a set value, and back (throws PropertyError on an unknown name).
std::string setToText(const PropertyInfo& property, int64_t bits);
int64_t setBit(const PropertyInfo& property, std::string_view name);
int64_t enumIndex(const PropertyInfo& property, std::string_view name);

// Builds a class's published interface over member fields or accessors of T.
template <class T>
class ClassBuilder {
public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // Components: `new T(owner)`.
  ClassBuilder& creatable() {
    info_.setFactory([](Component* owner) -> Component* { return new T(owner); });
    return *this;
  }
  // Collection items: `new T`.
  ClassBuilder& item() {
    info_.setItemFactory([] { return std::unique_ptr<Persistent>(new T); });
    return *this;
  }

  template <class F>
  ClassBuilder& integer(std::string name, F T::*field,
                        std::vector<std::pair<std::string, int64_t>> idents = {}) {
    auto& p = intProperty(std::move(name), PropKind::Integer, field);
    p.idents = std::move(idents);
    return *this;
  }
  ClassBuilder& integer(std::string name, std::function<int64_t(const T&)> get,
                        std::function<void(T&, int64_t)> set) {
    intAccessors(std::move(name), PropKind::Integer, std::move(get), std::move(set));
    return *this;
  }
  ClassBuilder& boolean(std::string name, bool T::*field) {
    intProperty(std::move(name), PropKind::Boolean, field);
    return *this;
  }
  ClassBuilder& boolean(std::string name, std::function<bool(const T&)> get,
                        std::function<void(T&, bool)> set) {
    intAccessors(
        std::move(name), PropKind::Boolean, [get](const T& t) -> int64_t { return get(t); },
        set ? std::function<void(T&, int64_t)>([set](T& t, int64_t v) { set(t, v != 0); })
            : nullptr);
    return *this;
  }
  template <class F>
  ClassBuilder& enumeration(std::string name, std::vector<std::string> names, F T::*field) {
    intProperty(std::move(name), PropKind::Enumeration, field).names = std::move(names);
    return *this;
  }
  template <class F>
  ClassBuilder& set(std::string name, std::vector<std::string> names, F T::*field) {
    intProperty(std::move(name), PropKind::Set, field).names = std::move(names);
    return *this;
  }
  ClassBuilder& colour(std::string name, Color T::*field) {
    intProperty(std::move(name), PropKind::Colour, field);
    return *this;
  }
  ClassBuilder& colour(std::string name, std::function<Color(const T&)> get, std::function<void(T&, Color)> set) {
    intAccessors(
        std::move(name), PropKind::Colour, [get](const T& t) -> int64_t { return get(t); },
        set ? std::function<void(T&, int64_t)>([set](T& t, int64_t v) { set(t, Color(v)); }) : nullptr);
    return *this;
  }
  ClassBuilder& shortCut(std::string name, uint16_t T::*field) {
    intProperty(std::move(name), PropKind::ShortCut, field);
    return *this;
  }
  ClassBuilder& floating(std::string name, double T::*field) {
    PropertyInfo p = base(std::move(name), PropKind::Float);
    p.getFloat = [field](const Persistent& o) { return self(o).*field; };
    p.setFloat = [field](Persistent& o, double v) { self(o).*field = v; };
    last_ = &info_.addProperty(std::move(p));
    return *this;
  }
  ClassBuilder& text(std::string name, std::string T::*field) {
    textProperty(std::move(name), PropKind::Text, field);
    return *this;
  }
  ClassBuilder& text(std::string name, std::function<std::string(const T&)> get,
                     std::function<void(T&, std::string)> set) {
    PropertyInfo p = base(std::move(name), PropKind::Text);
    p.getText = [get](const Persistent& o) { return get(self(o)); };
    if (set) p.setText = [set](Persistent& o, std::string v) { set(self(o), std::move(v)); };
    last_ = &info_.addProperty(std::move(p));
    return *this;
  }
  ClassBuilder& binary(std::string name, std::string T::*field) {
    textProperty(std::move(name), PropKind::Binary, field);
    return *this;
  }
  ClassBuilder& strings(std::string name, std::vector<std::string> T::*field) {
    PropertyInfo p = base(std::move(name), PropKind::StringList);
    p.getList = [field](const Persistent& o) { return self(o).*field; };
    p.setList = [field](Persistent& o, std::vector<std::string> v) { self(o).*field = std::move(v); };
    last_ = &info_.addProperty(std::move(p));
    return *this;
  }
  ClassBuilder& font(std::string name, Font T::*field) {
    return nested(std::move(name), PropKind::Font, Font::staticClassInfo(), field);
  }
  template <class U>
  ClassBuilder& object(std::string name, U T::*field) {
    return nested(std::move(name), PropKind::Object, U::staticClassInfo(), field);
  }
  ClassBuilder& collection(std::string name, Collection T::*field, const ClassInfo& itemClass) {
    return nested(std::move(name), PropKind::Collection, itemClass, field);
  }
  // A reference to a component of class C (or derived).
  template <class C>
  ClassBuilder& reference(std::string name, C* T::*field) {
    PropertyInfo p = base(std::move(name), PropKind::ComponentRef);
    p.objectClass = &C::staticClassInfo();
    p.getRef = [field](const Persistent& o) -> Component* { return self(o).*field; };
    p.setRef = [field, n = p.name](Persistent& o, Component* c) {
      C* typed = c ? dynamic_cast<C*>(c) : nullptr;
      if (c && !typed)
        throw PropertyError("component " + c->name() + " of class " + c->className() +
                            " does not fit property " + n);
      self(o).*field = typed;
    };
    last_ = &info_.addProperty(std::move(p));
    return *this;
  }
  ClassBuilder& event(std::string name, EventHandler T::*field) {
    PropertyInfo p = base(std::move(name), PropKind::Event);
    p.getEvent = [field](const Persistent& o) { return self(o).*field; };
    p.setEvent = [field](Persistent& o, EventHandler h) { self(o).*field = std::move(h); };
    last_ = &info_.addProperty(std::move(p));
    return *this;
  }
  ClassBuilder& method(std::string name, std::function<void(T&, EventArgs&)> fn) {
    info_.addMethod(std::move(name), [fn](Persistent& o, EventArgs& a) { fn(self(o), a); });
    return *this;
  }
  // Marks the last property as not stored (the dump leaves it out).
  ClassBuilder& notStored() {
    lastProperty().stored = false;
    return *this;
  }
  ClassBuilder& readOnly() {
    auto& p = lastProperty();
    p.setInt = nullptr;
    p.setFloat = nullptr;
    p.setText = nullptr;
    p.setList = nullptr;
    p.setRef = nullptr;
    p.setEvent = nullptr;
    return *this;
  }

private:
  static T& self(Persistent& o) { return static_cast<T&>(o); }
  static const T& self(const Persistent& o) { return static_cast<const T&>(o); }
  PropertyInfo base(std::string name, PropKind kind) {
    PropertyInfo p;
    p.name = std::move(name);
    p.kind = kind;
    return p;
  }
  PropertyInfo& lastProperty() { return *last_; }
  template <class F>
  PropertyInfo& intProperty(std::string name, PropKind kind, F T::*field) {
    PropertyInfo p = base(std::move(name), kind);
    p.getInt = [field](const Persistent& o) { return int64_t(self(o).*field); };
    p.setInt = [field](Persistent& o, int64_t v) { self(o).*field = static_cast<F>(v); };
    return *(last_ = &info_.addProperty(std::move(p)));
  }
  PropertyInfo& intAccessors(std::string name, PropKind kind, std::function<int64_t(const T&)> get,
                             std::function<void(T&, int64_t)> set) {
    PropertyInfo p = base(std::move(name), kind);
    p.getInt = [get](const Persistent& o) { return get(self(o)); };
    if (set) p.setInt = [set](Persistent& o, int64_t v) { set(self(o), v); };
    return *(last_ = &info_.addProperty(std::move(p)));
  }
  void textProperty(std::string name, PropKind kind, std::string T::*field) {
    PropertyInfo p = base(std::move(name), kind);
    p.getText = [field](const Persistent& o) { return self(o).*field; };
    p.setText = [field](Persistent& o, std::string v) { self(o).*field = std::move(v); };
    last_ = &info_.addProperty(std::move(p));
  }
  template <class U>
  ClassBuilder& nested(std::string name, PropKind kind, const ClassInfo& cls, U T::*field) {
    PropertyInfo p = base(std::move(name), kind);
    p.objectClass = &cls;
    p.object = [field](Persistent& o) -> Persistent* { return &(self(o).*field); };
    last_ = &info_.addProperty(std::move(p));
    return *this;
  }

  ClassInfo& info_;
  PropertyInfo* last_ = nullptr;
};

}  // namespace zorv::ui
