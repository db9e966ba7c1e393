// The stored procedures shipped with the system (platform/sql/procedures), carried inside the demo
// library so that the installation it writes needs no source tree.
#pragma once
#include <cstddef>
#include <string_view>

namespace zorv::demo {

struct EmbeddedFile {
  std::string_view name, bytes;
};
extern const EmbeddedFile kProcedures[];
extern const std::size_t kProceduresCount;

}  // namespace zorv::demo
