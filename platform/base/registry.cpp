#include "platform/base/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

// File format, one item a line, Windows-1251 text:
//   [SOFTWARE\ZORV\Zorv5\33]
//   Name=s:text
//   Count=d:42
// An empty name is the key's default value. Bytes below 0x20, 0x7F, '%' and '=' are written as %XX,
// and so is a leading '[', ';' or '#', so any byte string survives and a line never splits.

namespace zorv::base {
// The hive's contents; a named namespace, as RegistryHive::Impl holds them.
namespace hive {

struct Value {
  std::string name;
  bool isDword = false;
  std::string text;
  uint32_t dword = 0;
};

struct Key {
  std::string name;  // as first written
  std::vector<Value> values;
};

using Keys = std::map<std::string, Key>;  // by upper-case (1251) name

}  // namespace hive

namespace {

using hive::Key;
using hive::Keys;
using hive::Value;

const char kHex[] = "0123456789ABCDEF";

std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    bool special = c < 0x20 || c == 0x7F || c == '%' || c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#'));
    if (special) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi << 4 | lo);
    i += 2;
  }
  return out;
}

// "\\Software\\\\Zorv\\" -> "Software\\Zorv"
std::string normalizeKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// `damaged` is set when a line is none of the above: such a file was not written by this store.
Keys parse(std::string_view text, bool& damaged) {
  Keys keys;
  Key* current = nullptr;
  damaged = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      current = nullptr;
      auto name = line.size() >= 2 && line.back() == ']' ? unescape(line.substr(1, line.size() - 2)) : std::nullopt;
      if (!name) {
        damaged = true;
        continue;
      }
      std::string key = normalizeKey(*name);
      auto& k = keys[upper1251(key)];
      if (k.name.empty()) k.name = key;
      current = &k;
      continue;
    }
    size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos || line.size() < eq + 3 || line[eq + 2] != ':') {
      damaged = true;
      continue;
    }
    auto name = unescape(line.substr(0, eq));
    char type = line[eq + 1];
    std::string_view data = line.substr(eq + 3);
    Value v;
    bool read = false;
    if (name && type == 's') {
      auto t = unescape(data);
      read = t.has_value();
      if (read) v.text = std::move(*t);
    } else if (name && type == 'd') {
      auto r = std::from_chars(data.data(), data.data() + data.size(), v.dword);
      read = r.ec == std::errc() && r.ptr == data.data() + data.size();
      v.isDword = true;
    }
    if (!read) {
      damaged = true;
      continue;
    }
    v.name = *name;
    auto& values = current->values;
    auto it = std::find_if(values.begin(), values.end(), [&](const Value& x) { return equalNoCase1251(x.name, v.name); });
    if (it != values.end())
      *it = std::move(v);
    else
      values.push_back(std::move(v));
  }
  return keys;
}

bool isUnder(const std::string& folded, const std::string& parent) {
  return parent.empty() || (folded.size() > parent.size() && folded.compare(0, parent.size(), parent) == 0 &&
                            folded[parent.size()] == '\\');
}

std::string serialize(const Keys& keys) {
  std::string out = "; Zorv-5 settings (Windows-1251)\n";
  for (const auto& [folded, key] : keys) {
    if (key.values.empty()) {
      // A key that only holds subkeys is implied by them; an empty leaf is kept.
      auto next = keys.lower_bound(folded + '\\');
      if (next != keys.end() && isUnder(next->first, folded)) continue;
    }
    out += '[' + escape(key.name) + "]\n";
    for (const auto& v : key.values) {
      out += escape(v.name);
      out += v.isDword ? "=d:" + std::to_string(v.dword) : "=s:" + escape(v.text);
      out += '\n';
    }
  }
  return out;
}

// Said once per damaged content; the store sits below the error log, so it goes to stderr.
void tellDamage(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace

struct RegistryHive::Impl {
  mutable std::mutex mutex;
  std::string path;
  Keys keys;
  std::optional<std::string> damagedKept;  // the damaged content last kept aside
  std::optional<std::string> damagedTold;  // the damaged content last told of

  // A damaged file gives what can be read of it (the rest takes the callers' defaults) and is kept as "<file>.bad" before
  // a write replaces it; an older, different copy stays and the next free name of .bad2 ... .bad9
  // is taken. A copy already holding these bytes means the damage was told: nothing is written.
  // False when no copy could be made: the damaged file must then not be overwritten.
  bool keepDamaged(const std::string& text) {
    if (damagedKept == text) return true;
    auto copyName = [this](int i) { return path + ".bad" + (i > 1 ? std::to_string(i) : std::string()); };
    const int kCopies = 9;
    for (int i = 1; i <= kCopies; ++i) {
      if (readFile(copyName(i)) == text) {
        damagedKept = text;
        return true;
      }
    }
    std::string copy = copyName(kCopies);
    for (int i = 1; i < kCopies; ++i) {
      if (!fileExists(copyName(i)) && !folderExists(copyName(i))) {
        copy = copyName(i);
        break;
      }
    }
    bool kept = writeCopy(copy, text);
    if (kept)
      tellDamage("Файл настроек «" + path + "» повреждён и сохранён как «" + copy +
                 "»; его нечитаемые строки пропущены.");
    else if (damagedTold != text)
      tellDamage("Файл настроек «" + path + "» повреждён, а его копию «" + copy +
                 "» записать не удалось; его нечитаемые строки пропущены, файл не перезаписывается.");
    damagedTold = text;
    if (kept) damagedKept = text;
    return kept;
  }

  // The copy is made with the damaged file's mode (a machine hive holds keys only its owner reads).
  bool writeCopy(const std::string& copy, const std::string& text) {
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    return writeFileAside(copy, [&](const std::string& aside, std::string*) {
      int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd < 0) return false;
      bool ok = ::fchmod(fd, mode) == 0;
      for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
      }
      return (::close(fd) == 0) && ok;
    });
  }

  // The file's hive, all that could be read of it; `writable` is false when it is damaged and no
  // copy of it could be kept, so a write must not replace it.
  Keys read(bool& writable) {
    writable = true;
    auto text = readFile(path);
    if (!text) return Keys{};
    bool damaged = false;
    Keys read = parse(*text, damaged);
    if (damaged) writable = keepDamaged(*text);
    return read;
  }

  void load() {
    bool writable = true;
    keys = read(writable);
  }

  const Value* find(std::string_view key, std::string_view name) const {
    auto k = keys.find(upper1251(normalizeKey(key)));
    if (k == keys.end()) return nullptr;
    for (const auto& v : k->second.values)
      if (equalNoCase1251(v.name, name)) return &v;
    return nullptr;
  }

  // Applies `change` to the file's current content (another process may have written it since we
  // read it) and saves; the hive in memory changes only when the file was written.
  template <class F>
  bool modify(F change, bool create = false) {
    if (path.empty()) return false;
    FileLock lock(path, create);
    bool writable = true;
    Keys next = read(writable);
    if (!writable) return false;
    if (!change(next)) {
      keys = std::move(next);
      return false;
    }
    if (!writeFileAtomic(path, serialize(next))) return false;
    keys = std::move(next);
    return true;
  }

  bool setValue(std::string_view key, std::string_view name, Value v) {
    std::string k = normalizeKey(key);
    return modify([&](Keys& keys) {
      auto& entry = keys[upper1251(k)];
      if (entry.name.empty()) entry.name = k;
      for (auto& x : entry.values) {
        if (equalNoCase1251(x.name, name)) {
          v.name = x.name;
          x = std::move(v);
          return true;
        }
      }
      v.name = std::string(name);
      entry.values.push_back(std::move(v));
      return true;
    }, true);
  }
};

RegistryHive::RegistryHive(std::string path) : d(std::make_unique<Impl>()) {
  d->path = std::move(path);
  d->load();
}

RegistryHive::~RegistryHive() = default;

const std::string& RegistryHive::path() const {
  std::lock_guard lock(d->mutex);
  return d->path;
}

void RegistryHive::open(std::string path) {
  std::lock_guard lock(d->mutex);
  d->path = std::move(path);
  d->load();
}

void RegistryHive::reload() {
  std::lock_guard lock(d->mutex);
  d->load();
}

std::optional<std::string> RegistryHive::getString(std::string_view key, std::string_view name) const {
  std::lock_guard lock(d->mutex);
  const Value* v = d->find(key, name);
  if (!v || v->isDword) return std::nullopt;
  return v->text;
}

std::optional<uint32_t> RegistryHive::getDword(std::string_view key, std::string_view name) const {
  std::lock_guard lock(d->mutex);
  const Value* v = d->find(key, name);
  if (!v || !v->isDword) return std::nullopt;
  return v->dword;
}

std::string RegistryHive::readString(std::string_view key, std::string_view name, std::string_view def) const {
  auto v = getString(key, name);
  return v ? *v : std::string(def);
}

uint32_t RegistryHive::readDword(std::string_view key, std::string_view name, uint32_t def) const {
  return getDword(key, name).value_or(def);
}

bool RegistryHive::setString(std::string_view key, std::string_view name, std::string_view value) {
  std::lock_guard lock(d->mutex);
  Value v;
  v.text = std::string(value);
  return d->setValue(key, name, std::move(v));
}

bool RegistryHive::setDword(std::string_view key, std::string_view name, uint32_t value) {
  std::lock_guard lock(d->mutex);
  Value v;
  v.isDword = true;
  v.dword = value;
  return d->setValue(key, name, std::move(v));
}

bool RegistryHive::deleteValue(std::string_view key, std::string_view name) {
  std::lock_guard lock(d->mutex);
  std::string k = upper1251(normalizeKey(key));
  return d->modify([&](Keys& keys) {
    auto it = keys.find(k);
    if (it == keys.end()) return false;
    auto& values = it->second.values;
    auto v = std::find_if(values.begin(), values.end(), [&](const Value& x) { return equalNoCase1251(x.name, name); });
    if (v == values.end()) return false;
    values.erase(v);
    return true;
  });
}

bool RegistryHive::deleteKey(std::string_view key) {
  std::lock_guard lock(d->mutex);
  std::string k = upper1251(normalizeKey(key));
  if (k.empty()) return false;  // the root stays
  return d->modify([&](Keys& keys) {
    bool removed = false;
    for (auto it = keys.begin(); it != keys.end();) {
      if (it->first == k || isUnder(it->first, k)) {
        it = keys.erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
    return removed;
  });
}

bool RegistryHive::keyExists(std::string_view key) const {
  std::lock_guard lock(d->mutex);
  std::string k = upper1251(normalizeKey(key));
  if (k.empty()) return true;
  if (d->keys.count(k)) return true;
  auto it = d->keys.lower_bound(k + '\\');
  return it != d->keys.end() && isUnder(it->first, k);
}

std::vector<std::string> RegistryHive::valueNames(std::string_view key) const {
  std::lock_guard lock(d->mutex);
  std::vector<std::string> names;
  auto it = d->keys.find(upper1251(normalizeKey(key)));
  if (it != d->keys.end())
    for (const auto& v : it->second.values) names.push_back(v.name);
  return names;
}

std::vector<std::string> RegistryHive::subKeys(std::string_view key) const {
  std::lock_guard lock(d->mutex);
  std::string k = upper1251(normalizeKey(key));
  std::vector<std::string> names;
  std::set<std::string> seen;
  // Keys under k share the prefix "k\\" and so sit together in the map's order.
  auto it = k.empty() ? d->keys.begin() : d->keys.lower_bound(k + '\\');
  for (; it != d->keys.end() && isUnder(it->first, k); ++it) {
    size_t start = k.empty() ? 0 : k.size() + 1;
    size_t end = it->first.find('\\', start);
    size_t len = end == std::string::npos ? std::string::npos : end - start;
    if (seen.insert(it->first.substr(start, len)).second) names.push_back(it->second.name.substr(start, len));
  }
  return names;
}

namespace {

std::string defaultPath(Hive hive) {
  if (hive == Hive::LocalMachine) {
    if (const char* p = std::getenv("ZORV_MACHINE_REG"); p && *p) return p;
    std::string inst = installationFolder();
    return inst.empty() ? std::string() : joinPath(inst, "etc/machine.reg");
  }
  if (const char* p = std::getenv("ZORV_USER_REG"); p && *p) return p;
  std::string config = userFolder(UserFolder::Config);
  return config.empty() ? std::string() : joinPath(config, "user.reg");
}

}  // namespace

RegistryHive& registry(Hive hive) {
  static RegistryHive machine(defaultPath(Hive::LocalMachine));
  static RegistryHive user(defaultPath(Hive::CurrentUser));
  return hive == Hive::LocalMachine ? machine : user;
}

void setRegistryPath(Hive hive, std::string path) { registry(hive).open(std::move(path)); }

}  // namespace zorv::base
