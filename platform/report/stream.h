// The byte encodings of report streams: little-endian integers and the system's string and string
// list forms (docs/report-stream.md). Templates come from a shared database, so the reader checks
// every length against the bytes that are really there and raises ReportLoadError otherwise.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::report {

// A stream that cannot be read: truncated, damaged or of a layout we do not know.
class ReportLoadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The text its user reads (Windows-1251): "Шаблон отчёта не читается: " and `why` (UTF-8).
std::string UnreadableTemplate(std::string_view why);

class StreamWriter {
public:
  void Byte(uint8_t v) { data_.push_back(char(v)); }
  void Bool(bool v) { Byte(v ? 1 : 0); }
  void Word(uint16_t v);
  void Int(int32_t v);
  void UInt(uint32_t v);
  // 16-bit length, the bytes, one byte 0. A longer text raises std::length_error: a cut text would
  // be a loss nobody sees.
  void String(std::string_view s);
  // 16-bit count; each line as a 16-bit length and its bytes; 0Dh after every line but the last;
  // one byte 0.
  void StringList(const std::vector<std::string>& lines);
  void Bytes(std::string_view bytes) { data_.append(bytes); }

  size_t Position() const { return data_.size(); }
  const std::string& Data() const { return data_; }
  std::string Take() { return std::move(data_); }

private:
  std::string data_;
};

class StreamReader {
public:
  // Reads the bytes in place: they must outlive the reader.
  explicit StreamReader(std::string_view data, size_t position = 0) : data_(data), pos_(position) {}
  StreamReader(std::string&&, size_t = 0) = delete;

  uint8_t Byte();
  bool Bool() { return Byte() != 0; }
  uint16_t Word();
  int32_t Int();
  uint32_t UInt();
  std::string String();
  std::vector<std::string> StringList();
  std::string_view Bytes(size_t count);
  // Reads up to `count` bytes (fewer at the end) and says how many it read.
  size_t ReadSome(void* out, size_t count);

  size_t Position() const { return pos_; }
  void Seek(size_t position);
  size_t Size() const { return data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }

private:
  void Need(size_t count) const;

  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace zorv::report
