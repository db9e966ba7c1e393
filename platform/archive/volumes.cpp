/*
 * Cuts a finished zip file into numbered volumes and presents such volumes to libzip as one
 * seekable stream again. For reading, existingVolumes lists the parts and joinedSource opens them
 * into a Joined object, which libzip then drives through joinedCallback. For writing, writeVolumes
 * places the continuation parts first, clears an older tail and puts the named file in last. Both
 * directions rely on the same naming, and a gap in the numbers ends the archive.
 */
#include "platform/archive/volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/archive/archive.h"
#include "platform/base/paths.h"

namespace zorv::archive {

std::string volumeName(const std::string& archive, int index) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".c%02d", index);
  return base::changeExtension(archive, suffix);
}

// The archive's own name is listed without a check that it exists, so the result is never empty.
// The scan ends at the first missing number: with .c00 and .c02 on disk, .c02 is not returned.
std::vector<std::string> existingVolumes(const std::string& archive) {
  std::vector<std::string> out{archive};
  for (int i = 0; i < 100 && base::fileExists(volumeName(archive, i)); ++i) out.push_back(volumeName(archive, i));
  return out;
}

namespace {

struct Part {
  int fd = -1;
  zip_uint64_t offset = 0;  // where the part starts in the joined stream
  zip_uint64_t size = 0;
};

// State behind one libzip source. The parts lie end to end without gaps, position counts in the
// joined stream, and the descriptors stay open until the object is destroyed.
struct Joined {
  std::vector<Part> parts;
  zip_uint64_t size = 0;
  zip_uint64_t position = 0;
  zip_error_t error;

  Joined() { zip_error_init(&error); }
  ~Joined() {
    for (auto& p : parts)
      if (p.fd >= 0) ::close(p.fd);
    zip_error_fini(&error);
  }

  // Returns the bytes read, 0 at the end, or -1 with error set. With parts of 200000 and 150000
  // bytes, a read of 100 at position 199990 takes 10 bytes from the first part, then 90 from the
  // start of the second.
  zip_int64_t read(void* data, zip_uint64_t length) {
    zip_uint64_t done = 0;
    auto* out = static_cast<char*>(data);
    while (done < length && position < size) {
      // An empty part can't match, since no position is both at its offset and below it.
      const Part* part = nullptr;
      for (const auto& p : parts)
        if (position >= p.offset && position < p.offset + p.size) part = &p;
      if (!part) break;
      zip_uint64_t want = std::min(length - done, part->offset + part->size - position);
      ssize_t n = ::pread(part->fd, out + done, want, static_cast<off_t>(position - part->offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes inside a part means the file became shorter after its size was taken; EIO
      // stands in, as pread sets no errno then.
      if (n <= 0) {
        zip_error_set(&error, ZIP_ER_READ, n < 0 ? errno : EIO);
        return -1;
      }
      done += static_cast<zip_uint64_t>(n);
      position += static_cast<zip_uint64_t>(n);
    }
    return static_cast<zip_int64_t>(done);
  }
};

zip_int64_t joinedCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
  auto* j = static_cast<Joined*>(state);
  switch (cmd) {
    // Opening merely rewinds. The descriptors come from joinedSource and survive a close, so
    // libzip can open the source again.
    case ZIP_SOURCE_OPEN:
      j->position = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return j->read(data, length);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = j->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&j->error, data, length);
    // The source owns the state, so this is where the descriptors are closed, through the
    // destructor.
    case ZIP_SOURCE_FREE:
      delete j;
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_int64_t to = zip_source_seek_compute_offset(j->position, j->size, data, length, &j->error);
      if (to < 0) return -1;
      j->position = static_cast<zip_uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(j->position);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&j->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Copies `length` bytes from `in` at `offset` into a new file `path` (aside, flushed, renamed).
bool writePart(int in, off_t offset, int64_t length, const std::string& path) {
  // The aside name is in the same folder, which keeps the final rename within one file system.
  std::string aside = path + ".part";
  int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  bool ok = true;
  while (ok && length > 0) {
    ssize_t n = ::pread(in, buffer.get(), static_cast<size_t>(std::min<int64_t>(length, 1 << 20)), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    // write may take fewer bytes than offered, so the loop goes on from w until the block is out.
    for (ssize_t w = 0; ok && w < n;) {
      ssize_t m = ::write(out, buffer.get() + w, static_cast<size_t>(n - w));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) ok = false;
      else w += m;
    }
    offset += n;
    length -= n;
  }
  // The data is flushed before the rename, so the final name is not given to content that is still
  // unwritten.
  ok = ok && ::fsync(out) == 0;
  int saved = errno;
  ::close(out);
  if (ok && ::rename(aside.c_str(), path.c_str()) == 0) return true;
  saved = errno ? errno : saved;
  ::unlink(aside.c_str());
  // unlink may change errno, and the caller reads the cause of the failure from it.
  errno = saved;
  return false;
}

}  // namespace

zip_source_t* joinedSource(const std::vector<std::string>& files, zip_error_t* error) {
  auto joined = std::make_unique<Joined>();
  for (const auto& f : files) {
    Part p;
    p.fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (p.fd < 0 || ::fstat(p.fd, &st) != 0) {
      // A lone missing file is reported as "no such archive"; with several files a missing one
      // counts as a failure to open. This part isn't in the list yet, so its descriptor is closed
      // by hand.
      zip_error_set(error, files.size() == 1 && errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN, errno);
      if (p.fd >= 0) ::close(p.fd);
      return nullptr;
    }
    p.offset = joined->size;
    p.size = static_cast<zip_uint64_t>(st.st_size);
    joined->size += p.size;
    joined->parts.push_back(p);
  }
  zip_source_t* src = zip_source_function_create(joinedCallback, joined.get(), error);
  // From here libzip owns the state and deletes it on ZIP_SOURCE_FREE; if no source was made, the
  // unique_ptr closes the parts.
  if (src) joined.release();
  return src;
}

void removeVolumesFrom(const std::string& archive, int first) {
  for (int i = first; i < 100 && base::fileExists(volumeName(archive, i)); ++i) ::unlink(volumeName(archive, i).c_str());
  base::syncFolder(base::parentPath(archive));
}

bool writeVolumes(const std::string& whole, const std::string& archive, int64_t volumeSize) {
  int in = ::open(whole.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || ::fstat(in, &st) != 0) {
    if (in >= 0) ::close(in);
    return false;
  }
  int64_t size = st.st_size;
  // Below 1 means a single part. An empty file uses 1, which keeps the division below from
  // dividing by zero.
  if (volumeSize < 1) volumeSize = size > 0 ? size : 1;
  // Rounds up: 350000 bytes at 200000 give 549999 / 200000 = 2 parts.
  int count = static_cast<int>((size + volumeSize - 1) / volumeSize);
  if (count < 1) count = 1;
  if (count > 101) {  // the volume names run out at .c99
    ::close(in);
    errno = EINVAL;
    return false;
  }
  // The first volume names the archive and goes last, after the old one and any tail of an older,
  // longer archive are gone: a stop or a failure on the way leaves no archive under the name rather
  // than one part of it joined to another archive's parts.
  bool ok = count == 1 || ::unlink(archive.c_str()) == 0 || errno == ENOENT;
  const bool headGone = ok && count > 1;
  // Part i goes to volume number i - 1: at 200000 per volume, part 1 starts at byte 200000 and
  // becomes .c00. The last part takes what remains.
  for (int i = 1; ok && i < count; ++i) {
    int64_t from = static_cast<int64_t>(i) * volumeSize;
    ok = writePart(in, static_cast<off_t>(from), std::min(volumeSize, size - from), volumeName(archive, i - 1));
  }
  // The new parts use numbers 0 to count - 2, so removal starts at count - 1: two parts keep .c00
  // and drop .c01 onward.
  if (ok) removeVolumesFrom(archive, count - 1);
  if (ok && count == 1) {
    // One volume is the written file itself, flushed and renamed over the old archive.
    ok = ::fsync(in) == 0 && ::rename(whole.c_str(), archive.c_str()) == 0;
    if (ok) base::syncFolder(base::parentPath(archive));
  } else if (ok) {
    ok = writePart(in, 0, std::min(volumeSize, size), archive);
  }
  int saved = errno;
  ::close(in);
  // A single part was renamed away, so whole is left to delete only after cutting.
  if (ok && count > 1) ::unlink(whole.c_str());
  else if (headGone) removeVolumesFrom(archive, 0);
  errno = saved;
  return ok;
}

}  // namespace zorv::archive
