/*
 * Keeps an ini file in memory as a list of lines and edits those lines in place, so comments and
 * unknown text survive a write. Public calls that touch the lines take the object's mutex and then
 * refresh, which reads the file again only if its stamp has changed. Writers also take the file
 * lock before refreshing and hold it until save has replaced the file. Inside a change set that
 * lock is already held, refresh does nothing, and save only notes that something changed until the
 * outermost commit.
 */
#include "platform/base/inifile.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace zorv::base {
namespace {

constexpr size_t npos = std::string::npos;

std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// "[name]" (with blanks around) -> name
std::optional<std::string_view> sectionName(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == npos) return std::nullopt;
  return trim(t.substr(1, close - 1));
}

// "key = value" -> key; comments and lines without '=' have none.
std::optional<std::string_view> keyName(std::string_view line) {
  std::string_view t = trim(line);
  // A line starting with '[' is refused even without a closing bracket, so a broken header is
  // neither a section nor a key.
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == npos) return std::nullopt;
  return trim(t.substr(0, eq));
}

// Expects a line that keyName accepted. Only the first '=' separates, so "a=b=c" gives "b=c". One
// matching pair of quotes is removed after trimming, which lets a quoted value keep its outer
// blanks; the length test stops a lone quote from counting as a pair.
std::string valueOf(std::string_view line) {
  std::string_view v = trim(line.substr(line.find('=') + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != npos; }

// Reads decimal, or hexadecimal after "$" or "0x", with an optional sign in front: "$1F" is 31 and
// "-0x10" is -16.
std::optional<long> parseInteger(std::string_view text) {
  std::string t(trim(text));
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (t[i] == '-' || t[i] == '+') negative = t[i++] == '-';
  int base = 10;
  if (t.compare(i, 1, "$") == 0) {
    base = 16;
    i += 1;
  } else if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  }
  // strtol would itself skip blanks and take a second sign, so the first character must be a digit
  // here; this refuses "--5" and "- 5".
  if (i >= t.size() || !std::isxdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(t.c_str() + i, &end, base);
  // Overflow and trailing text both reject the whole value: "12ab" gives nothing, not 12.
  if (errno != 0 || *end != '\0') return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

// State behind one IniFile. Its methods do not lock the mutex themselves, so the caller must hold
// it.
struct IniFile::Impl {
  std::mutex mutex;
  std::string path;
  std::vector<std::string> lines;
  std::string eol = "\r\n";
  // What the file was when read, to notice writes by other objects or processes.
  bool known = false;
  // Zeroed when the file was missing or could not be read; refresh takes inode 0 as that mark.
  struct stat seen {};
  // An open change set: its depth, the lock it holds and whether it changed anything.
  int changeDepth = 0;
  std::unique_ptr<FileLock> changeLock;
  bool changed = false;

  void refresh() {
    if (changeDepth > 0) return;  // the set's own text is the truth until it is written
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (known && exists && st.st_ino == seen.st_ino && st.st_dev == seen.st_dev && st.st_size == seen.st_size &&
        st.st_mtim.tv_sec == seen.st_mtim.tv_sec && st.st_mtim.tv_nsec == seen.st_mtim.tv_nsec)
      return;
    if (known && !exists && seen.st_ino == 0) return;
    // Everything is reset before reading, so a failed read leaves an empty text and a zero stamp,
    // and a later refresh tries an existing file again.
    lines.clear();
    seen = {};
    known = true;
    auto text = exists ? readFile(path) : std::nullopt;
    if (!text) return;
    // The stamp was taken before the read. If another process writes in between, the older stamp
    // will differ at the next refresh and force a new read.
    seen = st;
    bool crlf = false;
    size_t pos = 0;
    while (pos < text->size()) {
      size_t end = text->find('\n', pos);
      if (end == npos) end = text->size();
      std::string line = text->substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        crlf = true;
      }
      lines.push_back(std::move(line));
      pos = end + 1;
    }
    // One CRLF line is enough for the whole file to be saved with CRLF; an empty or new file gets
    // it too.
    eol = crlf || lines.empty() ? "\r\n" : "\n";
  }

  bool save() {
    if (changeDepth > 0) {
      changed = true;
      return true;
    }
    std::string text;
    for (const auto& l : lines) text += l + eol;
    if (!writeFileAtomic(path, text)) {
      // The lines still hold the change that was not written; clearing the flag makes the next
      // refresh throw them away.
      known = false;  // re-read the file as it is
      return false;
    }
    ::stat(path.c_str(), &seen);
    known = true;
    return true;
  }

  // The file's lock for one read-modify-write; none inside a change set, which holds it already.
  std::unique_ptr<FileLock> lockForWrite(bool create) const {
    return changeDepth > 0 ? nullptr : std::make_unique<FileLock>(path, create);
  }

  // Gives the first match at or after from, so where a section name occurs twice, reads and key
  // writes use only the first one.
  size_t findSection(std::string_view name, size_t from = 0) const {
    for (size_t i = from; i < lines.size(); ++i) {
      auto s = sectionName(lines[i]);
      if (s && equalNoCase1251(*s, name)) return i;
    }
    return npos;
  }

  size_t sectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && !sectionName(lines[i])) ++i;
    return i;
  }

  // Accepts npos as the header, so a findSection result can be passed straight in.
  size_t findKey(size_t header, std::string_view key) const {
    if (header == npos) return npos;
    for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
      auto k = keyName(lines[i]);
      if (k && equalNoCase1251(*k, key)) return i;
    }
    return npos;
  }

  std::optional<std::string> read(std::string_view section, std::string_view key) {
    refresh();
    size_t line = findKey(findSection(section), trim(key));
    if (line == npos) return std::nullopt;
    return valueOf(lines[line]);
  }
};

IniFile::IniFile(std::string path) : d(std::make_unique<Impl>()) { d->path = std::move(path); }

void IniFile::beginChanges() {
  std::lock_guard lock(d->mutex);
  if (d->changeDepth > 0) {
    ++d->changeDepth;
    return;
  }
  // The lock comes before the refresh, otherwise another writer could save in between and be
  // overwritten. The refresh must also come before the depth is raised, since it does nothing
  // inside a set.
  d->changeLock = std::make_unique<FileLock>(d->path);
  d->refresh();  // the file as it is now, under the lock
  d->changeDepth = 1;
  d->changed = false;
}

bool IniFile::commitChanges() {
  std::lock_guard lock(d->mutex);
  // An inner commit only lowers the depth, and a commit without an open set does nothing; both
  // report true.
  if (d->changeDepth == 0 || --d->changeDepth > 0) return true;
  // The depth is already 0, so save really writes here, and the lock is released only afterwards.
  // A set without changes leaves the file untouched.
  bool ok = !d->changed || d->save();
  d->changed = false;
  d->changeLock.reset();
  return ok;
}

IniFile::~IniFile() = default;

const std::string& IniFile::path() const { return d->path; }

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  std::lock_guard lock(d->mutex);
  auto v = d->read(section, key);
  return v ? *v : std::string(def);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
  std::lock_guard lock(d->mutex);
  auto v = d->read(section, key);
  if (!v) return def;
  auto n = parseInteger(*v);
  // Text that is not a number, or a number that does not fit an int, gives the default just as a
  // missing key does.
  return n && *n >= INT_MIN && *n <= INT_MAX ? int(*n) : def;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  // Only numbers count: "0" is false, other integers that fit are true, and a word such as "true"
  // gives the default.
  return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view k = trim(key);
  // A line break, or a key that reads as something else, would change the file's structure.
  if (hasLineBreak(section) || section.find(']') != npos || k.empty() || hasLineBreak(k) ||
      k.find('=') != npos || k.front() == '[' || k.front() == ';' || hasLineBreak(value))
    return false;
  std::lock_guard lock(d->mutex);
  auto fileLock = d->lockForWrite(true);
  d->refresh();
  std::string newLine = std::string(k) + "=" + std::string(value);
  size_t header = d->findSection(section);
  if (header == npos) {
    d->lines.push_back("[" + std::string(trim(section)) + "]");
    d->lines.push_back(newLine);
    return d->save();
  }
  size_t line = d->findKey(header, k);
  if (line != npos) {
    auto old = keyName(d->lines[line]);
    // The line is rebuilt without blanks around the key or '=': writing 2 to "port" turns " Port =
    // 1" into "Port=2".
    d->lines[line] = std::string(*old) + "=" + std::string(value);  // keep the key's spelling
  } else {
    size_t at = header + 1;  // after the section's last non-blank line
    // Blank lines before the next header stay below the new key: with "[a]", "x=1", "", "[b]" the
    // insertion index is 2.
    for (size_t i = header + 1, end = d->sectionEnd(header); i < end; ++i)
      if (!trim(d->lines[i]).empty()) at = i + 1;
    d->lines.insert(d->lines.begin() + static_cast<std::ptrdiff_t>(at), newLine);
  }
  return d->save();
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
  return writeString(section, key, std::to_string(value));
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
  std::lock_guard lock(d->mutex);
  auto fileLock = d->lockForWrite(false);
  d->refresh();
  size_t line = d->findKey(d->findSection(section), trim(key));
  if (line == npos) return false;
  // Removes only the first match; a later duplicate of the key in the section then becomes the one
  // that reads find.
  d->lines.erase(d->lines.begin() + static_cast<std::ptrdiff_t>(line));
  return d->save();
}

bool IniFile::eraseSection(std::string_view section) {
  std::lock_guard lock(d->mutex);
  auto fileLock = d->lockForWrite(false);
  d->refresh();
  bool erased = false;
  // After the erase, the same index holds the line that followed the section, so the search
  // resumes there and also finds a duplicate standing directly behind.
  for (size_t header = d->findSection(section); header != npos; header = d->findSection(section, header)) {
    size_t end = d->sectionEnd(header);
    d->lines.erase(d->lines.begin() + static_cast<std::ptrdiff_t>(header),
                   d->lines.begin() + static_cast<std::ptrdiff_t>(end));
    erased = true;
  }
  return erased && d->save();
}

bool IniFile::sectionExists(std::string_view section) const {
  std::lock_guard lock(d->mutex);
  d->refresh();
  return d->findSection(section) != npos;
}

std::vector<std::string> IniFile::sections() const {
  std::lock_guard lock(d->mutex);
  d->refresh();
  std::vector<std::string> out;
  for (const auto& l : d->lines) {
    auto s = sectionName(l);
    if (!s) continue;
    bool seen = false;
    // Names differing only in letter case are listed once, in the first spelling, because lookups
    // treat them as one section.
    for (const auto& o : out) seen |= equalNoCase1251(o, *s);
    if (!seen) out.emplace_back(*s);
  }
  return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::lock_guard lock(d->mutex);
  d->refresh();
  std::vector<std::string> out;
  size_t header = d->findSection(section);
  if (header == npos) return out;
  // Unlike section names, repeated keys are not merged, so a duplicate appears again in the list.
  for (size_t i = header + 1, end = d->sectionEnd(header); i < end; ++i)
    if (auto k = keyName(d->lines[i])) out.emplace_back(*k);
  return out;
}

}  // namespace zorv::base
