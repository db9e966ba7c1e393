#include "expr.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "dbf.h"
#include "fileio.h"

namespace zorv::dbf {

namespace {

std::mutex gMutex;
std::shared_ptr<ExprCompiler> gCompiler;

char valueTypeOf(char fieldType) {
  switch (fieldType) {
    case 'C': return 'C';
    case 'N': case 'F': case 'I': case 'B': case 'Y': return 'N';
    case 'D': case 'T': return 'D';
    case 'L': return 'L';
    default: return 'U';
  }
}

// A bare field name: enough to open and maintain simple orders without an expression engine.
class FieldExpr : public CompiledExpr {
public:
  FieldExpr(int index, char type, int width) : index_(index), type_(type), width_(width) {}
  char type() const override { return type_; }
  int width() const override { return width_; }
  Value eval(const Table& table) const override { return table.getValue(index_); }

private:
  int index_;
  char type_;
  int width_;
};

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

void setExprCompiler(std::shared_ptr<ExprCompiler> compiler) {
  std::lock_guard lock(gMutex);
  gCompiler = std::move(compiler);
}

std::shared_ptr<ExprCompiler> exprCompiler() {
  std::lock_guard lock(gMutex);
  return gCompiler;
}

std::unique_ptr<CompiledExpr> compileExpr(std::string_view text, const Table& table) {
  if (auto c = exprCompiler()) return c->compile(text, table);
  std::string name = trimmed(text);
  if (auto arrow = name.find("->"); arrow != std::string::npos) name = trimmed(name.substr(arrow + 2));
  int index = table.fieldIndex(name);
  if (index < 0) throw std::runtime_error("cannot evaluate expression: " + std::string(text));
  const FieldInfo& f = table.field(index);
  char t = valueTypeOf(f.type);
  if (t == 'U') throw std::runtime_error("field " + f.name + " cannot be evaluated");
  int width = t == 'C' ? f.width : t == 'L' ? 1 : 8;
  return std::make_unique<FieldExpr>(index, t, width);
}

std::string numberKey(double value) {
  if (value == 0) value = 0;  // -0 sorts as 0
  uint64_t bits = std::bit_cast<uint64_t>(value);
  bits = (bits >> 63) ? ~bits : (bits | (1ull << 63));
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
  return out;
}

double numberFromKey(std::string_view key8) {
  if (key8.size() < 8) return 0;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(key8[i]);
  bits = (bits >> 63) ? (bits & ~(1ull << 63)) : ~bits;
  return std::bit_cast<double>(bits);
}

std::string keyBytes(const Value& value, int width) {
  switch (value.type) {
    case 'N': return numberKey(value.number);
    case 'D': return numberKey(static_cast<double>(value.date));
    case 'L': return value.logical ? "T" : "F";
    default: {
      std::string s = value.text;
      s.resize(static_cast<size_t>(width), ' ');
      return s;
    }
  }
}

}  // namespace zorv::dbf
