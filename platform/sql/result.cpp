#include "platform/sql/result.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/sql/error.h"
#include "platform/sql/lexer.h"

namespace zorv::sql {

namespace {

constexpr int kMemoBlock = 64;

void put16(std::string& b, size_t at, uint32_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void put32be(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}

}  // namespace

std::vector<std::string> uniqueColumnNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::set<std::string> used;
  for (const auto& n0 : names) {
    std::string n = upperAscii(n0).substr(0, 10);
    if (n.empty()) n = "EXP";
    std::string cand = n;
    for (int k = 1; used.count(cand); ++k) {
      std::string suffix = "_" + std::to_string(k);
      cand = n.substr(0, 10 - suffix.size()) + suffix;
    }
    used.insert(cand);
    out.push_back(cand);
  }
  return out;
}

std::string ResultWriter::memoPath(const std::string& tablePath) {
  size_t slash = tablePath.find_last_of('/');
  size_t dot = tablePath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return tablePath + ".fpt";
  return tablePath.substr(0, dot) + ".fpt";
}

ResultWriter::~ResultWriter() {
  if (f_) std::fclose(f_);
  if (memo_) std::fclose(memo_);
}

void ResultWriter::fail(const std::string& what) {
  if (f_) std::fclose(f_), f_ = nullptr;
  if (memo_) std::fclose(memo_), memo_ = nullptr;
  throw SqlError(ErrorCode::Io, "Cannot write the result table " + path_ + ": " + what);
}

void ResultWriter::open(const std::string& path, std::vector<ResultColumn> columns, bool stateColumn) {
  path_ = path;
  cols_ = std::move(columns);
  state_ = stateColumn;
  bool hasMemo = false;
  int pos = 1;
  offsets_.clear();
  for (auto& c : cols_) {
    c.name = upperAscii(c.name).substr(0, 10);
    switch (c.type) {
      case 'D': c.length = 8, c.decimals = 0; break;
      case 'L': c.length = 1, c.decimals = 0; break;
      case 'M': c.length = 10, c.decimals = 0, hasMemo = true; break;
      case 'N': c.length = std::clamp(c.length, 1, 20), c.decimals = std::clamp(c.decimals, 0, std::max(0, c.length - 2)); break;
      default: c.type = 'C', c.length = std::clamp(c.length, 1, 254), c.decimals = 0; break;
    }
    offsets_.push_back(pos);
    pos += c.length;
  }
  recordLength_ = pos + (state_ ? 1 : 0);
  if (recordLength_ > 65500) fail("record too long");
  f_ = std::fopen(path.c_str(), "wb");
  if (!f_) fail("cannot create the file");
  if (hasMemo) {
    memo_ = std::fopen(memoPath(path).c_str(), "wb");
    if (!memo_) fail("cannot create the memo file");
    char head[512] = {};
    nextBlock_ = 512 / kMemoBlock;
    put32be(head, nextBlock_);
    head[6] = char(kMemoBlock >> 8);
    head[7] = char(kMemoBlock & 0xFF);
    if (std::fwrite(head, 1, sizeof head, memo_) != sizeof head) fail("memo write failed");
  }
  size_t ndesc = cols_.size() + (state_ ? 1 : 0);
  std::string head(32 + 32 * ndesc + 264, '\0');
  head[0] = char(hasMemo ? 0xF5 : 0x03);
  head[1] = 5, head[2] = 1, head[3] = 1;
  put16(head, 8, uint32_t(32 + 32 * ndesc + 264));
  put16(head, 10, uint32_t(recordLength_));
  head[29] = char(0xC9);
  auto desc = [&](size_t i, const std::string& name, char type, int offset, int len, int dec) {
    size_t at = 32 + 32 * i;
    std::memcpy(&head[at], name.data(), std::min<size_t>(name.size(), 10));
    head[at + 11] = type;
    put32(head, at + 12, uint32_t(offset));
    head[at + 16] = char(len);
    head[at + 17] = char(dec);
  };
  for (size_t i = 0; i < cols_.size(); ++i)
    desc(i, cols_[i].name, cols_[i].type, offsets_[i], cols_[i].length, cols_[i].decimals);
  if (state_) desc(cols_.size(), "_STATE_", 'N', pos, 1, 0);
  head[32 + 32 * ndesc] = 0x0D;
  if (std::fwrite(head.data(), 1, head.size(), f_) != head.size()) fail("write failed");
  record_.assign(size_t(recordLength_), ' ');
}

uint32_t ResultWriter::writeMemo(std::string_view text) {
  uint32_t block = nextBlock_;
  char head[8];
  put32be(head, 1);
  put32be(head + 4, uint32_t(text.size()));
  size_t total = 8 + text.size();
  size_t padded = (total + kMemoBlock - 1) / kMemoBlock * kMemoBlock;
  if (std::fwrite(head, 1, 8, memo_) != 8 || std::fwrite(text.data(), 1, text.size(), memo_) != text.size())
    fail("memo write failed");
  static const char zeros[kMemoBlock] = {};
  if (padded > total && std::fwrite(zeros, 1, padded - total, memo_) != padded - total) fail("memo write failed");
  nextBlock_ += uint32_t(padded / kMemoBlock);
  return block;
}

void ResultWriter::addRow(const std::vector<Cell>& cells) {
  std::fill(record_.begin(), record_.end(), ' ');
  for (size_t i = 0; i < cols_.size() && i < cells.size(); ++i) {
    if (!cells[i]) continue;
    const ResultColumn& c = cols_[i];
    const std::string& t = *cells[i];
    char* p = &record_[size_t(offsets_[i])];
    switch (c.type) {
      case 'N':
        if (int(t.size()) > c.length) std::memset(p, '*', size_t(c.length));
        else std::memcpy(p + c.length - t.size(), t.data(), t.size());
        break;
      case 'L':
        p[0] = (!t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y' || t[0] == '1')) ? 'T' : 'F';
        break;
      case 'D':
        if (t.size() == 8) std::memcpy(p, t.data(), 8);
        break;
      case 'M':
        if (!t.empty()) {
          std::string n = std::to_string(writeMemo(t));
          std::memcpy(p + 10 - n.size(), n.data(), n.size());
        }
        break;
      default:
        std::memcpy(p, t.data(), std::min<size_t>(t.size(), size_t(c.length)));
    }
  }
  if (state_) record_.back() = '0';
  if (std::fwrite(record_.data(), 1, record_.size(), f_) != record_.size()) fail("write failed");
  ++rows_;
}

void ResultWriter::finish() {
  if (!f_) return;
  unsigned char cnt[4];
  for (int i = 0; i < 4; ++i) cnt[i] = (rows_ >> (8 * i)) & 0xFF;
  if (std::fseek(f_, 4, SEEK_SET) != 0 || std::fwrite(cnt, 1, 4, f_) != 4) fail("write failed");
  if (memo_) {
    char nb[4];
    put32be(nb, nextBlock_);
    if (std::fseek(memo_, 0, SEEK_SET) != 0 || std::fwrite(nb, 1, 4, memo_) != 4) fail("memo write failed");
    if (std::fclose(memo_) != 0) memo_ = nullptr, fail("memo close failed");
    memo_ = nullptr;
  }
  int rc = std::fclose(f_);
  f_ = nullptr;
  if (rc != 0) fail("close failed");
}

}  // namespace zorv::sql
