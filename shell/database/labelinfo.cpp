/*
 * Turns name and value pairs into the bytes of a label-info file and back. Building writes the
 * signature, a header item with the field count, then a marker item and two texts for each pair.
 * Parsing skips the header and pairs up texts as they come, so it does not consult the counts. The
 * functions that take a path add the file lookup: a missing or foreign file gives an empty list,
 * and so an empty value when looking up by name.
 */
#include "shell/database/labelinfo.h"

#include <cstdint>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace zorv {
namespace {

constexpr char kSignature[] = "*DCA.1.01*";
constexpr size_t kSignatureSize = 10;
// The 10-byte signature, the 5-byte header item and the first field's 5-byte marker put the first
// name at 20. A file without fields is 15 bytes long, so the parsing loop does not run.
constexpr size_t kFirstItem = 20;

void putInt(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putText(std::string& out, const std::string& text) {
  out += 'C';
  putInt(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// Needs at + 4 to lie inside data, which the callers check first. The cast to unsigned char keeps
// bytes from 0x80 up from sign-extending into the higher bits.
uint32_t intAt(const std::string& data, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(data[at + size_t(i)])) << (8 * i);
  return v;
}

}  // namespace

std::string BuildLabelInfo(const LabelInfoPairs& fields) {
  std::string out(kSignature, kSignatureSize);
  out += 'A';
  putInt(out, static_cast<uint32_t>(fields.size()));
  for (const auto& [name, value] : fields) {
    out += 'A';
    putInt(out, 2);
    putText(out, name);
    putText(out, value);
  }
  return out;
}

std::optional<LabelInfoPairs> ParseLabelInfo(const std::string& bytes) {
  if (bytes.size() < 15 || bytes.compare(0, 8, kSignature, 8) != 0) return std::nullopt;
  const bool oem = bytes[8] == '0';
  LabelInfoPairs fields;
  std::optional<std::string> name;
  // Texts come in pairs, name then value, whatever items stand between them.
  auto take = [&](std::string text) {
    if (oem) text = base::cp866ToCp1251(text);
    if (!name) {
      name = std::move(text);
    } else {
      fields.emplace_back(std::move(*name), std::move(text));
      name.reset();
    }
  };
  size_t at = kFirstItem;
  while (at < bytes.size()) {
    char tag = bytes[at];
    if (tag == 'A') {
      at += 5;
    } else if (tag == 'C') {
      if (bytes.size() - at < 5) break;
      uint32_t n = intAt(bytes, at + 1);
      if (n > bytes.size() - at - 5) break;  // a length past the end of the file
      take(bytes.substr(at + 5, n));
      at += 5 + n;
    } else if (tag == 'N') {
      if (bytes.size() - at < 5) break;
      take(std::to_string(int32_t(intAt(bytes, at + 1))));
      at += 5;
    } else if (tag == 'L') {
      at += 2;
    } else {
      at += 1;
    }
  }
  // A last name with no value after it is still waiting in name here and is dropped.
  return fields;
}

bool WriteLabelInfoDat(const std::string& path, const LabelInfoPairs& fields, std::string* error) {
  // An existing file in another letter case is the one replaced.
  const std::string file = base::toLinuxPath(path);
  return base::writeFileAtomic(base::findExisting(file).value_or(base::resolveForCreate(file)), BuildLabelInfo(fields),
                               error);
}

LabelInfoPairs ReadLabelInfoPairs(const std::string& path) {
  auto found = base::findExisting(base::toLinuxPath(path));
  std::optional<std::string> data = found ? base::readFile(*found) : std::nullopt;
  if (!data) return {};
  return ParseLabelInfo(*data).value_or(LabelInfoPairs{});
}

std::string ReadLabelInfoDat(const std::string& name, const std::string& path) {
  for (const auto& [n, v] : ReadLabelInfoPairs(path))
    if (base::equalNoCase1251(n, name)) return v;
  return {};
}

}  // namespace zorv
