// Libraries loaded by their Windows names: "Fenstra.dll" -> <program folder>/libfenstra.so.
// Only absolute paths are opened, never through a search path.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace zorv::base {

// "Fenstra.dll" -> "libfenstra.so", "SDE61.DLL" -> "libsde61.so"; a name already ending in ".so" stays.
std::string linuxLibraryName(std::string_view windowsName);

class Module {
public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads the library named by its Windows name from `folder` (default: the program folder).
  // On failure the module is not loaded and error() says which file and why.
  static Module load(std::string_view windowsName, std::string_view folder = {});
  // Loads an absolute path as it is.
  static Module loadPath(std::string_view absolutePath);
  // The running program itself (for symbols it exports).
  static Module self();
  // The loaded program or library that holds `address` (a library's own module, from its code).
  static Module ofAddress(const void* address);

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // nullptr when missing; error() then names the symbol and the library.
  void* symbol(std::string_view name);
  template <class F>
  F function(std::string_view name) {
    return reinterpret_cast<F>(symbol(name));
  }
  void* nativeHandle() const { return handle_; }

private:
  void release();

  void* handle_ = nullptr;
  bool owned_ = true;
  std::string path_;
  std::string error_;
};

}  // namespace zorv::base
