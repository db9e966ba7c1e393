// A writer of catalogue streams for tests and benchmarks.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "server/zorvmsg.h"

namespace zorv::testing {

// The writer side of the catalogue format: 14-bit LZW codes packed most significant bit first,
// the dictionary growing up to code 16382, 16383 at the end (the file adds a 4-byte trailer).
class LzwEncoder {
public:
  std::string encode(std::string_view text) {
    std::map<std::pair<int, unsigned char>, int> dict;
    int next = kLzwFirstCode;
    int w = static_cast<unsigned char>(text[0]);
    for (std::size_t i = 1; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      auto it = dict.find({w, c});
      if (it != dict.end()) {
        w = it->second;
        continue;
      }
      put(w);
      if (next <= kLzwLastCode) dict[{w, c}] = next++;
      w = c;
    }
    put(w);
    put(kLzwEnd);
    if (bits_ % 8) out_.back() = static_cast<char>(acc_ << (8 - bits_ % 8));
    dictionaryFull = next > kLzwLastCode;
    return out_;
  }
  bool dictionaryFull = false;

private:
  void put(int code) {
    for (int b = kLzwBits - 1; b >= 0; --b) {
      if (bits_ % 8 == 0) out_.push_back(0), acc_ = 0;
      acc_ = static_cast<unsigned char>((acc_ << 1) | ((code >> b) & 1));
      ++bits_;
      if (bits_ % 8 == 0) out_.back() = static_cast<char>(acc_);
    }
  }
  std::string out_;
  std::size_t bits_ = 0;
  unsigned char acc_ = 0;
};

}  // namespace zorv::testing
