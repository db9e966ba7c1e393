/*
 * Picks the compiler for expression texts and turns values into index keys, with numbers encoded
 * so that comparing bytes compares values.
 */
#include "expr.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "dbf.h"
#include "fileio.h"
#include "xbexpr.h"

namespace zorv::dbf {

namespace {

std::mutex gMutex;
std::shared_ptr<ExprCompiler> gCompiler;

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
  // The shared_ptr copy keeps the compiler alive through compile(), which runs after the lock is
  // released, even if another thread replaces it.
  if (auto c = exprCompiler()) return c->compile(text, table);
  return compileXbase(text, table);
}

void putNumberKey(double value, char* out) {
  if (value == 0) value = 0;  // -0 sorts as 0
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Setting the sign bit lifts non-negatives above negatives; inverting a negative makes a larger
  // magnitude sort lower. Written high byte first, -1 starts 40 0F, 0 starts 80 00 and 1 starts BF
  // F0.
  bits = (bits >> 63) ? ~bits : (bits | (1ull << 63));
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
}

std::string numberKey(double value) {
  std::string out(8, '\0');
  putNumberKey(value, out.data());
  return out;
}

double numberFromKey(std::string_view key8) {
  if (key8.size() < 8) return 0;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(key8[i]);
  // In a key a set top bit marks a non-negative, the reverse of a double's sign bit.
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
