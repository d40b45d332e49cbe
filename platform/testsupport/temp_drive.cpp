/*
 * Makes two fresh temporary folders, points the drive, program folder, home and XDG variables into
 * them, and on destruction restores each variable and removes both folders. Set records a
 * variable's former value, or its absence, before overwriting it, and the destructor replays those
 * records. ReadFile and WriteFile give tests whole-file byte access and throw runtime_error when a
 * file cannot be opened.
 */
#include "platform/testsupport/temp_drive.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvo::testing {
namespace fs = std::filesystem;

namespace {

fs::path FreshFolder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / name).string();
  // mkdtemp fills in the trailing XXXXXX in place, so the returned pattern is the folder it made.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void RemoveAll(const fs::path& folder) {
  std::error_code ec;
  // Read-only entries must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(folder, ec);
}

}  // namespace

TempDrive::TempDrive() : root_(FreshFolder("orvo-c-XXXXXX")), home_(FreshFolder("orvo-home-XXXXXX")) {
  Set("ORVO_DRIVE_C", root_);
  // ProgramFolder reads home_, which the initializer list has already set.
  Set("ORVO_PROGRAM_FOLDER", ProgramFolder());
  Set("HOME", home_ / "home");
  Set("XDG_DATA_HOME", home_ / "data");
  Set("XDG_STATE_HOME", home_ / "state");
  Set("XDG_CONFIG_HOME", home_ / "config");
  Set("XDG_CACHE_HOME", home_ / "cache");
}

void TempDrive::Set(const std::string& name, const fs::path& value) {
  Saved saved{name, std::nullopt};
  if (const char* old = std::getenv(name.c_str())) saved.value = old;
  saved_.push_back(std::move(saved));
  setenv(name.c_str(), value.c_str(), 1);
}

TempDrive::~TempDrive() {
  // Replaying newest first means a variable set twice ends with the value it had before the first
  // Set.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->value) {
      setenv(it->name.c_str(), it->value->c_str(), 1);
    } else {
      unsetenv(it->name.c_str());
    }
  }
  // The variables are restored before the folders are removed.
  RemoveAll(root_);
  RemoveAll(home_);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  // create_directories throws filesystem_error rather than returning false when a folder cannot be
  // made.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orvo::testing
