// A compiled filter evaluated over one million in-memory records, the way the DBF engine runs a
// filter during a scan: fields bound to slots at compile time, values read from the record bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/xbase/context.h"
#include "platform/xbase/expr.h"

namespace {

using namespace zorv::xbase;

// Times two compiled expressions, a filter and an index key, over a million generated records held
// in memory. Table plays both of the caller's roles: as Resolver it turns field names into slot
// numbers during compile, and as Context it reads those slots from the record that current points
// at. Each benchmark compiles once, outside the timed loop, and must move current to a record
// before it calls eval.
constexpr int kRecords = 1000000;
constexpr size_t kNameWidth = 30;

struct Table : Resolver, Context {
  struct Record {
    char name[kNameWidth];
    double sum;
    int64_t order;
  };
  std::vector<Record> records;
  const Record* current = nullptr;

  Table() {
    const char* names[] = {"Иван", "иван", "Пётр", "Иванов", "Сидор", "ИВАН", "Мария", "Анна"};
    std::vector<std::string> cp1251;
    for (const char* n : names) cp1251.push_back(zorv::base::utf8ToCp1251(n));
    records.resize(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      const std::string& n = cp1251[size_t(i % 8)];
      // Names are blank-padded to 30 bytes with no terminator, so a reader must take the full
      // width and not treat the field as a C string.
      std::memset(records[size_t(i)].name, ' ', kNameWidth);
      std::memcpy(records[size_t(i)].name, n.data(), n.size());
      // 37 shares no factor with 200, so 200 consecutive records take each value from 0 to 199
      // once and 99 of them pass SUM>100; record 3 gets 111.
      records[size_t(i)].sum = (i * 37) % 200;
      records[size_t(i)].order = i;
    }
  }
  Binding resolveName(std::string_view, std::string_view name) override {
    // The slot numbers given here must match the ones getName tests.
    if (name == "NAME") return {Binding::Field, 0, 0};
    if (name == "SUM") return {Binding::Field, 1, 0};
    if (name == "ORDERBY") return {Binding::Field, 2, 0};
    return {};
  }
  Value getName(const Node& n) override {
    if (n.bind.kind == Binding::Field && n.bind.index == 0)
      return Value::string(std::string_view(current->name, kNameWidth));
    if (n.bind.kind == Binding::Field && n.bind.index == 1) return Value::number(current->sum, 2, 12);
    if (n.bind.kind == Binding::Field && n.bind.index == 2) return Value::integer(current->order, 11);
    return Context::getName(n);
  }
};

void BM_FilterOverMillionRecords(benchmark::State& state) {
  Table t;
  // The literal is converted to CP1251 because the record bytes are in that code page and strings
  // are compared byte by byte.
  Expression filter = Expression::compile(zorv::base::utf8ToCp1251("UPPER(NAME)=\"ИВАН\" .AND. SUM>100"), t);
  int64_t matched = 0;
  for (auto _ : state) {
    matched = 0;
    for (const auto& r : t.records) {
      t.current = &r;
      matched += filter.eval(t).logical();
    }
  }
  state.counters["matched"] = double(matched);
  state.counters["records"] = kRecords;
}
BENCHMARK(BM_FilterOverMillionRecords)->Unit(benchmark::kMillisecond);

// The key of an index tag over the same records, as a tag build evaluates it once per record.
void BM_IndexKeyOverMillionRecords(benchmark::State& state) {
  Table t;
  // A fixed-width number after the padded name gives the keys one common length.
  Expression key = Expression::compile("UPPER(NAME)+STR(ORDERBY,11,0)", t);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& r : t.records) {
      t.current = &r;
      bytes += key.eval(t).str().size();
    }
  }
  state.counters["keybytes"] = double(bytes);
}
BENCHMARK(BM_IndexKeyOverMillionRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
