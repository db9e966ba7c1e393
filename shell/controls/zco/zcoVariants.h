// The shell's memory streams and variant byte arrays: a stream that reads a block it does not own
// and copies it on the first write (TPointerStream), byte arrays that tell null from empty, a
// read-only stream over such an array, and a string list carrying a value per string. Report
// templates and blobs travel as byte arrays and are read through these streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/value.h"

namespace zorv {

// A write to a read-only stream.
class EStreamError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The growth step of a stream block: the needed size raised to a multiple of a step chosen from
// the current capacity (4 up to 8, 16 up to 64, else the largest power of two not above a quarter).
int32_t CalcGrowth(int32_t capacity, int32_t needed);

class TPointerStream {
public:
  // Reads `buffer` of `size` bytes in place. With `owned` the block becomes the stream's own and
  // must come from std::malloc; without, it is copied before the first change.
  TPointerStream(void* buffer, int32_t size, bool owned = false);
  TPointerStream() : TPointerStream(nullptr, 0, false) {}
  virtual ~TPointerStream();
  TPointerStream(const TPointerStream&) = delete;
  TPointerStream& operator=(const TPointerStream&) = delete;

  const uint8_t* Memory() const { return memory_; }
  int32_t Size() const { return size_; }
  int32_t Position() const { return position_; }
  int32_t Capacity() const { return capacity_; }
  bool OwnsBlock() const { return buffer_ != nullptr && memory_ == buffer_; }

  int32_t Read(void* out, int32_t count);
  int32_t Write(const void* data, int32_t count);
  enum class Origin { Begin, Current, End };
  int32_t Seek(int32_t offset, Origin origin = Origin::Begin);
  void SetPosition(int32_t position) { Seek(position); }
  void SetSize(int32_t size);
  void Clear();
  // The whole content.
  std::string Bytes() const;

protected:
  bool ReadOnly = false;
  virtual void Realloc(int32_t capacity);
  virtual void MakeWritable();
  void SetCapacity(int32_t capacity);
  // For derived streams that point the stream at another block.
  void SetPointer(const void* memory, int32_t size);

private:
  [[noreturn]] void WriteError() const;
  uint8_t* memory_ = nullptr;  // the block read now: the own one or a foreign one
  uint8_t* buffer_ = nullptr;  // the own block
  int32_t size_ = 0, position_ = 0, capacity_ = 0;
};

// A variant byte array: bytes with low bound 0, or null (an unassigned or Null variant).
class VarByteArray {
public:
  VarByteArray() = default;  // null
  static VarByteArray Of(std::string bytes) {
    VarByteArray a;
    a.bytes_ = std::move(bytes);
    return a;
  }
  bool IsNull() const { return !bytes_; }
  // Zero bytes for null.
  int32_t Length() const { return bytes_ ? int32_t(bytes_->size()) : 0; }
  int32_t LowBound() const { return 0; }
  int32_t HighBound() const { return Length() - 1; }
  const std::string& Data() const;
  friend bool operator==(const VarByteArray&, const VarByteArray&) = default;

private:
  std::optional<std::string> bytes_;
};

// A new array of `count` bytes copied from the buffer (bounds 0 and count - 1).
void BufferToVarArray(const void* buffer, int32_t count, VarByteArray& out);
// Copies the smaller of `count` and the array's length into the buffer; answers the bytes copied.
int32_t VarArrayToBuffer(const VarByteArray& array, void* buffer, int32_t count);

// A read-only stream over its own copy of a byte array (null reads as empty).
class TzcoReadVariantStream : public TPointerStream {
public:
  explicit TzcoReadVariantStream(const VarByteArray& data);
  const VarByteArray& Data() const { return data_; }

private:
  VarByteArray data_;
};

// A string list whose strings may carry a value each (the list owns the values).
class TzcoStringVariantList {
public:
  int Count() const { return int(items_.size()); }
  const std::string& Strings(int index) const { return items_.at(size_t(index)).text; }
  int Add(std::string text);
  int AddVariant(std::string text, const data::Value& value);
  // A copy of the attached value; nothing when none is attached.
  std::optional<data::Value> GetVariant(int index) const;
  // Releases the attached value; attaches a copy of `value` unless it is unassigned.
  void SetVariant(int index, const std::optional<data::Value>& value);
  void Delete(int index);
  void Clear() { items_.clear(); }

private:
  struct Item {
    std::string text;
    std::unique_ptr<data::Value> value;
  };
  Item& At(int index);
  std::vector<Item> items_;
};

}  // namespace zorv
