// Reading the sources of a query level by level: a record by number, index ranges (in file order
// or through keys kept in memory for an inner level), or the whole table.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <optional>

#include "platform/sql/query.h"

namespace zorv::sql::detail {

namespace {

dbf::Value keyValue(const Value& v) {
  dbf::Value d;
  if (v.isString()) d.type = 'C', d.text = std::string(rtrim(v.str()));
  else if (v.isNumeric()) d.type = 'N', d.number = v.asDouble();
  else if (v.isDate()) d.type = 'D', d.date = v.julian();
  else if (v.isLogical()) d.type = 'L', d.logical = v.logical();
  return d;
}

std::string keyBound(const Source& s, const Value& v, bool high) {
  if ((s.keyType == 'N' && !v.isNumeric()) || (s.keyType == 'D' && !v.isDate()) || (s.keyType == 'C' && !v.isString()))
    throw SqlError(ErrorCode::Type, sqlText("Несоответствие типа данных в условии на индексированный столбец"));
  dbf::Value d = keyValue(v);
  if (s.keyType == 'C') {
    std::string t = d.text.substr(0, size_t(s.keyLength));
    return high && t.empty() ? std::string(size_t(s.keyLength), '\xFF') : t;
  }
  return dbf::keyBytes(d, s.keyLength);
}

// Puts a level on the first record of its planned order within [lo, hi] (the whole order when
// both are empty), reading what others changed. The order is found by its tag name, since that
// read may bring in tags another user added or removed; false when the tag is gone.
bool positionInOrder(Source& s, const std::string& lo, const std::string& hi) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int o = s.t->orderByTag(s.tag);
    if (!o) return false;
    s.t->setOrder(o);
    if (!lo.empty() || !hi.empty()) s.t->setScope(lo, hi);
    s.t->goTop();
    if (s.t->orderByTag(s.tag) == o) return true;
  }
  return false;
}

// The records of a level's planned order within [lo, hi], from the index alone; false when the
// tag is gone (another user removed it since the plan).
bool recordsInRange(Source& s, const std::string& lo, const std::string& hi, std::vector<uint32_t>& recs) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int o = s.t->orderByTag(s.tag);
    if (!o) return false;
    s.t->setOrder(o);
    s.t->setScope(lo, hi);
    recs = s.t->scopeRecords();  // reads what others changed, tags included
    bool same = s.t->orderByTag(s.tag) == o;
    s.t->clearScope();
    s.t->setOrder(0);
    if (same) return true;
  }
  return false;
}

// Whether reading a level through its index beats reading the whole table: past a share of the
// table, visiting the records an index names costs more than reading them all (the share,
// EngineOptions::indexShare, is measured: docs/performance.md, BM_RangeShare).
bool indexPays(Source& s, const std::vector<uint32_t>& recs, const EngineOptions& opts) {
  constexpr size_t kAlwaysIndex = 1000;  // so few records never make a scan worth it
  if (recs.size() <= kAlwaysIndex) return true;
  return double(recs.size()) <= opts.indexShare * double(std::max<uint32_t>(s.t->recCount(), 1));
}

// Every record of a level, in file order. The outer level reads the table in large spans; a
// deeper level, read again for every row before it, steps through its records.
void readTable(Source& s, size_t k, const std::function<void(uint32_t)>& visit) {
  s.t->setOrder(0);
  if (k > 0) {
    for (s.t->goTop(); !s.t->eof(); s.t->skip(1)) visit(s.t->recNo());
    return;
  }
  std::vector<uint32_t> all(s.t->recCount());
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint32_t(i + 1);
  s.t->visitRecords(all, visit);
}

// The next key after `key` in byte order, or the one before it: with exact 8-byte keys the bound of
// a strict comparison. Empty when there is none.
std::string stepKey(std::string key, bool up) {
  for (size_t i = key.size(); i-- > 0;) {
    unsigned char b = static_cast<unsigned char>(key[i]);
    if (up ? b != 0xFF : b != 0x00) {
      key[i] = char(up ? b + 1 : b - 1);
      return key;
    }
    key[i] = char(up ? 0x00 : 0xFF);
  }
  return {};
}

// The key range of a level read through its order; false when it holds nothing (a NULL bound, or
// a strict bound past the last key).
bool keyRange(Query& q, Source& s, std::string& lo, std::string& hi) {
  if (s.loOpen) {
    lo = s.keyType == 'C' ? std::string() : dbf::numberKey(-DBL_MAX);
  } else {
    Value v = eval(q, *s.lo);
    if (v.isNil()) return false;
    lo = keyBound(s, v, false);
    if (s.loStrict && (lo = stepKey(lo, true)).empty()) return false;
  }
  if (s.hiOpen) {
    hi = s.keyType == 'C' ? std::string(size_t(s.keyLength), '\xFF') : dbf::numberKey(DBL_MAX);
  } else {
    Value v = eval(q, *s.hi);
    if (v.isNil()) return false;
    hi = keyBound(s, v, true);
    if (s.hiStrict && (hi = stepKey(hi, false)).empty()) return false;
  }
  return s.keyType == 'C' || lo <= hi;
}

bool keyConditionsHold(Query& q, const Source& s) {
  for (const BoundExpr* c : s.keyConds)
    if ((q.ex->guard.row(), truthOf(*q.ex, eval(q, *c)) != 1)) return false;
  return true;
}

// The kind of value a key map holds: 'C', 'N', 'D' or 'L'; 0 for any other.
char valueClass(const Value& v) {
  if (v.isString()) return 'C';
  if (v.isNumeric()) return 'N';
  if (v.isDate()) return 'D';
  if (v.isLogical()) return 'L';
  return 0;
}

// The key a value is looked up by: texts without trailing blanks, numbers as doubles.
std::string mapKey(const Value& v) {
  std::string k;
  appendKey(k, v);
  return k;
}

// Reads an inner level's rows into memory once, keyed by its column of the equality.
void loadKeyMap(Query& q, Source& s) {
  s.mapPrefix = s.mapClass == 'C' && s.mapOp == BinOp::Eq && s.mapColLeft && !q.ex->ctx.settings.exact;
  s.t->setOrder(0);
  s.rowOf.assign(size_t(s.t->recCount()) + 1, 0);
  const int nf = int(s.t->fields().size());
  for (s.t->goTop(); !s.t->eof(); s.t->skip(1)) {
    q.ex->guard.row();
    const uint32_t r = s.t->recNo();
    std::vector<Value> row;
    row.reserve(size_t(nf));
    for (int f = 0; f < nf; ++f) row.push_back(fieldValue(*s.t, f));
    const Value& v = row[size_t(s.mapCol->field)];
    if (v.isNil()) {
      // NULL equals nothing
    } else if (valueClass(v) != s.mapClass) {
      s.mapUsable = false;
    } else if (s.mapPrefix) {
      s.prefixKeys.emplace_back(std::string(v.str()), r);
    } else {
      s.keyMap[mapKey(v)].push_back(r);
    }
    s.rows.push_back(std::move(row));
    if (r >= s.rowOf.size()) s.rowOf.resize(size_t(r) + 1, 0);  // appended since the count
    s.rowOf[r] = uint32_t(s.rows.size());
    s.keyRecs.push_back(r);
  }
  std::sort(s.prefixKeys.begin(), s.prefixKeys.end());
  s.keysLoaded = true;
}

// The records of a key-mapped level whose column may equal `v` in the statement's comparison, in
// file order: every one that does is among them (the condition is tested on each again).
void visitCandidates(Query& q, Source& s, const Value& v, const std::function<void(uint32_t)>& visit) {
  std::vector<uint32_t> recs;
  auto add = [&](const std::string& key) {
    auto it = s.keyMap.find(key);
    if (it != s.keyMap.end()) recs.insert(recs.end(), it->second.begin(), it->second.end());
  };
  if (s.mapPrefix) {
    // "column = value" without EXACT: the texts that start with the value
    const std::string p(v.str());
    auto it = std::lower_bound(s.prefixKeys.begin(), s.prefixKeys.end(), std::make_pair(p, uint32_t(0)));
    for (; it != s.prefixKeys.end() && std::string_view(it->first).starts_with(p); ++it) recs.push_back(it->second);
  } else if (s.mapClass == 'C' && s.mapOp == BinOp::Eq && !s.mapColLeft && !q.ex->ctx.settings.exact) {
    // "value = column" without EXACT: the texts the value starts with (a start ending in a blank
    // has the key of a shorter one)
    const std::string_view p = v.str();
    for (size_t n = 0; n <= p.size(); ++n)
      if (n == 0 || (p[n - 1] != ' ' && p[n - 1] != '\0')) add(mapKey(Value::string(p.substr(0, n))));
  } else {
    // one key: its records are in file order already
    auto it = s.keyMap.find(mapKey(v));
    if (it == s.keyMap.end()) return;
    for (size_t i = 0; i < it->second.size(); ++i) visit(it->second[i]);
    return;
  }
  std::sort(recs.begin(), recs.end());
  for (uint32_t r : recs) visit(r);
}

}  // namespace

std::optional<int64_t> countInIndexRange(Query& q) {
  Source& s = q.src[0];
  std::string lo, hi;
  if (!keyRange(q, s, lo, hi)) return 0;
  std::vector<uint32_t> recs;
  if (!recordsInRange(s, lo, hi, recs)) return std::nullopt;
  // In file order without a sort: a mark per record, then the marked ones in turn.
  std::vector<bool> marked(size_t(s.t->recCount()) + 1, false);
  for (uint32_t r : recs)
    if (r < marked.size()) marked[r] = true;
  recs.clear();
  for (uint32_t r = 1; r < marked.size(); ++r)
    if (marked[r]) recs.push_back(r);
  // Only the records' deletion marks are looked at: hidden deleted ones are passed over.
  int64_t n = 0;
  s.t->visitRecords(recs, [&](uint32_t) {
    q.ex->guard.tick();
    ++n;
  });
  return n;
}

void walk(Query& q, size_t k, const std::function<void()>& emit) {
  if (k == q.src.size()) {
    emit();
    return;
  }
  Source& s = q.src[k];
  bool left = s.join == JoinKind::Left;
  bool matched = false;
  auto visit = [&](uint32_t r) {
    q.ex->guard.row();
    s.cur = r;
    if (!passes(q, s.on)) return;
    matched = true;
    if (passes(q, s.where)) walk(q, k + 1, emit);
    s.cur = r;
  };
  if (s.recno) {
    Value v = eval(q, *s.recno);
    if (v.isNumeric() && v.asDouble() >= 1 && v.asDouble() <= double(s.t->recCount())) {
      uint32_t r = uint32_t(v.asInteger());
      s.t->goTo(r);
      if (!s.t->deleted()) visit(r);
    }
  } else if (s.order) {
    std::string lo, hi;
    const bool empty = !keyRange(q, s, lo, hi);
    if (!empty && k > 0) {
      if (!s.keysLoaded) {
        if (!positionInOrder(s, {}, {}))
          throw SqlError(ErrorCode::Io, sqlText("Индекс ") + s.tag + sqlText(" таблицы ") + s.alias + sqlText(" был удален во время выполнения запроса"));
        s.rowOf.assign(size_t(s.t->recCount()) + 1, 0);
        int nf = int(s.t->fields().size());
        for (; !s.t->eof(); s.t->skip(1)) {
          q.ex->guard.row();
          uint32_t r = s.t->recNo();
          std::string key = s.t->currentKey();
          key.resize(size_t(s.keyLength), '\0');
          s.keys += key;
          s.keyRecs.push_back(r);
          std::vector<Value> row;
          row.reserve(size_t(nf));
          for (int f = 0; f < nf; ++f) row.push_back(fieldValue(*s.t, f));
          s.rows.push_back(std::move(row));
          if (r < s.rowOf.size()) s.rowOf[r] = uint32_t(s.rows.size());
        }
        s.t->setOrder(0);
        s.keysLoaded = true;
      }
      // keys whose prefix of the bound's length lies within [lo, hi]
      const size_t w = size_t(s.keyLength), n = s.keyRecs.size();
      const char* keys = s.keys.data();
      auto cmp = [&](size_t i, const std::string& b) {
        return std::memcmp(keys + i * w, b.data(), std::min(w, b.size()));
      };
      size_t a = 0, z = n;
      while (a < z) {  // first key >= lo
        size_t m = (a + z) / 2;
        int c = cmp(m, lo);
        if (c < 0 || (c == 0 && w < lo.size())) a = m + 1;
        else z = m;
      }
      for (size_t i = a; i < n && cmp(i, hi) <= 0; ++i) {
        uint32_t r = s.keyRecs[i];
        if (r < s.rowOf.size() && s.rowOf[r]) visit(r);
      }
    } else if (std::vector<uint32_t> recs; !empty && recordsInRange(s, lo, hi, recs) && indexPays(s, recs, q.ex->opts)) {
      // The records the index names, read in file order: one pass over the pages they lie in.
      // Deeper levels read other handles, so this one stays on its record while they run.
      std::sort(recs.begin(), recs.end());
      s.t->visitRecords(recs, visit);
    } else if (!empty) {
      // A plain read of the table with the condition the index stood for.
      s.t->clearScope();
      readTable(s, k, [&](uint32_t r) {
        s.cur = r;
        if (!keyConditionsHold(q, s)) return;
        visit(r);
      });
    }
  } else if (s.mapCol && k > 0) {
    if (!s.keysLoaded) loadKeyMap(q, s);
    if (!s.mapUsable) {
      for (size_t i = 0; i < s.keyRecs.size(); ++i) visit(s.keyRecs[i]);
    } else if (!s.keyMap.empty() || !s.prefixKeys.empty()) {  // else no row's column can be equal
      Value v = eval(q, *s.mapVal);
      if (v.isNil()) {
        // NULL equals nothing
      } else if (valueClass(v) != s.mapClass) {
        // every row, so that the comparison reports the mismatch as it does without the map
        for (size_t i = 0; i < s.keyRecs.size(); ++i) visit(s.keyRecs[i]);
      } else {
        visitCandidates(q, s, v, visit);
      }
    }
  } else {
    readTable(s, k, visit);
  }
  if (left && !matched) {
    s.cur = 0;
    if (passes(q, s.where)) walk(q, k + 1, emit);
  }
}

}  // namespace zorv::sql::detail
