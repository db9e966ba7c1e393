// Result tables: the DBF files that answer a query. Layout: a 32-byte header (version 0x03, or
// 0xF5 with a memo file), one 32-byte descriptor per column, optionally the one-byte "_STATE_"
// column, the end mark 0x0D and 263 zero bytes, then the records; no end-of-file byte. Memo
// columns go to an FPT file beside the table.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::sql {

struct ResultColumn {
  std::string name;  // written in upper case, at most 10 characters
  char type = 'C';   // C N D L M
  int length = 1;    // C up to 254, N up to 20, D 8, L 1, M 10
  int decimals = 0;
};

// One cell: its text, or nothing for NULL (written as blanks).
// C: the text (cut or padded); N: the number's text, right-aligned; D: "yyyymmdd" or blanks;
// L: "T"/"F"; M: the memo text.
using Cell = std::optional<std::string>;

class ResultWriter {
 public:
  ResultWriter() = default;
  ~ResultWriter();
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;

  // Creates the file, truncating an existing one. Throws SqlError(Io).
  void open(const std::string& path, std::vector<ResultColumn> columns, bool stateColumn);
  void addRow(const std::vector<Cell>& cells);
  // Writes the header with the record count and closes the files.
  void finish();
  uint32_t rows() const { return rows_; }
  const std::vector<ResultColumn>& columns() const { return cols_; }

  // The memo file that goes with a table path: the extension replaced by ".fpt".
  static std::string memoPath(const std::string& tablePath);

 private:
  void fail(const std::string& what);
  uint32_t writeMemo(std::string_view text);

  std::string path_;
  std::FILE* f_ = nullptr;
  std::FILE* memo_ = nullptr;
  uint32_t nextBlock_ = 0;
  std::vector<ResultColumn> cols_;
  std::vector<int> offsets_;
  bool state_ = false;
  int recordLength_ = 0;
  uint32_t rows_ = 0;
  std::string record_;
};

// Result column names: upper case, cut to 10 characters, made unique by a number suffix
// ("NAME", "NAME_A" ... as the result has them).
std::vector<std::string> uniqueColumnNames(const std::vector<std::string>& names);

}  // namespace zorv::sql
