// Where drive C: lies on this machine (drive.h): apart from the rest of the
// drive layer, since the error module names files by it.
#include <cstdlib>
#include <system_error>

#include "platform/drive/drive.h"

namespace orvo::drive {
namespace fs = std::filesystem;

fs::path Root() {
  if (const char* c = std::getenv("ORVO_DRIVE_C"); c && *c) return fs::path(c);
  fs::path data;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    data = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    data = fs::path(h) / ".local" / "share";
  } else {
    std::error_code ec;
    data = fs::temp_directory_path(ec);
    if (ec) data = "/tmp";
  }
  return data / "orvo" / "c";
}

}  // namespace orvo::drive
