#include "platform/drive/move_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error/file_error.h"

namespace orvo::drive {

namespace fs = std::filesystem;

namespace {

std::error_code Errno(int error) { return std::error_code(error, std::generic_category()); }

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// A failure and the path it concerns, for the throwing form's message.
struct Failure {
  std::error_code ec;
  fs::path path;
  explicit operator bool() const { return static_cast<bool>(ec); }
};

Failure Fails(int error, const fs::path& path) { return {Errno(error), path}; }

Failure SyncFolderFailure(const fs::path& folder) {
  std::error_code ec;
  SyncFolder(folder, ec);
  return {ec, folder};
}

// The bytes of `in` to `out`, in the kernel where it can.
int CopyBytes(int in, int out) {
  bool kernel = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = -1;
    if (kernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel = false;
        continue;
      }
    } else {
      n = ::read(in, buffer, sizeof buffer);
      for (ssize_t done = 0; n > 0 && done < n;) {
        const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return ENOSPC;
        done += w;
      }
    }
    if (n == 0) return 0;
    if (n < 0 && errno != EINTR) return errno;
  }
}

// The copy across file systems, whole and on disk under `temporary`, with
// the source's mode and times, as a rename would have kept them.
Failure CopyToDisk(const fs::path& from, const fs::path& temporary) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fails(errno, from);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISREG(st.st_mode) ? errno : EISDIR;
    ::close(in);
    return Fails(error, from);
  }
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return Fails(error, temporary);
  }
  int error = CopyBytes(in, out);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (error == 0 && (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times) != 0)) error = errno;
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  return error == 0 ? Failure{} : Fails(error, temporary);
}

// What follows a second name: it reaches the disk in its folder before the
// first name goes, so that a cut in between leaves the file at both names,
// never at neither.
Failure RemoveSource(const fs::path& from, const fs::path& to) {
  if (Failure f = SyncFolderFailure(FolderOf(to))) return f;
  if (::unlink(from.c_str()) != 0) return Fails(errno, from);
  return SyncFolderFailure(FolderOf(from));
}

Failure MoveAcross(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return Fails(EEXIST, to);
  const fs::path temporary = TemporaryBeside(to, ".tmp");
  Failure f = CopyToDisk(from, temporary);
  if (!f) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return RemoveSource(from, to);
    // A file system without a rename that never replaces gets a second name.
    if (errno == EINVAL && ::link(temporary.c_str(), to.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return RemoveSource(from, to);
    }
    f = Fails(errno, to);
  }
  ::unlink(temporary.c_str());
  return f;
}

Failure Move(const fs::path& from, const fs::path& to, Durability durability) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    if (durability != Durability::Now) return {};
    if (Failure f = SyncFolderFailure(FolderOf(to))) return f;
    return FolderOf(from) == FolderOf(to) ? Failure{} : SyncFolderFailure(FolderOf(from));
  }
  int error = errno;
  // A file system without a rename that never replaces: a second name, then
  // the first removed.
  if (error == EINVAL || error == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) return RemoveSource(from, to);
    error = errno;
  }
  if (error == EXDEV) return MoveAcross(from, to);
  return Fails(error, error == EEXIST ? to : from);
}

}  // namespace

void MoveFile(const fs::path& from, const fs::path& to, std::error_code& ec, Durability durability) noexcept {
  ec = Move(from, to, durability).ec;
}

void MoveFile(const fs::path& from, const fs::path& to, Durability durability) {
  if (const Failure f = Move(from, to, durability)) throw err::FileError(f.ec, f.path.string());
}

}  // namespace orvo::drive
