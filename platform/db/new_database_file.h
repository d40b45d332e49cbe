// Inside the engine only: a new database file, made so that only its owner
// can read or write it, whatever the umask. It holds the attendance data and
// the password's check; the log and index SQLite keeps beside it take the
// file's own permissions.
#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace orvo::db::detail {

// Makes the file at `file`, which must not exist yet, and opens it as a new
// database with `flags` besides read-write. SQLite's result: SQLITE_CANTOPEN
// (errno telling why) when the file cannot be made. On any failure `*db` is
// null and no file was left: one already there is never touched.
int OpenNewDatabase(const std::filesystem::path& file, int flags, sqlite3** db);

}  // namespace orvo::db::detail
