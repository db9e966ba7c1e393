#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include "cdx.h"
#include "dbf.h"
#include "fileio.h"
#include "memo.h"
#include "platform/base/text.h"
#include "swap.h"
#include "undo.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/xbase/functions.h"

namespace zorv::dbf {

using base::julianFromYmd;
using base::ymdFromJulian;
using base::Ymd;

namespace {

constexpr int kBacklink = 263;

bool isBinaryType(char t, int width) {
  return t == 'I' || t == 'B' || t == 'Y' || t == 'T' || t == '0' || ((t == 'M' || t == 'G') && width == 4);
}

// Field padding: blanks and the NULs some engines write.
std::string trimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(0, e));
}

std::string trimBoth(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return trimRight(s.substr(b));
}

// Path without its extension, and the extension with its dot ("" when there is none).
std::pair<std::string_view, std::string_view> splitExtension(std::string_view path) {
  auto dot = path.find_last_of('.');
  auto slash = path.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {path, {}};
  return {path.substr(0, dot), path.substr(dot)};
}

bool isContainer(std::string_view tablePath) { return base::equalNoCaseAscii(splitExtension(tablePath).second, ".dbc"); }

}  // namespace

void stampToday(unsigned char* out) {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  out[0] = static_cast<unsigned char>(std::clamp(tm.tm_year, 0, 255));
  out[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  out[2] = static_cast<unsigned char>(tm.tm_mday);
}

std::string memoExtension(std::string_view tablePath) { return isContainer(tablePath) ? ".dct" : ".fpt"; }
std::string structuralIndexExtension(std::string_view tablePath) { return isContainer(tablePath) ? ".dcx" : ".cdx"; }

std::string existingVariant(const std::string& path, const std::string& ext) {
  std::string base(splitExtension(path).first);
  for (const std::string& e : {ext, base::asciiUpper(ext)}) {
    std::string p = base + e;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
  }
  return "";
}

std::string withExtension(const std::string& path, const std::string& ext) {
  auto [base, old] = splitExtension(path);
  bool upper = old.size() > 1 && std::isupper(static_cast<unsigned char>(old[1]));
  return std::string(base) + (upper ? base::asciiUpper(ext) : ext);
}

// ---- Creating and opening -----------------------------------------------------------------

bool lockForExclusiveUse(int fd, const std::string& path) {
  if (ofdLock(fd, kOpenLockOff, 1, true)) return true;
  return base::releaseHeldFile(path) && ofdLock(fd, kOpenLockOff, 1, true);
}

int exclusiveOpenCheck(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  const bool free = lockForExclusiveUse(fd, path);
  ::close(fd);
  return free ? 0 : EWOULDBLOCK;
}

void setExclusiveOpenHook(ExclusiveOpenHook hook) { base::setHeldFileRelease(hook); }

std::unique_ptr<Table> Table::create(const std::string& path, const std::vector<FieldDef>& defs,
                                     const CreateOptions& options) {
  if (defs.empty() || defs.size() > 255) throw Error(path, "a table needs 1 to 255 fields");
  bool vfp = options.visualFoxPro;
  bool memo = false;
  int nullable = 0;
  std::vector<FieldInfo> fields;
  int offset = 1;
  for (const FieldDef& d : defs) {
    FieldInfo f;
    static_cast<FieldDef&>(f) = d;
    f.name = base::asciiUpper(d.name);
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d.type)));
    // Letters, digits and "_", not a digit first: result and hand-back tables carry _STATE_ and
    // _RECNO_. _NULLFLAGS is the name of the table's own null-flags field.
    bool goodName = !f.name.empty() && f.name.size() <= 10 && !std::isdigit(static_cast<unsigned char>(f.name[0])) &&
                    f.name != "_NULLFLAGS";
    for (char c : f.name) goodName = goodName && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!goodName) throw Error(path, "bad field name \"" + d.name + "\"");
    for (auto& other : fields)
      if (other.name == f.name) throw Error(path, "field " + f.name + " appears twice");
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > 254) throw Error(path, "bad width of field " + f.name);
        f.decimals = 0;
        break;
      case 'N': case 'F':
        if (f.width < 1 || f.width > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
          throw Error(path, "bad width of field " + f.name);
        break;
      case 'D': f.width = 8; f.decimals = 0; break;
      case 'L': f.width = 1; f.decimals = 0; break;
      case 'I': f.width = 4; f.decimals = 0; vfp = true; break;
      case 'B': f.width = 8; vfp = true; break;
      case 'Y': f.width = 8; f.decimals = 4; vfp = true; break;
      case 'T': f.width = 8; f.decimals = 0; vfp = true; break;
      case 'M': case 'G': memo = true; f.decimals = 0; break;
      default: throw Error(path, std::string("unknown field type ") + f.type);
    }
    if (f.nullable) {
      vfp = true;
      f.nullBit = nullable++;
    }
    fields.push_back(f);
  }
  for (auto& f : fields) {
    if (f.type == 'M' || f.type == 'G') f.width = vfp ? 4 : 10;
    f.offset = offset;
    offset += f.width;
  }
  if (nullable) {
    FieldInfo nf;
    nf.name = "_NULLFLAGS";
    nf.type = '0';
    nf.width = (nullable + 7) / 8;
    nf.system = true;
    nf.offset = offset;
    offset += nf.width;
    fields.push_back(nf);
  }
  if (offset > 65500) throw Error(path, "record too long");
  int headerLen = 32 + 32 * static_cast<int>(fields.size()) + 1 + (vfp || options.backlinkArea ? kBacklink : 0);
  std::vector<char> h(static_cast<size_t>(headerLen) + 1, 0);
  h[0] = static_cast<char>(vfp ? 0x30 : memo ? 0xF5 : 0x03);
  stampToday(reinterpret_cast<unsigned char*>(h.data() + 1));
  putLe16(h.data() + 8, static_cast<uint16_t>(headerLen));
  putLe16(h.data() + 10, static_cast<uint16_t>(offset));
  h[28] = static_cast<char>(memo ? 0x02 : 0);
  h[29] = static_cast<char>(options.codePage);
  for (size_t i = 0; i < fields.size(); ++i) {
    char* d = h.data() + 32 + 32 * i;
    std::memcpy(d, fields[i].name.data(), fields[i].name.size());
    d[11] = fields[i].type;
    putLe32(d + 12, static_cast<uint32_t>(fields[i].offset));
    d[16] = static_cast<char>(fields[i].width);
    d[17] = static_cast<char>(fields[i].decimals);
    uint8_t flags = 0;
    if (fields[i].system) flags |= 0x05;
    if (fields[i].nullable) flags |= 0x02;
    if (fields[i].binary || fields[i].type == 'G') flags |= 0x04;
    d[18] = static_cast<char>(flags);
  }
  h[32 + 32 * fields.size()] = 0x0D;
  if (vfp && !options.backlink.empty())
    std::memcpy(h.data() + 33 + 32 * fields.size(), options.backlink.data(), std::min<size_t>(kBacklink, options.backlink.size()));
  h[headerLen] = 0x1A;
  // An existing table is replaced only when nobody has it open.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw Error::system(path, "cannot create", errno);
  try {
    if (!lockForExclusiveUse(fd, path)) throw Error(ErrorKind::InUse, path, "table is in use by another user");
    if (::ftruncate(fd, 0) != 0) throw Error::system(path, "cannot truncate", errno);
    writeExact(fd, path, 0, h.data(), h.size());
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  // A stale index of an earlier table with this name must not be taken for ours.
  std::string cdx = existingVariant(path, structuralIndexExtension(path));
  if (!cdx.empty()) ::unlink(cdx.c_str());
  // Nor the undo file a killed writer of that table left: its bytes are not this table's.
  ::unlink(undoPath(path).c_str());
  if (memo) {
    std::string fpt = existingVariant(path, memoExtension(path));
    if (fpt.empty()) fpt = withExtension(path, memoExtension(path));
    delete MemoFile::create(fpt, options.memoBlockSize);
  }
  OpenOptions oo;
  oo.mode = OpenMode::Exclusive;
  return open(path, oo);
}

std::unique_ptr<Table> Table::open(const std::string& path, const OpenOptions& options) {
  recoverSwap(path);  // a PACK or ZAP that stopped half-way is carried out first
  std::unique_ptr<Table> t(new Table);
  t->path_ = path;
  t->mode_ = options.mode;
  t->lockTimeoutMs_ = options.lockTimeoutMs;
  t->indexLockTimeoutMs_ = options.indexLockTimeoutMs;
  t->repairIndexes_ = options.repairIndexes;
  t->flushToDisk_ = options.flushToDisk;
  bool readOnly = options.mode == OpenMode::ReadOnly;
  t->fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (t->fd_ < 0) throw Error::system(path, "cannot open table", errno);
  bool exclusive = options.mode == OpenMode::Exclusive;
  if (!(exclusive ? lockForExclusiveUse(t->fd_, path) : ofdLock(t->fd_, kOpenLockOff, 1, false)))
    throw exclusive ? Error(ErrorKind::InUse, path, "table is in use by another user")
                    : Error(ErrorKind::OpenedExclusively, path, "table is opened exclusively by another user");
  t->readHeader();
  t->cache_ = std::make_unique<PageCache>(t->fd_, path, !exclusive, exclusive ? 16384 : 4096);
  if (!exclusive) t->map_ = std::make_unique<FileMap>();
  bool needsMemo = false;
  for (auto& f : t->fields_)
    if (f.type == 'M' || f.type == 'G') needsMemo = true;
  if (needsMemo) {
    std::string fpt = existingVariant(path, memoExtension(path));
    if (fpt.empty()) throw Error(ErrorKind::NotFound, withExtension(path, memoExtension(path)), "memo file is missing");
    t->memo_.reset(MemoFile::open(fpt, readOnly, !exclusive));
  }
  t->buf_.assign(static_cast<size_t>(t->recordLen_), ' ');
  t->orig_ = t->buf_;
  if (!readOnly) {
    // A row write a killed writer left half-done is put back before anything is read; while a live
    // writer has its turn, it is its own.
    const std::string undo = undoPath(path);
    if (exclusive) {
      UndoFile::recover(undo);
    } else if (ofdLock(t->fd_, kUndoLockOff, 1, true)) {
      try {
        UndoFile::recover(undo);
      } catch (...) {
        ofdUnlock(t->fd_, kUndoLockOff, 1);
        throw;
      }
      ofdUnlock(t->fd_, kUndoLockOff, 1);
    }
    t->undoOn_ = !exclusive && options.undoFile;
  }
  std::string cdx = t->structuralIndexPath();
  if (exclusive && !cdx.empty()) IndexFile::removeStaleTemps(cdx);
  if (options.openStructuralIndex) {
    if (!cdx.empty()) {
      t->openIndex(cdx);
      t->indexes_.front()->structural = true;
    }
  }
  t->goTop();
  return t;
}

void Table::readHeader() {
  if (fileSize(fd_, path_) < 33) throw Error(ErrorKind::Damaged, path_, "not a table: file too short");
  unsigned char h[32];
  readExact(fd_, path_, 0, h, 32);
  // The size after the header: others append records before they raise the count.
  uint64_t size = fileSize(fd_, path_);
  version_ = h[0];
  std::memcpy(updated_, h + 1, 3);
  count_ = le32(h + 4);
  headerLen_ = le16(h + 8);
  recordLen_ = le16(h + 10);
  tableFlags_ = h[28];
  codePage_ = h[29];
  // There is no table encryption here: a marked table would read as noise.
  if (h[15] != 0) throw Error(ErrorKind::Encrypted, path_, "encrypted tables are not supported");
  if (headerLen_ < 33 || static_cast<uint64_t>(headerLen_) > size) throw Error(ErrorKind::Damaged, path_, "header length lies outside the file");
  if (recordLen_ < 1) throw Error(ErrorKind::Damaged, path_, "record length is 0");
  uint64_t need = static_cast<uint64_t>(headerLen_) + static_cast<uint64_t>(count_) * recordLen_;
  if (need > size) throw Error(ErrorKind::Damaged, path_, "file is shorter than its " + std::to_string(count_) + " records");
  std::vector<char> d(static_cast<size_t>(headerLen_) - 32);
  readExact(fd_, path_, 32, d.data(), d.size());
  fields_.clear();
  nullFlagsOffset_ = -1;
  int offset = 1;
  int nullBits = 0;
  for (size_t i = 0; i + 32 <= d.size() && d[i] != 0x0D; i += 32) {
    const char* fd = d.data() + i;
    FieldInfo f;
    f.name = trimRight(std::string_view(fd, strnlen(fd, 11)));
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(fd[11])));
    f.width = static_cast<unsigned char>(fd[16]);
    f.decimals = static_cast<unsigned char>(fd[17]);
    if (f.type == 'C' && f.decimals) {  // long character fields keep the high byte of the width here
      f.width += f.decimals * 256;
      f.decimals = 0;
    }
    uint8_t flags = static_cast<uint8_t>(fd[18]);
    f.system = (flags & 0x01) != 0;
    f.nullable = (flags & 0x02) != 0;
    f.binary = (flags & 0x04) != 0;
    f.autoIncrement = f.type == 'I' && (flags & 0x0C) == 0x0C;
    f.descriptor = 32 + static_cast<int>(i);
    f.offset = offset;
    if (f.width < 1) throw Error(ErrorKind::Damaged, path_, "field " + f.name + " has width 0");
    offset += f.width;
    if (offset > recordLen_ + 1) throw Error(ErrorKind::Damaged, path_, "fields are longer than the record");
    if (f.type == '0') {
      nullFlagsOffset_ = f.offset;
      nullFlagsWidth_ = f.width;
      continue;
    }
    if (f.nullable || f.type == 'V' || f.type == 'Q') f.nullBit = nullBits++;
    if (f.nullable) {
    } else if (f.type == 'V' || f.type == 'Q') {
      // Variable-length fields keep a length flag in the same bit string; they are read raw.
    }
    fields_.push_back(f);
  }
  if (fields_.empty()) throw Error(ErrorKind::Damaged, path_, "table has no fields");
  if (nullBits && (nullFlagsOffset_ < 0 || nullBits > nullFlagsWidth_ * 8)) throw Error(ErrorKind::Damaged, path_, "null flags field is missing or short");
}

Table::~Table() {
  try {
    close();
  } catch (...) {
  }
}

void Table::close() {
  if (fd_ < 0) return;
  std::exception_ptr failure;
  try {
    if (mode_ != OpenMode::ReadOnly && cache_) commit();
  } catch (...) {
    failure = std::current_exception();
  }
  dirty_ = false;
  if (cache_ && (!locks_.empty() || fileLocked_)) unlockRecord(0);
  indexes_.clear();
  orders_.clear();
  memo_.reset();
  cache_.reset();
  map_.reset();
  ::close(fd_);
  fd_ = -1;
  if (failure) std::rethrow_exception(failure);
}

bool Table::markedEncrypted() const {
  unsigned char flag = 0;
  readExact(fd_, path_, 15, &flag, 1);
  return flag != 0;
}

bool Table::structuralIndexMissing() const { return (tableFlags_ & 0x01) && structuralIndexPath().empty(); }

std::string Table::structuralIndexPath() const { return existingVariant(path_, structuralIndexExtension(path_)); }

void Table::lastUpdate(int& year, int& month, int& day) const {
  // Years since 1900; a byte below 80 is the older form of the year modulo 100 (2000 to 2079).
  year = 1900 + updated_[0] + (updated_[0] < 80 ? 100 : 0);
  month = updated_[1];
  day = updated_[2];
}

std::string Table::memoPath() const { return memo_ ? memo_->path() : std::string(); }
int Table::memoBlockSize() const { return memo_ ? memo_->blockSize() : 0; }

int Table::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (base::equalNoCaseAscii(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

const FieldInfo& Table::field(int index) const {
  requireField(index);
  return fields_[static_cast<size_t>(index)];
}

void Table::requireField(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= fields_.size()) throw Error(path_, "no field number " + std::to_string(index + 1));
}

void Table::checkWritable() const {
  if (mode_ == OpenMode::ReadOnly) throw Error(ErrorKind::ReadOnly, path_, "table is opened read-only");
}

uint64_t Table::recordOffset(uint32_t recno) const {
  return static_cast<uint64_t>(headerLen_) + static_cast<uint64_t>(recno - 1) * recordLen_;
}

uint32_t Table::readCountFromFile() {
  unsigned char c[4];
  readExact(fd_, path_, 4, c, 4);
  uint32_t n = le32(c);
  uint64_t size = fileSize(fd_, path_);
  if (map_) map_->shrunk(size);
  if (static_cast<uint64_t>(headerLen_) + static_cast<uint64_t>(n) * recordLen_ > size)
    throw Error(ErrorKind::Damaged, path_, "file is shorter than its " + std::to_string(n) + " records");
  return n;
}

// A shared open counts what the header counts: others raise it by their appends (records first,
// the count last), and a transaction's rollback lowers it when it puts back a file without the
// records appended since. Those records are gone for this handle too: pages read from them are
// dropped, and a position on one of them becomes the end of the table, as after a deletion. Our
// own append counts itself: its header was written with it, and its record lock keeps rollbacks
// out until it is let go.
void Table::takeCount(uint32_t n) {
  if (isNew_) n = std::max(n, recno_);
  const bool fewer = n < count_;
  count_ = n;
  if (fewer) {
    cache_->invalidate();
    orderPos_ = -1;
  }
  // A change of a record that is gone is left for the write to refuse.
  if ((fewer && eof_) || (!eof_ && !dirty_ && recno_ > n)) setEofPosition();
}

// Cheap enough for every move: the header's count through the mapping, no system call; the file
// is asked only when that count fell below ours (or an index read took the lower count already
// and the position still stands past it).
void Table::followFileCount() {
  if (mode_ == OpenMode::Exclusive) return;
  const char* h = map_ ? map_->view(fd_, 0, 8) : nullptr;
  if (h && le32(h + 4) >= count_ && (eof_ || recno_ <= count_)) return;
  takeCount(readCountFromFile());
}

// Shared opens: the record lies past the count the header says now (our own new one counts).
bool Table::recordRemoved(uint32_t recno) {
  if (isNew_ && recno == recno_) return false;
  const char* h = map_->view(fd_, 0, 8);
  return h && recno > le32(h + 4);
}

uint32_t Table::freshCount() {
  if (mode_ == OpenMode::Exclusive) return count_;
  // Also asked while a record is written (its keys): the count is taken, the position is left
  // for the next move to settle.
  uint32_t n = readCountFromFile();
  if (isNew_) n = std::max(n, recno_);
  if (n < count_) {
    count_ = n;
    cache_->invalidate();
  }
  return n;
}

uint32_t Table::recCount() {
  if (mode_ != OpenMode::Exclusive && !isNew_) takeCount(readCountFromFile());
  return count_;
}

void Table::writeHeader() {
  unsigned char h[8];
  h[0] = version_;
  stampToday(h + 1);
  putLe32(h + 4, count_);
  cache_->write(0, h, 8);
  char eofMark = 0x1A;
  cache_->write(recordOffset(count_ + 1), &eofMark, 1);
  headerDirty_ = false;
}

// ---- Records --------------------------------------------------------------------------------

void Table::loadRecord(uint32_t recno) {
  // Shared opens read records through a mapping: always current, no system call. A record the
  // header no longer counts was taken away by a rollback since this move began: its bytes may
  // lie past the end of the file, where the mapping must not be read.
  if (map_ && recordRemoved(recno)) {
    takeCount(readCountFromFile());
    throw Error(path_, "record " + std::to_string(recno) + " was taken away by another user's rollback");
  }
  if (!map_ || !map_->read(fd_, recordOffset(recno), buf_.data(), buf_.size()))
    cache_->read(recordOffset(recno), buf_.data(), buf_.size());
  orig_ = buf_;
  recno_ = recno;
  isNew_ = false;
  dirty_ = false;
}

void Table::setEofPosition() {
  std::fill(buf_.begin(), buf_.end(), ' ');
  for (auto& f : fields_)
    if (isBinaryType(f.type, f.width)) std::fill_n(buf_.begin() + f.offset, f.width, '\0');
  if (nullFlagsOffset_ >= 0) std::fill_n(buf_.begin() + nullFlagsOffset_, nullFlagsWidth_, '\0');
  orig_ = buf_;
  recno_ = count_ + 1;
  eof_ = true;
  dirty_ = false;
  isNew_ = false;
  orderPos_ = -1;
}

void Table::markDirty() {
  checkWritable();
  if (eof_) throw Error(path_, "no current record to change");
  dirty_ = true;
}

void (*keysPendingHook)() = nullptr;

namespace {
thread_local WriteWatch* tlsWriteWatch = nullptr;
}  // namespace

WriteWatch* setWriteWatch(WriteWatch* watch) { return std::exchange(tlsWriteWatch, watch); }
WriteWatch* writeWatch() { return tlsWriteWatch; }

void Table::flushRecord() {
  if (!dirty_) return;
  // A record a rollback took away is not written past the end of the table: the change is
  // dropped, and said so.
  if (map_ && recordRemoved(recno_)) {
    dirty_ = false;
    takeCount(readCountFromFile());
    throw Error(path_, "record " + std::to_string(recno_) + " was taken away by another user's rollback");
  }
  if (tlsWriteWatch && mode_ == OpenMode::Shared) {
    std::string before(orig_.begin(), orig_.end());
    if (isNew_) before[0] = '*';  // an append is undone by its deleted placeholder
    tlsWriteWatch->beforeRecordWrite(path_, recno_, before);
  }
  // The record and its keys are written in the row write's turn, their old bytes kept in the undo
  // file until the last one is written. An index file of a shared open whose keys change also stays
  // locked and marked as being saved from before the record is written until its keys are: without
  // the undo file (another program, an open that has it off) a writer killed in between leaves a
  // file that the next open rebuilds, never keys that disagree with the record.
  takeTurn();
  std::vector<IndexFile*> pending;
  auto unlockPending = [&] {
    for (IndexFile* file : pending) file->unlock();
  };
  try {
    if (undo_ && undo_->active()) undo_->before(fd_, path_, recordOffset(recno_), buf_.size(), false);
    pending = updateKeys();
    cache_->write(recordOffset(recno_), buf_.data(), buf_.size());
    if (keysPendingHook && !pending.empty()) keysPendingHook();
    for (IndexFile* file : pending) file->save();
    leaveTurn(true);
  } catch (...) {
    unlockPending();
    leaveTurn(false);
    throw;
  }
  unlockPending();
  orig_ = buf_;
  dirty_ = false;
  isNew_ = false;
}

std::vector<IndexFile*> Table::updateKeys() {
  std::vector<IndexFile*> pending;
  if (orders_.empty()) return pending;
  auto unlockPending = [&] {
    for (IndexFile* file : pending) file->unlock();
  };
  for (auto& file : indexes_) {
    file->lock(true);
    try {
      bool repaired = false;
      if (file->shared && file->changedOnDisk(true)) {
        try {
          repaired = readIndex(*file);
        } catch (...) {
          collectOrders();
          throw;
        }
        ++orderVersion_;
        collectOrders();
      }
      bool changed = false;
      for (auto& o : file->tags) {
        if (!o->compileError.empty())
          throw Error(file->path, "tag " + o->def.name + " cannot be kept up to date: " + o->compileError);
        std::string before, after;
        bool had = false;
        if (!isNew_) {
          std::swap(buf_, orig_);
          try {
            had = o->entryFor(*this, recno_, before);
          } catch (...) {
            std::swap(buf_, orig_);
            throw;
          }
          std::swap(buf_, orig_);
        }
        bool has = o->entryFor(*this, recno_, after);
        if (had && has && before == after && !repaired) continue;
        if (had) changed |= o->keys.erase(before.data()) || eraseByRecord(*o, recno_);
        // A tag rebuilt just now holds the record as the file has it (a new record's placeholder).
        if (repaired && !had) changed |= eraseByRecord(*o, recno_);
        if (repaired) o->needsRebuild = false;
        if (has) {
          if (o->def.unique) {
            size_t i = o->keys.lowerBound(after.data(), o->keyLen);
            if (i < o->keys.size() && std::memcmp(o->keys.at(i), after.data(), o->keyLen) == 0) continue;
          }
          changed |= o->keys.insert(after.data());
        }
      }
      if (changed) {
        file->dirty = true;
        if (file->shared) {
          file->markSaving();
          pending.push_back(file.get());
          continue;  // saved, and let go, once the record is written
        }
      }
    } catch (...) {
      file->unlock();
      unlockPending();
      throw;
    }
    file->unlock();
  }
  return pending;
}

// The old key was not where our rule puts it: the tag was built by another program whose
// expression functions differ from ours (letter case of some letters). The record's entry is found
// by its number so that no stale key stays behind, and the tag is marked for a rebuild.
bool Table::eraseByRecord(Order& o, uint32_t recno) {
  std::string found;
  o.keys.forEach([&](const char* e) {
    if (found.empty() && be32(e + o.keyLen) == recno) found.assign(e, static_cast<size_t>(o.keyLen) + 4);
  });
  if (found.empty()) return false;
  o.needsRebuild = true;
  return o.keys.erase(found.data());
}

void Table::putRecord(std::string_view raw) {
  markDirty();
  if (raw.size() != buf_.size()) throw Error(path_, "record must be " + std::to_string(buf_.size()) + " bytes");
  std::memcpy(buf_.data(), raw.data(), raw.size());
}

void Table::setDeleted(bool deleted) {
  markDirty();
  buf_[0] = deleted ? '*' : ' ';
}

std::string_view Table::rawField(int index) const {
  const FieldInfo& f = field(index);
  return std::string_view(buf_.data() + f.offset, static_cast<size_t>(f.width));
}

bool Table::isNull(int index) const {
  const FieldInfo& f = field(index);
  if (!f.nullable || f.nullBit < 0 || nullFlagsOffset_ < 0) return false;
  unsigned char b = static_cast<unsigned char>(buf_[static_cast<size_t>(nullFlagsOffset_ + f.nullBit / 8)]);
  return (b >> (f.nullBit % 8)) & 1;
}

void Table::setNull(int index, bool null) {
  const FieldInfo& f = field(index);
  if (!f.nullable || nullFlagsOffset_ < 0) {
    if (null) throw Error(path_, "field " + f.name + " does not accept null");
    return;
  }
  markDirty();
  char& b = buf_[static_cast<size_t>(nullFlagsOffset_ + f.nullBit / 8)];
  if (null) {
    b = static_cast<char>(b | (1 << (f.nullBit % 8)));
    std::fill_n(buf_.begin() + f.offset, f.width, isBinaryType(f.type, f.width) ? '\0' : ' ');
  } else {
    b = static_cast<char>(b & ~(1 << (f.nullBit % 8)));
  }
}

bool Table::translating() const { return translate_ && codePage_ == kCp866; }

std::string Table::upperKey(std::string_view stored) const {
  return codePage_ == kCp866 ? xbase::upperCp866Text(stored) : base::upper1251(stored);
}

std::string Table::storedText(std::string_view text) const {
  return translating() ? base::cp1251ToCp866(text) : std::string(text);
}

std::string Table::callerText(std::string_view stored) const {
  return translating() ? base::cp866ToCp1251(stored) : std::string(stored);
}

std::string Table::getString(int index) const {
  const FieldInfo& f = field(index);
  switch (f.type) {
    case 'C': return callerText(rawField(index));
    case 'N': case 'F': case 'D': case 'L': return std::string(rawField(index));
    case 'I': case 'B': case 'Y':
      return base::fixedText(getNumber(index), f.type == 'I' ? 0 : f.type == 'Y' ? 4 : std::max(f.decimals, 0));
    case 'T': {
      int32_t j = getDate(index);
      if (j == 0) return "";
      Ymd d = ymdFromJulian(j);
      int ms = getTimeMs(index);
      char tmp[96];
      std::snprintf(tmp, sizeof tmp, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
      return tmp;
    }
    default: return std::string(rawField(index));
  }
}

std::string Table::getTrim(int index) const {
  const FieldInfo& f = field(index);
  if (f.type == 'N' || f.type == 'F') return trimBoth(getString(index));
  return trimRight(getString(index));
}

double Table::getNumber(int index) const {
  const FieldInfo& f = field(index);
  std::string_view raw = rawField(index);
  switch (f.type) {
    case 'N': case 'F': return numberText(raw);
    case 'I': return static_cast<int32_t>(le32(raw.data()));
    case 'B': {
      uint64_t bits = static_cast<uint64_t>(le32(raw.data())) | static_cast<uint64_t>(le32(raw.data() + 4)) << 32;
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    case 'Y': {
      uint64_t bits = static_cast<uint64_t>(le32(raw.data())) | static_cast<uint64_t>(le32(raw.data() + 4)) << 32;
      return static_cast<double>(static_cast<int64_t>(bits)) / 10000.0;
    }
    default: return 0;
  }
}

bool Table::getLogical(int index) const {
  const FieldInfo& f = field(index);
  char c = buf_[static_cast<size_t>(f.offset)];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

int32_t Table::getDate(int index) const {
  const FieldInfo& f = field(index);
  std::string_view raw = rawField(index);
  if (f.type == 'T') return static_cast<int32_t>(le32(raw.data()));
  if (f.type != 'D') return 0;
  int y = 0, m = 0, d = 0;
  for (int i = 0; i < 8; ++i) {
    char c = raw[static_cast<size_t>(i)];
    if (c < '0' || c > '9') return 0;
    int v = c - '0';
    if (i < 4) y = y * 10 + v;
    else if (i < 6) m = m * 10 + v;
    else d = d * 10 + v;
  }
  return julianFromYmd(y, m, d);
}

int32_t Table::getTimeMs(int index) const {
  const FieldInfo& f = field(index);
  if (f.type != 'T') return 0;
  return static_cast<int32_t>(le32(rawField(index).data() + 4));
}

Value Table::getValue(int index) const {
  const FieldInfo& f = field(index);
  Value v;
  switch (f.type) {
    case 'C': v.type = 'C'; v.text = getString(index); break;
    case 'N': case 'F': case 'I': case 'B': case 'Y': v.type = 'N'; v.number = getNumber(index); break;
    case 'D': case 'T': v.type = 'D'; v.date = getDate(index); break;
    case 'L': v.type = 'L'; v.logical = getLogical(index); break;
    case 'M': case 'G':
      v.type = 'C';
      if (memo_) v.text = const_cast<Table*>(this)->getMemo(index);
      break;
    default: v.type = 'C'; v.text = std::string(rawField(index)); break;
  }
  return v;
}

void Table::setString(int index, std::string_view text) {
  const FieldInfo& f = field(index);
  if (f.type == 'M' || f.type == 'G') {
    putMemo(index, text);
    return;
  }
  markDirty();
  char* p = buf_.data() + f.offset;
  if (f.type == 'N' || f.type == 'F') {  // numbers right-aligned
    std::string t = trimBoth(text);
    if (t.size() > static_cast<size_t>(f.width)) throw Error(path_, "value does not fit field " + f.name);
    std::memset(p, ' ', static_cast<size_t>(f.width));
    std::memcpy(p + f.width - t.size(), t.data(), t.size());
  } else {
    std::string converted;
    if (f.type == 'C' && translating()) {
      converted = base::cp1251ToCp866(text);
      text = converted;
    }
    size_t n = std::min(text.size(), static_cast<size_t>(f.width));
    std::memcpy(p, text.data(), n);
    std::memset(p + n, isBinaryType(f.type, f.width) ? 0 : ' ', static_cast<size_t>(f.width) - n);
  }
  if (f.nullable) setNull(index, false);
}

void Table::setNumber(int index, double value) {
  const FieldInfo& f = field(index);
  markDirty();
  char* p = buf_.data() + f.offset;
  switch (f.type) {
    case 'N': case 'F': {
      // Rounded half away from zero on the decimal value, as STR shows it; "." whatever the locale.
      std::string t = base::fixedText(value, f.decimals);
      if (t.empty() || t.size() > static_cast<size_t>(f.width)) throw Error(path_, "value does not fit field " + f.name);
      std::memset(p, ' ', static_cast<size_t>(f.width) - t.size());
      std::memcpy(p + f.width - t.size(), t.data(), t.size());
      break;
    }
    case 'I': {
      double r = base::roundHalfAway(value, 0);
      if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw Error(path_, "value does not fit field " + f.name);
      putLe32(p, static_cast<uint32_t>(static_cast<int32_t>(r)));
      break;
    }
    case 'B': {
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      putLe32(p, static_cast<uint32_t>(bits));
      putLe32(p + 4, static_cast<uint32_t>(bits >> 32));
      break;
    }
    case 'Y': {
      double r = base::roundHalfAway(value, 4) * 10000.0;
      r = std::round(r);
      if (!(std::fabs(r) < 9.2e18)) throw Error(path_, "value does not fit field " + f.name);
      uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(r));
      putLe32(p, static_cast<uint32_t>(bits));
      putLe32(p + 4, static_cast<uint32_t>(bits >> 32));
      break;
    }
    default: throw Error(path_, "field " + f.name + " is not numeric");
  }
  if (f.nullable) setNull(index, false);
}

void Table::setLogical(int index, bool value) {
  const FieldInfo& f = field(index);
  if (f.type != 'L') throw Error(path_, "field " + f.name + " is not logical");
  markDirty();
  buf_[static_cast<size_t>(f.offset)] = value ? 'T' : 'F';
  if (f.nullable) setNull(index, false);
}

void Table::setDate(int index, int32_t julian) { setDateTime(index, julian, 0); }

void Table::setDateTime(int index, int32_t julian, int32_t ms) {
  const FieldInfo& f = field(index);
  markDirty();
  char* p = buf_.data() + f.offset;
  if (f.type == 'D') {
    if (julian == 0) {
      std::memset(p, ' ', 8);
    } else {
      Ymd d = ymdFromJulian(julian);
      char tmp[48];
      std::snprintf(tmp, sizeof tmp, "%04d%02d%02d", d.year % 10000, d.month, d.day);
      std::memcpy(p, tmp, 8);
    }
  } else if (f.type == 'T') {
    putLe32(p, static_cast<uint32_t>(julian));
    putLe32(p + 4, static_cast<uint32_t>(julian ? ms : 0));
  } else {
    throw Error(path_, "field " + f.name + " is not a date");
  }
  if (f.nullable) setNull(index, false);
}

void Table::setValue(int index, const Value& v) {
  switch (v.type) {
    case 'C': setString(index, v.text); break;
    case 'N': setNumber(index, v.number); break;
    case 'D': setDate(index, v.date); break;
    case 'L': setLogical(index, v.logical); break;
    default: setNull(index, true); break;
  }
}

// ---- Memos ----------------------------------------------------------------------------------

namespace {
uint32_t memoBlockOf(const FieldInfo& f, std::string_view raw) {
  if (f.width == 4) return le32(raw.data());
  uint32_t v = 0;
  for (char c : raw) {
    if (c >= '0' && c <= '9') v = v * 10 + static_cast<uint32_t>(c - '0');
    else if (c != ' ' && c != '\0') return 0;
  }
  return v;
}
}  // namespace

std::string Table::getMemo(int index) {
  const FieldInfo& f = field(index);
  if (f.type != 'M' && f.type != 'G') throw Error(path_, "field " + f.name + " is not a memo");
  uint32_t block = memoBlockOf(f, rawField(index));
  if (block == 0 || !memo_) return "";
  uint32_t type = MemoFile::kText;
  std::string text = memo_->read(block, &type);
  return type == MemoFile::kText && f.type == 'M' && translating() ? base::cp866ToCp1251(text) : text;
}

std::string Table::storedMemo(int index) const {
  const FieldInfo& f = field(index);
  if (f.type != 'M' && f.type != 'G') throw Error(path_, "field " + f.name + " is not a memo");
  uint32_t block = memoBlockOf(f, rawField(index));
  return block == 0 || !memo_ ? std::string() : memo_->read(block, nullptr);
}

uint32_t Table::memoLength(int index) {
  const FieldInfo& f = field(index);
  if (f.type != 'M' && f.type != 'G') throw Error(path_, "field " + f.name + " is not a memo");
  uint32_t block = memoBlockOf(f, rawField(index));
  if (block == 0 || !memo_) return 0;
  return memo_->length(block);
}

void Table::putMemo(int index, std::string_view data, bool binary) {
  const FieldInfo& f = field(index);
  if (f.type != 'M' && f.type != 'G') throw Error(path_, "field " + f.name + " is not a memo");
  if (!memo_) throw Error(ErrorKind::NotFound, withExtension(path_, memoExtension(path_)), "memo file is missing");
  markDirty();
  uint32_t old = memoBlockOf(f, rawField(index));
  uint32_t block = 0;
  bool text = !binary && f.type == 'M';
  std::string converted;
  if (text && translating()) {
    converted = base::cp1251ToCp866(data);
    data = converted;
  }
  // Under a write watch the record's old bytes are what will be put back: they must find their
  // memo as it was, so the new one never takes the old one's blocks.
  // So must the undo file's: a memo written in its old blocks could not be put back.
  if ((tlsWriteWatch || undoOn_) && mode_ == OpenMode::Shared) {
    if (old && !data.empty()) {
      // The same memo again (a row saved whole with its memo unchanged) keeps its blocks.
      uint32_t type = MemoFile::kText;
      bool same = false;
      try {
        same = memo_->read(old, &type) == data && type == (text ? MemoFile::kText : MemoFile::kBinary);
      } catch (const Error&) {
        // A pointer that leads nowhere readable: the memo is written anew.
      }
      if (same) {
        if (f.nullable) setNull(index, false);
        return;
      }
    }
    old = 0;
  }
  if (!data.empty()) block = memo_->write(old, data, text ? MemoFile::kText : MemoFile::kBinary);
  setMemoPointer(f, buf_.data() + f.offset, block);
  if (f.nullable) setNull(index, false);
}

void Table::setMemoPointer(const FieldInfo& f, char* p, uint32_t block) {
  if (f.width == 4) {
    putLe32(p, block);
    return;
  }
  std::memset(p, ' ', static_cast<size_t>(f.width));
  if (block) {
    std::string s = std::to_string(block);
    if (s.size() > static_cast<size_t>(f.width)) throw Error(path_, "memo file too large for field " + f.name);
    std::memcpy(p + f.width - s.size(), s.data(), s.size());
  }
}

// ---- Row-write turns -------------------------------------------------------------------------

void Table::takeTurn() {
  if (!undoOn_ || turnDepth_++ > 0) return;
  if (!ofdLockWait(fd_, kUndoLockOff, 1, true, indexLockTimeoutMs_)) {
    --turnDepth_;
    throw Error(ErrorKind::LockRefused, path_, "another user's row write does not end");
  }
  try {
    if (!undo_) undo_ = std::make_unique<UndoFile>(path_);
    if (undo_->prepare()) cache_->invalidate();  // a killed writer's record may be back
    undo_->begin(flushToDisk_);
    for (auto& f : indexes_) undo_->noteIndex(f->path);
  } catch (...) {
    ofdUnlock(fd_, kUndoLockOff, 1);
    --turnDepth_;
    throw;
  }
  for (auto& f : indexes_) f->undo = undo_.get();
}

// A failed write is undone here and its error is the caller's to report; a failure to undo it
// leaves the undo file to the next writer.
void Table::leaveTurn(bool complete) {
  if (!undoOn_ || turnDepth_ == 0 || --turnDepth_ > 0) return;
  for (auto& f : indexes_) f->undo = nullptr;
  std::exception_ptr failure;
  try {
    if (complete) {
      if (flushToDisk_) {
        // The new bytes are on the disk before the old ones are let go.
        if (::fdatasync(fd_) != 0) throw Error::system(path_, "cannot write to the disk", errno);
        for (auto& f : indexes_) f->sync();
      }
      undo_->end();
    } else {
      undo_->undo();
      cache_->invalidate();
    }
  } catch (...) {
    if (complete) failure = std::current_exception();
  }
  ofdUnlock(fd_, kUndoLockOff, 1);
  if (failure) std::rethrow_exception(failure);
}

// ---- Appending and maintenance ---------------------------------------------------------------

// A shared append reserves its record under the header lock: the record is locked first, then
// written whole (marked deleted until its values and keys follow), and the count raised last, so
// that a crash at any point leaves no blank live record and no count past the data.
void Table::appendBlank() {
  checkWritable();
  flushRecord();
  bool shared = mode_ != OpenMode::Exclusive;
  bool headerLock = shared && !fileLocked_;
  if (headerLock && !ofdLockWait(fd_, kLockBase, 1, true, std::max(lockTimeoutMs_, 10000)))
    throw Error(ErrorKind::LockRefused, path_, "cannot lock the table header to append");
  bool recordLock = false;
  uint32_t n = 0;
  try {
    if (shared) takeCount(readCountFromFile());
    setEofPosition();
    n = count_ + 1;
    if (headerLock) {
      if (!ofdLock(fd_, kLockBase - n, 1, true)) throw Error(ErrorKind::LockRefused, path_, "cannot lock the new record " + std::to_string(n));
      recordLock = true;
    }
    for (auto& f : fields_) {
      if (!f.autoIncrement) continue;
      // Next value and step live in the field's descriptor; the header lock serialises them.
      unsigned char d[5];
      readExact(fd_, path_, static_cast<uint64_t>(f.descriptor) + 19, d, 5);
      uint32_t next = le32(d);
      putLe32(buf_.data() + f.offset, next);
      putLe32(d, next + (d[4] ? d[4] : 1));
      cache_->write(static_cast<uint64_t>(f.descriptor) + 19, d, 4);
      if (!shared) writeExact(fd_, path_, static_cast<uint64_t>(f.descriptor) + 19, d, 4);
    }
    std::vector<char> rec(buf_.begin(), buf_.end());
    if (shared) rec[0] = '*';
    rec.push_back(0x1A);
    cache_->write(recordOffset(n), rec.data(), rec.size());
    count_ = n;
    if (shared) {
      writeHeader();
    } else {
      headerDirty_ = true;
    }
  } catch (...) {
    if (recordLock) ofdUnlock(fd_, kLockBase - n, 1);
    if (headerLock) ofdUnlock(fd_, kLockBase, 1);
    throw;
  }
  if (headerLock) ofdUnlock(fd_, kLockBase, 1);
  if (recordLock) locks_.insert(n);
  recno_ = count_;
  eof_ = bof_ = false;
  found_ = false;
  isNew_ = true;
  dirty_ = true;
  orderPos_ = -1;
}

void Table::commit() {
  if (mode_ == OpenMode::ReadOnly) return;
  flushRecord();
  // Records before the count that makes them part of the table.
  cache_->flush();
  if (headerDirty_) {
    writeHeader();
    cache_->flush();
  }
  for (auto& f : indexes_)
    if (f->dirty) f->save();
  if (flushToDisk_) {
    if (::fdatasync(fd_) != 0) throw Error::system(path_, "cannot write to the disk", errno);
    if (memo_) memo_->sync();
    for (auto& f : indexes_) f->sync();
  }
}

void Table::pack() {
  if (mode_ != OpenMode::Exclusive) throw Error(ErrorKind::NeedsExclusive, path_, "the table must be opened exclusively to pack it");
  replaceFiles([&](std::vector<char>& out, MemoFile* packed) {
    uint32_t w = 0;
    std::vector<char> rec(static_cast<size_t>(recordLen_));
    for (uint32_t r = 1; r <= count_; ++r) {
      cache_->read(recordOffset(r), rec.data(), rec.size());
      if (rec[0] == '*') continue;
      ++w;
      if (packed) {  // live memos move to the new memo file
        for (auto& f : fields_) {
          if (f.type != 'M' && f.type != 'G') continue;
          char* p = rec.data() + f.offset;
          uint32_t block = memoBlockOf(f, std::string_view(p, static_cast<size_t>(f.width)));
          if (!block) continue;
          uint32_t type = MemoFile::kText;
          std::string data = memo_->read(block, &type);
          setMemoPointer(f, p, packed->write(0, data, type));
        }
      }
      out.insert(out.end(), rec.begin(), rec.end());
    }
    return w;
  });
}

void Table::zap() {
  if (mode_ != OpenMode::Exclusive) throw Error(ErrorKind::NeedsExclusive, path_, "the table must be opened exclusively to zap it");
  dirty_ = false;
  replaceFiles([](std::vector<char>&, MemoFile*) { return 0u; });
}

// PACK and ZAP: a new table (and memo file) made by `fill`, which appends the records to `out`,
// replaces the old files in a swap a crash cannot leave half-done; the indexes are then rebuilt
// (marked half-written first, so that an index that no longer matches is rebuilt on open).
void Table::replaceFiles(const std::function<uint32_t(std::vector<char>& out, MemoFile* memo)>& fill) {
  commit();
  const std::string tableTemp = swapTempPath(path_);
  const std::string memoTarget = memo_ ? memo_->path() : std::string();
  const std::string memoTemp = memo_ ? swapTempPath(memoTarget) : std::string();
  int fd = ::open(tableTemp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error::system(tableTemp, "cannot create", errno);
  std::unique_ptr<MemoFile> newMemo;
  auto dropTemps = [&] {
    ::close(fd);
    ::unlink(tableTemp.c_str());
    newMemo.reset();
    if (!memoTemp.empty()) ::unlink(memoTemp.c_str());
  };
  std::unique_ptr<SwapJournal> journal;
  try {
    // Ours from the start: once renamed it is the table, and nobody may open it before we are done.
    if (!ofdLock(fd, kOpenLockOff, 1, true)) throw Error(ErrorKind::LockRefused, tableTemp, "cannot lock");
    if (memo_) newMemo.reset(MemoFile::create(memoTemp, memo_->blockSize()));
    std::vector<char> out(static_cast<size_t>(headerLen_));
    readExact(fd_, path_, 0, out.data(), out.size());
    uint32_t n = fill(out, newMemo.get());
    out.push_back(0x1A);
    putLe32(out.data() + 4, n);
    writeExact(fd, tableTemp, 0, out.data(), out.size());
    if (::fdatasync(fd) != 0) throw Error::system(tableTemp, "cannot write to the disk", errno);
    swapStep(1);
    if (newMemo) newMemo->sync();
    swapStep(2);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (newMemo) pairs.emplace_back(memoTemp, memoTarget);
    pairs.emplace_back(tableTemp, path_);
    journal = std::make_unique<SwapJournal>(path_, pairs);
  } catch (...) {
    dropTemps();
    throw;
  }
  swapStep(3);
  for (auto& f : indexes_) f->markSaving();
  swapStep(4);
  // From here on the journal finishes the swap should we stop.
  journal->apply();
  cache_.reset();
  ::close(fd_);
  fd_ = fd;
  if (newMemo) {
    newMemo->renamedTo(memoTarget);
    memo_ = std::move(newMemo);
  }
  journal->finish();
  journal.reset();
  swapStep(5);
  readHeader();
  cache_ = std::make_unique<PageCache>(fd_, path_, false);
  dirty_ = isNew_ = headerDirty_ = false;
  setEofPosition();
  reindex();
  swapStep(6);
  goTop();
}

// ---- Locks ----------------------------------------------------------------------------------

bool Table::lockRecord(uint32_t recno) {
  if (mode_ == OpenMode::Exclusive || fileLocked_) return true;
  if (recno == 0) return false;
  if (!locks_.count(recno)) {
    if (!ofdLockWait(fd_, kLockBase - recno, 1, mode_ != OpenMode::ReadOnly, lockTimeoutMs_)) return false;
    locks_.insert(recno);
  }
  // Whoever held the lock may have changed the record: read it again.
  cache_->invalidate();
  if (recno == recno_ && !eof_ && !dirty_) loadRecord(recno);
  return true;
}

void Table::unlockRecord(uint32_t recno) {
  // Others see our changes once we let go of a lock; on an exclusive open nobody else looks, and
  // the record buffer is all that must go out (DBAPPEND unlocks on every call).
  if (mode_ == OpenMode::Exclusive) {
    flushRecord();
    return;
  }
  if (mode_ != OpenMode::ReadOnly && fd_ >= 0) commit();
  if (recno == 0) {
    for (uint32_t r : locks_) ofdUnlock(fd_, kLockBase - r, 1);
    locks_.clear();
    if (fileLocked_) ofdUnlock(fd_, kFileLockOff, kFileLockLen);
    fileLocked_ = false;
    return;
  }
  if (locks_.erase(recno) && !fileLocked_) ofdUnlock(fd_, kLockBase - recno, 1);
}

bool Table::lockFile() {
  if (mode_ == OpenMode::Exclusive || fileLocked_) return true;
  if (!ofdLockWait(fd_, kFileLockOff, kFileLockLen, mode_ != OpenMode::ReadOnly, lockTimeoutMs_)) return false;
  locks_.clear();  // merged into the file lock
  fileLocked_ = true;
  cache_->invalidate();
  return true;
}

bool Table::recordLocked(uint32_t recno) const {
  return mode_ == OpenMode::Exclusive || fileLocked_ || locks_.count(recno) != 0;
}

std::vector<uint32_t> Table::lockedRecords() const { return std::vector<uint32_t>(locks_.begin(), locks_.end()); }

}  // namespace zorv::dbf
