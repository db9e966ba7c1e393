// The kit's allocator: zero-filled blocks; running out of memory ends the process at once, as
// the system's heap did with its exceptions, so no record is ever half made.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"

namespace zorv::kit {

namespace {
[[noreturn]] void exhausted(size_t size) {
  std::fprintf(stderr, "kit: out of memory (%zu bytes)\n", size);
  std::abort();
}
}  // namespace

void* allocate(size_t size) {
  void* block = std::calloc(1, size ? size : 1);
  if (!block) exhausted(size);
  return block;
}

void* reallocate(void* block, size_t oldSize, size_t newSize) {
  void* grown = std::realloc(block, newSize ? newSize : 1);
  if (!grown) exhausted(newSize);
  if (newSize > oldSize) std::memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
  return grown;
}

void release(void* block) { std::free(block); }

char* copyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(allocate(n + 1));
  std::memcpy(copy, text, n);
  return copy;
}

std::string cp1251(const char* utf8) { return base::utf8ToCp1251(utf8); }

}  // namespace zorv::kit
