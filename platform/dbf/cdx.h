// Compound index files: a tag directory and one B-tree per tag in the compact node layout
// (512-byte nodes; leaves with prefix/trailing compression and bit-packed record numbers).
// The keys of each tag are held in memory in a blocked sorted list whose blocks are the leaves of
// the file; saves write the changed nodes, and shared opens read again only the nodes that other
// users' saves stamped as newer than what they hold.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.h"
#include "fileio.h"
#include "keylist.h"

namespace zorv::dbf {

class IndexFile;

class Order {
public:
  Order(IndexFile* file, TagDef def, int keyLen, char keyType)
      : file(file), def(std::move(def)), keyLen(keyLen), keyType(keyType), keys(keyLen + 4) {}
  IndexFile* file;
  TagDef def;
  int keyLen;
  char keyType;
  KeyList keys;
  std::unique_ptr<CompiledExpr> key, forCond;
  std::string compileError;  // non-empty: the tag can be read but not maintained
  bool damaged = false;      // its tree could not be read: rebuild it
  bool needsRebuild = false; // holds keys in another form than our expression makes
  // Where the tag lives in its file: header, interior levels above the leaves (levels[0] groups
  // leaves), the page of the empty root leaf of an empty tag.
  struct Node {
    uint32_t page = 0;
    uint32_t count = 0;
    bool dirty = true;
    std::string last;  // last entry below this node
  };
  struct Level {
    std::vector<Node> nodes;
    // Index of the first child of each node, and past the last one; computed when first needed
    // after the counts changed.
    const std::vector<size_t>& childStarts() const;
    void reshaped() { startsValid = false; }
    mutable std::vector<size_t> starts;
    mutable bool startsValid = false;
  };
  uint32_t headerPage = 0, root = 0, emptyLeaf = 0;
  std::vector<Level> levels;
  char fill() const { return keyType == 'C' ? ' ' : '\0'; }
  // Key bytes of the current record; empty optional when the FOR condition excludes it.
  bool entryFor(const Table& table, uint32_t recno, std::string& entry) const;
};

// Called, when set, after a record is written and before its keys are saved (a test stops a writer
// there).
extern void (*keysPendingHook)();
// Called, when set, after each index node a save writes (a test stops a writer there).
extern void (*nodeWrittenHook)();

class UndoFile;

class IndexFile {
public:
  ~IndexFile();
  static std::unique_ptr<IndexFile> open(const std::string& path, bool readOnly, bool shared);
  static std::unique_ptr<IndexFile> create(const std::string& path, bool shared);
  // Reads every tag; throws Error naming the file on any damage.
  void load(const Table& table, const std::function<uint32_t()>& recordCount, bool repair = false);
  void save();
  // Another open has saved the file since we read or wrote it. `thorough` (under the lock, before
  // a change) also compares the file's size and time every time, not at most every 20 ms.
  bool changedOnDisk(bool thorough = false);
  // Brings the tags up to date by reading only the nodes that our own kind of save stamped since
  // we read the file; false when the file must be read whole. Without the lock (`locked` false) it
  // answers false also when a save ran meanwhile (the caller then takes the lock), and true while
  // a save is under way after the one we hold (what we hold is still the last saved state).
  bool refresh(const std::function<uint32_t()>& recordCount, bool locked = true);
  void sync();
  void lock(bool write);
  void unlock();
  // Removes the files a whole rewrite of the index at `indexPath` left aside when its process died.
  // Only while the table is open exclusively: then no one can be writing them.
  static void removeStaleTemps(const std::string& indexPath);
  // Marks the file as being saved: until the next save it is rebuilt when opened.
  void markSaving() { setSaving(true); }

  std::string path;
  bool structural = false;
  bool readOnly = false;
  bool shared = false;
  bool dirty = false;
  bool fullRewrite = true;  // tags added or removed, or a layout we cannot update page by page
  int lockTimeoutMs = 30000;
  bool durable = false;  // saves wait for the disk at each step that keeps the file readable
  // Set during a row write of a shared open: each range a save writes in place is given to it first.
  UndoFile* undo = nullptr;
  // Byte of the directory header (reserved for internal use) set while a save is under way.
  static constexpr size_t kSavingMark = 16;
  // Reserved bytes of the directory header: the change number of the last save that stamped the
  // nodes it wrote with its change number, and the change number since which every save did.
  // A reader holding the file as of a number at or after the second needs only the stamped nodes.
  static constexpr size_t kStampedSave = 20;
  static constexpr size_t kStampedSince = 24;
  // Reserved bytes of the directory header: how many records the tags held, all of them, when the
  // file was last saved by an exclusive open. Records after it were appended by shared opens,
  // each of which may have stopped after raising the count and before writing the keys.
  static constexpr size_t kIndexedThrough = 28;
  uint32_t indexedThrough = 0;
  // Set on exclusive opens: the records whose keys the tags hold now; saves record it.
  std::function<uint32_t()> recordsIndexed;
  // Records `indexedThrough` in the file without a save (nothing else changed).
  void noteIndexedThrough(uint32_t records);
  int lockDepth() const { return lockDepth_; }
  uint64_t wholeReads = 0, partialReads = 0;
  std::vector<std::unique_ptr<Order>> tags;

private:
  // A new object over an open descriptor; open() and create() set what differs.
  static std::unique_ptr<IndexFile> adopt(const std::string& path, int fd, bool shared);
  IndexFile() = default;
  void noteIdentity();
  void saveTag(Order& o, uint32_t stamp);
  enum class Refresh { Done, Busy, Whole };  // Busy: a save ran while we read, try again
  Refresh refreshOnce(const std::function<uint32_t()>& recordCount, bool locked);
  static bool stillSaved(const char* header, uint32_t counter);
  struct TagRefresh;
  // `valid` says whether what was read so far can still be taken.
  bool planRefresh(const Order& o, uint64_t fileSize, uint32_t& highest, TagRefresh& plan, const std::function<bool()>& valid);
  static void applyRefresh(Order& o, TagRefresh& plan);
  uint32_t nextCounter() const { return counter_ + 1 == 0 ? 1 : counter_ + 1; }
  void readStamps(const char* header);
  void setSaving(bool on);
  void finishSave();
  uint64_t replaceWith(const std::function<uint64_t(int fd, const std::string& temp)>& write);
  uint32_t allocPage();
  void writeNode(uint32_t page, const char* bytes);
  void put(uint64_t off, const void* bytes, size_t len);  // in place, told to `undo` first
  std::vector<uint32_t> free_;
  uint64_t end_ = 0;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = -1;
  int64_t mtimeNs_ = 0;
  uint32_t counter_ = 0;
  uint32_t stampedSave_ = 0, stampedSince_ = 0;
  bool foreign_ = false;  // the file was changed by a save that stamped nothing
  bool loaded_ = false;   // the tags mirror the file as of counter_
  FileMap map_;           // the whole file, for reading nodes in place
  int lockDepth_ = 0;
  const unsigned char* header_ = nullptr;  // the directory header, mapped
  std::chrono::steady_clock::time_point lastStat_{};
  void unmapHeader();
};

// How entries in order fill the leaves of a tree written whole: a leaf takes entries while they
// fit, each stored without the leading bytes it shares with the one before it in the leaf and
// without its trailing fill bytes. Entries come one at a time, so a tag being built is cut into
// leaf-sized blocks in the same pass that puts its entries in order, and its save, which packs the
// same way, takes those blocks as its leaves.
class LeafPacker {
public:
  static constexpr size_t kMaxEntries = 256;  // more than the fewest bytes an entry takes allow
  // `maxRecno`: the highest record number among all the entries (it sets the leaves' format).
  LeafPacker(int keyLen, char fill, uint32_t maxRecno);
  // Adds the entry that follows the last one added; false, with nothing added, when it does not
  // fit the current leaf (start a leaf and add it there).
  bool add(const char* entry);
  void startLeaf();
  size_t count() const { return n_; }
  // How each entry of the current leaf is stored: shared leading bytes, left-out trailing ones.
  const uint8_t* dups() const { return dup_; }
  const uint8_t* trails() const { return trail_; }

private:
  int keyLen_;
  char fill_;
  int infoBytes_;
  size_t used_ = 0, n_ = 0;
  const char* prev_ = nullptr;
  uint8_t dup_[kMaxEntries], trail_[kMaxEntries];
};

}  // namespace zorv::dbf
