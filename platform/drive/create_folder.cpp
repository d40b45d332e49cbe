/*
 * Makes folders with mkdir and syncs each new folder's parent before returning. The noexcept forms
 * report through `ec`, and the throwing forms turn it into err::FileError. Create makes one level.
 * CreateAll walks up to the first existing level, then makes the missing ones outermost first, so
 * each parent is synced before its child is made.
 */
#include "platform/drive/create_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/drive/whole_file.h"
#include "platform/error/file_error.h"

namespace orvo::drive {

namespace fs = std::filesystem;

namespace {

fs::path ParentOf(const fs::path& folder) {
  // A trailing separator gives an empty filename, so "a/b/" is first reduced to "a/b", whose
  // parent is "a"; a bare name has parent ".".
  const fs::path plain = folder.has_filename() ? folder : folder.parent_path();
  return plain.has_parent_path() ? plain.parent_path() : fs::path(".");
}

bool IsFolder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Create(const fs::path& folder, mode_t mode, std::error_code& ec) {
  ec.clear();
  if (::mkdir(folder.c_str(), mode) != 0) {
    const int error = errno;
    // EEXIST over a folder is no error: ec stays clear and the result is false. EEXIST over a
    // file, or any other errno, is kept.
    if (error != EEXIST || !IsFolder(folder)) ec = std::error_code(error, std::generic_category());
    return false;
  }
  SyncFolder(ParentOf(folder), ec);
  return !ec;
}

// Every level of `folder` that is missing, outermost first; the one that
// failed in `failed`.
bool CreateAll(const fs::path& folder, mode_t mode, std::error_code& ec, fs::path& failed) {
  ec.clear();
  std::vector<fs::path> missing;
  const fs::path target = folder.has_filename() ? folder : folder.parent_path();
  for (fs::path p = target; !p.empty(); p = p.parent_path()) {
    // Up to the first level that exists; a file there makes the next level
    // fail as the system says (not a folder).
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      // Only the target itself is checked here; a file at an ancestor is left for mkdir to refuse
      // with ENOTDIR.
      if (p == target && !S_ISDIR(st.st_mode)) {
        ec = std::error_code(EEXIST, std::generic_category());
        failed = p;
      }
      break;
    }
    missing.push_back(p);
    // A root path is its own parent, so this ends the walk there; relative paths end when
    // parent_path turns empty.
    if (p == p.parent_path()) break;
  }
  bool made = false;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    made = Create(*it, mode, ec);
    if (ec) {
      failed = *it;
      return false;
    }
  }
  // A target that already exists as a folder leaves `missing` empty, so the result is false with
  // no error.
  return made;
}

}  // namespace

bool CreateFolder(const fs::path& folder, std::error_code& ec, mode_t mode) noexcept { return Create(folder, mode, ec); }

bool CreateFolder(const fs::path& folder, mode_t mode) {
  std::error_code ec;
  const bool made = Create(folder, mode, ec);
  if (ec) throw err::FileError(ec, folder.string());
  return made;
}

bool CreateFolders(const fs::path& folder, std::error_code& ec, mode_t mode) noexcept {
  fs::path failed;
  return CreateAll(folder, mode, ec, failed);
}

bool CreateFolders(const fs::path& folder, mode_t mode) {
  std::error_code ec;
  fs::path failed;
  const bool made = CreateAll(folder, mode, ec, failed);
  if (ec) throw err::FileError(ec, failed.string());
  return made;
}

}  // namespace orvo::drive
