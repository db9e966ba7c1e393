#include "shell/database/labelinfo.h"

#include <cstdint>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace zorv {
namespace {

constexpr char kSignature[] = "*DCA.1.01*";
constexpr size_t kFirstItem = 20;

void putInt(std::string& out, char kind, uint32_t value) {
  out += kind;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putText(std::string& out, const std::string& text) {
  putInt(out, 'C', static_cast<uint32_t>(text.size()));
  out += text;
}

uint32_t intAt(const std::string& data, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
  return v;
}

// One text item at `pos`; false when it runs past the end.
bool getString(const std::string& data, size_t& pos, std::string* out) {
  if (pos + 5 > data.size()) return false;
  uint32_t n = intAt(data, pos + 1);
  if (data[pos] == 'N') {
    *out = std::to_string(static_cast<int32_t>(n));
    pos += 5;
    return true;
  }
  if (n > data.size() - pos - 5) return false;
  *out = data.substr(pos + 5, n);
  pos += 5 + n;
  return true;
}

}  // namespace

bool WriteLabelInfoDat(const std::string& path, const LabelInfoPairs& fields, std::string* error) {
  std::string out(kSignature, 10);
  putInt(out, 'A', static_cast<uint32_t>(fields.size()));
  for (const auto& [name, value] : fields) {
    putInt(out, 'A', 2);
    putText(out, name);
    putText(out, value);
  }
  // An existing file in another letter case is the one replaced.
  const std::string file = base::toLinuxPath(path);
  return base::writeFileAtomic(base::findExisting(file).value_or(base::resolveForCreate(file)), out, error);
}

LabelInfoPairs ReadLabelInfoPairs(const std::string& path) {
  LabelInfoPairs out;
  auto found = base::findExisting(base::toLinuxPath(path));
  std::optional<std::string> data = found ? base::readFile(*found) : std::nullopt;
  if (!data) return out;
  const bool oem = data->size() > 8 && (*data)[8] == '0';
  size_t pos = kFirstItem;
  while (pos < data->size()) {
    switch ((*data)[pos]) {
      case 'A': pos += 5; break;
      case 'L': pos += 2; break;
      case 'C': {
        std::string name, value;
        if (!getString(*data, pos, &name) || !getString(*data, pos, &value)) return out;
        if (oem) {
          name = base::cp866ToCp1251(name);
          value = base::cp866ToCp1251(value);
        }
        out.emplace_back(std::move(name), std::move(value));
        break;
      }
      default: pos += 1;
    }
  }
  return out;
}

std::string ReadLabelInfoDat(const std::string& name, const std::string& path) {
  for (const auto& [n, v] : ReadLabelInfoPairs(path))
    if (base::equalNoCase1251(n, name)) return v;
  return {};
}

}  // namespace zorv
