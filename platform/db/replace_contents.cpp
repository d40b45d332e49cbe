#include "platform/db/replace_contents.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/identifiers.h"
#include "platform/db/session.h"

namespace orvo::db {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSource = "orvo_origen";
constexpr std::string_view kMarkTable = "_orvo_restore";
constexpr long long kMapped = 1LL << 31;  // SQLite caps it at its own build's limit

struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;  // an index's or trigger's own table; a table's or view's name
  std::string sql;
};

std::string Text(sqlite3_stmt* st, int column) {
  const unsigned char* text = sqlite3_column_text(st, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The objects of one schema that belong to the data: the engine's own
// (sqlite_sequence, sqlite_stat1, automatic indexes) are kept by SQLite itself.
std::vector<SchemaObject> Objects(detail::Session& s, std::string_view schema) {
  // Kept alive for the statement, which names it in its errors.
  const std::string sql = "SELECT type, name, tbl_name, sql FROM " + std::string(schema) +
                          ".sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                          "ORDER BY rowid";
  detail::Statement st(s, sql, {});
  std::vector<SchemaObject> objects;
  while (st.Step() == SQLITE_ROW)
    objects.push_back({Text(st.get(), 0), Text(st.get(), 1), Text(st.get(), 2), Text(st.get(), 3)});
  return objects;
}

bool HasTable(detail::Session& s, std::string_view schema, std::string_view table) {
  const Value name{std::string(table)};
  const std::string sql = "SELECT count(*) FROM " + std::string(schema) + ".sqlite_master WHERE type = 'table' AND name = ?";
  detail::Statement st(s, sql, {&name, 1});
  return st.Step() == SQLITE_ROW && sqlite3_column_int(st.get(), 0) > 0;
}

// A table's columns as the source has them, and the name its rows' rowid
// goes by there: empty for a table without rowid, or whose columns take
// every name of the rowid.
struct Layout {
  std::vector<std::string> columns;
  std::string rowid;
};

Layout LayoutOf(detail::Session& s, const std::string& table) {
  Layout layout;
  {
    const Value name{table};
    const Value schema{std::string(kSource)};
    const Value params[] = {name, schema};
    detail::Statement st(s, "SELECT name FROM pragma_table_info(?, ?) ORDER BY cid", params);
    while (st.Step() == SQLITE_ROW) layout.columns.push_back(Text(st.get(), 0));
  }
  for (const char* alias : {"rowid", "_rowid_", "oid"}) {
    bool taken = false;
    for (const std::string& c : layout.columns) taken = taken || SameName(c, alias);
    if (!taken) {
      layout.rowid = alias;
      break;
    }
  }
  if (layout.rowid.empty()) return layout;
  // Asked by a name no column takes: a table without rowid may well have a
  // column named "rowid", which would answer for it.
  sqlite3_stmt* probe = nullptr;
  const std::string test = "SELECT " + layout.rowid + " FROM " + std::string(kSource) + "." + QuoteIdentifier(table);
  const bool hasRowid = sqlite3_prepare_v2(s.db(), test.c_str(), -1, &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  if (!hasRowid) layout.rowid.clear();
  return layout;
}

// "INSERT INTO main.t (rowid, a, b) SELECT rowid, a, b FROM orvo_origen.t":
// the rows keep their rowids, which "first row" and the programs' updates by
// position rely on. A table without rowid, or whose columns take every name
// of the rowid, copies its columns alone.
std::string CopyRows(detail::Session& s, const std::string& table, const Layout& layout) {
  const std::string quoted = QuoteIdentifier(table);
  const std::string source = std::string(kSource) + "." + quoted;
  if (!layout.rowid.empty()) {
    // Rowids exactly 1..n: the new table numbers its rows so too, and the
    // plain form lets SQLite copy the records as they are stored, without
    // decoding them (several times faster on a large archive).
    const std::string& r = layout.rowid;
    detail::Statement st(s, "SELECT count(*) = coalesce(max(" + r + "), 0) AND coalesce(min(" + r + "), 1) >= 1 FROM " +
                                source, {});
    if (st.Step() == SQLITE_ROW && sqlite3_column_int(st.get(), 0) == 1)
      return "INSERT INTO main." + quoted + " SELECT * FROM " + source;
  }
  std::string list = layout.rowid;
  for (const std::string& c : layout.columns) list += (list.empty() ? "" : ", ") + QuoteIdentifier(c);
  return "INSERT INTO main." + quoted + " (" + list + ") SELECT " + list + " FROM " + source;
}

long Pragma(detail::Session& s, const std::string& sql) {
  detail::Statement st(s, sql, {});
  return st.Step() == SQLITE_ROW ? static_cast<long>(sqlite3_column_int64(st.get(), 0)) : 0;
}

// Pages copied between two looks at whether the work is to stop: a few
// milliseconds' worth.
constexpr int kPagesPerStep = 1024;
// Steps between two starts of the log's write-out: some 16 MB.
constexpr int kStepsPerWriteOut = 4;

// Starts writing out to the disk what SQLite has written into a database's
// log so far, so that the commit's sync finds little left to write: the disk
// works while the copy goes on. A descriptor of its own on the log file,
// which closing takes no lock away from (SQLite locks the database and its
// index, never the log).
class LogWriteOut {
 public:
  explicit LogWriteOut(sqlite3* db) {
    const char* log = sqlite3_filename_wal(sqlite3_db_filename(db, "main"));
    if (log && *log) fd_ = ::open(log, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  ~LogWriteOut() {
    if (fd_ >= 0) ::close(fd_);
  }
  LogWriteOut(const LogWriteOut&) = delete;
  LogWriteOut& operator=(const LogWriteOut&) = delete;

  // Only a start: what is on its way, or not yet, the commit syncs.
  void Start() {
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

 private:
  int fd_ = -1;
};

// A failed step of the copy into the live file, told as the live file's other
// failures are: a file this program may not write says which and why. (The
// copy leaves no message of its own on the connection.)
[[noreturn]] void CopyFailed(detail::Session& s, int rc) {
  if ((rc & 0xff) == SQLITE_READONLY) s.Fail(rc);
  detail::ThrowEngineError(nullptr, rc, {}, s.name());
}

// Runs one statement on the staged file's own connection; `value` bound to
// its one parameter, if any.
void RunOn(sqlite3* db, const std::string& sql, const std::string& file, const std::string* value = nullptr) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK && value) rc = sqlite3_bind_text(st, 1, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) detail::ThrowEngineError(db, rc, sql, file);
}

std::string TextOf(sqlite3* db, const std::string& sql, const std::string& file) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::string text;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      text = Text(st, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) detail::ThrowEngineError(db, rc, sql, file);
  return text;
}

// The mark table, written into a database with `run`.
template <typename Run>
void WriteMark(Run run, std::string_view mark) {
  const std::string table = "main." + QuoteIdentifier(kMarkTable);
  run("DROP TABLE IF EXISTS " + table, nullptr);
  run("CREATE TABLE " + table + " (mark TEXT)", nullptr);
  const std::string value(mark);
  run("INSERT INTO " + table + " VALUES (?)", &value);
}

}  // namespace

void ContentsReplacement::CloseSource::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void ContentsReplacement::EndCopy::operator()(sqlite3_backup* copy) const { sqlite3_backup_finish(copy); }

ContentsReplacement::ContentsReplacement(std::string_view live, std::string_view password, const fs::path& source)
    : sourceName_(source.string()) {
  cn_.OpenFile(live, password);
  detail::Session& s = detail::SessionOf(cn_);
  // An empty or missing file would open as a new empty database.
  std::error_code ec;
  if (!fs::is_regular_file(source, ec) || fs::file_size(source, ec) == 0) throw UnrecognizedFormat(sourceName_);

  // The staged file on a connection of its own, which the page copy reads.
  // Its schema read now, so that a file that is no database fails here.
  sqlite3* opened = nullptr;
  int rc = sqlite3_open_v2(sourceName_.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  source_.reset(opened);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(opened, 1);
    rc = sqlite3_exec(opened, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    source_.reset();
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CANTOPEN) throw UnrecognizedFormat(sourceName_);
    detail::ThrowEngineError(nullptr, rc, {}, sourceName_);
  }
  // Pages go across as they are where the live file can take them: the same
  // page size (a file with a log keeps its own) and the same text encoding
  // (the live file's other connections keep reading theirs); and where the
  // staged file can take the mark (a set may have kept it read-only).
  const auto alike = [&](const char* pragma) {
    return TextOf(opened, std::string("PRAGMA main.") + pragma, sourceName_) ==
           TextOf(s.db(), std::string("PRAGMA main.") + pragma, s.name());
  };
  if (alike("page_size") && alike("encoding") && sqlite3_db_readonly(opened, "main") == 0) {
    s.Run("PRAGMA main.mmap_size = " + std::to_string(kMapped));
    RunOn(opened, "PRAGMA main.mmap_size = " + std::to_string(kMapped), sourceName_);
    backup_.reset(sqlite3_backup_init(s.db(), "main", opened, "main"));
    if (!backup_) detail::ThrowEngineError(s.db(), sqlite3_extended_errcode(s.db()), {}, s.name());
    // No page yet: this takes the live file's write lock, waiting for
    // another program's under the connection's busy timeout.
    rc = sqlite3_backup_step(backup_.get(), 0);
    if (rc != SQLITE_OK) CopyFailed(s, rc);
    return;
  }
  source_.reset();
  const Value path{sourceName_};
  s.Run("ATTACH DATABASE ? AS " + std::string(kSource), {&path, 1});
  // Both read through the file's pages in memory: copying a large archive
  // row by row then costs little more than reading it once. Freed pages are
  // not overwritten with zeros where that would mean writing them again.
  s.Run("PRAGMA main.mmap_size = " + std::to_string(kMapped));
  s.Run("PRAGMA " + std::string(kSource) + ".mmap_size = " + std::to_string(kMapped));
  s.Run("PRAGMA main.secure_delete = FAST");
  transaction_.emplace(cn_.Begin());
}

ContentsReplacement::~ContentsReplacement() {
  sqlite3* db = detail::SessionOf(cn_).db();
  if (writer_.joinable()) {
    // Nothing of what it writes will be kept.
    stop_ = true;
    writer_.join();
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
  }
  if (checkpoint_.joinable()) checkpoint_.join();
  // Without its commit, the page copy's transaction is rolled back here.
  backup_.reset();
  source_.reset();
  transaction_.reset();
  cn_.Close();
}

void ContentsReplacement::Write() {
  if (backup_) {
    WritePages();
  } else {
    WriteRows();
  }
}

void ContentsReplacement::WritePages() {
  // The mark goes into the staged file, which is this object's alone, and
  // from there with the pages: the live file gets it in the same commit.
  WriteMark([&](const std::string& sql, const std::string* value) { RunOn(source_.get(), sql, sourceName_, value); },
            mark_);
  // Counted again after the mark (a page copy holds no read open between
  // its steps), so that no step copies the last page, which ends the copy
  // with its commit.
  int rc = sqlite3_backup_step(backup_.get(), 0);
  LogWriteOut log(detail::SessionOf(cn_).db());
  for (int step = 1; rc == SQLITE_OK && !stop_; ++step) {
    const int remaining = sqlite3_backup_remaining(backup_.get());
    if (remaining <= 1) return;
    rc = sqlite3_backup_step(backup_.get(), std::min(kPagesPerStep, remaining - 1));
    if (step % kStepsPerWriteOut == 0) log.Start();
  }
  if (stop_) return;
  CopyFailed(detail::SessionOf(cn_), rc);
}

void ContentsReplacement::WriteRows() {
  detail::Session& s = detail::SessionOf(cn_);
  const std::vector<SchemaObject> old = Objects(s, "main");
  std::vector<SchemaObject> next = Objects(s, kSource);
  // A mark that an earlier restore left in the data the set was made of is
  // no part of them.
  std::erase_if(next, [](const SchemaObject& o) { return SameName(o.table, kMarkTable); });

  // Every object goes and is made again from the source's schema, rows
  // copied whole: no object or row of the live database survives that the
  // source does not hold as it is. Triggers first, so that none fires on the
  // rows written here, and views, which name tables; a table's indexes go
  // with it.
  for (const char* type : {"trigger", "view", "table"}) {
    for (const SchemaObject& o : old) {
      if (o.type != type) continue;
      std::string kind = o.type;
      for (char& c : kind) c = static_cast<char>(c - 'a' + 'A');
      s.Run("DROP " + kind + " main." + QuoteIdentifier(o.name));
    }
  }
  // Unqualified, each statement as the source stored it creates in main.
  for (const SchemaObject& o : next) {
    if (o.type == "table") s.Run(o.sql);
  }
  for (const SchemaObject& o : next) {
    if (o.type != "table" || o.sql.starts_with("CREATE VIRTUAL")) continue;
    s.Run(CopyRows(s, o.name, LayoutOf(s, o.name)));
  }
  // The engine's own tables that hold the data's state: the sequences of
  // AUTOINCREMENT and the planner's statistics.
  if (HasTable(s, "main", "sqlite_sequence")) s.Run("DELETE FROM main.sqlite_sequence");
  if (HasTable(s, kSource, "sqlite_sequence")) {
    s.Run("INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM " + std::string(kSource) +
          ".sqlite_sequence");
  }
  if (HasTable(s, "main", "sqlite_stat1")) {
    if (HasTable(s, kSource, "sqlite_stat1")) {
      s.Run("DELETE FROM main.sqlite_stat1");
      s.Run("INSERT INTO main.sqlite_stat1 SELECT * FROM " + std::string(kSource) + ".sqlite_stat1");
    } else {
      s.Run("DROP TABLE main.sqlite_stat1");
    }
  }
  // After the rows, so that no trigger fires on the copy.
  for (const char* type : {"index", "view", "trigger"}) {
    for (const SchemaObject& o : next) {
      if (o.type == type) s.Run(o.sql);
    }
  }
  s.Run("PRAGMA main.user_version = " +
        std::to_string(Pragma(s, "PRAGMA " + std::string(kSource) + ".user_version")));
  s.Run("PRAGMA main.application_id = " +
        std::to_string(Pragma(s, "PRAGMA " + std::string(kSource) + ".application_id")));
}

void ContentsReplacement::StartWriting(std::string_view mark) {
  if (writer_.joinable() || written_) return;
  mark_ = mark;
  // Set before the thread starts: the connection is used by one thread at a
  // time. A statement running or begun once stop_ is set fails at once.
  sqlite3_progress_handler(
      detail::SessionOf(cn_).db(), 1000,
      [](void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; }, &stop_);
  try {
    writer_ = std::thread([this] {
      try {
        Write();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (...) {
    // No thread to be had: Prepare writes them.
    sqlite3_progress_handler(detail::SessionOf(cn_).db(), 0, nullptr, nullptr);
  }
}

void ContentsReplacement::Prepare(std::string_view mark) {
  if (prepared_) return;
  detail::Session& s = detail::SessionOf(cn_);
  if (writer_.joinable()) {
    writer_.join();
    sqlite3_progress_handler(s.db(), 0, nullptr, nullptr);
  } else if (!written_) {
    mark_ = mark;
    Write();
  }
  written_ = true;
  if (failure_) std::rethrow_exception(failure_);
  // The staged file carries the mark that the writing began with.
  if (mark_ != mark) throw std::logic_error("replacement prepared under another mark than it was written with");
  if (!backup_) WriteMark([&](const std::string& sql, const std::string* value) {
    if (value) {
      const Value v{*value};
      s.Run(sql, {&v, 1});
    } else {
      s.Run(sql);
    }
  }, mark);
  // Every page written so far goes into the log now, where a full disk
  // still leaves everything as it was; the commit adds a page or two.
  // (The flush leaves no message of its own on the connection.)
  if (const int rc = sqlite3_db_cacheflush(s.db()); rc != SQLITE_OK) CopyFailed(s, rc);
  prepared_ = true;
}

void ContentsReplacement::Commit(std::string_view mark) {
  Prepare(mark);
  detail::Session& s = detail::SessionOf(cn_);

  // The commit alone makes the rows durable (in the log); the log's copy
  // into the file follows on its own thread, beside whatever the caller
  // clears up meanwhile.
  if (backup_) {
    // The last page, then the commit.
    const int rc = sqlite3_backup_step(backup_.get(), -1);
    if (rc != SQLITE_DONE) CopyFailed(s, rc);
    backup_.reset();
    source_.reset();
  } else {
    s.Run("PRAGMA main.wal_autocheckpoint = 0");
    transaction_->Commit();
    transaction_.reset();
    s.Run("DETACH DATABASE " + std::string(kSource));
  }
  // A checkpoint that meets another program's reader stops where it must;
  // that program's commits or the last close carry it on. A commit that
  // lands meanwhile (the mark's removal) is taken in a pass more, so that the
  // file is synced here, beside the caller's work, and not at the close.
  // Then the log, as large as the database, is emptied here too, unless that
  // would mean waiting for anyone.
  const auto checkpoint = [db = s.db()] {
    int log = 0, done = 0;
    for (int pass = 0; pass < 3; ++pass) {
      if (sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &done) != SQLITE_OK || done == log) break;
    }
    if (done == log) {
      sqlite3_busy_timeout(db, 0);
      sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
  };
  try {
    checkpoint_ = std::thread(checkpoint);
  } catch (...) {
    checkpoint();  // committed all the same: no thread only means no company
  }
}

void ForgetReplacementMark(std::string_view live, std::string_view password) {
  Connection cn;
  cn.OpenFile(live, password);
  detail::Session& s = detail::SessionOf(cn);
  if (!HasTable(s, "main", kMarkTable)) return;
  Transaction t = cn.Begin();
  s.Run("DROP TABLE main." + QuoteIdentifier(kMarkTable));
  t.Commit();
}

bool ReplacementMarked(std::string_view live, std::string_view password, std::string_view mark) {
  Connection cn;
  cn.OpenFile(live, password);
  detail::Session& s = detail::SessionOf(cn);
  if (!HasTable(s, "main", kMarkTable)) return false;
  const Value value{std::string(mark)};
  const std::string sql = "SELECT count(*) FROM main." + QuoteIdentifier(kMarkTable) + " WHERE mark = ?";
  detail::Statement st(s, sql, {&value, 1});
  return st.Step() == SQLITE_ROW && sqlite3_column_int(st.get(), 0) > 0;
}

}  // namespace orvo::db
