// Every test program runs with a home and XDG folders of its own, made fresh
// when it starts and removed when it ends, so that nothing a test or a program
// it starts writes through them (Qt's settings, a default drive C:, a program
// folder) lands in the home of the person running the suite, and nothing of
// theirs is read. Linked into every test executable, before main runs; a test
// that needs other places sets them itself.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
namespace fs = std::filesystem;

// Set by the first test program; a test program started by another keeps the
// places its parent gave it.
constexpr const char* kMarker = "ORVO_TEST_PRIVATE_HOME";

class PrivateHome {
 public:
  PrivateHome() {
    if (std::getenv(kMarker)) return;
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "orvo-test-home-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
      // Better no test at all than tests that write into the real home.
      ::perror("orvo-test-home");
      std::_Exit(1);
    }
    base_ = pattern;
    owner_ = ::getpid();
    ::setenv(kMarker, base_.c_str(), 1);
    for (auto [name, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                                {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"},
                                {"XDG_RUNTIME_DIR", "runtime"}}) {
      const fs::path path = base_ / folder;
      fs::create_directory(path, ec);
      // Qt refuses a runtime folder that others may read.
      fs::permissions(path, fs::perms::owner_all, ec);
      ::setenv(name, path.c_str(), 1);
    }
    // Lists of folders: the system's defaults, never the caller's own.
    ::unsetenv("XDG_CONFIG_DIRS");
    ::unsetenv("XDG_DATA_DIRS");
  }

  ~PrivateHome() {
    // A forked child that exits must not take its parent's folders along.
    if (base_.empty() || ::getpid() != owner_) return;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(base_, ec);
  }

 private:
  fs::path base_;
  pid_t owner_ = 0;
};

const PrivateHome privateHome;

}  // namespace
