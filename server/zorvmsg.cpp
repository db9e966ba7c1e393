/*
 * Loads a message catalogue: load_zorvmsg_dat reads the file, lzw_expand unpacks it and parse
 * splits the text into three tables. The expander rebuilds its dictionary from the codes as it
 * reads them, and the parser finds the tables through numbers at the end of the text. The third
 * table is sorted during parsing, and findFunction's binary search depends on that order.
 */
#include "zorvmsg.h"

#include <algorithm>
#include <tuple>
#include <new>
#include <optional>

#include "messages.h"
#include "platform/base/text.h"
#include "xutil.h"

namespace zorv {

namespace {

class BitReader {
public:
  explicit BitReader(std::string_view in) : in_(in) {}
  // The next 14-bit code, most significant bit first; -1 when the input ends.
  int next() {
    // A remainder shorter than one code counts as the end of input. Codes run across byte borders:
    // the bytes 01 04 (hex) begin with the code 65, and their last two bits belong to the next
    // code.
    if ((in_.size() * 8) - bit_ < static_cast<std::size_t>(kLzwBits)) return -1;
    int v = 0;
    for (int i = 0; i < kLzwBits; ++i, ++bit_) {
      unsigned char byte = static_cast<unsigned char>(in_[bit_ / 8]);
      v = (v << 1) | ((byte >> (7 - bit_ % 8)) & 1);
    }
    return v;
  }

private:
  std::string_view in_;
  std::size_t bit_ = 0;
};

// A dictionary string is stored as its last byte plus the code of the string before it. The length
// is kept so that space can be reserved before the chain is walked backwards.
struct Entry {
  int prefix;  // -1 for the single bytes
  unsigned char byte;
  uint32_t length;
};

}  // namespace

LzwResult lzw_expand(std::string_view in, std::string& out, std::size_t maxOut, uint64_t* sum) {
  out.clear();
  std::vector<Entry> dict;
  try {
    // Indexes 0 to 0x3FFE; the end code needs no entry.
    dict.resize(kLzwEnd);
  } catch (const std::bad_alloc&) {
    return LzwResult::NoMemory;
  }
  for (int i = 0; i < kLzwFirstCode; ++i) dict[i] = {-1, static_cast<unsigned char>(i), 1};

  // Writes the string of a defined code at the end of `out`, last byte first.
  auto emit = [&](int code) {
    uint32_t len = dict[code].length;
    // `out` is never longer than maxOut here, so the subtraction cannot wrap.
    if (len > maxOut - out.size()) return false;
    std::size_t end = out.size() + len;
    out.resize(end);
    for (int c = code; c >= 0; c = dict[c].prefix) out[--end] = static_cast<char>(dict[c].byte);
    return true;
  };

  BitReader bits(in);
  int code = bits.next();
  // The first code must be a single byte, as nothing else is defined yet.
  if (code < 0 || code >= kLzwFirstCode || maxOut < 1) return LzwResult::Damaged;
  try {
    out.push_back(static_cast<char>(code));
    int prev = code;
    unsigned char first = static_cast<unsigned char>(code);
    int nextFree = kLzwFirstCode;
    for (;;) {
      code = bits.next();
      if (code < 0) return LzwResult::Damaged;  // the end code never came
      if (code == kLzwEnd) break;
      // A code already in the dictionary. Its first byte is read back from the output, because it
      // also completes the entry defined below.
      if (code < nextFree) {
        std::size_t at = out.size();
        if (!emit(code)) return LzwResult::Damaged;
        first = static_cast<unsigned char>(out[at]);
      } else if (code == nextFree) {
        // The code being defined right now: the previous string and its own first byte.
        if (!emit(prev) || out.size() >= maxOut) return LzwResult::Damaged;
        out.push_back(static_cast<char>(first));
      } else {
        return LzwResult::Damaged;
      }
      // Each code after the first defines one entry until the dictionary is full; after that it
      // stays as it is. An entry's prefix is always a lower code, so the walk in emit ends.
      if (nextFree <= kLzwLastCode) {
        dict[nextFree] = {prev, first, dict[prev].length + 1};
        ++nextFree;
      }
      prev = code;
    }
  } catch (const std::bad_alloc&) {
    return LzwResult::NoMemory;
  }
  if (sum) {
    uint64_t s = 0;
    for (unsigned char c : out) s += c;
    *sum = s;
  }
  return LzwResult::Ok;
}

namespace {

// Gives exactly `w` bytes: longer values are cut, shorter ones padded with blanks, so "7" at width
// 2 becomes "7 ".
std::string fit(std::string_view v, std::size_t w) {
  std::string s(v.substr(0, w));
  s.resize(w, ' ');
  return s;
}

// Reads rows of `fields` fields from `pos` to no further than `limit`.
class RowReader {
public:
  RowReader(std::string_view text, std::size_t pos, std::size_t limit)
      : t_(text), pos_(pos), limit_(limit) {}
  // Every field, the last one included, must end in a TAB, followed by one row-end character of
  // any value: "a\tb\t\n" is a row of two. The views point into the parsed text and are valid only
  // as long as it is.
  bool row(std::vector<std::string_view>& out, std::size_t fields) {
    out.clear();
    for (std::size_t f = 0; f < fields; ++f) {
      std::size_t end = pos_;
      while (end < limit_ && t_[end] != '\t' && t_[end] != '\0') ++end;
      if (end >= limit_ || t_[end] != '\t') return false;
      out.push_back(t_.substr(pos_, end - pos_));
      pos_ = end + 1;
    }
    if (pos_ >= limit_) return false;  // the row end character
    ++pos_;
    return true;
  }

private:
  std::string_view t_;
  std::size_t pos_, limit_;
};

}  // namespace

bool xmsgcatalog::parse(std::string_view text) {
  subsystems_.clear();
  branches_.clear();
  menuFunctions_.clear();
  // Cut first, because the closing numbers are located from the end of the text.
  auto nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() < 48) return false;
  // The last 48 characters are six hexadecimal numbers of eight digits. All six must be readable,
  // though the fifth is not used further.
  const std::size_t limit = text.size() - 48;
  uint32_t n[6];
  for (int i = 0; i < 6; ++i) {
    auto v = base::parseHex32(text.substr(limit + 8 * i, 8));
    if (!v) return false;
    n[i] = *v;
  }
  // Held in 64 bits so that adding two 32-bit lengths cannot wrap past the check. With len1 100
  // and len2 50, the tables start at 0, 100 and 150.
  const uint64_t len1 = n[0], count1 = n[1], len2 = n[2], count2 = n[3], count3 = n[5];
  if (len1 > limit || len1 + len2 > limit) return false;
  // Every row takes at least one character per field: counts beyond that are damage.
  if (count1 > limit || count2 > limit || count3 > limit) return false;

  // Rows are gathered in local tables and moved to the members only when all three are complete,
  // so damage in a later row leaves the members empty.
  std::vector<SubsystemRow> t1;
  std::vector<BranchRow> t2;
  std::vector<MenuFunctionRow> t3;
  std::vector<std::string_view> f;
  RowReader r1(text, 0, limit);
  for (uint64_t i = 0; i < count1; ++i) {
    if (!r1.row(f, 5)) return false;
    t1.push_back({fit(f[0], 38), fit(f[1], 11), std::string(f[2]), std::string(f[3]), fit(f[4], 2)});
  }
  RowReader r2(text, len1, limit);
  for (uint64_t i = 0; i < count2; ++i) {
    if (!r2.row(f, 6)) return false;
    t2.push_back({fit(f[0], 38), fit(f[1], 1), fit(f[2], 1), std::string(f[3]), std::string(f[4]),
                  fit(f[5], 1), "0"});
  }
  RowReader r3(text, len1 + len2, limit);
  for (uint64_t i = 0; i < count3; ++i) {
    if (!r3.row(f, 3)) return false;
    // Cut but not padded, unlike the GUIDs of the other two tables; keys given to findFunction
    // must match without added blanks.
    t3.push_back({std::string(f[0].substr(0, 38)), std::string(f[1].substr(0, 38)),
                  std::string(f[2].substr(0, 38))});
  }
  // Lookups halve the table, so it is kept in their order whatever order the file had.
  std::stable_sort(t3.begin(), t3.end(), [](const MenuFunctionRow& a, const MenuFunctionRow& b) {
    return std::tie(a.subsystemGuid, a.menuGuid) < std::tie(b.subsystemGuid, b.menuGuid);
  });
  subsystems_ = std::move(t1);
  branches_ = std::move(t2);
  menuFunctions_ = std::move(t3);
  return true;
}

bool xmsgcatalog::load_zorvmsg_dat(std::string_view path) {
  auto data = file_read(path);
  if (!data || data->size() <= 4) return false;
  // The last four bytes of the file are not part of the compressed stream.
  std::string_view stream(data->data(), data->size() - 4);
  std::string text;
  // Limits the output by the input size: 1000 bytes may expand to 4,096,000, and from 16,384 bytes
  // on kMaxText is the limit.
  std::size_t maxOut = std::min<std::size_t>(kMaxText, stream.size() * 4096);
  LzwResult r = lzw_expand(stream, text, maxOut);
  if (r != LzwResult::Ok) {
    if (r == LzwResult::NoMemory) serverLog().debug_print(msg::kExpandError);
    return false;
  }
  return parse(text);
}

const MenuFunctionRow* xmsgcatalog::findFunction(std::string_view subsystemGuid,
                                                 std::string_view menuGuid) const {
  // The key order, subsystem before menu node, must stay the same as in parse's sort. lower_bound
  // gives the first row not below the key, so equality is checked separately.
  auto it = std::lower_bound(menuFunctions_.begin(), menuFunctions_.end(), std::pair(subsystemGuid, menuGuid),
                             [](const MenuFunctionRow& a, const std::pair<std::string_view, std::string_view>& k) {
                               return std::pair<std::string_view, std::string_view>(a.subsystemGuid, a.menuGuid) < k;
                             });
  if (it == menuFunctions_.end() || it->subsystemGuid != subsystemGuid || it->menuGuid != menuGuid)
    return nullptr;
  return &*it;
}

std::string xmsgcatalog::get_branchtune() const {
  std::string out;
  for (const BranchRow& row : branches_) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      out += row[i];
      out += i + 1 < row.size() ? "\t" : "\r\n";
    }
  }
  return out;
}

}  // namespace zorv
