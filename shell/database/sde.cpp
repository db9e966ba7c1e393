/*
 * Loads the DBF engine library on demand and fills one process-wide table of its function
 * pointers. The first successful call of Sde binds each listed name under the binding mutex; later
 * calls return the same table, so a folder set after that changes nothing. A separate recursive
 * lock is handed out for callers to hold around engine calls.
 */
#include "sde.h"

#include <type_traits>

#include "ZrvConn.h"
#include "bexcept.h"
#include "platform/base/module.h"
#include "platform/dbf/sde61.h"

namespace zorv {

// The bound signatures are the library's own.
#define ZORV_SX_CHECK(name, result, params) \
  static_assert(std::is_same_v<decltype(SdeApi::name), decltype(&::name)>, #name);
// A pointer type that differs from the library's own declaration stops the build here; looking a
// function up by name at run time could not detect it.
ZORV_SX_CALLS(ZORV_SX_CHECK)
#undef ZORV_SX_CHECK

namespace {

struct Binding {
  std::mutex m;
  base::Module module;
  SdeApi api;
  bool loaded = false;
  std::string folder;
};

Binding& B() {
  static Binding b;
  return b;
}

}  // namespace

std::recursive_mutex& SdeLock() {
  static std::recursive_mutex m;
  return m;
}

void SetSdeFolder(std::string folder) {
  std::lock_guard l(B().m);
  B().folder = std::move(folder);
}

bool SdeLoaded() {
  std::lock_guard l(B().m);
  return B().loaded;
}

SdeApi& Sde() {
  Binding& b = B();
  std::lock_guard l(b.m);
  if (b.loaded) return b.api;
  // The library and the table stay local until each name is found, so a failure leaves the shared
  // binding untouched.
  base::Module module = base::Module::load("SDE61.DLL", b.folder);
  SdeApi api;
  bool ok = module.loaded();
  if (ok) {
#define ZORV_SX_BIND(name, result, params) \
  api.name = module.function<result(*) params>(#name);   \
  ok = ok && api.name != nullptr;
    ZORV_SX_CALLS(ZORV_SX_BIND)
#undef ZORV_SX_BIND
  }
  if (!ok) {
    const std::string text = "Unable to load required Zorv DLL: SDE61.DLL";
    ConnectionMessageBox()(text);
    throw BExcept::CreateCode("LoadSDE", errc::OtherException, text);
  }
  b.module = std::move(module);
  b.api = api;
  b.loaded = true;
  b.api.sx_SetStringType(1);
  return b.api;
}

}  // namespace zorv
