// The trading company of the demo enterprise: reference books (goods groups, units, goods,
// partners, warehouses, price lists, chart of accounts) and two years of invoices with their lines,
// the stock balances and postings those invoices leave. Generated the same way on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorv::demo {

struct TradeTable {
  std::string name;  // file name without ".dbf"
  std::vector<std::vector<std::string>> rows;
};

struct TradeData {
  std::vector<TradeTable> tables;
  // Figures the generation leaves, for tests: posted invoices and their lines.
  int invoices = 0;
  int lines = 0;
};

// The company's data; `withRows` false gives the same tables empty (a new enterprise).
TradeData makeTradeData(bool withRows = true);

// Writes the tables with their index tags into `folder` (with trailing separator) and adds them to
// the container `dbc`. False with `error` set on the first failure.
bool writeTradeData(const std::string& folder, const std::string& dbc, const TradeData& data, std::string* error);

// The names of the tables in the order they are written.
std::vector<std::string> tradeTableNames();

}  // namespace zorv::demo
