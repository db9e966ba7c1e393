// FPT memo files: a 512-byte header (next free block, block size; big-endian) and blocks, each
// memo starting with its type (0 binary, 1 text) and length, both big-endian.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorv::dbf {

class MemoFile {
public:
  static constexpr uint32_t kBinary = 0, kText = 1;
  ~MemoFile();
  static MemoFile* create(const std::string& path, int blockSize);
  static MemoFile* open(const std::string& path, bool readOnly, bool shared);

  const std::string& path() const { return path_; }
  void renamedTo(const std::string& path) { path_ = path; }  // the file was renamed
  int blockSize() const { return blockSize_; }
  // The memo starting at `block`; throws Error naming the file when the pointer or length lies
  // outside the file.
  std::string read(uint32_t block, uint32_t* type = nullptr);
  uint32_t length(uint32_t block);
  // Writes `data` and returns its block: in place when it fits the old memo's blocks (or the old
  // memo is the last one), else at the end of the file.
  uint32_t write(uint32_t oldBlock, std::string_view data, uint32_t type);
  void zap();
  void sync();

private:
  MemoFile() = default;
  void readHeader();
  std::string path_;
  int fd_ = -1;
  bool shared_ = false;
  int blockSize_ = 64;
  uint32_t next_ = 0;
};

}  // namespace zorv::dbf
