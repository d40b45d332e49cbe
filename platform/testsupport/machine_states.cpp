/*
 * Puts a folder into a state that is hard to create otherwise. FullDisk mounts a small tmpfs over
 * the folder, copies the original contents in, and fills the remaining space. ReadOnlyMount mounts
 * a tmpfs with the contents and then remounts it read-only. Both need root and first move the
 * calling thread into a private mount namespace; when a step fails, they store the reason in
 * unavailable_ and stop. Free deletes the filler to give the space back. The destructors detach
 * the mount, and FullDisk first copies what the tmpfs holds back to the folder.
 */
#include "platform/testsupport/machine_states.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvo::testing {
namespace fs = std::filesystem;
namespace {

// A namespace of this thread's own, whose mounts nobody else sees.
std::string PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace for this user";
  // Making / recursively private stops the mounts that follow from propagating outside this
  // namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "this user may not make mounts";
  return {};
}

void CopyContents(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Errors are ignored, and overwrite_existing lets a copy go back over names that already exist.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing,
           ec);
}

}  // namespace

FullDisk::FullDisk(const fs::path& folder) : folder_(folder) {
  if (::geteuid() != 0) {
    unavailable_ = "a small file system of its own needs root";
    return;
  }
  if (unavailable_ = PrivateMounts(); !unavailable_.empty()) return;
  saved_ = folder_;
  // The saved copy is a sibling, for example /t/c becoming /t/c.antes; any copy left over from
  // before is removed first.
  saved_ += ".antes";
  std::error_code ec;
  fs::remove_all(saved_, ec);
  fs::create_directories(saved_);
  CopyContents(folder_, saved_);
  if (::mount("orvo-lleno", folder_.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0) {
    unavailable_ = "this user may not mount a tmpfs";
    return;
  }
  CopyContents(saved_, folder_);
  // Filled by pages, then by what room is left in them.
  filler_ = folder_ / "relleno";
  const int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::vector<char> block(65536, 'x');
  for (std::size_t size : {block.size(), std::size_t{4096}, std::size_t{1}}) {
    // Writes of 64 KiB repeat until one is short or fails, then 4096-byte writes, then single
    // bytes, so almost no free space remains.
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(fd);
}

void FullDisk::Free() {
  std::error_code ec;
  // filler_ is still empty if the constructor returned early.
  if (!filler_.empty()) fs::remove(filler_, ec);
}

FullDisk::~FullDisk() {
  // saved_ is empty when the constructor stopped before copying anything.
  if (saved_.empty()) return;
  std::error_code ec;
  if (unavailable_.empty()) {
    Free();
    fs::remove_all(saved_, ec);
    fs::create_directories(saved_, ec);
    // Free runs first so the filler is not copied; what the test left in the tmpfs is saved, the
    // tmpfs is detached, and the saved contents are copied over the underlying folder.
    CopyContents(folder_, saved_);
    ::umount2(folder_.c_str(), MNT_DETACH);
    CopyContents(saved_, folder_);
  }
  fs::remove_all(saved_, ec);
}

ReadOnlyMount::ReadOnlyMount(const fs::path& folder) : folder_(folder) {
  if (::geteuid() != 0) {
    unavailable_ = "a file system of its own needs root";
    return;
  }
  if (unavailable_ = PrivateMounts(); !unavailable_.empty()) return;
  // A file system of its own, read-only as a whole: a read-only bind mount
  // of a writable one is another state (the file can still change under it).
  fs::path copia = folder_;
  // The copy is a sibling of the folder and is removed at the end whether or not the mount
  // succeeded.
  copia += ".solo-lectura";
  std::error_code ec;
  fs::remove_all(copia, ec);
  fs::create_directories(copia);
  CopyContents(folder_, copia);
  if (::mount("orvo-solo-lectura", folder_.c_str(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
    unavailable_ = "this user may not mount a tmpfs";
  } else {
    CopyContents(copia, folder_);
    // The tmpfs is remounted read-only only after it has been filled; if that fails, detaching it
    // uncovers the underlying folder again.
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      ::umount2(folder_.c_str(), MNT_DETACH);
      unavailable_ = "this user may not make a read-only mount";
    }
  }
  fs::remove_all(copia, ec);
}

ReadOnlyMount::~ReadOnlyMount() {
  // The folder is unmounted only when the mount was made.
  if (unavailable_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace orvo::testing
