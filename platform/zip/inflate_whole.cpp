#include "platform/zip/inflate_whole.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/drive/in_parallel.h"

namespace orvo::zip {
namespace {

// A private or file mapping, unmapped when it goes.
class Mapping {
 public:
  Mapping(std::size_t size, int prot, int flags, int fd) : size_(size) {
    void* at = ::mmap(nullptr, size, prot, flags, fd, 0);
    if (at != MAP_FAILED) at_ = static_cast<unsigned char*>(at);
  }
  ~Mapping() {
    if (at_) ::munmap(at_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  unsigned char* get() const { return at_; }

 private:
  unsigned char* at_ = nullptr;
  std::size_t size_;
};

// Gives a fresh mapping its pages from several threads at once. Where
// memory is slow to hand out for the first time (a virtual machine's, whose
// host backs a page at its first touch), taking hundreds of megabytes one
// fault at a time costs several times the inflating itself, and the faults
// of one thread leave the other processors idle. Best effort: pages it does
// not get (no thread to be had, a kernel without the call) fault in as they
// are written. Only with free memory to spare: pages taken ahead where
// memory is short would be written out as zeros and read back to be filled.
void Prefault(unsigned char* at, std::size_t size) {
  const long freePages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (freePages <= 0 || pageSize <= 0) return;
  if (size / static_cast<std::size_t>(pageSize) > static_cast<std::size_t>(freePages) / 2) return;
  constexpr std::size_t kChunk = 32 << 20;
  const std::size_t chunks = (size + kChunk - 1) / kChunk;
  drive::InParallel(chunks, std::min(std::thread::hardware_concurrency(), 8U), [&](std::size_t k) {
    const std::size_t from = k * kChunk;
    ::madvise(at + from, std::min(kChunk, size - from), MADV_POPULATE_WRITE);
  });
}

constexpr zip_uint64_t kMostGrowth = 1032;

bool Applies(const zip_stat_t& st) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                                   ZIP_STAT_ENCRYPTION_METHOD;
  return (st.valid & kNeeded) == kNeeded && st.comp_method == ZIP_CM_DEFLATE &&
         st.encryption_method == ZIP_EM_NONE && st.size >= kWholeLeast && st.comp_size > 0 &&
         st.comp_size <= kWholeMost &&
         // No deflate stream grows more than that: a size beyond it is a
         // damaged header, which is no reason to reserve room on the disk.
         st.size / kMostGrowth <= st.comp_size;
}

// Reads the entry's deflate stream, as stored, into `into`.
bool ReadCompressed(zip_t* archive, zip_uint64_t index, unsigned char* into, zip_uint64_t size) {
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  if (!file) {
    zip_error_clear(archive);
    return false;
  }
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  zip_uint64_t done = 0;
  while (done < size) {
    const zip_int64_t n = zip_fread(file, into + done, size - done);
    if (n <= 0) return false;
    done += static_cast<zip_uint64_t>(n);
  }
  return true;
}

bool Inflate(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, int fd) {
  const Mapping in(st.comp_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1);
  if (!in.get()) return false;
  ::madvise(in.get(), st.comp_size, MADV_HUGEPAGE);
  Prefault(in.get(), st.comp_size);
  if (!ReadCompressed(archive, index, in.get(), st.comp_size)) return false;
  // Room reserved now, or the mapping could fault on a full disk.
  if (::fallocate(fd, 0, 0, static_cast<off_t>(st.size)) != 0) return false;
  const Mapping out(st.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd);
  if (!out.get()) return false;

  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) return false;
  Prefault(out.get(), st.size);
  // Without a place for the size written, anything but exactly st.size bytes fails.
  if (libdeflate_deflate_decompress(inflater.get(), in.get(), st.comp_size, out.get(), st.size, nullptr) !=
      LIBDEFLATE_SUCCESS) {
    return false;
  }
  return libdeflate_crc32(0, out.get(), st.size) == st.crc;
}

}  // namespace

Whole InflateWhole(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, int fd) {
  if (!Applies(st)) return Whole::kStream;
  if (Inflate(archive, index, st, fd)) return Whole::kDone;
  // The streaming path starts from nothing and says what was wrong.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return Whole::kFailed;
  return Whole::kStream;
}

}  // namespace orvo::zip
