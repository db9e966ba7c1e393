// The refresh of the price-label module over 100,000 goods items: the fifteen copies through the
// staging folder, the clean-up passes of block 0 (closed items, no stock, price mark; the card
// index built first) and the pack and reindex of every working table.
#include <benchmark/benchmark.h>

#include "platform/base/inifile.h"
#include "program/price/tests/fixture.h"

namespace zorv::price::testing {
namespace {

std::vector<Item> ManyItems(int count) {
  std::vector<Item> items;
  items.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    Item it;
    it.grup = i % 2 ? "001" : "002";
    it.nnum = std::to_string(100000 + i);
    it.name = "ITEM " + std::to_string(i);
    it.ocena1 = i % 7;
    it.stock = i % 5 == 0 ? -5000 : (i % 3) - 1;  // a fifth without card, a third without stock
    it.status = i % 11 == 0 ? "1" : "";
    it.price = i % 13 == 0 ? "1" : "";
    items.push_back(std::move(it));
  }
  return items;
}

void BM_Refresh100K(benchmark::State& state) {
  Fixture f;
  f.WriteEnterprise(ManyItems(int(state.range(0))));
  {
    base::IniFile ini(f.folder + "/price_ini.ini");
    ini.writeString("MAIN", "Sclad", "\"01    \"");
    for (const char* key : {"DelCloseNom", "NotPrintZero", "DelNotPrice", "DelCloseKart"}) ini.writeString("MAIN", key, "1");
  }
  TPriceSettings settings(f.folder, f.enterprise);
  TNoProgress progress;
  for (auto _ : state) {
    TPriceData dm(settings, progress);
    if (!dm.Refresh()) state.SkipWithError("refresh failed");
  }
}
BENCHMARK(BM_Refresh100K)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The pack and reindex alone, on tables a refresh left.
void BM_Reindex100K(benchmark::State& state) {
  Fixture f;
  f.WriteEnterprise(ManyItems(int(state.range(0))));
  TPriceSettings settings(f.folder, f.enterprise);
  TNoProgress progress;
  TPriceData dm(settings, progress);
  if (!dm.Refresh()) state.SkipWithError("refresh failed");
  for (auto _ : state)
    if (!dm.Reindex()) state.SkipWithError("reindex failed");
}
BENCHMARK(BM_Reindex100K)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace zorv::price::testing

BENCHMARK_MAIN();
