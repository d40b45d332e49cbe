#include "platform/db/session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/db/error.h"
#include "platform/db/password.h"
#include "platform/db/read_only.h"
#include "platform/error/file_error.h"
#include "platform/text/utf8.h"

namespace orvo::db::detail {
namespace fs = std::filesystem;
namespace {

// Everything after the first statement must be blanks or semicolons; a NUL
// counts as text, since SQLite would stop reading there.
bool OnlyBlanksLeft(std::string_view rest) {
  for (char c : rest) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v' && c != ';') return false;
  }
  return true;
}

// Binds one value where the caller keeps it (a Statement outlives none of
// its parameters), so no copy is made; SQLite's refusal (a value over its length limit) is the
// engine's error, never a Null stored in its place. Sizes go as 64 bits, so
// that no length is cut on its way in.
void Bind(Session& s, sqlite3_stmt* st, int i, const Value& v) {
  int rc = SQLITE_OK;
  if (auto* n = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(st, i, *n);
  } else if (auto* d = std::get_if<double>(&v)) {
    // SQLite keeps NaN as Null, which would pass for no value at all.
    if (std::isnan(*d))
      throw TypeMismatch("el valor no es un número (NaN)");
    rc = sqlite3_bind_double(st, i, *d);
  } else if (auto* t = std::get_if<std::string>(&v)) {
    // SQLite's length() and comparisons stop at a NUL, so the column checks
    // would not see what follows it: such text is not stored. Nor is text
    // that is not well-formed UTF-8: length() counts a lead byte and any run
    // of continuation bytes after it as one character, so "\xC0" and 100,000
    // bytes more would pass a Text(10).
    if (t->find('\0') != std::string::npos)
      throw TypeMismatch("el texto contiene un carácter nulo");
    if (!text::IsValidUtf8(*t))
      throw TypeMismatch("el texto no es UTF-8 válido");
    rc = sqlite3_bind_text64(st, i, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
  } else if (auto* b = std::get_if<Blob>(&v)) {
    // An empty vector has no data pointer, which SQLite would take for Null.
    rc = b->bytes.empty() ? sqlite3_bind_zeroblob(st, i, 0)
                          : sqlite3_bind_blob64(st, i, b->bytes.data(), b->bytes.size(), SQLITE_STATIC);
  } else {
    rc = sqlite3_bind_null(st, i);
  }
  if (rc != SQLITE_OK) s.Fail(rc);
}

std::atomic<int> passingStatesWaited{0};

fs::path Companion(const fs::path& file, const char* suffix) {
  fs::path companion = file;
  companion += suffix;
  return companion;
}

// After a first read that failed: the log and index that this open made
// beside the file go again, so a run that fails leaves nothing of its own.
// Only while no client of any kind has the file open: a connection that
// takes it exclusively, before its first read, cannot while another holds it,
// and reads the log without an index of its own. Its close removes the log as
// the last connection's close does (folding in whatever another program
// wrote there meanwhile); the index serves nobody then, and goes first.
void RemoveCompanionsMade(const fs::path& file, bool hadLog, bool hadIndex) {
  const fs::path log = Companion(file, "-wal"), index = Companion(file, "-shm");
  std::error_code ec;
  const bool madeLog = !hadLog && fs::exists(log, ec);
  const bool madeIndex = !hadIndex && fs::exists(index, ec);
  if (!madeLog && !madeIndex) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    if (madeIndex) fs::remove(index, ec);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(db);
}

}  // namespace

PassingState::PassingState() : end_(std::chrono::steady_clock::now() + kBusyTimeout) {}

bool PassingState::Again(int rc) {
  if (rc != SQLITE_READONLY_RECOVERY && rc != SQLITE_READONLY_CANTINIT && rc != SQLITE_BUSY_RECOVERY &&
      rc != SQLITE_PROTOCOL)
    return false;
  if (std::chrono::steady_clock::now() >= end_) return false;
  ++passingStatesWaited;
  std::this_thread::sleep_for(pause_);
  pause_ = std::min(pause_ * 2, std::chrono::microseconds{50000});
  return true;
}

int PassingStatesWaited() { return passingStatesWaited.load(); }

Value ColumnValue(sqlite3_stmt* st, int i, bool utf8) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(st, i);
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_TEXT:
      if (utf8) {
        // The bytes as stored; empty text has no data pointer.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        const int n = sqlite3_column_bytes(st, i);
        return n > 0 ? std::string(p, static_cast<std::size_t>(n)) : std::string();
      }
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
      int n = sqlite3_column_bytes(st, i);
      return Blob{n > 0 ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>()};
    }
    default: return std::monostate{};
  }
}

void Configure(sqlite3* db, std::chrono::milliseconds busyTimeout) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
  // Readers never wait for the importer, nor the importer for readers.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  // The default 2 MB page cache stops holding Personal and its index at a few
  // tens of thousands of employees, and every punch looks one up.
  sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
}

Session::Session(const fs::path& file, std::string_view name, std::string_view password)
    : file_(file), name_(name) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw FileNotFound(name_);
  if (!lock_.Take(file, static_cast<int>(kBusyTimeout.count())))
    throw FileInUse(name_);
  // The file may have gone while another program held it.
  if (!fs::is_regular_file(file, ec)) throw FileNotFound(name_);
  // An empty file would open as a new empty database: it is a damaged one here.
  if (fs::file_size(file, ec) == 0) throw UnrecognizedFormat(name_);

  readOnly_ = WhyReadOnly(file);
  int flags = readOnly_.empty() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  std::string target = file.string();
  bool cannotFollow = false;
  if (!readOnly_.empty() && !FolderWritable(file)) {
    fs::path wal = file, shm = file;
    wal += "-wal";
    shm += "-shm";
    if (NothingElseCanWrite(file)) {
      // Nothing can commit to it: without a log it reads as it stands.
      if (!fs::exists(wal, ec)) {
        target = ImmutableUri(file);
        flags |= SQLITE_OPEN_URI;
      }
    } else if (!fs::exists(wal, ec) || !fs::exists(shm, ec)) {
      // Its owner or another account may write it, and without an index this
      // connection would not see their commits: stale or mixed pages. It is
      // opened as unchanging only to tell a damaged file, then refused.
      cannotFollow = true;
      target = ImmutableUri(file);
      flags |= SQLITE_OPEN_URI;
    }
  }
  const bool hadLog = fs::exists(Companion(file, "-wal"), ec);
  const bool hadIndex = fs::exists(Companion(file, "-shm"), ec);
  int rc = sqlite3_open_v2(target.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw FileNotFound(name_);
  }
  auto fail = [&](const Error& error) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    RemoveCompanionsMade(file, hadLog, hadIndex);
    throw error;
  };
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
  // Read the schema now, so a file that is no database fails here.
  PassingState passing;
  int systemError = 0;
  do {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    systemError = sqlite3_system_errno(db_);
    sqlite3_finalize(st);
  } while (rc != SQLITE_ROW && passing.Again(rc));
  if (rc != SQLITE_ROW) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || rc == SQLITE_READONLY_RECOVERY || rc == SQLITE_READONLY_CANTINIT)
      fail(Locked(name_));
    // A sound file whose log this program can neither read nor make.
    if (!readOnly_.empty() && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN))
      fail(CannotRead(name_, readOnly_));
    // Only what SQLite found in the file itself says it is damaged.
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) fail(UnrecognizedFormat(name_));
    // The machine refused a write the first read needs (the log's index on a
    // full disk): the state, said as the run time says it, and the file sound.
    if (primary == SQLITE_FULL) fail(err::FileError(ENOSPC, fs::path(name_)));
    if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && systemError != 0)
      fail(err::FileError(systemError, fs::path(name_)));
    try {
      ThrowEngineError(db_, rc, {}, name_);
    } catch (const Error& e) {
      fail(e);
    }
  }
  if (cannotFollow)
    fail(CannotRead(name_, readOnly_ + ", de modo que no se verían los cambios que otros programas hacen en él"));
  if (!PasswordMatches(db_, password)) fail(Error(errc::kBadPassword, std::string(err::Text(errc::kBadPassword))));
  Configure(db_, kBusyTimeout);
  sqlite3_stmt* encoding = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA encoding", -1, &encoding, nullptr) == SQLITE_OK &&
      sqlite3_step(encoding) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(encoding, 0));
    utf8_ = text && std::string_view(text) == "UTF-8";
  }
  sqlite3_finalize(encoding);
}

Session::~Session() {
  for (auto& [text, cached] : cache_) sqlite3_finalize(cached.st);
  // Closing last checkpoints the write-ahead log and removes it.
  if (db_) sqlite3_close_v2(db_);
}

void Session::Fail(int rc, std::string_view sql) const {
  // Another program's index that stayed in a passing state past the busy timeout.
  if (rc == SQLITE_READONLY_RECOVERY || rc == SQLITE_READONLY_CANTINIT)
    throw Locked(name_);
  if ((rc & 0xff) == SQLITE_READONLY && !readOnly_.empty())
    throw CannotUpdate(name_, readOnly_);
  ThrowEngineError(db_, rc, sql, name_);
}

std::size_t Session::RecentSlot(std::string_view sql) {
  const auto where = reinterpret_cast<std::uintptr_t>(sql.data());
  return ((where >> 3) ^ (where >> 9) ^ sql.size()) % std::tuple_size_v<decltype(recent_)>;
}

CachedStatement* Session::Cached(std::string_view sql) {
  Recent& recent = recent_[RecentSlot(sql)];
  // The text where the caller keeps it may have changed since: the key says.
  if (recent.entry && recent.data == sql.data() && recent.size == sql.size() && recent.entry->first == sql)
    return &recent.entry->second;
  auto hit = cache_.find(sql);
  if (hit == cache_.end()) return nullptr;
  recent = {sql.data(), sql.size(), &*hit};
  return &hit->second;
}

Borrowed Session::Borrow(std::string_view sql) {
  CachedStatement* cached = Cached(sql);
  if (cached && !cached->inUse) {
    cached->inUse = true;
    return {cached->st, cached};
  }
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  int rc;
  PassingState passing;
  while ((rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, &tail)) != SQLITE_OK &&
         passing.Again(sqlite3_extended_errcode(db_))) {
  }
  if (rc != SQLITE_OK) Fail(rc, sql);
  if (!st) throw EmptyStatement();
  if (!OnlyBlanksLeft(sql.substr(static_cast<std::size_t>(tail - sql.data())))) {
    sqlite3_finalize(st);
    Throw(errc::kTrailingText);
  }
  if (cached) return {st, nullptr};  // the cached one is busy: this one is finalized on return
  if (cache_.size() >= 256) {
    // Keep the cache small: drop the statements nobody holds.
    recent_.fill({});
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (!it->second.inUse) {
        sqlite3_finalize(it->second.st);
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
  }
  auto entry = cache_.emplace(std::string(sql), CachedStatement{st, true}).first;
  recent_[RecentSlot(sql)] = {sql.data(), sql.size(), &*entry};
  return {st, &entry->second};
}

void Session::GiveBack(Borrowed b) {
  if (!b.cached) {
    sqlite3_finalize(b.st);
    return;
  }
  b.cached->inUse = false;
  sqlite3_reset(b.st);
  sqlite3_clear_bindings(b.st);
}

long Session::Run(std::string_view sql, std::span<const Value> params) {
  Statement st(*this, sql, params);
  while (st.Step() == SQLITE_ROW) {
  }
  return static_cast<long>(sqlite3_changes(db_));
}

Statement::Statement(Session& s, std::string_view sql, std::span<const Value> params)
    : s_(s), borrowed_(s.Borrow(sql)), st_(borrowed_.st) {
  try {
    if (sqlite3_bind_parameter_count(st_) != static_cast<int>(params.size()))
      throw ParameterCountMismatch(sql);
    for (std::size_t i = 0; i < params.size(); ++i) Bind(s_, st_, static_cast<int>(i + 1), params[i]);
  } catch (...) {
    s_.GiveBack(borrowed_);
    throw;
  }
}

Statement::~Statement() { s_.GiveBack(borrowed_); }

int Statement::Step() {
  int rc = sqlite3_step(st_);
  if (!stepped_ && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    // Nothing has been read or done yet: the statement starts again once the
    // state has passed.
    PassingState passing;
    while (rc != SQLITE_ROW && rc != SQLITE_DONE && passing.Again(rc)) {
      sqlite3_reset(st_);
      rc = sqlite3_step(st_);
    }
  }
  stepped_ = true;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    // The error text must be read before the statement is reset; the SQL is
    // the statement's own copy, since a caller's text may have been a
    // temporary that is gone by now.
    const char* sql = sqlite3_sql(st_);
    s_.Fail(rc, sql != nullptr ? std::string_view(sql) : std::string_view());
  }
  return rc;
}

}  // namespace orvo::db::detail
