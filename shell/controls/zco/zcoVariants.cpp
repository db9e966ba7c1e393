/*
 * Implements a memory stream that reads a caller's block in place and copies it before the first
 * change, conversions between raw buffers and byte arrays, and a list of texts with optional
 * values. In the stream, memory_ is the block in use and buffer_ the block it must free; they
 * differ while the block is foreign. Write grows through SetSize, SetCapacity and Realloc, and
 * MakeWritable runs before bytes are changed. TzcoReadVariantStream puts a byte array behind the
 * same reading code with ReadOnly set.
 */
#include "shell/controls/zco/zcoVariants.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/codepage.h"

namespace zorv {

// Rounds needed up to a step taken from the present capacity. Capacity 8 and needed 9 give 12;
// capacity 100 has step 16, the largest power of two within a quarter of it, so needed 101 gives
// 112.
int32_t CalcGrowth(int32_t capacity, int32_t needed) {
  int32_t step;
  if (capacity <= 8) {
    step = 4;
  } else if (capacity <= 64) {
    step = 16;
  } else {
    step = 1;
    while (step * 2 <= capacity / 4) step *= 2;
  }
  return (needed + step - 1) / step * step;
}

// An owned buffer must come from malloc or realloc, since it is resized with realloc and released
// with free.
TPointerStream::TPointerStream(void* buffer, int32_t size, bool owned)
    : memory_(static_cast<uint8_t*>(buffer)),
      buffer_(owned ? static_cast<uint8_t*>(buffer) : nullptr),
      size_(buffer ? size : 0),
      capacity_(buffer ? size : 0) {}

TPointerStream::~TPointerStream() { std::free(buffer_); }

void TPointerStream::WriteError() const {
  throw EStreamError(base::utf8ToCp1251("Ошибка записи потока"));
}

void TPointerStream::Realloc(int32_t capacity) {
  if (capacity == 0) {
    std::free(buffer_);
    buffer_ = nullptr;
    return;
  }
  void* block = std::realloc(buffer_, size_t(capacity));
  // On failure buffer_ still holds the old block, so its bytes are kept and the destructor can
  // free it.
  if (!block) throw std::bad_alloc();
  buffer_ = static_cast<uint8_t*>(block);
}

void TPointerStream::MakeWritable() {
  if (memory_ == buffer_) return;
  // The block is foreign: the caller's bytes stay as they are, the stream works on a copy.
  uint8_t* foreign = memory_;
  Realloc(size_);
  if (size_ > 0) std::memcpy(buffer_, foreign, size_t(size_));
  memory_ = buffer_;
  capacity_ = size_;
}

void TPointerStream::SetCapacity(int32_t capacity) {
  if (ReadOnly) WriteError();
  // Comes before the comparison because copying a foreign block sets capacity_ to size_.
  MakeWritable();
  int32_t chosen = capacity;
  if (capacity != capacity_) {
    if (capacity != 0) chosen = CalcGrowth(capacity_, capacity);
    if (chosen != capacity_) Realloc(chosen);
  }
  memory_ = buffer_;
  capacity_ = chosen;
  if (size_ > capacity_) {
    size_ = capacity_;
    if (position_ > size_) position_ = size_;
  }
}

void TPointerStream::SetSize(int32_t size) {
  if (size < 0) size = 0;
  const int32_t old = size_;
  SetCapacity(size);
  // A gap written past the end reads as zeros: stale heap bytes must not reach a saved blob.
  if (size > old) std::memset(memory_ + old, 0, size_t(size - old));
  size_ = size;
  if (position_ > size_) position_ = size_;
}

void TPointerStream::Clear() {
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
}

// The block is borrowed and must outlive its use here; buffer_ is left alone, for a later
// MakeWritable to reuse or the destructor to free.
void TPointerStream::SetPointer(const void* memory, int32_t size) {
  memory_ = static_cast<uint8_t*>(const_cast<void*>(memory));
  size_ = memory ? size : 0;
  capacity_ = size_;
  position_ = 0;
}

int32_t TPointerStream::Read(void* out, int32_t count) {
  if (position_ < 0 || count <= 0 || position_ >= size_) return 0;
  // With 10 bytes, position 8 and count 5, two bytes are copied and 2 is returned.
  const int32_t n = std::min(count, size_ - position_);
  std::memcpy(out, memory_ + position_, size_t(n));
  position_ += n;
  return n;
}

int32_t TPointerStream::Write(const void* data, int32_t count) {
  if (ReadOnly) WriteError();
  MakeWritable();
  if (position_ < 0 || count < 0) return 0;
  if (int64_t(position_) + count <= 0) return 0;
  if (position_ + count > size_) SetSize(position_ + count);
  std::memcpy(memory_ + position_, data, size_t(count));
  position_ += count;
  return count;
}

// The position is not clamped: past the end Read returns 0 and a write fills the gap with zeros;
// before the start Read returns 0.
int32_t TPointerStream::Seek(int32_t offset, Origin origin) {
  switch (origin) {
    case Origin::Begin: position_ = offset; break;
    case Origin::Current: position_ += offset; break;
    case Origin::End: position_ = size_ + offset; break;
  }
  return position_;
}

std::string TPointerStream::Bytes() const {
  return size_ > 0 ? std::string(reinterpret_cast<const char*>(memory_), size_t(size_)) : std::string();
}

// ---------------------------------------------------------------------------------------------

const std::string& VarByteArray::Data() const {
  static const std::string empty;
  return bytes_ ? *bytes_ : empty;
}

void BufferToVarArray(const void* buffer, int32_t count, VarByteArray& out) {
  if (count < 0) count = 0;
  out = VarByteArray::Of(count ? std::string(static_cast<const char*>(buffer), size_t(count)) : std::string());
}

int32_t VarArrayToBuffer(const VarByteArray& array, void* buffer, int32_t count) {
  const int32_t n = std::max(0, std::min(count, array.Length()));
  if (n) std::memcpy(buffer, array.Data().data(), size_t(n));
  return n;
}

TzcoReadVariantStream::TzcoReadVariantStream(const VarByteArray& data) : data_(data) {
  ReadOnly = true;
  // The stream reads the bytes of data_ in place; a null array leaves it with size 0.
  if (!data_.IsNull()) SetPointer(data_.Data().data(), data_.Length());
}

// ---------------------------------------------------------------------------------------------

TzcoStringVariantList::Item& TzcoStringVariantList::At(int index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range(base::utf8ToCp1251("Индекс списка вышел за границы (" + std::to_string(index) + ")"));
  return items_[size_t(index)];
}

int TzcoStringVariantList::Add(std::string text) {
  items_.push_back({std::move(text), nullptr});
  return Count() - 1;
}

int TzcoStringVariantList::AddVariant(std::string text, const data::Value& value) {
  items_.push_back({std::move(text), std::make_unique<data::Value>(value)});
  return Count() - 1;
}

std::optional<data::Value> TzcoStringVariantList::GetVariant(int index) const {
  // The const_cast only borrows At's range check; the item is not changed. An item without a value
  // gives nullopt, while a bad index raises.
  const auto& item = const_cast<TzcoStringVariantList*>(this)->At(index);
  if (!item.value) return std::nullopt;
  return *item.value;
}

void TzcoStringVariantList::SetVariant(int index, const std::optional<data::Value>& value) {
  Item& item = At(index);
  item.value.reset();
  if (value) item.value = std::make_unique<data::Value>(*value);
}

void TzcoStringVariantList::Delete(int index) {
  // Called for its range check alone: erase with an iterator out of range would be undefined.
  At(index);
  items_.erase(items_.begin() + index);
}

}  // namespace zorv
