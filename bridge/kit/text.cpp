// The text buffer: a growable zero-terminated string whose capacity moves in whole steps, with
// line arithmetic where every CR and every LF ends a line (so CR LF leaves an empty line between).
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

constexpr int kDefaultStep = 128;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The smallest whole number of steps above the length (the capacity that Set and Trim keep).
int fittedCapacity(const xsText* t, int length) { return t->step * (length / t->step + 1); }

void renew(xsText* t, int capacity) {
  auto* buffer = static_cast<char*>(allocate(size_t(capacity) + 1));
  std::memcpy(buffer, t->text, size_t(t->length));
  release(t->text);
  t->text = buffer;
  t->capacity = capacity;
}

// Where each line starts: offsets just after every line end, the first line at 0.
int lineStart(const xsText* t, int line) {
  if (line == 0) return 0;
  int seen = 0;
  for (int i = 0; i < t->length; ++i)
    if (isLineEnd(t->text[i]) && ++seen == line) return i + 1;
  return -1;
}

// The line's length including its line end (when it has one).
int textLineLength(const xsText* t, int start) {
  int end = start;
  while (end < t->length && !isLineEnd(t->text[end])) ++end;
  return end < t->length ? end - start + 1 : end - start;
}

}  // namespace

XSKIT_API xsText* xsTextCreate(int step) {
  if (step == 0) return nullptr;
  auto* t = make<xsText>();
  t->step = step < 0 ? kDefaultStep : step;
  t->capacity = t->step;
  t->text = static_cast<char*>(allocate(size_t(t->capacity) + 1));
  return t;
}

XSKIT_API int xsTextDestroy(xsText** address) {
  if (!address || !*address) return 0;
  release((*address)->text);
  release(*address);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsTextSet(xsText* t, const char* string) {
  if (!t || !string) return 0;
  const int length = int(std::strlen(string));
  t->length = 0;
  if (length > t->capacity) renew(t, fittedCapacity(t, length));
  std::memcpy(t->text, string, size_t(length));
  t->text[length] = 0;
  t->length = length;
  return 1;
}

XSKIT_API int xsTextDel(xsText* t, int position, int count) {
  if (!t || count <= 0 || position < 0 || position >= t->length) return 0;
  if (count > t->length - position) count = t->length - position;
  std::memmove(t->text + position, t->text + position + count, size_t(t->length - position - count));
  t->length -= count;
  t->text[t->length] = 0;
  xsTextTrim(t);
  return 1;
}

XSKIT_API int xsTextClear(xsText* t) {
  if (!t) return 0;
  release(t->text);
  t->capacity = t->step;
  t->text = static_cast<char*>(allocate(size_t(t->capacity) + 1));
  t->length = 0;
  return 1;
}

XSKIT_API int xsTextInsert(xsText* t, int position, const char* string, int overwrite) {
  if (!t || !string || position < 0) return 0;
  if (position > t->length) position = t->length;
  const int n = int(std::strlen(string));
  int capacity = t->capacity;
  do capacity += t->step;
  while (capacity < t->length + n + 1);
  if (t->capacity < t->length + n + 1) renew(t, capacity);
  if (overwrite) {
    std::memcpy(t->text + position, string, size_t(n));
    if (position + n > t->length) t->length = position + n;
  } else {
    std::memmove(t->text + position + n, t->text + position, size_t(t->length - position));
    std::memcpy(t->text + position, string, size_t(n));
    t->length += n;
  }
  t->text[t->length] = 0;
  return 1;
}

XSKIT_API int xsTextAdd(xsText* t, const char* string) { return t ? xsTextInsert(t, t->length, string, 0) : 0; }

XSKIT_API int xsTextTrim(xsText* t) {
  if (!t) return 0;
  const int fitted = fittedCapacity(t, t->length);
  if (fitted >= t->capacity) return 0;
  renew(t, fitted);
  t->text[t->length] = 0;
  return 1;
}

XSKIT_API char* xsTextStringFromIndex(xsText* t, int line) {
  // Line numbers are measured against the lines, not against the characters.
  if (!t || line < 0 || line >= xsTextStringsCount(t)) return nullptr;
  const int start = lineStart(t, line);
  const int length = textLineLength(t, start);
  if (length == 0) return nullptr;  // the empty last line
  auto* copy = static_cast<char*>(allocate(size_t(length) + 1));
  std::memcpy(copy, t->text + start, size_t(length));
  return copy;
}

XSKIT_API int xsTextStringIndex(xsText* t, int offset, int* column) {
  if (!t || offset < 0 || offset > t->length) return -1;
  int line = 0, start = 0;
  for (int i = 0; i < offset; ++i)
    if (isLineEnd(t->text[i])) ++line, start = i + 1;
  if (column) *column = offset - start;
  return line;
}

XSKIT_API int xsTextAbsoluteIndex(xsText* t, int line, int column) {
  if (!t || line < 0 || column < 0 || line >= xsTextStringsCount(t)) return -1;
  const int start = lineStart(t, line);
  int end = start;
  while (end < t->length && !isLineEnd(t->text[end])) ++end;
  return column <= end - start ? start + column : -1;
}

XSKIT_API int xsTextStringsCount(xsText* t) {
  if (!t) return 0;
  int count = 1;
  for (int i = 0; i < t->length; ++i)
    if (isLineEnd(t->text[i])) ++count;
  return count;
}
