#pragma once

#include <cstddef>
#include <string>

namespace zorv::broker::test {

// A request's fixed-width field: the text with spaces up to `n` characters.
inline std::string pad(const std::string& s, std::size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); }

}  // namespace zorv::broker::test
