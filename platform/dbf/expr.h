// The narrow seam between the table engine and an expression language: key, FOR and filter
// expressions are compiled once against a table and then evaluated for its current record.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorv::dbf {

class Table;

// A value of an evaluated expression. Dates are Julian day numbers (0 = empty date).
struct Value {
  char type = 'U';  // 'C' text, 'N' number, 'D' date, 'L' logical, 'U' undefined
  std::string text;
  double number = 0;
  int32_t date = 0;
  bool logical = false;
};

class CompiledExpr {
public:
  virtual ~CompiledExpr() = default;
  // Result type: 'C', 'N', 'D' or 'L'.
  virtual char type() const = 0;
  // Width of a 'C' result (the key length of a character order); 8 for 'N' and 'D', 1 for 'L'.
  virtual int width() const = 0;
  virtual Value eval(const Table& table) const = 0;
};

class ExprCompiler {
public:
  virtual ~ExprCompiler() = default;
  // Compiles `text` with the field names of `table` resolved; throws std::exception on a bad text.
  virtual std::unique_ptr<CompiledExpr> compile(std::string_view text, const Table& table) = 0;
};

// The process-wide compiler used by tables opened afterwards; without one (the default) the xBase
// expression engine compiles the texts.
void setExprCompiler(std::shared_ptr<ExprCompiler> compiler);
std::shared_ptr<ExprCompiler> exprCompiler();
std::unique_ptr<CompiledExpr> compileExpr(std::string_view text, const Table& table);

// Index key bytes of a value, in the compound index encodings: text as raw bytes padded with
// blanks (or cut) to `width`; numbers and dates as 8-byte order-preserving doubles; logicals "T"/"F".
std::string keyBytes(const Value& value, int width);
std::string numberKey(double value);
void putNumberKey(double value, char* out);  // the same 8 bytes at `out`
double numberFromKey(std::string_view key8);

}  // namespace zorv::dbf
