#include "fingerprint/database_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fingerprint/engine_state.h"
#include "fingerprint/result_codes.h"

namespace huellix {
namespace {

constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kPoseSize = 16;
constexpr std::size_t kRecordSize = 408;
constexpr std::size_t kIoBufferSize = 1 << 16;

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void PutPose(std::uint8_t* p, const TrianglePose& pose) {
  std::memcpy(p, pose.sides.data(), 3);
  std::memcpy(p + 3, pose.relativeDirections.data(), 3);
  std::memcpy(p + 6, pose.zero.data(), 2);
  PutU32(p + 8, pose.fingerprintKey);
  p[12] = static_cast<std::uint8_t>(pose.orientation);
  p[13] = static_cast<std::uint8_t>(pose.centroidX);
  p[14] = static_cast<std::uint8_t>(pose.centroidY);
  p[15] = pose.zero2;
}

TrianglePose GetPose(const std::uint8_t* p) {
  TrianglePose pose;
  std::memcpy(pose.sides.data(), p, 3);
  std::memcpy(pose.relativeDirections.data(), p + 3, 3);
  std::memcpy(pose.zero.data(), p + 6, 2);
  pose.fingerprintKey = GetU32(p + 8);
  pose.orientation = static_cast<std::int8_t>(p[12]);
  pose.centroidX = static_cast<std::int8_t>(p[13]);
  pose.centroidY = static_cast<std::int8_t>(p[14]);
  pose.zero2 = p[15];
  return pose;
}

// FNV-1a, 64 bits: tells a save in place that was cut from one that ended.
constexpr std::uint64_t kDigestBasis = 14695981039346656037ull;
std::uint64_t Digest(const void* data, std::size_t size, std::uint64_t digest = kDigestBasis) {
  for (std::size_t i = 0; i < size; ++i) {
    digest ^= static_cast<const std::uint8_t*>(data)[i];
    digest *= 1099511628211ull;
  }
  return digest;
}

void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Writes through stdio and remembers the first failure, so the writer can
// check once at the end that every byte went out. Without a file it only
// measures and digests what would be written.
class FileWriter {
 public:
  explicit FileWriter(std::FILE* file) : file_(file) {}
  void Write(const void* data, std::size_t size) {
    if (file_ == nullptr) {
      size_ += size;
      digest_ = Digest(data, size, digest_);
    } else if (ok_ && std::fwrite(data, 1, size, file_) != size) {
      ok_ = false;
    }
  }
  std::uint64_t Size() const { return size_; }
  std::uint64_t DigestOf() const { return digest_; }
  void U16(std::uint16_t v) {
    std::uint8_t b[2];
    PutU16(b, v);
    Write(b, 2);
  }
  void U32(std::uint32_t v) {
    std::uint8_t b[4];
    PutU32(b, v);
    Write(b, 4);
  }
  bool Ok() const { return ok_; }

 private:
  std::FILE* file_;
  bool ok_ = true;
  std::uint64_t size_ = 0;
  std::uint64_t digest_ = kDigestBasis;
};

void WriteBody(const EngineState& engine, FileWriter& out) {
  std::array<std::uint8_t, kDatabaseHeaderSize> header{};
  std::memcpy(header.data(), kDatabaseMagic.data(), kDatabaseMagic.size());
  out.Write(header.data(), header.size());
  out.U32(static_cast<std::uint32_t>(engine.registered));

  std::uint32_t slots = 0;
  for (std::uint32_t s = 0; s < kSlotCount; ++s) slots += engine.index.SlotEmpty(s) ? 0 : 1;
  out.U32(slots);
  for (std::uint32_t s = 0; s < kSlotCount && out.Ok(); ++s) {
    const auto entries = engine.index.SlotEntries(s);
    if (entries.empty()) continue;
    out.U32(s);
    out.U16(static_cast<std::uint16_t>(entries.size()));
    for (const IndexEntry& entry : entries) {
      out.U32(entry.key);
      out.U16(entry.itemCount);
      out.U16(entry.reserved);
    }
    for (const IndexEntry& entry : entries) {
      for (const TrianglePose& pose : entry.Items()) {
        std::uint8_t bytes[kPoseSize];
        PutPose(bytes, pose);
        out.Write(bytes, kPoseSize);
      }
    }
  }

  std::uint32_t buckets = 0;
  for (std::uint32_t b = 0; b < kBucketCount; ++b) buckets += engine.store.Bucket(b) != nullptr ? 1 : 0;
  out.U32(buckets);
  for (std::uint32_t b = 0; b < kBucketCount && out.Ok(); ++b) {
    const StoredTemplate* first = engine.store.Bucket(b);
    if (first == nullptr) continue;
    std::uint32_t length = 0;
    for (const StoredTemplate* r = first; r != nullptr; r = r->next) ++length;
    out.U32(b);
    out.U32(length);
    for (const StoredTemplate* r = first; r != nullptr; r = r->next) {
      out.U32(r->key);
      out.Write(r->templ.data(), r->templ.size());
      out.U32(0);
    }
  }
}

// The longest name of one file that the system takes, and ".<pid>.<n>.tmp"
// at its longest (ten digits each).
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kTemporaryTail = 2 * 11 + 4;

// What a temporary's name starts with: the target's name, or for a name near
// the limit its first bytes, "~" and a digest of the whole name, so that any
// name the system takes for the database has a temporary beside it.
// platform/drive has the same rule for the programs' files; the library
// links nothing of ours but the heaps, so it keeps its own.
std::string TemporaryStem(const std::string& target) {
  const std::string name = std::filesystem::path(target).filename().string();
  constexpr std::size_t room = kNameMax - kTemporaryTail;
  if (name.size() <= room) return name;
  const std::uint64_t digest = Digest(name.data(), name.size());
  std::size_t keep = room - 17;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // whole UTF-8 letters
  std::string stem = name.substr(0, keep) + "~";
  for (int shift = 60; shift >= 0; shift -= 4) stem += "0123456789abcdef"[(digest >> shift) & 0xF];
  return stem;
}

// Temporaries "<stem>.<pid>.<n>.tmp" of savers that no longer run (killed
// part-way) are removed; those of a live process may still be in use.
void RemoveDeadSaversTemporaries(const std::string& target) {
  const std::filesystem::path path(target);
  const std::string prefix = TemporaryStem(target) + ".";
  std::error_code ec;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.find_first_not_of("0123456789.") != std::string::npos ||
        rest.find('.', dot + 1) != std::string::npos || dot > 9) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dot)));
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) unlink(it->path().c_str());
  }
}

// The file a save replaces: a symbolic link is followed to its target, so
// the link stays a link and the file it names gets the new content. False
// for a loop of links or a link that cannot be read.
bool ResolveLinks(std::string& path) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) return false;
    path = link.is_absolute() ? link.string() : (std::filesystem::path(path).parent_path() / link).string();
  }
  return false;
}

// A fresh name beside the target, so the rename stays within one file system.
// Templates are biometric data: the file is its owner's alone until told
// otherwise.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  // A name the system does not take is refused before anything is written.
  if (std::filesystem::path(target).filename().string().size() > kNameMax) return -1;
  RemoveDeadSaversTemporaries(target);
  static unsigned counter = 0;
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  const std::string stem = (folder / TemporaryStem(target)).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The replaced file's owner, group and mode go to its replacement, so a save
// never widens who may read the templates. Owner and group only as far as
// the process may give them away; the mode always.
bool KeepAccess(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// A save in place, for a file whose folder the caller may not write (so no
// temporary can be made beside it) while the file itself may be written. The
// file always loads, as the earlier database or the new one, whole:
//  1. a mark in the header's spare bytes tells that the earlier database ends
//     at its old size, whatever follows it (synced);
//  2. the new database goes after it, at an offset no smaller than its own
//     size, followed by a closing block that gives where it lies, its size
//     and its digest (synced): from here on the file loads as the new one;
//  3. it is copied to the front (synced), and the file cut to its size.
// A load looks for the closing block first, then for the mark.
constexpr std::uint64_t kMarkOffset = 64;  // after the magic text and its NUL
constexpr std::size_t kMarkSize = 32;      // text 16 | earlier size 8 | digest 8
constexpr std::size_t kClosingSize = 40;   // text 16 | offset 8 | size 8 | digest 8
constexpr char kMarkText[16] = "Huellix:earlier";
constexpr char kClosingText[16] = "Huellix:newsave";

// Where the database to load lies in a file of `size` bytes.
struct Extent {
  std::uint64_t offset = 0, size = 0;
};

bool ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  return pread(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}
bool WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  return pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

Extent LoadableExtent(int fd, std::uint64_t size) {
  std::uint8_t closing[kClosingSize];
  if (size >= kClosingSize && ReadAt(fd, closing, kClosingSize, size - kClosingSize) &&
      std::memcmp(closing, kClosingText, 16) == 0) {
    const std::uint64_t offset = GetU64(closing + 16), length = GetU64(closing + 24);
    if (offset <= size && length <= size - offset && size - offset - length == kClosingSize) {
      std::uint64_t digest = kDigestBasis;
      std::vector<std::uint8_t> buffer(kIoBufferSize);
      bool read = true;
      for (std::uint64_t done = 0; read && done < length;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        read = ReadAt(fd, buffer.data(), n, offset + done);
        digest = Digest(buffer.data(), n, digest);
        done += n;
      }
      if (read && digest == GetU64(closing + 32)) return {offset, length};
    }
  }
  std::uint8_t mark[kMarkSize];
  if (size >= kMarkOffset + kMarkSize && ReadAt(fd, mark, kMarkSize, kMarkOffset) &&
      std::memcmp(mark, kMarkText, 16) == 0 && Digest(mark, 24) == GetU64(mark + 24) && GetU64(mark + 16) <= size)
    return {0, GetU64(mark + 16)};
  return {0, size};
}

bool CopyWithin(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t length) {
  std::vector<std::uint8_t> buffer(kIoBufferSize);
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    if (!ReadAt(fd, buffer.data(), n, from + done) || !WriteAt(fd, buffer.data(), n, to + done)) return false;
    done += n;
  }
  return true;
}

int SaveInPlace(const EngineState& engine, const std::string& target) {
  const int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kCannotWriteFile;
  struct stat status;
  // Another process saving in place would mix its steps with these; a load
  // waits for them too.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flock(fd, LOCK_EX) != 0 || fstat(fd, &status) != 0) {
    close(fd);
    return kCannotWriteFile;
  }
  // What a cut save in place left is tidied first, so the mark below speaks
  // of one whole database.
  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  if (const Extent left = LoadableExtent(fd, size); left.offset != 0 || left.size != size) {
    std::uint8_t spare[kMarkSize] = {};
    const bool tidied =
        left.offset != 0
            ? CopyWithin(fd, left.offset, 0, left.size) && fdatasync(fd) == 0 &&
                  ftruncate(fd, static_cast<off_t>(left.size)) == 0 && fsync(fd) == 0
            : ftruncate(fd, static_cast<off_t>(left.size)) == 0 && fsync(fd) == 0 &&
                  WriteAt(fd, spare, kMarkSize, kMarkOffset) && fdatasync(fd) == 0;
    if (!tidied) {
      close(fd);
      return kCannotWriteFile;
    }
  }
  const std::uint64_t earlier = fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : size;
  FileWriter measure(nullptr);
  WriteBody(engine, measure);
  const std::uint64_t length = measure.Size();
  const std::uint64_t offset = std::max(earlier, length);

  std::uint8_t mark[kMarkSize];
  std::memcpy(mark, kMarkText, 16);
  PutU64(mark + 16, earlier);
  PutU64(mark + 24, Digest(mark, 24));
  bool ok = WriteAt(fd, mark, kMarkSize, kMarkOffset) && fdatasync(fd) == 0;
  if (ok) {
    const int copy = dup(fd);
    std::FILE* file = copy >= 0 && lseek(copy, static_cast<off_t>(offset), SEEK_SET) >= 0 ? fdopen(copy, "wb") : nullptr;
    if (file == nullptr && copy >= 0) close(copy);
    ok = file != nullptr;
    if (ok) {
      std::setvbuf(file, nullptr, _IOFBF, kIoBufferSize);
      FileWriter out(file);
      WriteBody(engine, out);
      ok = out.Ok() && std::fflush(file) == 0;
      ok = std::fclose(file) == 0 && ok;
    }
  }
  std::uint8_t closing[kClosingSize];
  std::memcpy(closing, kClosingText, 16);
  PutU64(closing + 16, offset);
  PutU64(closing + 24, length);
  PutU64(closing + 32, measure.DigestOf());
  ok = ok && fdatasync(fd) == 0 && WriteAt(fd, closing, kClosingSize, offset + length) && fdatasync(fd) == 0;
  if (!ok) {
    // Back to the earlier database as it was; where even that fails, the
    // mark still has it load whole.
    std::uint8_t spare[kMarkSize] = {};
    if (ftruncate(fd, static_cast<off_t>(earlier)) == 0 && WriteAt(fd, spare, kMarkSize, kMarkOffset))
      (void)fdatasync(fd);
    close(fd);
    return kCannotWriteFile;
  }
  // The new database is on the disk: what follows only tidies the file, and
  // a cut leaves it loading as the new one.
  ok = CopyWithin(fd, offset, 0, length) && fdatasync(fd) == 0 && ftruncate(fd, static_cast<off_t>(length)) == 0 &&
       fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok ? kOk : kCannotWriteFile;
}

// After a name is placed, its folder is synced: until then a power cut can
// bring back the earlier file, or none after a first save. A file system
// that cannot sync a folder (EINVAL) has nothing more to do.
bool SyncFolderOf(const std::string& target) {
  std::filesystem::path folder = std::filesystem::path(target).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return synced;
}

// Reads with every count checked against what the file still holds.
class FileReader {
 public:
  FileReader(std::FILE* file, std::uint64_t size) : file_(file), remaining_(size) {}
  bool Read(void* data, std::uint64_t size) {
    if (size > remaining_ || std::fread(data, 1, size, file_) != size) return false;
    remaining_ -= size;
    return true;
  }
  bool U16(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Read(b, 2)) return false;
    v = GetU16(b);
    return true;
  }
  bool U32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Read(b, 4)) return false;
    v = GetU32(b);
    return true;
  }
  bool Holds(std::uint64_t count, std::uint64_t size) const { return count <= remaining_ / size; }
  std::uint64_t Remaining() const { return remaining_; }

 private:
  std::FILE* file_;
  std::uint64_t remaining_;
};

bool ReadSlots(EngineState& engine, FileReader& in) {
  std::uint32_t slots;
  if (!in.U32(slots) || slots > kSlotCount) return false;
  // A slot block takes at least its number, count, one entry and one item.
  if (!in.Holds(slots, 4 + 2 + kEntrySize + kPoseSize)) return false;
  std::int64_t previous = -1;
  for (std::uint32_t n = 0; n < slots; ++n) {
    std::uint32_t slot;
    std::uint16_t count;
    if (!in.U32(slot) || slot >= kSlotCount || slot <= previous) return false;
    previous = slot;
    if (!in.U16(count) || count == 0 || !in.Holds(count, kEntrySize)) return false;
    IndexEntry* entries = engine.index.NewSlot(slot, count);
    if (entries == nullptr) return false;
    for (std::uint16_t e = 0; e < count; ++e) {
      IndexEntry& entry = entries[e];
      std::uint16_t items;
      if (!in.U32(entry.key) || entry.key % kSlotCount != slot || !in.U16(items) || items == 0 ||
          !in.U16(entry.reserved))
        return false;
      for (std::uint16_t earlier = 0; earlier < e; ++earlier)
        if (entries[earlier].key == entry.key) return false;
      entry.itemCount = items;  // the list itself follows all the entries
    }
    for (std::uint16_t e = 0; e < count; ++e) {
      const std::uint16_t items = entries[e].itemCount;
      entries[e].itemCount = 0;
      if (!in.Holds(items, kPoseSize)) return false;
      IndexEntry* entry = engine.index.NewItems(entries[e], items);
      if (entry == nullptr) return false;
      for (std::uint16_t i = 0; i < items; ++i) {
        std::uint8_t bytes[kPoseSize];
        if (!in.Read(bytes, kPoseSize)) return false;
        const TrianglePose pose = GetPose(bytes);
        if (pose.fingerprintKey == kReservedKey) return false;
        entry->SetPose(i, pose);
      }
    }
  }
  return true;
}

bool ReadBuckets(EngineState& engine, FileReader& in, std::uint32_t& records) {
  std::uint32_t buckets;
  if (!in.U32(buckets) || buckets > kBucketCount) return false;
  if (!in.Holds(buckets, 4 + 4 + kRecordSize)) return false;
  std::int64_t previous = -1;
  for (std::uint32_t n = 0; n < buckets; ++n) {
    std::uint32_t bucket, length;
    if (!in.U32(bucket) || bucket >= kBucketCount || bucket <= previous) return false;
    previous = bucket;
    if (!in.U32(length) || length == 0 || length > INT32_MAX || !in.Holds(length, kRecordSize)) return false;
    for (std::uint32_t r = 0; r < length; ++r) {
      std::uint8_t record[kRecordSize];
      if (!in.Read(record, kRecordSize)) return false;
      const FingerprintKey key = GetU32(record);
      if (key == kReservedKey || key % kBucketCount != bucket || engine.store.FingerprintKeyExists(key)) return false;
      if (engine.store.StoreTemplate(key, record + 4) != kOk) return false;
      ++records;
    }
  }
  return true;
}

}  // namespace

int WriteDatabaseFile(const char* fileName) {
  EngineState& engine = Engine();
  engine.registered = engine.store.CountStoredTemplates();

  std::string target = fileName;
  if (!ResolveLinks(target)) return kCannotWriteFile;
  // Only a regular file is replaced: a device, pipe or folder by that name
  // is left as it is.
  struct stat old;
  const bool replacing = stat(target.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) return kCannotWriteFile;
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  // A folder the caller may not write, holding a file it may.
  if (fd < 0 && replacing && (errno == EACCES || errno == EPERM) &&
      faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0)
    return SaveInPlace(engine, target);
  if (fd < 0) return kCannotWriteFile;
  std::FILE* file = (!replacing || KeepAccess(fd, old)) ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return kCannotWriteFile;
  }
  std::setvbuf(file, nullptr, _IOFBF, kIoBufferSize);
  FileWriter out(file);
  WriteBody(engine, out);
  bool ok = out.Ok() && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return kCannotWriteFile;
  }
  return SyncFolderOf(target) ? kOk : kCannotWriteFile;
}

int ReadDatabaseFile(const char* fileName) {
  if (int result = ResetDatabase(); result != kOk) return result;
  EngineState& engine = Engine();

  // Opened without waiting: the open of a pipe with no writer, or of some
  // devices, would block for ever with the engine's lock held. Only a
  // regular file is read, and for one the flag changes nothing.
  const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kCannotRead;
  struct stat status;
  std::FILE* file = nullptr;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || fcntl(fd, F_SETFL, 0) != 0 ||
      (file = fdopen(fd, "rb")) == nullptr) {
    close(fd);
    return kCannotRead;
  }
  // A save in place of another process is let finish (for a while: a lock
  // held for ever by something else does not stop the load), and the file's
  // size taken after it.
  for (int waited = 0; flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && waited < 200; ++waited)
    usleep(50'000);
  if (fstat(fd, &status) != 0) {
    std::fclose(file);
    return kCannotRead;
  }
  // A save in place that was cut, or not yet tidied, says which part loads.
  const Extent extent = LoadableExtent(fd, static_cast<std::uint64_t>(status.st_size));
  if (extent.offset != 0 && std::fseek(file, static_cast<long>(extent.offset), SEEK_SET) != 0) {
    std::fclose(file);
    return kCannotRead;
  }
  std::setvbuf(file, nullptr, _IOFBF, kIoBufferSize);
  FileReader in(file, extent.size);

  std::array<std::uint8_t, kDatabaseHeaderSize> header;
  std::uint32_t count = 0, records = 0;
  int result = kOk;
  if (!in.Read(header.data(), header.size()) || !in.U32(count)) {
    result = kCannotRead;
  } else if (count > static_cast<std::uint32_t>(engine.maximum)) {
    result = kDatabaseFull;
  } else if (!ReadSlots(engine, in) || !ReadBuckets(engine, in, records) || in.Remaining() != 0 ||
             records != count) {
    result = kCannotRead;
  }
  std::fclose(file);

  if (result != kOk) {
    // Nothing of a refused file stays behind.
    if (int reset = ResetDatabase(); reset != kOk) return reset;
    return result;
  }
  engine.registered = static_cast<std::int32_t>(count);
  return kOk;
}

}  // namespace huellix
