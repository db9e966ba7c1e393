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

constexpr int kRecords = 1000000;
constexpr size_t kNameWidth = 30;

struct Table : Resolver, Context {
  struct Record {
    char name[kNameWidth];
    double sum;
  };
  std::vector<Record> records;
  const Record* current = nullptr;

  Table() {
    const char* names[] = {"Иван", "иван", "Пётр", "Иванов", "Сидор", "ИВАН", "Мария", "Анна"};
    records.resize(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      std::string n = zorv::base::utf8ToCp1251(names[i % 8]);
      std::memset(records[size_t(i)].name, ' ', kNameWidth);
      std::memcpy(records[size_t(i)].name, n.data(), n.size());
      records[size_t(i)].sum = (i * 37) % 200;
    }
  }
  Binding resolveName(std::string_view, std::string_view name) override {
    if (name == "NAME") return {Binding::Field, 0, 0};
    if (name == "SUM") return {Binding::Field, 1, 0};
    return {};
  }
  Value getName(const Node& n) override {
    if (n.bind.kind == Binding::Field && n.bind.index == 0)
      return Value::string(std::string_view(current->name, kNameWidth));
    if (n.bind.kind == Binding::Field && n.bind.index == 1) return Value::number(current->sum, 2, 12);
    return Context::getName(n);
  }
};

void BM_FilterOverMillionRecords(benchmark::State& state) {
  Table t;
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

}  // namespace

BENCHMARK_MAIN();
