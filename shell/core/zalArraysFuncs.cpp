/*
 * Converts nested arrays to and from a compact string with binary counts and offsets, and exports
 * the operations as extern "C" calls. A string is either parsed whole into a ListArray tree, kept
 * in a handle table until it is written back, or queried in place by following its offset tables.
 * Errors caught at the export boundary are logged, then returned or shown, depending on an option.
 * One mutex guards the handle table and another the options; the two are never held together.
 */
#include "shell/core/zalArraysFuncs.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <forward_list>
#include <filesystem>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/numbers.h"
#include "shell/core/zalStrToArrErr.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

constexpr int kWidth = 2;  // counts and offsets are written and read with two bytes
// The largest position a two-byte table entry can hold. The same number caps a text's full length,
// in the writer and in the reader.
constexpr int64_t kMaxPosition = 65535;
const std::string kQ = "\"";

std::string Num(int64_t n) { return std::to_string(n); }

// The view is copied into the exception because the string it looks at may already be destroyed
// when the error is reported.
[[noreturn]] void Fail(const std::string& message, const char* routine, int64_t position, std::string_view arrayStr) {
  throw EZorv5StrToArrException(message, routine, position, std::string(arrayStr));
}

// The platform's list error: an index outside a level's elements.
[[noreturn]] void ListIndexError(int64_t index) {
  throw std::out_of_range(W("Индекс списка вышел за границы (") + Num(index) + ")");
}

// An element's index as its record writes it: 1 byte up to 255, 2 up to 65535, else 4.
std::string IndexBytes(int64_t index) {
  // Low byte first: index 5 becomes 05, index 300 becomes 2C 01. BinFromStr picks its width by the
  // same limits, so the two must change together.
  int size = index < 256 ? 1 : index > 65535 ? 4 : 2;
  std::string out;
  for (int i = 0; i < size; ++i) out += char((index >> (8 * i)) & 0xFF);
  return out;
}

std::string LittleEndian2(int64_t value) { return {char(value & 0xFF), char((value >> 8) & 0xFF)}; }

// Must name the same letters as Kind::Text in KindOf, or writer and reader would disagree on what
// the number in a type part means.
bool IsTextLetter(char c) { return c == 'C' || c == 'S' || c == 'V' || c == 'W'; }

enum class Kind { Array, Text, Date, Number, Logical, Memo, Other };

// The kind decides how the reader measures an element: a binary count for arrays, an optional
// decimal length for the others.
Kind KindOf(char letter) {
  switch (letter) {
    case 'A': return Kind::Array;
    case 'C':
    case 'S':
    case 'V':
    case 'W': return Kind::Text;
    case 'D': return Kind::Date;
    case 'F':
    case 'N':
    case 'R': return Kind::Number;
    case 'L': return Kind::Logical;
    case 'M': return Kind::Memo;
    default: return Kind::Other;  // B, O, U and letters of no kind of their own
  }
}

// A number in the codec's text: blanks around, a sign, digits with "," (or ".") as the decimal
// separator and an exponent; no thousands separator.
std::optional<double> ParseCommaFloat(std::string_view blanked) {
  std::string text(ui::trimBlanks(blanked));
  if (text.empty()) return std::nullopt;
  for (char& c : text)
    if (c == ',') c = '.';
  const char* first = text.data();
  // from_chars accepts a leading minus but no plus, so the plus is stepped over here.
  if (*first == '+') ++first;
  double value = 0;
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  // The whole text has to be consumed, so "12x" is no number rather than 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// StrToFloat2Sep: the text becomes the codec's float text, or "0" and message 10.
double StrToFloat2Sep(std::string& text, int64_t position, std::string_view arrayStr) {
  std::string s = text;
  if (s.find(',') == std::string::npos) {
    size_t dot = s.find('.');
    if (dot != std::string::npos) s[dot] = ',';
  }
  auto value = ParseCommaFloat(s);
  // from_chars also reads "inf" and "nan", hence the test for a finite value. A text with both
  // separators fails too: "1,234.5" reaches the parser as "1.234.5", which it leaves after
  // "1.234".
  if (!value || !std::isfinite(*value)) {
    std::string shown = text;
    text = "0";
    Fail(W("Ошибка преобразования строки ") + kQ + shown + kQ + W(" в число."), "StrToFloat2Sep", position, arrayStr);
  }
  text = ArrayFloatText(*value);
  return *value;
}

// V and W texts get their braces back; a shortened trailing run is restored to `number`.
std::string DecodeStrElement(char letter, std::string text, int64_t number) {
  if (letter == 'V') text = "{||" + text + "}";
  else if (letter == 'W') text = "{|| " + text + " }";
  if (number > 0 && !text.empty() && int64_t(text.size()) < number)
    text.append(size_t(number) - text.size(), text.back());
  return text;
}

// The type part of a text element; `value` becomes what the record carries.
std::string EncodeStrElement(char letter, std::string& value) {
  // Taken before any shortening, because this full length is what the type part records.
  size_t n = value.size();
  bool hasAt = value.find('@') != std::string::npos;
  bool cut = false;
  // Three equal characters at the end are the least that is shortened. A text containing "@" is
  // left whole, since its reader takes exactly the stated number of characters.
  if (!hasAt && n > 2 && value[n - 1] == value[n - 2] && value[n - 2] == value[n - 3]) {
    size_t keep = value.find_last_not_of(value[n - 1]);
    // One character of the run stays as the pattern to repeat: in "abccccc" the last other
    // character is at 1, so 3 characters remain, "abc". A text of one repeated character, "aaaa",
    // keeps just "a".
    value.resize(keep == std::string::npos ? 1 : keep + 2);
    cut = true;
  }
  // S keeps its letter. C, V and W are chosen anew from the text itself, so an edited text cannot
  // keep a letter that no longer fits it.
  if (letter != 'S') {
    letter = 'C';
    if (!hasAt && !cut) {
      // The prefix and suffix take 6 characters: "{|| x }" is stored as "x". The length test
      // rejects "{|| }", where both would claim the same blank; that text falls to the V case and
      // is stored as a single blank.
      if (n > 5 && value.starts_with("{|| ") && value.ends_with(" }")) {
        letter = 'W';
        value = value.substr(4, n - 6);
      } else if (n >= 4 && value.starts_with("{||") && value.ends_with("}")) {
        letter = 'V';
        value = value.substr(3, n - 4);
      }
    }
  }
  std::string type(1, letter);
  // "abccccc" gives "C7|" and "a@b" gives "C3@", while a plain "ab" gives "C|" and simply runs to
  // the next "@".
  if (hasAt || cut) type += Num(int64_t(n));
  return type + (hasAt ? "@" : "|");
}

struct ElemType {
  char letter = 'U';
  Kind kind = Kind::Other;
  // The element count for an array, otherwise the length written in the type part, or 0 when none
  // was written.
  int64_t number = 0;
  bool endedByAt = false;
};

// The text is the form list elements are built from, the value the typed answer for a direct
// query. Dates stay text in both; ArrayValueOrCount converts them.
struct ElemValue {
  std::string text;
  data::Value value;
};

// The reading primitives over an array string; positions count from 1.
class Reader {
public:
  explicit Reader(std::string_view s) : s_(s), len_(int64_t(s.size())) {}
  std::string_view str() const { return s_; }
  // A position outside the string gives a zero character, so a check for a required separator
  // fails by itself at the end of the string.
  char At(int64_t p) const { return p >= 1 && p <= len_ ? s_[size_t(p - 1)] : '\0'; }

  // Reads a decimal number up to one of the characters in terms, at most 30 characters ahead. No
  // digits at all count as 0. On return pos is on the terminator, not behind it, so the caller can
  // see which one it was.
  int64_t IntFromStr(int64_t& pos, std::string_view terms) const {
    int64_t at = pos;
    while (at <= len_ && at - pos <= 30 && terms.find(At(at)) == std::string_view::npos) ++at;
    if (at > len_ || at - pos > 30)
      Fail(W("После позиции ") + Num(pos) + W(" строки не найден обязательный символ ") + kQ + std::string(terms) + kQ +
               ".",
           "IntFromStr", pos, s_);
    std::string text(s_.substr(size_t(pos - 1), size_t(at - pos)));
    int64_t value = 0;
    if (!text.empty()) {
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // A length or count is a 32-bit number: a longer one is garbage, and would run the
      // positions built from it past any string.
      if (ec != std::errc() || end != text.data() + text.size() || value < INT32_MIN || value > INT32_MAX)
        Fail(W("Ошибка получения числа из строки с позиции ") + Num(pos) + W(" до символа ") + kQ + std::string(terms) +
                 kQ + W(". Преобразуемая подстрока: ") + kQ + text + kQ + ".",
             "IntFromStr", pos, s_);
    }
    pos = at;
    return value;
  }

  // Reads a little-endian number of the given size and moves pos behind it. The end is checked
  // first, since At would turn missing bytes into zeros.
  int64_t Bin(int64_t& pos, int size) const {
    if (pos + size - 1 > len_)
      Fail(W("Количество симолов для двоичного числа (") + Num(size) + W(") с позиции ") + Num(pos) +
               W(" превышает длину строки (") + Num(len_) + ").",
           "BinFromStr", pos, s_);
    int64_t value = 0;
    for (int i = 0; i < size; ++i) value |= int64_t(static_cast<unsigned char>(At(pos + i))) << (8 * i);
    pos += size;
    return value;
  }
  // The string does not say how wide an index is, so the width comes from the index that is
  // expected.
  int64_t BinFromStr(int64_t& pos, int64_t expected) const {
    return Bin(pos, expected < 256 ? 1 : expected > 65535 ? 4 : 2);
  }

  // Each element's record repeats its parents' indexes and its own. Checking them here catches a
  // wrong offset or a lost element before its bytes are read as data.
  void NeedNumElement(int64_t& pos, std::string_view path, int64_t index) const {
    if (!path.empty()) {
      if (pos < 1 || pos - 1 + int64_t(path.size()) > len_ || s_.substr(size_t(pos - 1), path.size()) != path)
        Fail(W("В позиции ") + Num(pos) + W(" строки требуется подстрока ") + kQ + std::string(path) + kQ + ".",
             "NeedNumElement", pos, s_);
      pos += int64_t(path.size());
    }
    int64_t at = pos;
    if (BinFromStr(pos, index) != index)
      Fail(W("В позиции ") + Num(at) + W(" строки требуется индекс ") + Num(index) + ".", "NeedNumElement", at, s_);
  }

  // Reads the letter and the number after it, and leaves pos on the first character of the value.
  ElemType GetElemType(int64_t& pos) const {
    ElemType t;
    char c = At(pos++);
    if (c == '|') return t;  // a type part without a letter: U
    t.letter = c;
    t.kind = KindOf(c);
    if (t.kind == Kind::Array) {
      // The count is binary and may itself contain the byte of "|", so it is read by width and not
      // by searching for the separator.
      t.number = Bin(pos, kWidth);
      if (At(pos) != '|')
        Fail(W("В позиции ") + Num(pos) + W(" строки не найден обязательный символ ") + kQ + "|" + kQ + ".",
             "GetElemType", pos, s_);
      ++pos;
    } else {
      t.number = IntFromStr(pos, "|@");
      // A text's length is restored from its shortened trailing run: no more than the writer allows.
      if (t.kind == Kind::Text && t.number > kMaxPosition)
        Fail(W("Длина текстового элемента ") + Num(t.number) + W(" в позиции ") + Num(pos) +
                 W(" строки больше предельной (") + Num(kMaxPosition) + ").",
             "GetElemType", pos, s_);
      t.endedByAt = At(pos) == '@';
      ++pos;
    }
    return t;
  }

  // Reads one value and its closing "@" and leaves pos on the next record. For an array the value
  // is its offset table.
  ElemValue GetElemValue(int64_t& pos, const ElemType& t) const {
    ElemValue v;
    // With a known stored length the value is taken by count, because it may contain "@"; offset
    // tables can hold that byte as well. The number of a text ended by "|" is its length before
    // shortening, so such a text is read up to the next "@" instead.
    if (t.number > 0 && (t.kind != Kind::Text || t.endedByAt)) {
      int64_t take = t.kind == Kind::Array ? t.number * kWidth : t.number;
      int64_t after = pos + take;
      if (after > len_)
        Fail(W("Попытка обращения к несуществующему символу строки. Длина строки: ") + Num(len_) +
                 W(". Позиция символа: ") + Num(after) + ".",
             "GetElemValue", after, s_);
      if (At(after) != '@')
        Fail(W("В позиции ") + Num(after) + W(" строки не найден обязательный символ ") + kQ + "@" + kQ + ".",
             "GetElemValue", after, s_);
      v.text = std::string(s_.substr(size_t(pos - 1), size_t(take)));
      pos = after + 1;
    } else {
      size_t at = pos >= 1 && pos <= len_ ? s_.find('@', size_t(pos - 1)) : std::string_view::npos;
      if (at == std::string_view::npos)
        Fail(W("После позиции ") + Num(pos) + W(" строки не найден обязательный символ ") + kQ + "@" + kQ + ".",
             "GetElemValue", pos, s_);
      v.text = std::string(s_.substr(size_t(pos - 1), at - size_t(pos - 1)));
      // The index counts from 0 and pos from 1, so adding 2 lands on the character after the "@".
      pos = int64_t(at) + 2;
    }
    switch (t.kind) {
      case Kind::Text:
      case Kind::Date:
      case Kind::Array:
      case Kind::Memo: v.value = v.text; break;
      case Kind::Number:
        // An F set without a value carries none: it reads back empty.
        if (t.letter == 'F' && v.text.empty()) break;
        // Also rewrites v.text in normal form, so "1.50" enters a list as "1,5".
        v.value = StrToFloat2Sep(v.text, pos, s_);
        break;
      case Kind::Logical: v.value = base::upper1251(v.text) == "T"; break;
      case Kind::Other: break;
    }
    return v;
  }

  // Reads the elements in order, without using the offset tables. GetElemValue must already have
  // consumed this array's own table. The path holds the index bytes of the arrays above and grows
  // by one index per level.
  void ReadListArray(int64_t& pos, const std::string& path, ListArray& list, int64_t count) const {
    for (int64_t i = 1; i <= count; ++i) {
      NeedNumElement(pos, path, i);
      ElemType t = GetElemType(pos);
      ElemValue v = GetElemValue(pos, t);
      ListElement e;
      if (t.kind == Kind::Array) {
        e.text = "A";
        e.nested = std::make_unique<ListArray>();
        ReadListArray(pos, path + IndexBytes(i), *e.nested, t.number);
      } else if (t.kind == Kind::Text) {
        // An element's text is its type letter followed by the value, here with braces and
        // trailing run restored.
        e.text = t.letter + DecodeStrElement(t.letter, v.text, t.number);
      } else {
        e.text = t.letter + v.text;
      }
      list.items.push_back(std::move(e));
    }
  }

private:
  std::string_view s_;
  int64_t len_;
};

[[noreturn]] void TooLarge() {
  throw EZorv5StrToArrException(W("Массив слишком велик для строки массива."), "WriteListArray", 0, {});
}

// Appends one array, its nested arrays included. Positions in the tables are absolute within the
// whole string and count from 1, so out must already hold everything that precedes this array. For
// a single text "ab" the header fills positions 1 to 10, the table entry is 11, and the record
// there is 01 followed by "C|ab@".
void WriteListArray(const ListArray& list, const std::string& path, bool top, std::string& out) {
  int64_t count = int64_t(list.items.size());
  if (count >= 65536) TooLarge();
  out += top ? std::string("2") : path;
  out += 'A';
  out += LittleEndian2(count);
  out += '|';
  size_t table = out.size();
  // The table is reserved with zeros, since an element's position is known only once the elements
  // before it have been written; the loop then fills in each entry.
  out.append(size_t(count) * kWidth, '\0');
  out += '@';
  for (int64_t i = 1; i <= count; ++i) {
    const ListElement& e = list.items[size_t(i - 1)];
    char letter = e.text.empty() ? 'U' : e.text[0];
    std::string value = e.text.empty() ? std::string() : e.text.substr(1);
    int64_t p = int64_t(out.size()) + 1;
    if (p > kMaxPosition) TooLarge();
    std::string entry = LittleEndian2(p);
    out[table + size_t(i - 1) * kWidth] = entry[0];
    out[table + size_t(i - 1) * kWidth + 1] = entry[1];
    if (letter == 'A') {
      // An A element without a nested list is written as an array of no elements.
      static const ListArray empty;
      WriteListArray(e.nested ? *e.nested : empty, path + IndexBytes(i), false, out);
      continue;
    }
    // The full length counts, not the shortened one: a reader restores no run longer than that.
    if (value.size() > size_t(kMaxPosition)) TooLarge();
    std::string type = IsTextLetter(letter) ? EncodeStrElement(letter, value) : std::string(1, letter) + "|";
    out += path;
    out += IndexBytes(i);
    out += type;
    out += value;
    out += '@';
  }
}

// ---- the handle table and the options ----

struct TableSlot {
  // The slot's index plus 1 is the handle given to callers, so slots are emptied in place and
  // never moved.
  std::unique_ptr<ListArray> root;  // null: a free slot
};

// Guards the table and the lists in it. It is not recursive, so code that holds it must not call
// ListArrayTableCount or ResetArrayFuncs.
std::mutex tableMutex;
std::vector<TableSlot> table;

// Guards the two options below. LogFilePath and ReportArrayError lock it themselves, so their
// callers must not hold it.
std::mutex optionsMutex;
std::string logFile;
bool returnErrors = false;

// The caller must hold tableMutex, and for as long as it uses the reference: another thread could
// otherwise empty the slot or regrow the table.
ListArray& Handle(int32_t handle, const char* exportName) {
  if (handle < 1 || size_t(handle) > table.size() || !table[size_t(handle - 1)].root)
    throw EZorv5StrToArrException(W("Некорректный индекс массива: ") + Num(handle) +
                                      W(". Допустимые значения - от 1 до ") + Num(int64_t(table.size())) + ".",
                                  exportName, 0, {});
  return *table[size_t(handle - 1)].root;
}

// The element a path leads to (every index but the last taken); `makeArrays` turns elements on the
// way that are no arrays into empty arrays, else they raise the list error.
ListArray& Descend(ListArray& root, const std::vector<int32_t>& path, bool makeArrays, ListElement** parent) {
  // The path must not be empty for callers that go on to use its last index, which stays unchecked
  // here. The parent answered is the element holding the returned level, or null when that level
  // is the root. It points into a vector and is valid until that vector is resized.
  ListArray* level = &root;
  *parent = nullptr;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    int32_t k = path[i];
    if (k < 1 || size_t(k) > level->items.size()) ListIndexError(k - 1);
    ListElement& e = level->items[size_t(k - 1)];
    if (!e.nested) {
      // An element that is no array has no elements, so the error names the next index of the
      // path, counted from 0 like the others.
      if (!makeArrays) ListIndexError(path[i + 1] - 1);
      e.text = "A";
      e.nested = std::make_unique<ListArray>();
    }
    *parent = &e;
    level = e.nested.get();
  }
  return *level;
}

// Keeps the elements that fit, drops the rest, and gives new ones the letter U so that they have a
// type when read or written.
void Resize(ListArray& list, int64_t count) {
  if (count < 0) count = 0;
  list.items.resize(size_t(count));
  for (ListElement& e : list.items)
    if (e.text.empty() && !e.nested) e.text = "U";
}

// Texts the exports hand out: kept until the same thread's next export call returns, so a caller
// may pass one call's answer straight into the next call.
thread_local std::forward_list<std::string> outTexts;

class ExportCall {
public:
  // Sets the previous call's texts aside instead of freeing them; they go when this object is
  // destroyed. Exports create it before they read their parameters, which may point into those
  // texts.
  ExportCall() { previous_.swap(outTexts); }
  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;

private:
  std::forward_list<std::string> previous_;
};

// The pointer stays valid as further texts are added, because list nodes do not move. In a vector,
// growth would move short strings together with their characters.
const char* Keep(std::string text, size_t* length = nullptr) {
  outTexts.push_front(std::move(text));
  if (length) *length = outTexts.front().size();
  return outTexts.front().c_str();
}

// A text result points into outTexts and lives only as long as the texts there. A null r is
// allowed and means that the caller wants no result.
void SetResult(TZorv5Variant* r, const data::Value& v) {
  if (!r) return;
  *r = TZorv5Variant{};
  if (data::IsNull(v)) r->VType = zvNull;
  else if (auto* b = std::get_if<bool>(&v)) r->VType = zvBoolean, r->Integer = *b;
  else if (auto* i = std::get_if<int64_t>(&v)) r->VType = zvInteger, r->Integer = *i;
  else if (auto* d = std::get_if<double>(&v)) r->VType = zvDouble, r->Double = *d;
  else if (auto* dt = std::get_if<data::Date>(&v)) r->VType = zvDate, r->Integer = dt->julian;
  else if (auto* s = std::get_if<std::string>(&v)) r->VType = zvText, r->Text = Keep(*s, &r->TextLength);
  else r->VType = zvNull;
}

std::string LogFilePath() {
  std::lock_guard lock(optionsMutex);
  if (logFile.empty()) return {};
  // Only the last part of the configured path is used, and it is placed in the user's state
  // folder. Names that would denote a folder give no log at all.
  std::string name = base::fileName(base::toLinuxPath(logFile));
  std::string folder = base::userFolder(base::UserFolder::State);
  if (name.empty() || name == "." || name == ".." || folder.empty()) return {};
  return base::joinPath(folder, name);
}

// Failures are ignored, so that a log that cannot be written does not hide the error being
// reported. Line and line break go out in one append, which keeps them together at the end of the
// file.
void AppendToLog(const std::string& line) {
  std::string path = LogFilePath();
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(base::parentPath(path), ec);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string bytes = "\r\n" + line;
  [[maybe_unused]] ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

void ShowArrayError(const std::string& routine, const std::string& message, const std::string& arrayStr,
                    int64_t position) {
  // Only errors with a position in an array string can point into it; the others, such as a bad
  // handle or list index, get a plain message box.
  if (position > 0) {
    TZorv5ArrayErrorParams p{routine.c_str(), message.c_str(), arrayStr.data(), arrayStr.size(), int32_t(position), 0};
    ShowStrToArrErr(p);
    return;
  }
  ui::MessageBoxParams box;
  box.caption = W("Ошибка");
  box.text = message;
  box.icon = ui::MessageIcon::Error;
  box.buttons = {ui::okButton()};
  ui::messageBox(box);
}

// Reports an error an export caught: the log file, then the error line answered (returned
// errors) or the error shown. Answers the error line when it is to be returned.
std::optional<std::string> ReportArrayError() {
  // Works only inside a catch handler, as the bare throw re-raises the exception being handled.
  // For exceptions other than the array one, routine and string stay empty and the position 0.
  std::string routine, message, arrayStr;
  int64_t position = 0;
  try {
    throw;
  } catch (const EZorv5StrToArrException& e) {
    routine = e.Routine();
    message = e.what();
    arrayStr = e.ArrayStr();
    position = e.Position();
  } catch (const std::exception& e) {
    message = e.what();
  }
  std::string line = W("ARRAY FUNCTIONS ERROR: Функция ") + routine + W(" | Сообщение ") + message + W(" | Позиция ") +
                     Num(position) + W(" | Строка массива ") + arrayStr + " |";
  AppendToLog(line);
  bool inResult;
  {
    // The option is copied so that the lock is free again before a dialog opens; otherwise every
    // other reader of the options would wait for the user.
    std::lock_guard lock(optionsMutex);
    inResult = returnErrors;
  }
  if (inResult) return line;
  try {
    ShowArrayError(routine, message, arrayStr, position);
  } catch (...) {
  }
  return std::nullopt;
}

std::vector<int32_t> PathOf(const int32_t* indexes, int32_t count) {
  return indexes && count > 0 ? std::vector<int32_t>(indexes, indexes + count) : std::vector<int32_t>();
}

// The length is passed along because array strings contain zero bytes, at which a plain C string
// would end.
std::string TextOf(const char* data, size_t length) { return data ? std::string(data, length) : std::string(); }

// Runs an export's body; every error is reported, and a returned error line lands in `result`.
template <class F>
void Guarded(TZorv5Variant* result, F&& body) {
  // The body's locks are released while the exception leaves it, before the handler runs.
  // Reporting relies on this, because it locks optionsMutex and may wait on a dialog.
  try {
    body();
  } catch (...) {
    if (auto line = ReportArrayError()) SetResult(result, *line);
  }
}

}  // namespace

std::string ArrayFloatText(double value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  // Whole numbers below 1e15 fit int64_t and are written with all their digits.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) return std::to_string(int64_t(value));
  char buf[64];
  // Rounds to 15 significant digits and yields the decimal exponent after rounding, which decides
  // the form below.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string s(buf);
  size_t e = s.find('e');
  int exponent = std::atoi(s.c_str() + e + 1);
  std::string out;
  // Very large and very small numbers use an exponent: 1.5e20 becomes "1,5E20" and 0.000001
  // becomes "1E-6".
  if (exponent >= 15 || std::fabs(value) < 1e-5) {
    std::string mantissa = s.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    out = mantissa + "E" + Num(exponent);
  } else {
    // The decimals complete 15 significant digits: 1234.5 has exponent 3, gets 11 decimals and is
    // trimmed to "1234,5".
    std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 14 - exponent), value);
    out = buf;
    // Zeros are trimmed only behind a decimal point; with exponent 14 there are no decimals, and
    // the trailing zeros belong to the number itself.
    if (out.find('.') != std::string::npos) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
  }
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string WriteArrayString(const ListArray& array) {
  std::string out = "#5";
  WriteListArray(array, {}, true, out);
  return out;
}

// Accepts "2" or "4" as the third character, while WriteArrayString produces "2". If any element
// fails to parse, the exception frees the part built so far.
std::unique_ptr<ListArray> ReadArrayString(std::string_view arrayStr) {
  Reader r(arrayStr);
  if (arrayStr.size() < 4 || (arrayStr.substr(0, 4) != "#52A" && arrayStr.substr(0, 4) != "#54A"))
    Fail(W("Неверный формат строки."), "DoZorv5StrToListArray", 1, arrayStr);
  // Position 4 is the "A" of the header, so the top array is read like any other type part. The
  // GetElemValue call below is there to step over its table.
  int64_t pos = 4;
  ElemType top = r.GetElemType(pos);
  if (top.kind != Kind::Array)
    Fail(W("Тип данных для первого элемента в строке должен быть массивом."), "DoZorv5StrToListArray", 4, arrayStr);
  r.GetElemValue(pos, top);
  auto list = std::make_unique<ListArray>();
  r.ReadListArray(pos, {}, *list, top.number);
  return list;
}

// Goes straight to one element through the offset tables, without parsing its siblings. Round 0
// reads the top array, and each later round the element chosen by the index before it.
data::Value ArrayValueOrCount(std::string_view arrayStr, const std::vector<int32_t>& path, bool wantValue) {
  Reader r(arrayStr);
  if (r.At(3) != '2' && r.At(3) != '4') Fail(W("Неверный формат строки."), "DoZorv5GetArrayValueOrCount", 1, arrayStr);
  int64_t pos = 4;
  std::string accumulated;
  int64_t index = 0;
  const size_t n = path.size();
  for (size_t i = 0; i <= n; ++i) {
    if (i > 0) r.NeedNumElement(pos, accumulated, index);
    ElemType t = r.GetElemType(pos);
    if (i == 0 && t.kind != Kind::Array)
      Fail(W("Тип данных для первого элемента в строке должен быть массивом."), "DoZorv5GetArrayValueOrCount", 4,
           arrayStr);
    // Stops one index early: the count is that of the array which the last index points into, and
    // the last index itself is not looked at. Path {2, 1} gives the count of element 2.
    if (i + 1 == n && !wantValue) return t.number;
    ElemValue v = r.GetElemValue(pos, t);
    if (i < n) {
      int32_t k = path[i];
      if (t.kind != Kind::Array || k < 1 || k > t.number) ListIndexError(k - 1);
      size_t at = size_t(k - 1) * kWidth;
      // The table entry is not checked here; NeedNumElement does so in the next round by comparing
      // the record found there.
      pos = static_cast<unsigned char>(v.text[at]) | int64_t(static_cast<unsigned char>(v.text[at + 1])) << 8;
      // The path gains an index only one level later, since a record starts with its parents'
      // indexes followed by its own. For path {2, 3} the records start with 02 and then 02 03.
      if (i > 0) accumulated += IndexBytes(index);
      index = k;
      continue;
    }
    if (t.kind == Kind::Text) return DecodeStrElement(t.letter, v.text, t.number);
    if (t.kind == Kind::Date) {
      auto julian = base::stod(v.text);
      if (!julian) throw std::invalid_argument("'" + v.text + W("' — недопустимая дата"));
      return data::Date{*julian};
    }
    return v.value;
  }
  return {};
}

// Counts slots, including those emptied and waiting for reuse.
size_t ListArrayTableCount() {
  std::lock_guard lock(tableMutex);
  return table.size();
}

// Makes every handle invalid and restores the options' defaults. The locks are taken one after the
// other, not nested.
void ResetArrayFuncs() {
  {
    std::lock_guard lock(tableMutex);
    table.clear();
  }
  std::lock_guard lock(optionsMutex);
  logFile.clear();
  returnErrors = false;
}

}  // namespace zorv

using namespace zorv;

extern "C" {

ZORV_ZAL_API void DoZorv5StrToListArray(TZorv5StrToListArrayParams* params) {
  if (!params) return;
  ExportCall call;
  SetResult(params->Result, {});
  Guarded(params->Result, [&] {
    // Parsed before the lock is taken, so a long string does not hold up other threads, and a bad
    // one leaves the table unchanged.
    auto list = ReadArrayString(TextOf(params->ArrayStr, params->ArrayStrLength));
    std::lock_guard lock(tableMutex);
    // The lowest free slot is reused, so a number that was released can later stand for a
    // different array.
    size_t slot = 0;
    while (slot < table.size() && table[slot].root) ++slot;
    if (slot == table.size()) table.emplace_back();
    table[slot].root = std::move(list);
    SetResult(params->Result, int64_t(slot + 1));
  });
}

ZORV_ZAL_API void DoZorv5ListArrayToStr(TZorv5ListArrayToStrParams* params) {
  if (!params) return;
  ExportCall call;
  SetResult(params->Result, {});
  // Gives the caller a valid empty text in case the conversion fails.
  params->ArrayStr = Keep({}, &params->ArrayStrLength);
  Guarded(params->Result, [&] {
    std::string text;
    {
      std::lock_guard lock(tableMutex);
      ListArray& list = Handle(params->Handle, "DoZorv5ListArrayToStr");
      // Frees the handle whether or not writing succeeds, so an array too large for a string is
      // lost as well. It is created after Handle has checked the number and destroyed before the
      // lock is released.
      struct Release {
        int32_t handle;
        ~Release() { table[size_t(handle - 1)].root.reset(); }
      } release{params->Handle};
      text = WriteArrayString(list);
    }
    SetResult(params->Result, text);
    params->ArrayStr = Keep(std::move(text), &params->ArrayStrLength);
  });
}

ZORV_ZAL_API void DoZorv5GetListArrayElement(TZorv5GetListArrayElementParams* params) {
  if (!params) return;
  ExportCall call;
  SetResult(params->Result, {});
  Guarded(params->Result, [&] {
    std::lock_guard lock(tableMutex);
    ListArray& root = Handle(params->Handle, "DoZorv5GetListArrayElement");
    std::vector<int32_t> path = PathOf(params->Indexes, params->IndexCount);
    if (path.empty()) return;
    ListElement* parent = nullptr;
    ListArray& level = Descend(root, path, false, &parent);
    int32_t k = path.back();
    if (k < 1 || size_t(k) > level.items.size()) ListIndexError(k - 1);
    const ListElement& e = level.items[size_t(k - 1)];
    if (e.text.empty()) return;
    char letter = e.text[0];
    // An array answers its element count as text. Other elements answer their stored text, so
    // "N1,5" gives the letter N and the value "1,5".
    std::string value = letter == 'A' ? Num(e.nested ? int64_t(e.nested->items.size()) : 0) : e.text.substr(1);
    params->TypeLetter = Keep(std::string(1, letter));
    SetResult(params->Result, value);
  });
}

ZORV_ZAL_API void DoZorv5SetListArrayElement(TZorv5SetListArrayElementParams* params) {
  if (!params) return;
  ExportCall call;
  std::string type = base::upper1251(params->TypeLetter ? params->TypeLetter : "");
  std::string value = TextOf(params->Value, params->ValueLength);
  // Does not use Guarded, because an error line is returned here through TypeLetter and Value and
  // not through a result variant.
  try {
    std::lock_guard lock(tableMutex);
    ListArray& root = Handle(params->Handle, "DoZorv5SetListArrayElement");
    char letter = type.empty() ? '\0' : type[0];
    switch (letter) {
      case 'A':
      case 'C':
      case 'S':
      case 'V':
      case 'W': break;
      case 'B':
      case 'F':
      case 'M':
      case 'O':
      // These types are stored without a value; whatever the caller passed is dropped.
      case 'U': value.clear(); break;
      case 'D':
        // Eight blanks are accepted as they are. Anything else is cut to 8 characters and must
        // then convert to a date other than 0.
        if (value != "        ") {
          value = value.substr(0, 8);
          auto julian = base::stod(value);
          if (value.size() != 8 || !julian || *julian == 0)
            throw EZorv5StrToArrException(W("Некорректное значение даты в формате ") + kQ + "YYYYMMDD" + kQ + ": " +
                                              kQ + value + kQ + W(". Его не удается преобразовать в формат даты."),
                                          "DoZorv5SetListArrayElement", 0, {});
        }
        break;
      case 'L': value = !value.empty() && base::upper1251(static_cast<unsigned char>(value[0])) == 'T' ? "T" : "F"; break;
      case 'N':
      // Position 0 marks an error outside any array string, so it is shown in the plain message
      // box.
      case 'R': StrToFloat2Sep(value, 0, {}); break;
      default:
        throw EZorv5StrToArrException(W("Недопустимое значение типа переменной: ") + kQ + type + kQ + ".",
                                      "DoZorv5SetListArrayElement", 0, {});
    }
    std::vector<int32_t> path = PathOf(params->Indexes, params->IndexCount);
    if (path.empty()) ListIndexError(-1);
    ListElement* parent = nullptr;
    // May already change the tree: elements on the way that are no arrays become empty ones.
    ListArray& level = Descend(root, path, true, &parent);
    int32_t k = path.back();
    if (k < 0 || size_t(k) > level.items.size()) ListIndexError(k - 1);
    // Index 0 names the level itself: the element that holds it, when there is one.
    ListElement* element = k > 0 ? &level.items[size_t(k - 1)] : parent;
    if (letter == 'A') {
      auto count = ParseCommaFloat(value);
      // NaN differs from its own floor and infinity exceeds the limit, so the conversion to
      // int64_t below is in range. A negative count passes, and Resize treats it as 0.
      if (!count || *count != std::floor(*count) || std::fabs(*count) > 1e9)
        throw EZorv5StrToArrException(W("Некорректное значение для установки размера массива: ") + kQ + value + kQ +
                                          W(". Его невозможно преобразовать в число."),
                                      "DoZorv5SetListArrayElement", 0, {});
      // Only path {0} arrives here without an element, and it resizes the top array. Paths {2} and
      // {2, 0} both resize the array in element 2.
      if (!element) {
        Resize(level, int64_t(*count));
      } else {
        if (!element->nested) element->nested = std::make_unique<ListArray>();
        element->text = "A";
        Resize(*element->nested, int64_t(*count));
      }
    } else {
      if (!element) ListIndexError(-1);  // the top array itself cannot become a value
      // Descend recognises an array by its nested list and not by its letter, so the list has to
      // go when the element becomes a value.
      element->nested.reset();
      element->text = type + value;
    }
    // Answers what was stored, so the caller sees the value after normalising, for example "1,5"
    // for "1.50".
    params->TypeLetter = Keep(type);
    params->Value = Keep(value, &params->ValueLength);
  } catch (...) {
    if (auto line = ReportArrayError()) {
      params->TypeLetter = Keep("E");
      params->Value = Keep(*line, &params->ValueLength);
    }
  }
}

ZORV_ZAL_API void DoZorv5GetArrayValueOrCount(TZorv5GetArrayValueOrCountParams* params) {
  if (!params) return;
  ExportCall call;
  SetResult(params->Result, {});
  Guarded(params->Result, [&] {
    SetResult(params->Result, ArrayValueOrCount(TextOf(params->ArrayStr, params->ArrayStrLength),
                                                PathOf(params->Indexes, params->IndexCount), params->WantValue != 0));
  });
}

ZORV_ZAL_API void DoZorv5ArrayFuncsParams(TZorv5ArrayFuncsOptionParams* params) {
  if (!params) return;
  ExportCall call;
  SetResult(params->Result, {});
  Guarded(params->Result, [&] {
    std::string name = base::upper1251(params->OptionName ? params->OptionName : "");
    std::string value = params->OptionValue ? params->OptionValue : "";
    std::lock_guard lock(optionsMutex);
    if (name == "LOG_FILE") {
      // The previous setting is answered before the new one replaces it, which lets a caller
      // restore it later.
      SetResult(params->Result, logFile);
      logFile = value;
    } else if (name == "RETURN_ERROR_IN_RESULT") {
      SetResult(params->Result, returnErrors);
      std::string upper = base::upper1251(value);
      // Any value containing a T in either case turns the option on, as does one with the byte
      // 0xC4, the letter Д in Windows-1251; all others turn it off.
      returnErrors = upper.find('T') != std::string::npos || upper.find('\xC4') != std::string::npos;
    } else if (params->Result) {
      *params->Result = TZorv5Variant{};  // unassigned
    }
  });
}

}  // extern "C"
