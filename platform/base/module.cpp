/*
 * Opens Linux shared libraries by their Windows names and keeps each dlopen handle in a move-only
 * owner. Loading by name builds a lower-case file name, makes the path absolute, lets findExisting
 * correct its letter case against the disk and passes it to loadPath, which does the opening. Code
 * already in the process is reached through self or ofAddress instead. A failed load leaves a null
 * handle and its reason in error_, and a later symbol call overwrites that text.
 */
#include "platform/base/module.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/base/paths.h"

namespace zorv::base {

std::string linuxLibraryName(std::string_view windowsName) {
  std::string name = fileName(windowsName);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) return name;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  return "lib" + name + ".so";
}

void Module::release() {
#ifndef ZORV_KEEP_LIBRARIES_LOADED
  // A handle on the running program has owned_ false, so it is only forgotten here and not closed.
  if (handle_ && owned_) ::dlclose(handle_);
#endif
  handle_ = nullptr;
}

Module::~Module() { release(); }

Module::Module(Module&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_), path_(std::move(other.path_)), error_(std::move(other.error_)) {
  // Without this both objects would hold the handle, and their destructors would close it twice.
  other.handle_ = nullptr;
}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    owned_ = other.owned_;
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
  }
  return *this;
}

Module Module::load(std::string_view windowsName, std::string_view folder) {
  std::string dir = folder.empty() ? programFolder() : toLinuxPath(folder);
  std::string file = linuxLibraryName(windowsName);
  // An empty name comes back from linuxLibraryName as "lib.so".
  if (dir.empty() || file == "lib.so") {
    Module m;
    m.path_ = file;
    m.error_ = "Cannot load " + std::string(windowsName) + ": no library folder or name";
    return m;
  }
  std::error_code ec;
  // loadPath refuses relative paths, so a relative folder is resolved against the current one
  // first.
  std::string path = std::filesystem::absolute(joinPath(dir, file), ec).string();
  if (auto existing = findExisting(path)) path = *existing;
  return loadPath(path);
}

Module Module::loadPath(std::string_view absolutePath) {
  Module m;
  m.path_ = std::string(absolutePath);
  if (m.path_.empty() || m.path_.front() != '/') {
    // A bare or relative name would go through the loader's search path.
    m.error_ = "Cannot load library " + m.path_ + ": not an absolute path";
    return m;
  }
  // RTLD_NOW makes unresolved function symbols fail here, with a reason, and not at a later call.
  m.handle_ = ::dlopen(m.path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.handle_) {
    const char* why = ::dlerror();
    m.error_ = "Cannot load library " + m.path_ + ": " + (why ? why : "unknown error");
  }
  return m;
}

Module Module::self() {
  Module m;
  m.path_ = "(the running program)";
  m.handle_ = ::dlopen(nullptr, RTLD_NOW);
  m.owned_ = false;
  if (!m.handle_) m.error_ = "Cannot open the running program's symbols";
  return m;
}

Module Module::ofAddress(const void* address) {
  Module m;
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname) {
    m.error_ = "No loaded module holds the address";
    return m;
  }
  m.path_ = info.dli_fname;
  // The main program reports its own name; it is opened as the running program.
  void* self = ::dlopen(nullptr, RTLD_NOW);
  // RTLD_NOLOAD gives a handle only for a library already in memory. It still adds a reference, so
  // the probe has to be closed or kept as owned.
  void* probe = ::dlopen(m.path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!probe || probe == self) {
    if (probe) ::dlclose(probe);
    m.handle_ = self;
    m.owned_ = false;
    return m;
  }
  m.handle_ = probe;  // our own reference, dropped by the destructor
  return m;
}

void* Module::symbol(std::string_view name) {
  std::string sym(name);
  if (!handle_) {
    error_ = "Symbol " + sym + " not found: library " + path_ + " is not loaded";
    return nullptr;
  }
  ::dlerror();
  void* p = ::dlsym(handle_, sym.c_str());
  if (!p) {
    error_ = "Symbol " + sym + " not found in library " + path_;
    return nullptr;
  }
  error_.clear();
  return p;
}

}  // namespace zorv::base
