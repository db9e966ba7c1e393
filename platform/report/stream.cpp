/*
 * Writes and reads the little-endian integers, texts and line lists of a report stream. The writer
 * appends to one growing buffer; the reader moves a position through bytes it does not own.
 * Fixed-size reads check the bytes left through Need before they touch the data, and the text
 * forms are built from those reads. Each writing method has a reading one that must keep the same
 * layout.
 */
#include "platform/report/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/report/text.h"

namespace zorv::report {

std::string UnreadableTemplate(std::string_view why) { return W("Шаблон отчёта не читается: ") + W(why); }

void StreamWriter::Word(uint16_t v) {
  Byte(uint8_t(v));
  Byte(uint8_t(v >> 8));
}

void StreamWriter::UInt(uint32_t v) {
  for (int i = 0; i < 4; ++i) Byte(uint8_t(v >> (8 * i)));
}

void StreamWriter::Int(int32_t v) { UInt(uint32_t(v)); }

namespace {

// Serves both byte lengths and line counts, and throws before the cast could drop the high bits.
uint16_t Length16(size_t length) {
  if (length > 0xFFFF) throw std::length_error("A text of a report is longer than 65535 bytes");
  return uint16_t(length);
}

}  // namespace

void StreamWriter::String(std::string_view s) {
  Word(Length16(s.size()));
  data_.append(s);
  Byte(0);
}

void StreamWriter::StringList(const std::vector<std::string>& lines) {
  size_t count = lines.size();
  Word(Length16(count));
  // The lines "a" and "bc" become 02 00, 01 00 'a' 0D, 02 00 'b' 'c', 00.
  for (size_t i = 0; i < count; ++i) {
    Word(Length16(lines[i].size()));
    data_.append(lines[i]);
    if (i + 1 < count) Byte(0x0D);
  }
  Byte(0);
}

void StreamReader::Need(size_t count) const {
  // Compares with what is left instead of adding to pos_, so a huge count cannot wrap the sum.
  if (count > data_.size() - pos_) throw ReportLoadError(UnreadableTemplate("данные обрываются (смещение ") + std::to_string(pos_) + ")");
}

uint8_t StreamReader::Byte() {
  Need(1);
  return uint8_t(data_[pos_++]);
}

uint16_t StreamReader::Word() {
  Need(2);
  uint16_t v = uint16_t(uint8_t(data_[pos_]) | (uint8_t(data_[pos_ + 1]) << 8));
  pos_ += 2;
  return v;
}

uint32_t StreamReader::UInt() {
  Need(4);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(data_[pos_ + size_t(i)]);
  pos_ += 4;
  return v;
}

int32_t StreamReader::Int() { return int32_t(UInt()); }

std::string StreamReader::String() {
  size_t len = Word();
  std::string s(Bytes(len));
  // Byte has already moved past the terminator, hence pos_ - 1 in the message.
  if (Byte() != 0) throw ReportLoadError(UnreadableTemplate("строка не завершена (смещение ") + std::to_string(pos_ - 1) + ")");
  return s;
}

std::vector<std::string> StreamReader::StringList() {
  size_t count = Word();
  std::vector<std::string> lines;
  // Each line takes at least two bytes, so a count the stream cannot hold fails before allocating.
  Need(count * 2);
  lines.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    size_t len = Word();
    lines.emplace_back(Bytes(len));
    if (i + 1 < count && Byte() != 0x0D)
      throw ReportLoadError(UnreadableTemplate("в списке строк нет перевода строки (смещение ") + std::to_string(pos_ - 1) + ")");
  }
  if (Byte() != 0) throw ReportLoadError(UnreadableTemplate("список строк не завершён (смещение ") + std::to_string(pos_ - 1) + ")");
  return lines;
}

// The view points into the source bytes; String and StringList copy it.
std::string_view StreamReader::Bytes(size_t count) {
  Need(count);
  std::string_view v = data_.substr(pos_, count);
  pos_ += count;
  return v;
}

size_t StreamReader::ReadSome(void* out, size_t count) {
  size_t n = std::min(count, Remaining());
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void StreamReader::Seek(size_t position) {
  // The end itself is a valid position.
  if (position > data_.size()) throw ReportLoadError(UnreadableTemplate("позиция за концом данных"));
  pos_ = position;
}

}  // namespace zorv::report
