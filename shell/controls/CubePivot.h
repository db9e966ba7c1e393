// The analysis cube's cross-tab: the records of a table summed up by the fields its description
// places on the rows and the columns, one aggregate per data field, with totals. What the numbers
// of a description mean here is written in docs/cube.md.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/controls/DCManager.h"

namespace zorv {

enum CubeOrientation { coHidden = 0, coRow = 1, coColumn = 2, coData = 3 };
enum CubeAggregate { caSum = 1, caCount = 2, caMin = 3, caMax = 4, caAverage = 5 };
enum CubeFooter { cfNone = 0, cfTotal = 1 };

class CubePivot {
public:
  using Key = std::vector<std::string>;
  // Totals are asked with kTotal in place of a row or column.
  static constexpr int kTotal = -1;

  explicit CubePivot(std::vector<TDCField> fields);

  // One record: per field of the description, its text and its number (0 for texts).
  void Add(const std::vector<std::string>& texts, const std::vector<double>& numbers);

  // The distinct values of the row (column) fields, in order; one empty key when none is placed.
  const std::vector<Key>& RowKeys() const { return Ordered(rowKeys_, rows_, rowList_); }
  const std::vector<Key>& ColumnKeys() const { return Ordered(columnKeys_, columns_, columnList_); }
  // The fields of each place, as indexes into the description.
  const std::vector<int>& RowFields() const { return rows_; }
  const std::vector<int>& ColumnFields() const { return columns_; }
  const std::vector<int>& DataFields() const { return data_; }
  const TDCField& Field(int index) const { return fields_[size_t(index)]; }

  // The aggregate of data field `data` (an index into DataFields) in a cell; false when no
  // record fell there, or for a total the data field's footer does not show.
  bool Value(int row, int column, int data, double& value) const;
  // The same as shown: through the field's number format, empty for an empty cell.
  std::string Text(int row, int column, int data) const;
  // Reads every record of a DBF table (deleted ones left out); raises for a field the table
  // does not have.
  static void LoadTable(CubePivot& pivot, const std::string& path);

private:
  struct Accumulator {
    double sum = 0, min = 0, max = 0;
    long count = 0;
    void Add(double v);
    double Result(int aggregate) const;
  };
  using Cell = std::vector<Accumulator>;  // one per data field
  const Cell* Find(int row, int column) const;
  // The keys by position: a window asks every cell by its row and column number, so the sets are
  // copied out once after the last record rather than walked for each cell. Values of a number
  // column go by their value (month 2 before month 10), others by their bytes.
  const std::vector<Key>& Ordered(const std::set<Key>& keys, const std::vector<int>& place, std::vector<Key>& list) const;

  std::vector<TDCField> fields_;
  std::vector<int> rows_, columns_, data_;
  std::vector<bool> numeric_;  // per field: the table's column holds numbers
  std::set<Key> rowKeys_, columnKeys_;
  mutable std::vector<Key> rowList_, columnList_;
  std::map<std::pair<Key, Key>, Cell> cells_;
  std::map<Key, Cell> rowTotals_, columnTotals_;
  Cell grand_;
};

}  // namespace zorv
