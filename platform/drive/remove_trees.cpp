/*
 * Removes given trees in three phases: it lists every file and folder, unlinks the files from a
 * few threads through InParallel, and then removes the folders from the last listed to the first.
 * A folder is listed before anything within it, so the reverse order removes each folder after its
 * contents. Errors from every phase and every thread go to one FirstError, which keeps only the
 * first.
 */
#include "platform/drive/remove_trees.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/drive/in_parallel.h"

namespace orvo::drive {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kThreads = 8;

struct FirstError {
  std::mutex mutex;
  std::error_code ec;

  // Called concurrently from the unlink threads, hence the mutex; later errors are dropped.
  void Note(std::error_code e) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!ec) ec = e;
  }
};

}  // namespace

void RemoveTrees(const std::vector<fs::path>& trees, std::error_code& ec) noexcept {
  ec.clear();
  FirstError first;
  std::vector<fs::path> files;
  std::vector<fs::path> folders;  // each after the folder it lies in
  try {
    for (const fs::path& tree : trees) {
      std::error_code e;
      // symlink_status, so a link given as a tree is unlinked, not followed.
      const fs::file_status status = fs::symlink_status(tree, e);
      if (!fs::exists(status)) continue;
      if (!fs::is_directory(status)) {
        files.push_back(tree);
        continue;
      }
      folders.push_back(tree);
      for (fs::recursive_directory_iterator it(tree, e), end; !e && it != end; it.increment(e)) {
        // A link to a folder goes to the file list, so unlink removes the link itself.
        if (it->is_directory(e) && !it->is_symlink(e)) {
          folders.push_back(it->path());
        } else {
          files.push_back(it->path());
        }
      }
      // An error stops this tree's listing; what was already listed is still removed.
      if (e) first.Note(e);
    }
  } catch (...) {
    // Out of memory listing them: what was listed still goes.
    first.Note(std::make_error_code(std::errc::not_enough_memory));
  }

  // One thread per 64 files, up to kThreads: 700 files give min(8, 10) = 8; under 64 files give 0,
  // and the caller then does all the work alone.
  InParallel(files.size(), std::min<std::size_t>(kThreads, files.size() / 64), [&](std::size_t i) {
    if (::unlink(files[i].c_str()) != 0 && errno != ENOENT) first.Note(std::error_code(errno, std::generic_category()));
  });

  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (::rmdir(it->c_str()) != 0 && errno != ENOENT) first.Note(std::error_code(errno, std::generic_category()));
  }
  ec = first.ec;
}

}  // namespace orvo::drive
