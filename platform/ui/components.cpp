/*
 * Describes classes at run time and lets their properties be read and written by name. A ClassInfo
 * holds properties, methods and a factory and points to its parent class, so lookups climb from
 * the derived class to the base. Components form two separate trees: the owner frees what it owns
 * and is the scope for names, while the parent only says what lies inside what. The text functions
 * resolve a dotted path to an object and a property description, convert the value by its kind and
 * call the getter or setter held there. A registry shared by all threads maps class names to
 * descriptions for createComponent.
 */
#include "platform/ui/components.h"

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/fontsize.h"
#include "platform/ui/keys.h"
#include "platform/ui/numbers.h"

#include <QFont>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

namespace zorv::ui {

using base::equalNoCase1251;

// The Russian literals here are UTF-8, while names and property texts are handled as code page
// 1251, so a literal is converted before it is joined with them.
std::string uiText(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

// ---------------------------------------------------------------------------------------
// Persistent, properties, classes

const std::string& Persistent::className() const { return classInfo().name(); }

const char* kindName(PropKind kind) {
  switch (kind) {
    case PropKind::Integer: return "целое";
    case PropKind::Float: return "вещественное";
    case PropKind::Boolean: return "логическое";
    case PropKind::Text: return "текст";
    case PropKind::Enumeration: return "перечисление";
    case PropKind::Set: return "множество";
    case PropKind::Colour: return "цвет";
    case PropKind::ShortCut: return "сочетание клавиш";
    case PropKind::Font: return "шрифт";
    case PropKind::StringList: return "список строк";
    case PropKind::Collection: return "коллекция";
    case PropKind::ComponentRef: return "ссылка на компонент";
    case PropKind::Binary: return "двоичные данные";
    case PropKind::Object: return "объект";
    case PropKind::Event: return "событие";
  }
  return "?";
}

// Each kind is judged by the one setter it uses. Font, Object and Collection have none to miss:
// they are changed through the object itself.
bool PropertyInfo::readOnly() const {
  switch (kind) {
    case PropKind::Float: return !setFloat;
    case PropKind::Text:
    case PropKind::Binary: return !setText;
    case PropKind::StringList: return !setList;
    case PropKind::ComponentRef: return !setRef;
    case PropKind::Event: return !setEvent;
    case PropKind::Font:
    case PropKind::Object:
    case PropKind::Collection: return false;
    default: return !setInt;
  }
}

// The method is looked up by name on every call, in the receiver's actual class, so a derived
// class can replace it. False means that nothing ran: no handler was assigned, or the class has no
// such method.
bool fireEvent(const EventHandler& handler, EventArgs& args) {
  if (!handler.assigned()) return false;
  const MethodFn* fn = handler.receiver->classInfo().findMethod(handler.method);
  if (!fn) return false;
  (*fn)(*handler.receiver, args);
  return true;
}

ClassInfo::ClassInfo(std::string name, const ClassInfo* parent)
    : name_(std::move(name)), parent_(parent) {}

// Classes are compared by address, not by name, and a class counts as inheriting from itself.
bool ClassInfo::inheritsFrom(const ClassInfo& base) const {
  for (const ClassInfo* c = this; c; c = c->parent_)
    if (c == &base) return true;
  return false;
}

// The search starts at the class itself, so its own property hides an inherited one of the same
// name.
const PropertyInfo* ClassInfo::findProperty(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->parent_)
    for (const auto& p : c->properties_)
      if (equalNoCase1251(p.name, name)) return &p;
  return nullptr;
}

// Inherited properties come first, and a redefined one takes the place of the old. With Name and
// Tag in the parent, a class that redefines Tag and adds Text lists Name, its own Tag, Text.
std::vector<const PropertyInfo*> ClassInfo::properties() const {
  std::vector<const PropertyInfo*> list = parent_ ? parent_->properties() : std::vector<const PropertyInfo*>{};
  for (const auto& p : properties_) {
    bool replaced = false;
    for (auto& q : list)
      if (equalNoCase1251(q->name, p.name)) {
        q = &p;
        replaced = true;
      }
    if (!replaced) list.push_back(&p);
  }
  return list;
}

// Built on properties(), so a redefined event appears once, in its derived form.
std::vector<const PropertyInfo*> ClassInfo::events() const {
  std::vector<const PropertyInfo*> list;
  for (const auto* p : properties())
    if (p->isEvent()) list.push_back(p);
  return list;
}

const MethodFn* ClassInfo::findMethod(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->parent_)
    for (const auto& [n, fn] : c->methods_)
      if (equalNoCase1251(n, name)) return &fn;
  return nullptr;
}

// Names are not merged as properties() does it: a method redefined in a derived class is listed
// twice, the parent's entry first.
std::vector<std::string> ClassInfo::methodNames() const {
  std::vector<std::string> names = parent_ ? parent_->methodNames() : std::vector<std::string>{};
  for (const auto& m : methods_) names.push_back(m.first);
  return names;
}

bool ClassInfo::creatable() const { return bool(factory_); }

Component* ClassInfo::create(Component* owner) const {
  if (!factory_) throw std::logic_error(uiText("класс ") + name_ + uiText(" нельзя создать"));
  return factory_(owner);
}

std::unique_ptr<Persistent> ClassInfo::createItem() const {
  if (!itemFactory_) throw std::logic_error(uiText("класс ") + name_ + uiText(" не создаёт элементов коллекции"));
  return itemFactory_();
}

// Only this class's own list is searched. The same name there is replaced in its place; an
// inherited one is left alone and merely hidden by the new entry.
PropertyInfo& ClassInfo::addProperty(PropertyInfo property) {
  for (auto& p : properties_)
    if (equalNoCase1251(p.name, property.name)) return p = std::move(property);
  return properties_.emplace_back(std::move(property));
}

// Entries are added without looking for the same name; within one class findMethod returns the
// earliest.
void ClassInfo::addMethod(std::string name, MethodFn fn) {
  methods_.emplace_back(std::move(name), std::move(fn));
}

void ClassInfo::setFactory(std::function<Component*(Component*)> factory) {
  factory_ = std::move(factory);
}

void ClassInfo::setItemFactory(std::function<std::unique_ptr<Persistent>()> factory) {
  itemFactory_ = std::move(factory);
}

// ---------------------------------------------------------------------------------------
// Component

const ClassInfo& Component::staticClassInfo() {
  // Made on first use and never freed, so the pointers that derived classes and the registry keep
  // to it stay valid until the process ends.
  static ClassInfo* info = [] {
    auto* ci = new ClassInfo("TComponent", nullptr);
    ClassBuilder<Component>(*ci)
        .text("Name", [](const Component& c) { return c.name(); },
              [](Component& c, std::string v) { c.setName(std::move(v)); })
        .integer("Tag", [](const Component& c) { return c.tag(); },
                 [](Component& c, int64_t v) { c.setTag(v); });
    return ci;
  }();
  return *info;
}

// From here on the owner is responsible for freeing the component; without an owner that is left
// to whoever made it.
Component::Component(Component* owner) {
  if (owner) owner->insertComponent(this);
}

// Owned components go first, while this object's lists are still whole. Then the links to the
// parent and the children are cut, and the owner is told last, so no list or child is left
// pointing at freed memory.
Component::~Component() {
  destroyComponents();
  if (parent_) {
    auto& siblings = parent_->children_;
    std::erase(siblings, this);
  }
  // Children that are still here belong to another owner and live on, without a parent.
  for (Component* child : children_) child->parent_ = nullptr;
  if (owner_) owner_->removeComponent(this);
}

// Runs from the newest to the oldest. The loop ends because each destructor calls removeComponent
// on its owner, which shortens this list.
void Component::destroyComponents() {
  // Freeing one may free others (widgets inside it); each leaves the list itself.
  while (!components_.empty()) delete components_.back();
}

void Component::insertComponent(Component* c) {
  c->owner_ = this;
  components_.push_back(c);
}

// Only undoes the link; the component itself is not freed.
void Component::removeComponent(Component* c) {
  std::erase(components_, c);
  c->owner_ = nullptr;
}

// Latin letters, digits and underscores, with no digit first: "Edit1" passes, "1Edit" does not. An
// empty name passes too, as the mark of an unnamed component.
static bool validIdentifier(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char ch = name[i];
    bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
    bool digit = ch >= '0' && ch <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

void Component::setName(std::string name) {
  if (name == name_) return;
  if (!validIdentifier(name)) throw PropertyError("\"" + name + uiText("\" — недопустимое имя компонента"));
  // Names are unique within one owner, regardless of letter case. Unnamed components are exempt,
  // and a change of case alone finds this same component and is let through.
  if (owner_ && !name.empty()) {
    Component* other = owner_->findComponent(name);
    if (other && other != this)
      throw PropertyError(uiText("компонент с именем ") + name + uiText(" уже есть"));
  }
  name_ = std::move(name);
}

// Looks only at the components owned directly, not at what those own in turn. An empty name finds
// nothing, though unnamed components may exist.
Component* Component::findComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (Component* c : components_)
    if (equalNoCase1251(c->name_, name)) return c;
  return nullptr;
}

void Component::setParentComponent(Component* parent) {
  if (parent == parent_) return;
  // Climbs from the new parent to the top. A loop in the tree would make such walks endless, so it
  // is refused before anything has been changed.
  for (Component* p = parent; p; p = p->parent_)
    if (p == this) throw PropertyError(uiText("компонент нельзя поместить внутрь самого себя"));
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  QWidget* w = widget();
  if (!w) return;
  QWidget* pw = parent ? parent->widget() : nullptr;
  if (w->parentWidget() != pw) {
    // QWidget::setParent hides the widget, so its state is read beforehand and a widget that was
    // not hidden is shown again.
    bool hidden = w->isHidden();
    w->setParent(pw);
    if (!hidden) w->show();
  }
}

// ---------------------------------------------------------------------------------------
// Font

const ClassInfo& Font::staticClassInfo() {
  // Size is worked out from Height and marked as not stored, so Height alone carries the font's
  // size.
  static ClassInfo* info = [] {
    auto* ci = new ClassInfo("TFont", nullptr);
    ClassBuilder<Font>(*ci)
        .integer("Charset", &Font::charset,
                 {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2},
                  {"MAC_CHARSET", 77}, {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
                  {"JOHAB_CHARSET", 130}, {"GB2312_CHARSET", 134}, {"CHINESEBIG5_CHARSET", 136},
                  {"GREEK_CHARSET", 161}, {"TURKISH_CHARSET", 162}, {"VIETNAMESE_CHARSET", 163},
                  {"HEBREW_CHARSET", 177}, {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186},
                  {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222}, {"EASTEUROPE_CHARSET", 238},
                  {"OEM_CHARSET", 255}})
        .colour("Color", &Font::color)
        .integer("Height", &Font::height)
        .text("Name", &Font::name)
        .enumeration("Pitch", {"fpDefault", "fpVariable", "fpFixed"}, &Font::pitch)
        .integer("Size", [](const Font& f) -> int64_t { return f.size(); },
                 [](Font& f, int64_t v) { f.setSize(int(v)); })
        .notStored()
        .set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &Font::style);
    return ci;
  }();
  return *info;
}

// Sizes are reckoned at 96 pixels and 72 points to the inch, whatever the real screen: 11 pixels
// are 8.25 points, rounded to 8.
int pointsFromPixels(int pixels) { return int(std::lround(pixels * 72.0 / 96.0)); }
// The way back for the same example: 8 points are 10.67 pixels, rounded to 11.
int pixelsFromPoints(int points) { return int(std::lround(points * 96.0 / 72.0)); }
int pointsOf(const QFont& font) {
  // Qt reports a pixel size of -1 for a font that was set in points; such a font gives its point
  // size instead.
  if (font.pixelSize() > 0) return pointsFromPixels(font.pixelSize());
  return int(std::lround(font.pointSizeF()));
}

// A negative height is the character height in pixels, so -11 reads as 8 points, and setSize(8)
// stores -11.
int Font::size() const { return pointsFromPixels(-height); }
void Font::setSize(int points) { height = -pixelsFromPoints(points); }

QFont Font::toQFont() const {
  QFont f(base::toQString(name));
  // Either sign gives the same pixel size here, and a height of 0 leaves Qt's default size. Colour
  // and charset have no place in a QFont and are not passed on.
  if (height != 0) f.setPixelSize(std::abs(height));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  if (pitch == 2) f.setFixedPitch(true);
  return f;
}

// Takes over name, height and style only; colour, charset and pitch keep their values. The height
// is stored as negative, as setSize does it.
void Font::assign(const QFont& f) {
  name = base::fromQString(f.family());
  if (f.pixelSize() > 0)
    height = -f.pixelSize();
  else if (f.pointSizeF() > 0)
    height = -int(std::lround(f.pointSizeF() * 96.0 / 72.0));
  style = (f.bold() ? fsBold : 0u) | (f.italic() ? fsItalic : 0u) |
          (f.underline() ? fsUnderline : 0u) | (f.strikeOut() ? fsStrikeOut : 0u);
}

// ---------------------------------------------------------------------------------------
// Collections

int CollectionItem::index() const { return collection_ ? collection_->indexOf(this) : -1; }

const ClassInfo& Collection::staticClassInfo() {
  static ClassInfo info("TCollection", nullptr);
  return info;
}

CollectionItem& Collection::add() {
  // The item class may make any Persistent, so the type is checked first. Until the release below,
  // `made` owns the object and frees it if the check throws.
  std::unique_ptr<Persistent> made = itemClass_->createItem();
  auto* item = dynamic_cast<CollectionItem*>(made.get());
  if (!item) throw std::logic_error(uiText("класс ") + itemClass_->name() + uiText(" не является элементом коллекции"));
  made.release();
  item->collection_ = this;
  // The counter is not wound back by remove or clear, so an id is not given out again, while an
  // item's index shifts when an earlier one is removed.
  item->id_ = nextId_++;
  items_.emplace_back(item);
  return *item;
}

void Collection::clear() { items_.clear(); }

// An index out of range is ignored.
void Collection::remove(int index) {
  if (index >= 0 && index < count()) items_.erase(items_.begin() + index);
}

int Collection::indexOf(const CollectionItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return int(i);
  return -1;
}

// ---------------------------------------------------------------------------------------
// Registry

namespace {
// Holds pointers, not copies: a ClassInfo has to outlive its registration or be unregistered
// first. The mutex guards the list, not the descriptions in it.
struct Registry {
  std::mutex mutex;
  std::vector<const ClassInfo*> classes;
};
Registry& registry() {
  // Never freed, so classes can still be unregistered by static destructors at exit.
  static auto* r = new Registry;
  return *r;
}
}  // namespace

// A class of the same name takes over the old one's place, so findClass gives the latest
// registered.
void registerClass(const ClassInfo& info) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& c : r.classes)
    if (equalNoCase1251(c->name(), info.name())) {
      c = &info;
      return;
    }
  r.classes.push_back(&info);
}

void unregisterClass(const ClassInfo& info) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Matches by address: unregistering a class that has since been replaced leaves its replacement
  // in the list.
  std::erase(r.classes, &info);
}

const ClassInfo* findClass(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const ClassInfo* c : r.classes)
    if (equalNoCase1251(c->name(), name)) return c;
  return nullptr;
}

std::vector<const ClassInfo*> registeredClasses() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // A copy made under the lock, so the caller can walk it while other threads register classes.
  return r.classes;
}

Component* createComponent(std::string_view className, Component* owner, Component* parent) {
  const ClassInfo* info = findClass(className);
  if (!info) throw PropertyError(uiText("класс ") + std::string(className) + uiText(" не найден"));
  if (!info->creatable()) throw PropertyError(uiText("класс ") + info->name() + uiText(" нельзя создать"));
  Component* c = info->create(owner);
  if (parent) {
    try {
      c->setParentComponent(parent);
    } catch (...) {
      // The owner already has the component in its list; deleting it also takes it off there, so a
      // refused parent leaves nothing behind.
      delete c;
      throw;
    }
  }
  return c;
}

// ---------------------------------------------------------------------------------------
// Properties by name and as text

PropertyRef resolveProperty(Persistent& object, std::string_view path) {
  // Each round takes the part before the next dot. For "Font.Color" the first finds Font and moves
  // the target to the font object; the second finds Color there and returns the font with that
  // property.
  Persistent* target = &object;
  std::string_view rest = path;
  while (true) {
    size_t dot = rest.find('.');
    std::string_view head = rest.substr(0, dot);
    const PropertyInfo* p = target->classInfo().findProperty(head);
    if (!p)
      throw PropertyError(uiText("свойства ") + std::string(path) + uiText(" нет в классе ") + target->className());
    if (dot == std::string_view::npos) return {target, p};
    rest = rest.substr(dot + 1);
    // "Lines.Strings" names the list itself.
    if (p->kind == PropKind::StringList && equalNoCase1251(rest, "Strings")) return {target, p};
    // The path goes on only through a property that holds an object. Items of a collection cannot
    // be reached by a path.
    if (!p->isObject() || p->kind == PropKind::Collection)
      throw PropertyError(uiText("свойства ") + std::string(path) + uiText(" нет в классе ") + target->className());
    target = p->object(*target);
  }
}

// Bit i stands for names[i]: with the font styles, 5 has bits 0 and 2 set and gives
// "[fsBold,fsUnderline]". Bits without a name are left out.
std::string setToText(const PropertyInfo& p, int64_t bits) {
  std::string text = "[";
  for (size_t i = 0; i < p.names.size() && i < 64; ++i)
    if (bits & (int64_t(1) << i)) {
      if (text.size() > 1) text += ',';
      text += p.names[i];
    }
  return text + "]";
}

int64_t setBit(const PropertyInfo& p, std::string_view name) {
  for (size_t i = 0; i < p.names.size() && i < 64; ++i)
    if (equalNoCase1251(p.names[i], name)) return int64_t(1) << i;
  throw PropertyError("\"" + std::string(name) + uiText("\" не является элементом свойства ") + p.name);
}

int64_t enumIndex(const PropertyInfo& p, std::string_view name) {
  for (size_t i = 0; i < p.names.size(); ++i)
    if (equalNoCase1251(p.names[i], name)) return int64_t(i);
  throw PropertyError("\"" + std::string(name) + uiText("\" не является значением свойства ") + p.name);
}

namespace {

constexpr auto trim = trimBlanks;
constexpr auto parseInteger = parseIntegerText;

// Only builds the error; the caller throws it.
PropertyError badValue(const PropertyInfo& p, std::string_view text) {
  return PropertyError(uiText("недопустимое значение \"") + std::string(text) + uiText("\" свойства ") + p.name + " (" +
                       uiText(kindName(p.kind)) + ")");
}

const char kHex[] = "0123456789ABCDEF";

}  // namespace

// References and event methods are looked up in the owner, or in the component itself when it has
// none. An object that is not a component has no such root.
Component* lookupRoot(Persistent& object) {
  auto* c = dynamic_cast<Component*>(&object);
  if (!c) return nullptr;
  return c->owner() ? c->owner() : c;
}

Component* findReference(Component* context, std::string_view name) {
  if (!context || name.empty()) return nullptr;
  size_t dot = name.find('.');
  // A prefix has to be the context's own name: "frmDoc.ds" is searched as "ds" in frmDoc, and with
  // another context it finds nothing.
  if (dot != std::string_view::npos) {
    if (!equalNoCase1251(name.substr(0, dot), context->name())) return nullptr;
    name = name.substr(dot + 1);
  }
  if (equalNoCase1251(name, context->name())) return context;
  return context->findComponent(name);
}

std::string getPropertyText(Persistent& object, std::string_view path) {
  auto [target, p] = resolveProperty(object, path);
  switch (p->kind) {
    case PropKind::Integer: return std::to_string(p->getInt(*target));
    case PropKind::Boolean: return p->getInt(*target) ? "True" : "False";
    case PropKind::Enumeration: {
      int64_t i = p->getInt(*target);
      // A value outside the names is shown as a number rather than failing.
      return i >= 0 && size_t(i) < p->names.size() ? p->names[i] : std::to_string(i);
    }
    case PropKind::Set: return setToText(*p, p->getInt(*target));
    case PropKind::Colour: return colorToText(Color(p->getInt(*target)));
    case PropKind::ShortCut: {
      auto code = uint16_t(p->getInt(*target));
      std::string text = shortCutToText(code);
      // A code that has no text is written as a number, which setPropertyText reads back; 0 gives
      // an empty text.
      return text.empty() && code ? std::to_string(code) : text;
    }
    case PropKind::Float: {
      char buf[64];
      // Gives the shortest digits that read back as the same value, with a point in any locale.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, p->getFloat(*target));
      return std::string(buf, ec == std::errc() ? end : buf);
    }
    case PropKind::Text: return p->getText(*target);
    case PropKind::Binary: {
      std::string bytes = p->getText(*target), hex;
      for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
      }
      return hex;
    }
    case PropKind::StringList: {
      std::string text;
      // The last line ends with a break too; setPropertyText makes no extra empty line of it.
      for (const auto& line : p->getList(*target)) text += line + "\r\n";
      return text;
    }
    case PropKind::ComponentRef: {
      Component* c = p->getRef(*target);
      return c ? c->name() : std::string();
    }
    case PropKind::Event: return p->getEvent(*target).method;
    case PropKind::Font:
    case PropKind::Object:
    case PropKind::Collection: break;
  }
  throw PropertyError(uiText("у свойства ") + p->name + uiText(" нет текстового представления"));
}

namespace {
// The kinds whose value passes through getInt and setInt.
bool isOrdinal(PropKind kind) {
  return kind == PropKind::Integer || kind == PropKind::Boolean || kind == PropKind::Enumeration ||
         kind == PropKind::Set || kind == PropKind::Colour || kind == PropKind::ShortCut;
}
}  // namespace

int64_t getPropertyOrdinal(Persistent& object, std::string_view path) {
  auto [target, p] = resolveProperty(object, path);
  if (!isOrdinal(p->kind)) throw PropertyError(uiText("у свойства ") + p->name + uiText(" нет порядкового значения"));
  return p->getInt(*target);
}

void setPropertyOrdinal(Persistent& object, std::string_view path, int64_t value) {
  auto [target, p] = resolveProperty(object, path);
  if (!isOrdinal(p->kind)) throw PropertyError(uiText("у свойства ") + p->name + uiText(" нет порядкового значения"));
  if (p->readOnly()) throw PropertyError(uiText("свойство ") + p->name + uiText(" только для чтения"));
  std::string text = std::to_string(value);
  switch (p->kind) {
    case PropKind::Boolean: value = value != 0; break;
    case PropKind::Enumeration:
      if (value < 0 || uint64_t(value) >= p->names.size()) throw badValue(*p, text);
      break;
    case PropKind::Set:
      // With 4 names the limit is 1 << 4 = 16: 15, all four set, passes and 16 is refused.
      if (p->names.size() < 64 && (value < 0 || value >= (int64_t(1) << p->names.size())))
        throw badValue(*p, text);
      break;
    case PropKind::Colour:
      if (value < INT32_MIN || value > int64_t(UINT32_MAX)) throw badValue(*p, text);
      // Folds the unsigned form into the signed 32 bits that Color holds: 4278190095 is stored as
      // -16777201.
      value = Color(uint32_t(value));
      break;
    case PropKind::ShortCut:
      if (value < 0 || value > 0xFFFF) throw badValue(*p, text);
      break;
    default: break;
  }
  p->setInt(*target, value);
}

void setPropertyText(Persistent& object, std::string_view path, std::string_view text,
                     Component* context) {
  auto [target, p] = resolveProperty(object, path);
  if (p->readOnly()) throw PropertyError(uiText("свойство ") + p->name + uiText(" только для чтения"));
  if (!context) context = lookupRoot(object);
  // Most kinds read the trimmed text; Text and StringList take the original, where blanks at the
  // ends belong to the value.
  std::string_view t = trim(text);
  switch (p->kind) {
    case PropKind::Integer: {
      // Named values come before numbers, so a font's Charset accepts both "RUSSIAN_CHARSET" and
      // "204".
      for (const auto& [name, value] : p->idents)
        if (equalNoCase1251(name, t)) return p->setInt(*target, value);
      auto v = parseInteger(t);
      if (!v) throw badValue(*p, text);
      return p->setInt(*target, *v);
    }
    case PropKind::Boolean: {
      if (equalNoCase1251(t, "True")) return p->setInt(*target, 1);
      if (equalNoCase1251(t, "False")) return p->setInt(*target, 0);
      auto v = parseInteger(t);
      if (!v) throw badValue(*p, text);
      return p->setInt(*target, *v != 0);
    }
    case PropKind::Enumeration: {
      if (auto v = parseInteger(t)) {
        if (*v < 0 || size_t(*v) >= p->names.size()) throw badValue(*p, text);
        return p->setInt(*target, *v);
      }
      return p->setInt(*target, enumIndex(*p, t));
    }
    case PropKind::Set: {
      // A number goes through setPropertyOrdinal for its range check.
      if (auto v = parseInteger(t)) return setPropertyOrdinal(object, path, *v);
      std::string_view body = t;
      if (!body.empty() && body.front() == '[') {
        if (body.back() != ']') throw badValue(*p, text);
        body = body.substr(1, body.size() - 2);
      }
      int64_t bits = 0;
      // "[fsBold, fsItalic]" adds bit 1, then bit 2, and stores 3. "[]" stores 0, a comma at the
      // end is accepted, and an empty name between two commas is refused by setBit.
      while (!trim(body).empty()) {
        size_t comma = body.find(',');
        bits |= setBit(*p, trim(body.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        body = body.substr(comma + 1);
      }
      return p->setInt(*target, bits);
    }
    case PropKind::Colour: {
      auto c = textToColor(t);
      if (!c) throw badValue(*p, text);
      return p->setInt(*target, *c);
    }
    case PropKind::ShortCut: {
      if (t.empty()) return p->setInt(*target, 0);
      if (auto v = parseInteger(t)) {
        if (*v < 0 || *v > 0xFFFF) throw badValue(*p, text);
        return p->setInt(*target, *v);
      }
      uint16_t code = textToShortCut(t);
      // A code of 0 means the text was not understood, which is why empty text, the way to clear a
      // shortcut, is handled before.
      if (!code) throw badValue(*p, text);
      return p->setInt(*target, code);
    }
    case PropKind::Float: {
      double v = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      // from_chars stops at the first character it cannot use, so the end is compared as well:
      // "1.5" passes, "1.5x" and "1,5" do not.
      if (t.empty() || ec != std::errc() || end != t.data() + t.size()) throw badValue(*p, text);
      return p->setFloat(*target, v);
    }
    case PropKind::Text: return p->setText(*target, std::string(text));
    case PropKind::Binary: {
      std::string bytes;
      auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
      };
      // Two hex digits make a byte, so an odd length is refused before any is read.
      if (t.size() % 2) throw badValue(*p, text);
      for (size_t i = 0; i < t.size(); i += 2) {
        int hi = nibble(t[i]), lo = nibble(t[i + 1]);
        if (hi < 0 || lo < 0) throw badValue(*p, text);
        bytes += char(hi * 16 + lo);
      }
      return p->setText(*target, std::move(bytes));
    }
    case PropKind::StringList: {
      std::vector<std::string> lines;
      size_t start = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR and LF together count as one break, so "a\r\nb" gives two lines, not three.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
      }
      // Adds a last line that has no break after it; text that ends in a break has nothing left
      // here.
      if (start < text.size()) lines.emplace_back(text.substr(start));
      return p->setList(*target, std::move(lines));
    }
    case PropKind::ComponentRef: {
      if (t.empty()) return p->setRef(*target, nullptr);
      Component* c = findReference(context, t);
      if (!c) throw PropertyError(uiText("компонент ") + std::string(t) + uiText(" не найден"));
      return p->setRef(*target, c);
    }
    case PropKind::Event: {
      if (t.empty()) return p->setEvent(*target, {});
      // The method has to exist when the event is set, in the context's class rather than in that
      // of the object being changed.
      if (!context || !context->classInfo().findMethod(t))
        throw PropertyError(uiText("метод ") + std::string(t) + uiText(" не найден"));
      // The context becomes the receiver, so a button's OnClick calls a method of its form. Only
      // the method's name is kept, and fireEvent looks it up again.
      return p->setEvent(*target, EventHandler{context, std::string(t)});
    }
    case PropKind::Font:
    case PropKind::Object:
    case PropKind::Collection: break;
  }
  throw PropertyError(uiText("у свойства ") + p->name + uiText(" нет текстового представления"));
}

}  // namespace zorv::ui
