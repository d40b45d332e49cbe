#include "platform/db/new_database_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace orvo::db::detail {

int OpenNewDatabase(const std::filesystem::path& file, int flags, sqlite3** db) {
  *db = nullptr;
  // Made here, empty, rather than by SQLite, which would give it the
  // umask's permissions: an empty file opens as a new database.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return SQLITE_CANTOPEN;
  ::close(fd);
  const int rc = sqlite3_open_v2(file.c_str(), db, SQLITE_OPEN_READWRITE | flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(*db);
    *db = nullptr;
    ::unlink(file.c_str());
  }
  return rc;
}

}  // namespace orvo::db::detail
