// DBF tables in the FoxPro layout with FPT memos and CDX compound indexes.
// A Table is one open table with its cursor (a work area): position, active order, scope, filter
// and locks. One Table is used by one thread at a time; several Tables (in one process or many)
// may share the same files, coordinated by advisory byte-range locks.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dbferror.h"
#include "expr.h"

namespace zorv::dbf {

// Companion files of a table, by the table's extension: database containers (".dbc") keep their
// memo in ".dct" and their structural index in ".dcx"; every other table uses ".fpt" and ".cdx".
// Answered in lower case; the files are looked for in either case.
std::string memoExtension(std::string_view tablePath);
std::string structuralIndexExtension(std::string_view tablePath);

enum class OpenMode { Shared = 0, ReadOnly = 1, Exclusive = 2 };

// Called when an exclusive open or a create of `path` is refused, before one more try: a cache of
// idle handles in this process (the SQL engine's) closes those of that file. Null: none. One hook
// for the process (base::setHeldFileRelease), whichever library holds this copy of the engine.
using ExclusiveOpenHook = void (*)(const std::string& path);
void setExclusiveOpenHook(ExclusiveOpenHook hook);

// Whether the file could be opened exclusively now (no open of it by this engine, in any process):
// 0 when it could, ENOENT when it is missing, EWOULDBLOCK when someone holds it open, or the
// error of opening it. Any file (tables, indexes, memos) answers the same way.
int exclusiveOpenCheck(const std::string& path);

// Takes on `fd` (an open of the table's file) the lock an exclusive open takes, with one more try
// after this process's idle handles of the file are closed; false when someone holds it open.
// The lock lasts while that open of the file does.
bool lockForExclusiveUse(int fd, const std::string& path);

struct FieldDef {
  std::string name;  // up to 10 characters
  char type = 'C';   // C N F D L M G I B Y T
  int width = 0;     // fixed for D(8) L(1) I(4) B(8) Y(8) T(8); M/G 10 or 4
  int decimals = 0;
  bool nullable = false;
  bool binary = false;
};

struct FieldInfo : FieldDef {
  int offset = 0;    // within the record; 1 = right after the deletion mark
  int nullBit = -1;  // bit in the null-flags field, -1 when none
  bool system = false;
  bool autoIncrement = false;  // I fields numbered by the table on append
  int descriptor = 0;          // offset of the field's descriptor in the header
};

constexpr uint8_t kCp866 = 0x65;  // code page mark of tables whose text is stored in CP866

struct CreateOptions {
  uint8_t codePage = 0xC9;  // 0xC9 Windows-1251, 0x65 CP866, 0 none
  int memoBlockSize = 64;
  // Visual FoxPro layout (version 0x30, 263-byte backlink, 4-byte memo pointers); chosen
  // automatically when a field needs it (I B Y T, nullable fields).
  bool visualFoxPro = false;
  std::string backlink;  // database container path for the backlink area
  // The 263-byte backlink area in the older layout too (the server's result tables carry it).
  bool backlinkArea = false;
};

struct OpenOptions {
  OpenMode mode = OpenMode::Shared;
  bool openStructuralIndex = true;
  int lockTimeoutMs = 1000;  // retries of a refused lock until this much time has passed
  // Tags whose trees are damaged (or were left half-written by a save that was cut short) are
  // rebuilt from the table instead of failing the open; in memory only on read-only opens.
  bool repairIndexes = true;
  // Every commit waits until the data is on the disk (the full commit level).
  bool flushToDisk = false;
  // How long an index update waits for another user's index save.
  int indexLockTimeoutMs = 30000;
  // Shared opens: each row write keeps the bytes it overwrites in the table's undo file until it is
  // complete, so that a writer killed half-way leaves the record and its keys as they were.
  bool undoFile = true;
};

struct TagDef {
  std::string name;        // up to 10 characters, stored in upper case
  std::string keyExpr;
  std::string forExpr;     // empty: every record
  bool unique = false;
  bool descending = false;
};

struct OrderInfo {
  std::string tagName;
  std::string keyExpr;
  std::string forExpr;
  std::string indexFile;  // path of the index file
  bool unique = false;
  bool descending = false;
  char keyType = 'C';
  int keyLength = 0;
  // Keys were found that our expression does not produce (built by another program): rebuild it.
  bool needsRebuild = false;
};

// Told on the thread that changes a record of a table open shared, before the change reaches the
// file: the record's bytes as they stood (an appended record: its deleted blank placeholder), so
// that it can be put back. A table open exclusively (a new one, a temporary one) is the writer's
// alone and is not told. A watch that throws stops the write. While a watch is set, a memo is
// never rewritten in its old blocks: the bytes put back find the memo they pointed to.
class WriteWatch {
public:
  virtual ~WriteWatch() = default;
  virtual void beforeRecordWrite(const std::string& tablePath, uint32_t recno, std::string_view before) = 0;
};
// The calling thread's watch (null: none); answers the one it replaces.
WriteWatch* setWriteWatch(WriteWatch* watch);
WriteWatch* writeWatch();

// Today as a header's last-update bytes: years since 1900 (126 for 2026, as the family's readers
// take it), month, day. Every writer of a table header stamps it through this.
void stampToday(unsigned char* out);

class MemoFile;
class IndexFile;
class UndoFile;
class Order;
class PageCache;
class FileMap;

class Table {
public:
  static std::unique_ptr<Table> create(const std::string& path, const std::vector<FieldDef>& fields,
                                       const CreateOptions& options = {});
  static std::unique_ptr<Table> open(const std::string& path, const OpenOptions& options = {});
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes buffered changes, releases locks and closes the files (also done by the destructor).
  void close();

  // Structure
  const std::string& path() const { return path_; }
  OpenMode mode() const { return mode_; }
  const std::vector<FieldInfo>& fields() const { return fields_; }  // user fields only
  int fieldIndex(std::string_view name) const;                      // -1 when missing
  const FieldInfo& field(int index) const;
  int recordSize() const { return recordLen_; }
  int headerSize() const { return headerLen_; }
  uint8_t version() const { return version_; }
  uint8_t codePage() const { return codePage_; }
  bool hasMemo() const { return memo_ != nullptr; }
  std::string memoPath() const;
  // The header's encryption mark as the file holds it now (opens refuse marked tables).
  bool markedEncrypted() const;
  // The header marks a structural index whose file is gone: its tags were kept only there.
  bool structuralIndexMissing() const;
  // Date of the last change from the header: year, month, day (years since 1900 as stored).
  void lastUpdate(int& year, int& month, int& day) const;
  int memoBlockSize() const;

  // Position
  uint32_t recCount();  // raw count, re-read from the file in shared mode
  uint32_t recNo() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  // The current record changed and not yet written; it is a new one; the header waits to be written.
  bool recordChanged() const { return dirty_; }
  bool recordAppended() const { return isNew_; }
  bool headerChanged() const { return headerDirty_; }
  void goTo(uint32_t recno);
  void goTop();
  void goBottom();
  void skip(int64_t n = 1);

  // Current record
  const char* record() const { return buf_.data(); }  // raw, deletion mark first
  void putRecord(std::string_view raw);               // whole raw record
  bool deleted() const { return buf_[0] == '*'; }
  void setDeleted(bool deleted);
  std::string_view rawField(int index) const;
  std::string getString(int index) const;  // raw text of C fields; display text of others
  std::string getTrim(int index) const;
  double getNumber(int index) const;       // N F I B Y
  bool getLogical(int index) const;
  int32_t getDate(int index) const;        // Julian day of D and T fields, 0 when empty
  int32_t getTimeMs(int index) const;      // T fields
  bool isNull(int index) const;
  Value getValue(int index) const;
  void setString(int index, std::string_view text);  // C fields; raw text for others
  void setNumber(int index, double value);
  void setLogical(int index, bool value);
  void setDate(int index, int32_t julian);
  void setDateTime(int index, int32_t julian, int32_t ms);
  void setNull(int index, bool null = true);
  void setValue(int index, const Value& value);
  std::string getMemo(int index);  // M G fields
  // Memo bytes as stored, untranslated (what keys and expressions see); "" without a memo file.
  std::string storedMemo(int index) const;
  uint32_t memoLength(int index);
  void putMemo(int index, std::string_view data, bool binary = false);

  // Changes
  void appendBlank();
  void commit();  // writes the current record, the header, memos and indexes to the files
  void pack();    // exclusive only: drops deleted records, rebuilds the indexes
  void zap();     // exclusive only: drops all records

  // Locks (no-ops succeed on exclusive opens)
  bool lockRecord(uint32_t recno);
  void unlockRecord(uint32_t recno);  // 0 releases all locks
  bool lockFile();
  bool recordLocked(uint32_t recno) const;
  bool fileLocked() const { return fileLocked_; }
  std::vector<uint32_t> lockedRecords() const;
  void setLockTimeout(int ms) { lockTimeoutMs_ = ms; }

  // Indexes and orders (order 0 is the natural order)
  void openIndex(const std::string& path);
  void closeIndexes();  // all but the structural index
  std::string createTag(const std::string& indexPath, const TagDef& tag);  // "" path: structural
  std::string createIndex(const std::string& indexPath, const TagDef& tag);  // a new one-tag file
  void deleteTag(const std::string& tagName);
  void reindex();
  // Called while createTag, reindex or pack build a tag: records read so far and in all. Empty: none.
  using TagProgress = std::function<void(uint32_t done, uint32_t total)>;
  void setTagProgress(TagProgress progress) { tagProgress_ = std::move(progress); }
  int orderCount() const { return static_cast<int>(orders_.size()); }
  int order() const { return order_; }
  void setOrder(int n);
  int orderByTag(std::string_view tagName) const;  // 0 when missing
  OrderInfo orderInfo(int n) const;
  std::vector<std::string> indexFiles() const;
  // How often the open index files were read whole, and in part (only the nodes that other users'
  // saves changed), since they were opened.
  struct IndexReads {
    uint64_t whole = 0, partial = 0;
  };
  IndexReads indexReads() const;
  // Seek in the active order: `key` are key bytes (see keyBytes); a shorter character key matches
  // as a prefix unless `exact`. Returns found(); without a match a soft seek stays on the next key.
  bool seek(std::string_view key, bool soft, bool exact = false, bool last = false);
  // Seek a text as the user types it: converted to the order's key type (and to CP866 for a
  // translating table).
  bool seekText(std::string_view text, bool soft, bool exact = false);
  std::string keyFromText(std::string_view text) const;
  std::string currentKey() const;  // key of the current record in the active order
  void setScope(std::string_view low, std::string_view high);  // key bytes (prefixes)
  void clearScope();
  bool scoped() const { return scoped_; }
  const std::string& scopeLow() const { return scopeLow_; }
  const std::string& scopeHigh() const { return scopeHigh_; }
  uint32_t keyCount();      // keys of the active order within the scope (records without order)
  // Record numbers of the active order within the scope, in key order, from the index alone (no
  // record is read); first reads what others changed, as a move to the top does.
  std::vector<uint32_t> scopeRecords();
  // Makes each record of `recnos` current in turn and calls `visit` (hidden deleted ones are
  // passed over). The records are read straight from the file, those close together in one
  // read, so records given in ascending order cost one pass over the parts of the file they lie in.
  void visitRecords(const std::vector<uint32_t>& recnos, const std::function<void(uint32_t)>& visit);
  double orderPos();        // (position + 1) / keyCount within the scope
  void setOrderPos(double fraction);

  // Filters and expressions
  void setFilter(std::string_view expr);  // empty removes it
  const std::string& filterText() const { return filterText_; }
  // A set of record numbers chosen by hand: only those records are visible (with the filter and
  // the scope still applying). Numbers past the end of the table are ignored.
  void setRecordSet(const std::vector<uint32_t>& recnos);
  void clearRecordSet();
  bool hasRecordSet() const { return recordSetOn_; }
  uint32_t count();  // visible records in the active order (filter, deleted, scope)
  Value evaluate(std::string_view expr);
  void setHideDeleted(bool hide) { hideDeleted_ = hide; }
  bool hideDeleted() const { return hideDeleted_; }
  // Text of C fields and memos translated between CP866 and Windows-1251 (tables marked 0x65).
  // Index keys and expressions see the stored bytes.
  void setTranslate(bool on) { translate_ = on; }
  bool translating() const;
  // Stored text folded as UPPER() folds it in this table's keys (CP866 rules for tables marked
  // with that code page, Windows-1251 rules otherwise): seek keys for UPPER() tags.
  std::string upperKey(std::string_view stored) const;
  // A translating caller's Windows-1251 text as this table stores it (keys, literals of key, FOR
  // and filter expressions), and stored text as such a caller reads it; unchanged otherwise.
  std::string storedText(std::string_view text) const;
  std::string callerText(std::string_view stored) const;

private:
  friend class Order;
  Table() = default;
  void readHeader();
  void writeHeader();
  void loadRecord(uint32_t recno);
  void flushRecord();
  void markDirty();
  bool visible();
  bool inScope(const char* key) const;
  void setEofPosition();
  bool naturalStep(int dir, bool fromStart);
  void goEdge(int dir);
  void syncOrderPos();
  // The index files whose keys changed on a shared open: locked, marked as being saved, not saved.
  std::vector<IndexFile*> updateKeys();
  bool eraseByRecord(Order& order, uint32_t recno);
  void checkWritable() const;
  uint64_t recordOffset(uint32_t recno) const;
  bool lockRange(int fd, uint64_t off, uint64_t len, bool write, bool wait);
  void unlockRange(int fd, uint64_t off, uint64_t len);
  uint32_t readCountFromFile();
  void takeCount(uint32_t n);
  void followFileCount();
  bool recordRemoved(uint32_t recno);
  uint32_t freshCount();
  void buildOrder(Order& order);
  // On an exclusive open: the keys of records appended since the index was last saved by an
  // exclusive open, which an append cut short may have left without them.
  void completeIndex(IndexFile& file);
  void attachIndex(IndexFile& file);
  bool completeTag(Order& order, uint32_t after);
  uint32_t recordsWithKeys() const;
  void collectOrders();
  void noteOrder(int n);
  std::string structuralIndexPath() const;
  void requireField(int index) const;
  void setMemoPointer(const FieldInfo& f, char* p, uint32_t block);
  void refreshOrders();
  void replaceFiles(const std::function<uint32_t(std::vector<char>& out, MemoFile* memo)>& fill);
  bool readIndex(IndexFile& file);
  void lockedRead(IndexFile& file);
  // A row write's turn on a shared open (nested calls join the outer one): the table's write lock,
  // what a killed writer left put back, the undo file begun. leaveTurn ends it, or undoes it.
  void takeTurn();
  void leaveTurn(bool complete);

  std::string path_;
  int fd_ = -1;
  OpenMode mode_ = OpenMode::Shared;
  uint8_t version_ = 0x03, codePage_ = 0, tableFlags_ = 0;
  uint8_t updated_[3] = {0, 0, 0};
  int headerLen_ = 0, recordLen_ = 0;
  uint32_t count_ = 0;
  std::vector<FieldInfo> fields_;
  int nullFlagsOffset_ = -1, nullFlagsWidth_ = 0;
  std::unique_ptr<PageCache> cache_;
  std::unique_ptr<FileMap> map_;  // shared opens: records read through a mapping
  std::unique_ptr<MemoFile> memo_;
  std::vector<char> buf_, orig_;
  bool dirty_ = false, isNew_ = false, headerDirty_ = false;
  uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  std::vector<std::unique_ptr<IndexFile>> indexes_;
  std::vector<Order*> orders_;
  int order_ = 0;
  std::string orderTag_, orderFile_;  // what order_ names, kept across reloads of the index files
  int64_t orderPos_ = -1;  // index of the current entry in the active order, -1 unknown
  uint64_t orderVersion_ = 0;
  bool scoped_ = false;
  std::string scopeLow_, scopeHigh_;
  std::unique_ptr<CompiledExpr> filter_;
  std::string filterText_;
  bool hideDeleted_ = false, translate_ = false;
  std::vector<bool> recordSet_;  // by record number - 1
  bool recordSetOn_ = false;
  TagProgress tagProgress_;
  int lockTimeoutMs_ = 1000, indexLockTimeoutMs_ = 30000;
  bool repairIndexes_ = false, flushToDisk_ = false;
  std::set<uint32_t> locks_;
  bool fileLocked_ = false;
  std::unique_ptr<UndoFile> undo_;
  bool undoOn_ = false;
  int turnDepth_ = 0;
};

}  // namespace zorv::dbf
