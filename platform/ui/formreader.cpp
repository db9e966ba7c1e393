/*
 * Turns form text into live components in two stages: Parser builds a tree of ObjectNode, then
 * Loader walks it and sets the properties, so a syntax error surfaces before a component is
 * touched. For each object Loader sets the properties first and reads the children after them.
 * Component references wait in fixups_ until the whole tree exists; only then does the loading
 * state end and loaded() run. Setters raise PropertyError without a position, and the calling code
 * turns it into a FormError with line and class, which the onError hook may accept.
 */
#include "platform/ui/formreader.h"

#include "platform/base/codepage.h"
#include "platform/ui/components.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace zorv::ui {

using base::equalNoCase1251;

namespace {

// Empty parts are left out, so an error of the parser, which knows neither class nor property,
// reads just "строка 12: ...".
std::string describe(int line, const std::string& className, const std::string& property,
                     const std::string& message) {
  std::string text = uiText("строка ") + std::to_string(line);
  if (!className.empty()) text += uiText(", класс ") + className;
  if (!property.empty()) text += uiText(", свойство ") + property;
  return text + ": " + message;
}

}  // namespace

// The base class is initialised before the members, so describe() still sees className and
// property whole; they are moved from only afterwards.
FormError::FormError(int line, std::string className, std::string property,
                     const std::string& message)
    : std::runtime_error(describe(line, className, property, message)),
      line_(line),
      className_(std::move(className)),
      property_(std::move(property)),
      reason_(message) {}

// ---------------------------------------------------------------------------------------
// Parser

namespace {

// Bounds the recursion of parseObject and parseValue, so that deeply nested text ends in a
// FormError and not in an exhausted stack. The root counts as depth 0.
constexpr int kMaxDepth = 200;

// Plain ASCII ranges, independent of the locale: a Cyrillic byte of Windows-1251 does not start or
// continue an identifier.
bool isIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Recursive descent over a view that the caller must keep alive. pos_ and line_ have to move
// together: skipSpace counts the line breaks it passes, and stringValue adds those of its own
// lookahead, so new code that steps over a line break must count it too.
class Parser {
public:
  explicit Parser(std::string_view text) : s_(text) {}

  ObjectNode parseRoot() {
    skipSpace();
    ObjectNode root = parseObject(0);
    skipSpace();
    if (pos_ < s_.size()) fail(uiText("текст после конца объекта верхнего уровня"));
    return root;
  }

private:
  [[noreturn]] void fail(const std::string& message) { throw FormError(line_, "", "", message); }

  void skipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
      ++pos_;
    }
  }
  // Leaves pos_ on the first character after the space, match or not, so a caller can consume the
  // match with a plain ++pos_.
  bool peek(char c) {
    skipSpace();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  void expect(char c) {
    if (!peek(c)) fail(uiText("ожидается '") + c + "'");
    ++pos_;
  }
  // An identifier, dots allowed between parts ("Font.Name", "Form1.DataSource1").
  std::string identifier() {
    skipSpace();
    if (pos_ >= s_.size() || !isIdentStart(s_[pos_])) fail(uiText("ожидается идентификатор"));
    size_t start = pos_;
    // A dot belongs to the identifier only when a letter or underscore follows: "Font.Name" is
    // taken whole, while "A.1" stops after "A".
    while (pos_ < s_.size() &&
           (isIdentChar(s_[pos_]) ||
            (s_[pos_] == '.' && pos_ + 1 < s_.size() && isIdentStart(s_[pos_ + 1]))))
      ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  // The next word without consuming it.
  std::string_view peekWord() {
    // The space before the word is consumed for good; keyword() relies on this when it adds the
    // word's length to pos_. The view is empty when no identifier character stands here.
    skipSpace();
    size_t p = pos_;
    while (p < s_.size() && isIdentChar(s_[p])) ++p;
    return s_.substr(pos_, p - pos_);
  }
  // Compares the whole word without regard to case, so "EndDate" does not pass for "end". Nothing
  // but space is consumed on a mismatch, which lets callers try several keywords in turn.
  bool keyword(std::string_view word) {
    auto w = peekWord();
    if (!equalNoCase1251(w, word)) return false;
    pos_ += w.size();
    return true;
  }
  // "[n]" after an object header or a collection item: an order index, not used.
  void skipIndex() {
    if (!peek('[')) return;
    ++pos_;
    skipSpace();
    while (pos_ < s_.size() && (isDigit(s_[pos_]) || s_[pos_] == '-')) ++pos_;
    expect(']');
  }

  bool atObjectStart() {
    auto w = peekWord();
    if (!equalNoCase1251(w, "object") && !equalNoCase1251(w, "inherited") &&
        !equalNoCase1251(w, "inline"))
      return false;
    // A property named like a keyword is followed by '='.
    size_t p = pos_ + w.size();
    while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t')) ++p;
    return p < s_.size() && s_[p] != '=';
  }

  ObjectNode parseObject(int depth) {
    if (depth > kMaxDepth) fail(uiText("слишком глубокая вложенность объектов"));
    ObjectNode node;
    // The callers have already skipped the space, so this is the line of the keyword itself.
    node.line = line_;
    if (keyword("object"))
      node.kind = ObjectNode::Kind::Object;
    else if (keyword("inherited"))
      node.kind = ObjectNode::Kind::Inherited;
    else if (keyword("inline"))
      node.kind = ObjectNode::Kind::Inline;
    else
      fail(uiText("ожидается \"object\""));
    std::string first = identifier();
    // "object Panel1: TPanel" gives name and class; in "object TPanel" the only identifier is the
    // class and the name stays empty.
    if (peek(':')) {
      ++pos_;
      node.name = std::move(first);
      node.className = identifier();
    } else {
      node.className = std::move(first);
    }
    skipIndex();
    // Properties and children may alternate in the text, but go to separate lists: each list keeps
    // its order, the order between the two is lost.
    while (true) {
      skipSpace();
      if (pos_ >= s_.size()) fail(uiText("ожидается \"end\""));
      if (atObjectStart()) {
        node.children.push_back(parseObject(depth + 1));
      } else if (keyword("end")) {
        return node;
      } else {
        node.properties.push_back(parseProperty(depth));
      }
    }
  }

  PropertyAssignment parseProperty(int depth) {
    PropertyAssignment a;
    // Both callers skip space first, so the line is that of the property name, even when the value
    // runs over many lines.
    a.line = line_;
    a.path = identifier();
    expect('=');
    a.value = parseValue(depth);
    return a;
  }

  // The first character decides the type of the value. depth continues from the enclosing object,
  // so objects, lists and collections share one limit.
  FormValue parseValue(int depth) {
    if (depth > kMaxDepth) fail(uiText("слишком глубокая вложенность значений"));
    skipSpace();
    FormValue v;
    v.line = line_;
    if (pos_ >= s_.size()) fail(uiText("ожидается значение"));
    char c = s_[pos_];
    if (c == '\'' || c == '#') {
      v.type = FormValue::Type::String;
      v.text = stringValue();
    } else if (c == '-' || c == '+' || c == '$' || isDigit(c)) {
      number(v);
    } else if (c == '[') {
      ++pos_;
      v.type = FormValue::Type::Set;
      if (!peek(']')) {
        v.names.push_back(identifier());
        while (peek(',')) {
          ++pos_;
          v.names.push_back(identifier());
        }
      }
      expect(']');
    } else if (c == '(') {
      ++pos_;
      v.type = FormValue::Type::List;
      while (!peek(')')) {
        // peek() is also false at the end of the text; without this test an unclosed list would be
        // reported as a missing value.
        if (pos_ >= s_.size()) fail(uiText("ожидается ')'"));
        v.items.push_back(parseValue(depth + 1));
      }
      ++pos_;
    } else if (c == '<') {
      ++pos_;
      v.type = FormValue::Type::Collection;
      while (!peek('>')) {
        FormValue::Item item;
        item.line = line_;
        if (!keyword("item")) fail(uiText("ожидается \"item\""));
        skipIndex();
        while (!keyword("end")) {
          skipSpace();
          if (pos_ >= s_.size()) fail(uiText("ожидается \"end\""));
          item.properties.push_back(parseProperty(depth + 1));
        }
        v.collection.push_back(std::move(item));
      }
      ++pos_;
    } else if (c == '{') {
      ++pos_;
      v.type = FormValue::Type::Binary;
      // Holds the first digit of a pair, or -1 between pairs. Space may fall inside a pair: for "4
      // 1" high becomes 4, then 4 * 16 + 1 = 65 is appended as the byte "A".
      int high = -1;
      while (true) {
        skipSpace();
        if (pos_ >= s_.size()) fail(uiText("ожидается '}'"));
        char h = s_[pos_++];
        if (h == '}') break;
        int n = hexValue(h);
        if (n < 0) fail(uiText("в двоичных данных ожидается шестнадцатеричная цифра"));
        if (high < 0) {
          high = n;
        } else {
          v.text += char(high * 16 + n);
          high = -1;
        }
      }
      if (high >= 0) fail(uiText("нечётное число шестнадцатеричных цифр в двоичных данных"));
    } else if (isIdentStart(c)) {
      v.type = FormValue::Type::Ident;
      v.text = identifier();
    } else {
      fail(uiText("неожиданный символ '") + c + "'");
    }
    return v;
  }

  // Called with pos_ on a sign, '$' or digit, so the first character can be read without a bounds
  // check.
  void number(FormValue& v) {
    size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-' || s_[pos_] == '+') negative = s_[pos_++] == '-';
    if (pos_ < s_.size() && s_[pos_] == '$') {
      ++pos_;
      size_t digits = pos_;
      while (pos_ < s_.size() && hexValue(s_[pos_]) >= 0) ++pos_;
      // Read as 64 unsigned bits and then reinterpreted: $FFFFFFFF is 4294967295, not -1, while
      // sixteen F digits give -1. A value that needs more than 64 bits is refused.
      uint64_t u = 0;
      auto [end, ec] = std::from_chars(s_.data() + digits, s_.data() + pos_, u, 16);
      if (digits == pos_ || ec != std::errc() || end != s_.data() + pos_)
        fail(uiText("неверное шестнадцатеричное число"));
      v.type = FormValue::Type::Integer;
      v.integer = negative ? -int64_t(u) : int64_t(u);
      return;
    }
    size_t digits = pos_;
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    if (digits == pos_) fail(uiText("ожидается число"));
    bool isFloat = false;
    if (pos_ + 1 < s_.size() && s_[pos_] == '.' && isDigit(s_[pos_ + 1])) {
      isFloat = true;
      ++pos_;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    // The exponent is taken only when a digit follows the 'e' and its optional sign. In "2e" the
    // literal stays "2", and the leftover letter is refused by the last check of this method.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < s_.size() && (s_[p] == '-' || s_[p] == '+')) ++p;
      if (p < s_.size() && isDigit(s_[p])) {
        isFloat = true;
        pos_ = p;
        while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
      }
    }
    std::string_view literal = s_.substr(start, pos_ - start);
    // std::from_chars accepts a leading minus but no plus.
    if (!literal.empty() && literal[0] == '+') literal.remove_prefix(1);
    if (isFloat) {
      // Single, currency and date values carry a letter after the digits.
      if (pos_ < s_.size() && (s_[pos_] == 's' || s_[pos_] == 'c' || s_[pos_] == 'd') &&
          !(pos_ + 1 < s_.size() && isIdentChar(s_[pos_ + 1])))
        ++pos_;
      v.type = FormValue::Type::Float;
      // from_chars expects '.' as the decimal point whatever the locale. The literal was cut
      // before the type letter, so the check that it was read to its end still holds for "1.5c".
      auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v.number);
      if (ec != std::errc() || end != literal.data() + literal.size()) fail(uiText("неверное число"));
      return;
    }
    v.type = FormValue::Type::Integer;
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v.integer);
    if (ec != std::errc() || end != literal.data() + literal.size())
      fail(uiText("целое число вне допустимого диапазона"));
    // Refuses "12ab" as a whole; otherwise 12 would be accepted and "ab" read as the name of the
    // next property.
    if (pos_ < s_.size() && isIdentChar(s_[pos_])) fail(uiText("неверное число"));
  }

  // 'text'#13#10'more' + 'continued'
  std::string stringValue() {
    std::string out;
    while (true) {
      skipSpace();
      if (pos_ >= s_.size()) break;
      if (s_[pos_] == '\'') {
        ++pos_;
        while (true) {
          // A quoted part must close on its own line, so a forgotten quote is reported where it is
          // and does not swallow the following lines.
          if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
            fail(uiText("незакрытая строка"));
          char c = s_[pos_++];
          if (c == '\'') {
            // A doubled quote stands for one quote: 'it''s' gives it's.
            if (pos_ < s_.size() && s_[pos_] == '\'') {
              out += '\'';
              ++pos_;
              continue;
            }
            break;
          }
          out += c;
        }
      } else if (s_[pos_] == '#') {
        ++pos_;
        out += charCode();
      } else if (s_[pos_] == '+') {
        ++pos_;
        skipSpace();
        if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '#'))
          fail(uiText("после '+' ожидается строка"));
      } else {
        break;
      }
      // Parts join only when they touch or a '+' continues the line.
      if (pos_ < s_.size() && s_[pos_] != '\'' && s_[pos_] != '#') {
        // Looks past the space with a copy of the position and commits it, with its line count,
        // only when a '+' is found. In the list ('a' 'b') the lookahead meets a quote, so 'a' ends
        // there and 'b' becomes the next item.
        size_t p = pos_;
        int lines = 0;
        while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t' || s_[p] == '\r' || s_[p] == '\n'))
          lines += s_[p++] == '\n';
        if (p >= s_.size() || s_[p] != '+') break;
        pos_ = p;
        line_ += lines;
      }
    }
    return out;
  }

  // Reads what follows '#', decimal or with '$' hexadecimal: #65 and #$41 are both "A".
  char charCode() {
    uint32_t code = 0;
    int base = 10;
    if (pos_ < s_.size() && s_[pos_] == '$') {
      base = 16;
      ++pos_;
    }
    size_t digits = pos_;
    while (pos_ < s_.size() && (base == 16 ? hexValue(s_[pos_]) >= 0 : isDigit(s_[pos_]))) ++pos_;
    auto [end, ec] = std::from_chars(s_.data() + digits, s_.data() + pos_, code, base);
    if (digits == pos_ || ec != std::errc() || code > 0x10FFFF) fail(uiText("неверный код символа"));
    // Up to 255 the code is the stored byte itself; above that it is converted, so #1055 (U+041F,
    // "П") becomes the byte 0xCF.
    if (code <= 0xFF) return char(code);
    int b = base::unicodeToCp1251(char32_t(code));
    return b < 0 ? '?' : char(b);
  }

  std::string_view s_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

ObjectNode parseFormText(std::string_view text) { return Parser(text).parseRoot(); }

// ---------------------------------------------------------------------------------------
// Loader

namespace {

// A component reference waiting for the tree to be complete. The pointers are not owned and must
// stay valid until resolve(); the line is kept for an error found only then.
struct Fixup {
  Persistent* object;
  const PropertyInfo* property;
  std::string name;
  int line;
};

// Serves a single load(): created_ and fixups_ grow during the reading and are not cleared. The
// root and the hooks are held by reference and must outlive it.
class Loader {
public:
  Loader(Component& root, const ReaderHooks& hooks) : root_(root), hooks_(hooks) {}

  void load(const ObjectNode& node) {
    root_.setLoading(true);
    created_.push_back(&root_);
    if (!node.name.empty()) {
      // A name the root refuses goes through report(), so a hook can accept the error and the
      // reading goes on with the name unset by the text.
      try {
        root_.setName(node.name);
      } catch (const PropertyError& e) {
        report(FormError(node.line, node.className, "Name", e.what()));
      }
    }
    readBody(root_, node);
    // Runs after the whole tree is read, so a property can name a component that stands further
    // down in the text.
    for (const auto& f : fixups_) resolve(f);
    // Two passes on purpose: when the first loaded() runs, no component created here is still in
    // the loading state. The root comes first, the others follow in order of creation.
    for (Component* c : created_) c->setLoading(false);
    for (Component* c : created_) c->loaded();
  }

private:
  // Reports an error: the hook may take it, else it leaves the reader.
  void report(const FormError& error) {
    if (hooks_.onError && hooks_.onError(error)) return;
    throw error;
  }

  // The object gets its own property values before children are put inside it, wherever the two
  // stood in the text.
  void readBody(Component& target, const ObjectNode& node) {
    for (const auto& p : node.properties) assign(target, p, node.className);
    for (const auto& child : node.children) readChild(target, child);
  }

  void readChild(Component& parent, const ObjectNode& node) {
    Component* c = nullptr;
    if (node.kind == ObjectNode::Kind::Inherited) {
      // An inherited object is not created: it must already be found from the root under this
      // name. The body then changes its properties and adds children, and its parent stays as it
      // was.
      c = root_.findComponent(node.name);
      if (!c)
        throw FormError(node.line, node.className, "",
                        uiText("унаследованный компонент ") + node.name + uiText(" не найден"));
    } else {
      // An unknown class, or one that cannot be created, ends the reading without asking onError,
      // since there would be no component to read the body into.
      const ClassInfo* info = findClass(node.className);
      if (!info)
        throw FormError(node.line, node.className, "", uiText("класс ") + node.className + uiText(" не найден"));
      if (!info->creatable())
        throw FormError(node.line, node.className, "", uiText("класс ") + node.className + uiText(" нельзя создать"));
      // The root owns the component, however deep it is nested; the enclosing object becomes only
      // its parent, below.
      c = info->create(&root_);
      // Set before the name and the properties, so that their setters already run in the loading
      // state.
      c->setLoading(true);
      created_.push_back(c);
      try {
        if (!node.name.empty()) c->setName(node.name);
        c->setParentComponent(&parent);
      } catch (const PropertyError& e) {
        // The component is still the last entry of created_, so pop_back() drops exactly the
        // pointer just deleted. Unlike the root's name, this error is not offered to onError.
        delete c;
        created_.pop_back();
        throw FormError(node.line, node.className, "Name", e.what());
      }
    }
    readBody(*c, node);
  }

  void assign(Persistent& object, const PropertyAssignment& a, const std::string& className) {
    if (hooks_.onProperty && hooks_.onProperty(object, a)) return;
    try {
      // For a dotted path such as "Font.Name" the property belongs to an inner object, so the
      // setter gets ref.object and not the object the text names.
      PropertyRef ref = resolveProperty(object, a.path);
      setValue(*ref.object, *ref.property, a.value, a.line);
    } catch (const FormError&) {
      throw;  // from inside a collection item: already reported
    } catch (const PropertyError& e) {
      report(FormError(a.line, className, a.path, e.what()));
    }
  }

  // Never returns. The cases of setValue rely on this: a value of the wrong type ends here and
  // cannot fall into the next case.
  [[noreturn]] static void bad(const PropertyInfo& p, const char* expected) {
    throw PropertyError(uiText("ожидается ") + uiText(expected) + uiText(" для свойства ") + p.name + " (" +
                        uiText(kindName(p.kind)) + ")");
  }

  static bool is(const FormValue& v, FormValue::Type t) { return v.type == t; }

  // Matches the type of the parsed value against the kind of the property. Errors leave as
  // PropertyError without a position, which assign() adds; line is needed only for a reference
  // resolved later.
  void setValue(Persistent& object, const PropertyInfo& p, const FormValue& v, int line) {
    using T = FormValue::Type;
    if (p.readOnly()) throw PropertyError(uiText("свойство ") + p.name + uiText(" только для чтения"));
    switch (p.kind) {
      case PropKind::Integer:
        if (is(v, T::Integer)) return p.setInt(object, v.integer);
        // An integer property may publish names for some of its values; the name is looked up
        // without regard to case.
        if (is(v, T::Ident))
          for (const auto& [name, value] : p.idents)
            if (equalNoCase1251(name, v.text)) return p.setInt(object, value);
        bad(p, "целое число");
      case PropKind::Float:
        if (is(v, T::Float)) return p.setFloat(object, v.number);
        if (is(v, T::Integer)) return p.setFloat(object, double(v.integer));
        bad(p, "число");
      case PropKind::Boolean:
        if (is(v, T::Ident) && equalNoCase1251(v.text, "True")) return p.setInt(object, 1);
        if (is(v, T::Ident) && equalNoCase1251(v.text, "False")) return p.setInt(object, 0);
        bad(p, "True или False");
      case PropKind::Text:
        if (is(v, T::String)) return p.setText(object, v.text);
        bad(p, "строка");
      case PropKind::Enumeration:
        if (is(v, T::Ident)) return p.setInt(object, enumIndex(p, v.text));
        bad(p, "идентификатор");
      case PropKind::Set:
        if (is(v, T::Set)) {
          // The bits start from zero, so the text replaces the whole set: names not listed are
          // cleared, and "[]" gives 0.
          int64_t bits = 0;
          for (const auto& n : v.names) bits |= setBit(p, n);
          return p.setInt(object, bits);
        }
        bad(p, "множество");
      case PropKind::Colour:
        if (is(v, T::Ident)) {
          if (auto c = identToColor(v.text)) return p.setInt(object, *c);
          throw PropertyError(uiText("неизвестный цвет ") + v.text);
        }
        // Takes both the signed and the unsigned spelling of 32 bits: -16777211 and $FF000005 give
        // the same colour.
        if (is(v, T::Integer) && v.integer >= INT32_MIN && v.integer <= int64_t(UINT32_MAX))
          return p.setInt(object, Color(uint32_t(v.integer)));
        bad(p, "цвет");
      case PropKind::ShortCut:
        if (is(v, T::Integer) && v.integer >= 0 && v.integer <= 0xFFFF)
          return p.setInt(object, v.integer);
        bad(p, "код сочетания клавиш");
      case PropKind::StringList: {
        if (!is(v, T::List)) bad(p, "список строк");
        std::vector<std::string> lines;
        // Every item is checked before setList is called, so a wrong item leaves the property's
        // old lines in place.
        for (const auto& item : v.items) {
          if (!is(item, T::String)) bad(p, "список строк");
          lines.push_back(item.text);
        }
        return p.setList(object, std::move(lines));
      }
      case PropKind::Binary:
        if (is(v, T::Binary)) return p.setText(object, v.text);
        bad(p, "двоичные данные");
      case PropKind::Collection: {
        if (!is(v, T::Collection)) bad(p, "коллекция");
        auto* collection = dynamic_cast<Collection*>(p.object(object));
        if (!collection) throw PropertyError(uiText("свойство ") + p.name + uiText(" не содержит коллекции"));
        // The text replaces the items the collection had; it does not add to them.
        collection->clear();
        for (const auto& item : v.collection) {
          CollectionItem& target = collection->add();
          // Goes back through assign(), so the hooks see the properties of an item too, and an
          // error accepted by onError costs that one property and not the rest of the collection.
          for (const auto& a : item.properties) assign(target, a, target.className());
        }
        return;
      }
      case PropKind::ComponentRef:
        if (is(v, T::Ident)) {
          if (equalNoCase1251(v.text, "nil")) return p.setRef(object, nullptr);
          // The component may not exist yet, so only its name is noted; "nil" needs no lookup and
          // was set at once.
          fixups_.push_back({&object, &p, v.text, line});
          return;
        }
        bad(p, "имя компонента");
      case PropKind::Event:
        if (is(v, T::Ident)) return setHandler(object, p, v.text);
        bad(p, "имя метода");
      // These take values only through their parts, as in "Font.Name"; a value given to the
      // property itself ends in the error below.
      case PropKind::Font:
      case PropKind::Object: break;
    }
    throw PropertyError(uiText("свойство ") + p.name + uiText(" не принимает собственного значения"));
  }

  // The method is looked up in the root's class, whichever object has the event, and the handler
  // is bound to the root. "nil" sets an empty handler.
  void setHandler(Persistent& object, const PropertyInfo& p, const std::string& name) {
    if (equalNoCase1251(name, "nil")) return p.setEvent(object, {});
    if (!root_.classInfo().findMethod(name)) {
      if (hooks_.onMissingMethod && hooks_.onMissingMethod(root_, name)) return;
      throw PropertyError(uiText("метод ") + name + uiText(" не найден в классе ") + root_.className());
    }
    p.setEvent(object, EventHandler{&root_, name});
  }

  // A missing component and a reference the setter refuses end in the same report(), so when the
  // hook accepts the error the remaining fixups are still resolved.
  void resolve(const Fixup& f) {
    Component* c = findReference(&root_, f.name);
    try {
      if (!c) throw PropertyError(uiText("компонент ") + f.name + uiText(" не найден"));
      f.property->setRef(*f.object, c);
    } catch (const PropertyError& e) {
      report(FormError(f.line, f.object->className(), f.property->name, e.what()));
    }
  }

  Component& root_;
  const ReaderHooks& hooks_;
  std::vector<Component*> created_;
  std::vector<Fixup> fixups_;
};

}  // namespace

// Parsing stands outside the try block: a syntax error leaves the root untouched.
void readComponent(Component& root, std::string_view text, const ReaderHooks& hooks) {
  ObjectNode node = parseFormText(text);
  try {
    Loader(root, hooks).load(node);
  } catch (...) {
    // Ends the loading state of the root and of the components in its list, since load() did not
    // get that far. loaded() is not called for them.
    root.setLoading(false);
    for (Component* c : root.components()) c->setLoading(false);
    throw;
  }
}

// Here the class named in the text decides what is created, so it must be registered and
// creatable.
Component* readNewComponent(std::string_view text, Component* owner, const ReaderHooks& hooks) {
  ObjectNode node = parseFormText(text);
  const ClassInfo* info = findClass(node.className);
  if (!info) throw FormError(node.line, node.className, "", uiText("класс ") + node.className + uiText(" не найден"));
  if (!info->creatable())
    throw FormError(node.line, node.className, "", uiText("класс ") + node.className + uiText(" нельзя создать"));
  // Holds the new root while it is read, so an error from load() deletes it; release() gives it up
  // only after a complete read.
  std::unique_ptr<Component> root(info->create(owner));
  Loader(*root, hooks).load(node);
  return root.release();
}

}  // namespace zorv::ui
