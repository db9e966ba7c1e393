// The message catalogue ZorvMsg.dat: LZW-compressed text with three TAB-separated tables
// (subsystems, industry settings, menu functions). Every code, table position and output length is
// checked against what the file holds; a damaged file is refused as a whole.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

constexpr int kLzwBits = 14;
constexpr int kLzwEnd = 0x3FFF;       // ends the stream
constexpr int kLzwLastCode = 0x3FFE;  // the highest code the dictionary assigns
constexpr int kLzwFirstCode = 256;

enum class LzwResult { Ok, NoMemory, Damaged };
// Expands `in` into `out` (at most `maxOut` bytes); `sum` gets the sum of the output bytes.
LzwResult lzw_expand(std::string_view in, std::string& out, std::size_t maxOut, uint64_t* sum = nullptr);

struct SubsystemRow {
  std::string guid, code, text1, text2, code2;  // 38, 11, as is, as is, 2
  friend bool operator==(const SubsystemRow&, const SubsystemRow&) = default;
};
using BranchRow = std::array<std::string, 7>;  // GUID 38, 1, 1, text, text, 1, "0"
struct MenuFunctionRow {
  std::string menuGuid, subsystemGuid, functionGuid;  // at most 38 each
  friend bool operator==(const MenuFunctionRow&, const MenuFunctionRow&) = default;
};

class xmsgcatalog {
public:
  static constexpr std::size_t kMaxText = 64u << 20;

  // Reads, expands and parses the file; false (and the tables left empty) when it cannot be read,
  // is empty or is damaged.
  bool load_zorvmsg_dat(std::string_view path);
  // Parses an expanded text (up to its first NUL).
  bool parse(std::string_view text);

  const std::vector<SubsystemRow>& subsystems() const { return subsystems_; }
  const std::vector<BranchRow>& branches() const { return branches_; }
  // Sorted by subsystem GUID, then menu node GUID, comparing bytes.
  const std::vector<MenuFunctionRow>& menuFunctions() const { return menuFunctions_; }
  // The function of a menu node of a subsystem, or nullptr.
  const MenuFunctionRow* findFunction(std::string_view subsystemGuid, std::string_view menuGuid) const;

  // Request 2041: each row's seven fields joined by TAB and followed by "\r\n".
  std::string get_branchtune() const;

private:
  std::vector<SubsystemRow> subsystems_;
  std::vector<BranchRow> branches_;
  std::vector<MenuFunctionRow> menuFunctions_;
};

}  // namespace zorv
