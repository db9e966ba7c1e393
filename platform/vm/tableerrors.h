// What the work areas and the table functions share: the table layer's errors, raised in the
// session, and engine calls whose failures become those errors.
#pragma once
#include <string>
#include <string_view>

#include "platform/dbf/dbf.h"
#include "platform/vm/code.h"

namespace zorv::vm::tables {

// Error codes of the table layer.
enum : int {
  kEgBadAlias = 17,
  kEgDupAlias = 18,
  kEgCreate = 20,
  kEgOpen = 21,
  kEgRead = 23,
  kEgWrite = 24,
  kEgDataWidth = 34,
  kEgNoTable = 35,
  kEgNoOrder = 36,
  kEgUnlocked = 38,
  kEgReadOnly = 39,
};

ErrorInfo tableError(int genCode, int subCode, std::string description, std::string operation,
                     std::string file = {});
// The engine's failure in its own words, on its file unless another is named, with the errno of a
// failed system call as OSCODE.
ErrorInfo tableError(int genCode, int subCode, const dbf::Error& failure, std::string operation, std::string file = {});

// Raises an error in the session and leaves the native call.
[[noreturn]] void fail(Session& s, ErrorInfo e);

// Runs a table operation; engine failures become xBase errors naming the file.
template <class F>
auto guarded(Session& s, std::string_view op, int genCode, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const XbError&) {
    throw;
  } catch (const dbf::Error& e) {
    fail(s, tableError(genCode, genCode == kEgWrite ? 1011 : 1010, e, std::string(op)));
  } catch (const std::exception& e) {
    fail(s, tableError(genCode, genCode == kEgWrite ? 1011 : 1010, e.what(), std::string(op)));
  }
}

}  // namespace zorv::vm::tables
