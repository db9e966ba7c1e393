// The undo file of a table's row writes. A shared open writes one record and the index pages that
// follow from it in place; a process killed half-way would leave a record whose keys are missing or
// stale. Before a row write changes a byte range of the table or of one of its index files, the
// range's bytes as they stood are appended to "<table>.~undo" (at the full commit level on the disk
// before the range changes); when the write is done the file is emptied and removed. Every row
// write of the table takes its turn under one lock byte of the table file (kUndoLockOff), so the
// file serves every writer, of every process, one at a time: a file found full by whoever takes the
// turn, or by an open that gets it, was left by a writer that died, and its bytes are put back,
// newest first.
//
// Memo blocks need no entry: under the undo file a changed memo goes to new blocks (the record put
// back points to its old ones, untouched), and the memo header's next free block only grows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorv::dbf {

// The table's row-write turn: past the xBase lock area, so that no record or file lock (taken by
// this engine or by another program) covers it.
constexpr uint64_t kUndoLockOff = 0x80000000ull;

std::string undoPath(const std::string& tablePath);

class UndoFile {
public:
  explicit UndoFile(std::string tablePath);
  ~UndoFile();
  UndoFile(const UndoFile&) = delete;
  UndoFile& operator=(const UndoFile&) = delete;

  // With the turn held: opens the file (made when missing) and puts back what a killed writer
  // left in it. Throws Error naming the file when it cannot be made or written (a read-only
  // folder, a full disk): the write must not start. True when something was put back.
  bool prepare();
  // Starts one row write; `durable` (the full commit level): every entry goes to the disk before
  // its range is written, index files are named instead of copied (put back, they are rebuilt),
  // and the file is emptied on the disk once the new bytes are there.
  void begin(bool durable);
  bool active() const { return active_; }
  // The bytes of [off, off + len) of `file` (opened as `fd`) as they stand, before the caller
  // writes the range. `index`: an index file (readers are told by its change number).
  void before(int fd, const std::string& file, uint64_t off, size_t len, bool index);
  // At the full commit level: the index file at `file` is named before anything is written, in
  // the disk wait of the entry that follows.
  void noteIndex(const std::string& file);
  // The write is complete: the file is emptied and removed.
  void end();
  // The write failed: its ranges are put back (newest first) and the file removed. Throws Error
  // when a range cannot be put back (the file then stays for the next writer).
  void undo();

  // Puts back what the file at `path` holds, if anything, and removes it; the caller holds the
  // table's turn (or has the table to itself). False when there was nothing to do.
  static bool recover(const std::string& path);

private:
  void close();
  std::string tablePath_, path_;
  int fd_ = -1;
  bool active_ = false, durable_ = false;
  uint32_t generation_ = 0;
  uint64_t end_ = 0;
  std::vector<std::string> rebuilt_;  // index files this write's entries mark for a rebuild
};

}  // namespace zorv::dbf
