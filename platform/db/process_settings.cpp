#include "platform/db/process_settings.h"

#include <malloc.h>
#include <sqlite3.h>

#include <mutex>

namespace orvo::db::detail {

void ApplyProcessSettings() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Setting one of the two stops the C library's own adjustment of both.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    // Refused (and harmless) once SQLite has started.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

}  // namespace orvo::db::detail
