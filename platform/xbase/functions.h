// The function library: a registry of native functions by name that callers extend (the VM with
// its built-ins, the DBF engine with DELETED(), RECNO(), EOF() ...).
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error.h"
#include "value.h"

namespace zorv::xbase {

class FunctionRegistry {
 public:
  FunctionRegistry() = default;
  // The core library: string, number, date and type functions.
  static const FunctionRegistry& core();
  // Adds or replaces; names are case-insensitive.
  void add(std::string_view name, NativeFn fn);
  void addAll(const FunctionRegistry& other);
  NativeFn find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, NativeFn> map_;
};

// For native functions: raise an argument error through the context (which may substitute a
// value) naming the function and carrying its arguments.
Value argumentError(Context& ctx, int subCode, std::string_view function, Args args);

// UPPER and LOWER over text stored in CP866 (tables marked with that code page): only
// letters (Latin and Russian, Ё and ё among them) fold; every other byte is kept.
Value upperCp866(Context& ctx, Args args);
Value lowerCp866(Context& ctx, Args args);
std::string upperCp866Text(std::string_view text);

}  // namespace zorv::xbase
