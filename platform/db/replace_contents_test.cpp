#include "platform/db/replace_contents.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/database_file.h"
#include "platform/db/recordset.h"
#include "platform/testsupport/child.h"
#include "platform/testsupport/commands.h"
#include "platform/testsupport/error_of.h"
#include "platform/testsupport/sqlite_session.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::db {
namespace {
namespace fs = std::filesystem;
using orvo::testing::ErrorOf;

constexpr const char* kLive = "C:\\Quiravel\\Quiravel.mdb";

// The rows of a query as text, one line each, as the sqlite3 command line
// shows them: what another program reads.
std::string Sqlite(const fs::path& file, const std::string& sql) {
  std::string out;
  const int rc = orvo::testing::RunCommand("sqlite3 -batch " + orvo::testing::Quote(file) + " " +
                                               orvo::testing::Quote(sql),
                                           &out);
  return rc == 0 ? out : "error " + std::to_string(rc) + ": " + out;
}

struct ReplaceContentsTest : ::testing::Test {
  ReplaceContentsTest() {
    fs::create_directories(c.Path("Quiravel"));
    Database::Create(kLive, ";LANGID=0x0409;CP=1252;COUNTRY=0", "LUMAK");
    Database::Create(source.string(), ";LANGID=0x0409;CP=1252;COUNTRY=0", "LUMAK");
    Run(kLive, {"CREATE TABLE Checadas (Fecha TEXT, Empleado INTEGER)", "CREATE TABLE Vieja (x)",
                "INSERT INTO Checadas VALUES ('vieja', 1)", "INSERT INTO Vieja VALUES (1)"});
    // Another layout: a column more, gaps in the rowids, an index, a view,
    // a trigger and a counter of its own.
    Run(source.string(),
        {"CREATE TABLE Checadas (Id INTEGER, Fecha TEXT, Empleado INTEGER, Hora TEXT)",
         "CREATE INDEX ix_fecha ON Checadas (Fecha)",
         "CREATE TABLE Bitacora (n INTEGER PRIMARY KEY AUTOINCREMENT, texto TEXT)",
         "CREATE VIEW Cuantas AS SELECT count(*) AS n FROM Checadas",
         "CREATE TRIGGER anota AFTER INSERT ON Checadas BEGIN INSERT INTO Bitacora (texto) VALUES (NEW.Fecha); END",
         "INSERT INTO Checadas VALUES (1, '2026 02 03', 125, '07:58:10')",
         "INSERT INTO Checadas VALUES (2, '2026 02 03', 126, '08:01:00')",
         "INSERT INTO Checadas VALUES (3, '2026 02 04', 125, '07:59:00')", "DELETE FROM Checadas WHERE Id = 2",
         "DELETE FROM Bitacora WHERE n = 2", "PRAGMA user_version = 7"});
  }

  static void Run(const std::string& file, std::initializer_list<std::string> sql) {
    Connection cn;
    cn.OpenFile(file, "LUMAK");
    for (const std::string& s : sql) cn.Execute(s);
  }

  std::string Rows(const std::string& sql) { return Sqlite(c.Path("Quiravel/Quiravel.mdb"), sql); }

  orvo::testing::TempDrive c;
  fs::path source = c.Path("respaldo.mdb");
};

TEST_F(ReplaceContentsTest, LiveDatabaseHoldsTheSourceWithItsRowidsAndObjects) {
  const std::string expected = Sqlite(source, "SELECT rowid, * FROM Checadas; SELECT * FROM Bitacora; "
                                              "SELECT * FROM sqlite_sequence; PRAGMA user_version");
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    r.Commit("~restaura_1");
  }
  EXPECT_EQ(Rows("SELECT rowid, * FROM Checadas; SELECT * FROM Bitacora; SELECT * FROM sqlite_sequence; "
                 "PRAGMA user_version"),
            expected);
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'Vieja'"), "");
  EXPECT_EQ(Rows("SELECT * FROM Cuantas"), "2\n");
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'ix_fecha'"), "ix_fecha\n");
  // The trigger came too: an insert is logged, under the next counter value.
  EXPECT_EQ(Rows("INSERT INTO Checadas VALUES (4, 'nueva', 1, '09:00'); SELECT n, texto FROM Bitacora ORDER BY n DESC "
                 "LIMIT 1"),
            "4|nueva\n");
  EXPECT_EQ(Rows("PRAGMA integrity_check"), "ok\n");
  EXPECT_TRUE(ReplacementMarked(kLive, "LUMAK", "~restaura_1"));
  EXPECT_FALSE(ReplacementMarked(kLive, "LUMAK", "~restaura_2"));
  // The password still guards it.
  EXPECT_EQ(ErrorOf([&] { Connection cn; cn.OpenFile(kLive, "otra"); })->number, errc::kBadPassword);
}

// A set restored over the data it was made of: the tables that both define
// alike end exactly as the source's, down to each value's type and the
// letter case of text in a column that compares without it; no trigger fires
// on the rows written.
TEST_F(ReplaceContentsTest, TablesDefinedAlikeEndAsTheSourceValueForValue) {
  fs::remove(source);
  Database::Create(source.string(), ";LANGID=0x0409;CP=1252;COUNTRY=0", "LUMAK");
  const auto layout = {std::string("CREATE TABLE Personal (Nombre TEXT COLLATE NOCASE, Dato, Numero INTEGER)"),
                       std::string("CREATE UNIQUE INDEX ix_nombre ON Personal (Nombre)"),
                       std::string("CREATE TABLE Bitacora (texto)"),
                       std::string("CREATE TRIGGER anota AFTER INSERT ON Personal BEGIN INSERT INTO Bitacora VALUES "
                                   "(NEW.Nombre); END")};
  for (const std::string& file : {std::string(kLive), source.string()}) {
    Connection cn;
    cn.OpenFile(file, "LUMAK");
    cn.Execute("DROP TABLE IF EXISTS Checadas");
    cn.Execute("DROP TABLE IF EXISTS Vieja");
    for (const std::string& sql : layout) cn.Execute(sql);
  }
  Run(source.string(), {"INSERT INTO Personal VALUES ('ana', 1, 10)", "INSERT INTO Personal VALUES ('Luis', 2.0, 11)",
                        "INSERT INTO Personal VALUES ('eva', x'00ff', 12)", "INSERT INTO Personal VALUES ('sol', '7', 13)",
                        "DELETE FROM Personal WHERE Nombre = 'eva'", "INSERT INTO Personal VALUES ('eva', x'00ff', 14)",
                        "DELETE FROM Bitacora"});
  // The live rows: one as the source's, one whose text differs only in case,
  // one whose value differs only in type, one the source lacks, and rowids
  // that the source gives other rows.
  Run(kLive, {"INSERT INTO Personal VALUES ('ana', 1, 10)", "INSERT INTO Personal VALUES ('luis', 2.0, 11)",
              "INSERT INTO Personal VALUES ('sol', 7, 12)", "INSERT INTO Personal VALUES ('otro', NULL, 13)",
              "DELETE FROM Bitacora"});
  const std::string query = "SELECT rowid, Nombre, typeof(Dato), quote(Dato), Numero FROM Personal ORDER BY rowid; "
                            "SELECT count(*) FROM Bitacora";
  const std::string expected = Sqlite(source, query);
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    r.Commit("~restaura_1");
  }
  EXPECT_EQ(Rows(query), expected);
  EXPECT_EQ(Rows("PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name"), "anota\nix_nombre\n");
  EXPECT_TRUE(ReplacementMarked(kLive, "LUMAK", "~restaura_1"));
}

// Everything a database holds, object by object and value by value: each
// schema object's text, then each table's rows with their rowids, every value
// as its storage class and its bytes (a real's own bits, so -0.0 is not 0.0).
std::string Dump(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "no se abre";
  }
  const auto rows = [&](const std::string& sql, bool sorted) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return std::vector<std::string>{sql};
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        row += '|';
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_NULL: row += "null"; break;
          case SQLITE_INTEGER: row += "int " + std::to_string(sqlite3_column_int64(st, i)); break;
          case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(st, i);
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            char hex[24];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
            row += std::string("real ") + hex;
            break;
          }
          default: {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
            row += sqlite3_column_type(st, i) == SQLITE_TEXT ? "text " : "blob ";
            for (int k = 0; k < sqlite3_column_bytes(st, i); ++k) {
              char hex[4];
              std::snprintf(hex, sizeof hex, "%02x", bytes[k]);
              row += hex;
            }
          }
        }
      }
      out.push_back(row);
    }
    sqlite3_finalize(st);
    if (sorted) std::sort(out.begin(), out.end());
    return out;
  };
  const auto names = [&](const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  };
  std::string dump;
  for (const std::string& o : rows("SELECT type, name, tbl_name, sql FROM sqlite_master", true)) dump += o + "\n";
  std::vector<std::string> tables = names("SELECT name FROM sqlite_master WHERE type = 'table'");
  std::sort(tables.begin(), tables.end());
  for (const std::string& t : tables) {
    std::string quoted = "\"";
    for (char ch : t) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += "\"";
    // The rowid by a name that no column takes; a table without one lists its rows in order.
    std::string rowid;
    const std::vector<std::string> columns = names("SELECT name FROM pragma_table_info('" + t + "')");
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
      const bool taken = std::any_of(columns.begin(), columns.end(),
                                     [&](const std::string& c) { return sqlite3_stricmp(c.c_str(), alias) == 0; });
      if (rowid.empty() && !taken) rowid = alias;
    }
    std::vector<std::string> r = rows("SELECT " + rowid + ", * FROM " + quoted + " ORDER BY 1", false);
    if (rowid.empty() || (r.size() == 1 && r[0].starts_with("SELECT"))) r = rows("SELECT * FROM " + quoted, true);
    dump += "== " + t + "\n";
    for (const std::string& row : r) dump += row + "\n";
  }
  sqlite3_close(db);
  return dump;
}

// After the commit and the mark's removal, the live database is the source
// object by object and value by value, whatever the two held alike before.
TEST_F(ReplaceContentsTest, LiveDatabaseEndsExactlyAsTheSource) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> ambas, viva, fuente;
  };
  const std::vector<Caso> casos = {
      {"an index only in the source", {"CREATE TABLE T (a, b)", "INSERT INTO T VALUES (1, 2)"}, {},
       {"CREATE INDEX ix ON T (b)"}},
      {"an index redefined under the same name", {"CREATE TABLE T (a, b)", "INSERT INTO T VALUES (1, 2)"},
       {"CREATE INDEX ix ON T (a)"}, {"CREATE INDEX ix ON T (b, a)"}},
      {"a unique index", {"CREATE TABLE T (a, b)", "INSERT INTO T VALUES (1, 2)"}, {"CREATE INDEX ix ON T (a)"},
       {"CREATE UNIQUE INDEX ix ON T (a)"}},
      {"-0.0 against 0.0", {"CREATE TABLE T (x, r REAL)"}, {"INSERT INTO T VALUES (0.0, 0.0)"},
       {"INSERT INTO T VALUES (-0.0, -0.0)"}},
      {"a table without rowid with a column named rowid", {}, {"CREATE TABLE W (rowid TEXT PRIMARY KEY, v)"},
       {"CREATE TABLE W (rowid TEXT PRIMARY KEY, v) WITHOUT ROWID", "INSERT INTO W VALUES ('b', 2)",
        "INSERT INTO W VALUES ('a', x'00')"}},
      {"a rowid table with a column named rowid",
       {"CREATE TABLE R (rowid, v)"}, {"INSERT INTO R VALUES (1, 1)"},
       {"INSERT INTO R (_rowid_, rowid, v) VALUES (7, 'x', 1)", "INSERT INTO R (_rowid_, rowid, v) VALUES (3, 'y', 2)"}},
      {"objects only in the live database", {"CREATE TABLE T (a)", "INSERT INTO T VALUES (1)"},
       {"CREATE VIEW V AS SELECT * FROM T", "CREATE TRIGGER g AFTER DELETE ON T BEGIN SELECT 1; END",
        "CREATE TABLE Sobra (z)", "CREATE INDEX iz ON T (a)"},
       {}},
      {"the same rows under other rowids", {"CREATE TABLE T (a)"},
       {"INSERT INTO T (rowid, a) VALUES (1, 'x')", "INSERT INTO T (rowid, a) VALUES (2, 'y')"},
       {"INSERT INTO T (rowid, a) VALUES (2, 'x')", "INSERT INTO T (rowid, a) VALUES (5, 'y')"}},
  };
  // The source as the engine leaves it (with a log), as a set keeps it (a
  // file without one), and with another page size, whose pages the live
  // file cannot take as they are.
  const std::vector<std::pair<const char*, std::string>> formas = {
      {"with a log", ""},
      {"as a set keeps it", "PRAGMA journal_mode = DELETE;"},
      {"another page size", "PRAGMA journal_mode = DELETE; PRAGMA page_size = 8192; VACUUM;"}};
  int n = 0;
  for (const auto& [forma, ajuste] : formas) {
    for (const Caso& caso : casos) {
      SCOPED_TRACE(std::string(caso.nombre) + ", source " + forma);
      const std::string viva = "C:\\Quiravel\\caso" + std::to_string(++n) + ".mdb";
      const fs::path fuente = c.Path("fuente" + std::to_string(n) + ".mdb");
      Database::Create(viva, ";LANGID=0x0409;CP=1252;COUNTRY=0", "LUMAK");
      Database::Create(fuente.string(), ";LANGID=0x0409;CP=1252;COUNTRY=0", "LUMAK");
      for (const auto& [archivo, propias] : {std::pair{viva, &caso.viva}, std::pair{fuente.string(), &caso.fuente}}) {
        Connection cn;
        cn.OpenFile(archivo, "LUMAK");
        for (const std::string& sql : caso.ambas) cn.Execute(sql);
        for (const std::string& sql : *propias) cn.Execute(sql);
      }
      if (!ajuste.empty()) {
        const std::string hecho = Sqlite(fuente, ajuste);
        ASSERT_FALSE(hecho.starts_with("error")) << hecho;
      }
      const fs::path vivaLinux = c.Path("Quiravel/caso" + std::to_string(n) + ".mdb");
      // Taken before: the staged file carries the mark across.
      const std::string expected = Dump(fuente);
      ASSERT_NE(Dump(vivaLinux), expected);
      {
        ContentsReplacement r(viva, "LUMAK", fuente);
        r.StartWriting("~restaura_1");
        r.Commit("~restaura_1");
      }
      EXPECT_TRUE(ReplacementMarked(viva, "LUMAK", "~restaura_1"));
      ForgetReplacementMark(viva, "LUMAK");
      EXPECT_FALSE(ReplacementMarked(viva, "LUMAK", "~restaura_1"));
      EXPECT_EQ(Dump(vivaLinux), expected);
      EXPECT_EQ(Sqlite(vivaLinux, "PRAGMA integrity_check"), "ok\n");
      EXPECT_EQ(Sqlite(vivaLinux, "PRAGMA journal_mode"), "wal\n");
    }
  }
  // What the comparison rests on: the source does hold a negative zero.
  EXPECT_NE(Dump(c.Path("fuente4.mdb")).find("real 8000000000000000"), std::string::npos);
}

TEST_F(ReplaceContentsTest, WithoutCommitTheLiveDatabaseStaysAsItWas) {
  const std::string before = Rows("SELECT * FROM Checadas; SELECT * FROM Vieja");
  { ContentsReplacement r(kLive, "LUMAK", source); }
  EXPECT_EQ(Rows("SELECT * FROM Checadas; SELECT * FROM Vieja"), before);
  EXPECT_FALSE(ReplacementMarked(kLive, "LUMAK", "~restaura_1"));
}

TEST_F(ReplaceContentsTest, SourceThatIsNoDatabaseIsRefusedBeforeAnyChange) {
  orvo::testing::WriteFile(source, "esto no es una base de datos, aunque lo parezca por su nombre");
  EXPECT_EQ(ErrorOf([&] { ContentsReplacement r(kLive, "LUMAK", source); })->number, errc::kUnrecognizedFormat);
  EXPECT_EQ(Rows("SELECT * FROM Vieja"), "1\n");
}

// The sqlite3 command line opens the file at once and takes no lock until its
// first statement: nothing can tell it is there. It reads and writes the
// replaced contents all the same, in the one file that stays in place.
TEST_F(ReplaceContentsTest, SessionOpenedBeforeAndIdleWritesIntoTheReplacedContents) {
  orvo::testing::SqliteSession session(c.Path("Quiravel/Quiravel.mdb"));
  session.Send(".print abierta");
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    r.Commit("~restaura_1");
  }
  session.Send("INSERT INTO Checadas (Id, Fecha, Empleado, Hora) VALUES (9, 'sesion', 7, '10:00:00');");
  EXPECT_EQ(session.End(), 0) << session.Output();
  EXPECT_EQ(session.Output().find("malformed"), std::string::npos) << session.Output();
  EXPECT_EQ(Rows("PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(Rows("SELECT Fecha FROM Checadas ORDER BY rowid"), "2026 02 03\n2026 02 04\nsesion\n");
}

// While the write lock is held, a writer waits for it and lands after the
// replaced contents; a reader, and a consistent copy, see the data before.
TEST_F(ReplaceContentsTest, WriterDuringTheHoldWaitsAndItsRowIsKept) {
  ContentsReplacement r(kLive, "LUMAK", source);
  orvo::testing::Child writer = orvo::testing::Start(
      "/usr/bin/sqlite3", {"-batch", "-cmd", ".timeout 120000", c.Path("Quiravel/Quiravel.mdb").string(),
                           "INSERT INTO Checadas (Fecha, Empleado) VALUES ('del otro', 5)"});
  EXPECT_EQ(Rows("SELECT Fecha FROM Checadas"), "vieja\n");
  {
    Connection cn;
    cn.OpenFile(kLive, "LUMAK");
    cn.Snapshot(c.Path("copia.mdb").string());
  }
  EXPECT_EQ(Sqlite(c.Path("copia.mdb"), "SELECT Fecha FROM Checadas; SELECT * FROM Vieja"), "vieja\n1\n");
  r.Commit("~restaura_1");
  EXPECT_EQ(writer.Wait(std::chrono::minutes(2)), 0);
  EXPECT_EQ(Rows("SELECT Fecha, Empleado FROM Checadas ORDER BY rowid"),
            "2026 02 03|125\n2026 02 04|125\ndel otro|5\n");
  EXPECT_EQ(Rows("PRAGMA integrity_check"), "ok\n");
}

// The rows written on their own thread, while the caller does other work:
// committed, the live database holds the source's contents; left without a
// commit, even with the writing under way, or failing half-way (the file
// may not grow), it holds its own, and its write lock is free again.
TEST_F(ReplaceContentsTest, WritingOnItsOwnThreadCommitsWholeOrLeavesTheLiveDataAsTheyWere) {
  // Rows enough that the writing is still going on when it is cut short.
  {
    Connection cn;
    cn.OpenFile(source.string(), "LUMAK");
    cn.Execute("CREATE TABLE Archivo (Texto TEXT)");
    auto t = cn.Begin();
    const std::string texto(2000, 'p');
    for (int i = 0; i < 4000; ++i) cn.Execute("INSERT INTO Archivo VALUES (?)", {Value{texto + std::to_string(i)}});
    t.Commit();
  }
  const std::string query = "SELECT count(*), sum(length(Texto)) FROM Archivo; SELECT rowid, * FROM Checadas";
  const std::string before = Rows("SELECT * FROM Checadas; SELECT * FROM Vieja");
  const auto unchanged = [&] {
    EXPECT_EQ(Rows("SELECT * FROM Checadas; SELECT * FROM Vieja"), before);
    EXPECT_EQ(Rows("PRAGMA integrity_check"), "ok\n");
    EXPECT_FALSE(ReplacementMarked(kLive, "LUMAK", "~restaura_1"));
    // Nobody holds the write lock: a writer that would not wait gets in.
    EXPECT_EQ(Rows("INSERT INTO Vieja VALUES (2); DELETE FROM Vieja WHERE x = 2"), "");
  };
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    r.StartWriting("~restaura_1");
  }
  unchanged();
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    r.StartWriting("~restaura_1");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  unchanged();

  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto handler = std::signal(SIGXFSZ, SIG_IGN);
  std::optional<RuntimeError> full;
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    struct rlimit small = saved;
    small.rlim_cur = fs::file_size(c.Path("Quiravel/Quiravel.mdb")) + (1 << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    r.StartWriting("~restaura_1");
    full = ErrorOf([&] { r.Commit("~restaura_1"); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
  }
  std::signal(SIGXFSZ, handler);
  // The size limit reads as a write error (a full disk as 3026): either
  // way it is the writer thread's, and Commit reports it.
  ASSERT_TRUE(full);
  EXPECT_NE(std::string(full->what()).find("disk I/O"), std::string::npos) << full->what();
  unchanged();

  const std::string expected = Sqlite(source, query);
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    r.StartWriting("~restaura_1");
    r.Commit("~restaura_1");
  }
  EXPECT_EQ(Rows(query), expected);
  EXPECT_EQ(Rows("PRAGMA integrity_check"), "ok\n");
  EXPECT_TRUE(ReplacementMarked(kLive, "LUMAK", "~restaura_1"));
}

// The log's copy into the file, after the commit, goes on beside another
// program that keeps a read open: neither waits for the other, and what that
// program reads next, once its read ends, is the replaced contents.
TEST_F(ReplaceContentsTest, CheckpointAfterTheCommitLetsAnOpenReaderBe) {
  orvo::testing::SqliteSession session(c.Path("Quiravel/Quiravel.mdb"));
  session.Send("BEGIN; SELECT count(*) FROM Vieja;");
  {
    ContentsReplacement r(kLive, "LUMAK", source);
    r.StartWriting("~restaura_1");
    r.Commit("~restaura_1");
  }
  session.Send("SELECT count(*) FROM Vieja; COMMIT;");
  session.Send("SELECT Fecha FROM Checadas ORDER BY rowid;");
  EXPECT_EQ(session.End(), 0) << session.Output();
  const std::string out = session.Output();
  EXPECT_NE(out.find("2026 02 03\n2026 02 04\n"), std::string::npos) << out;
  EXPECT_EQ(Rows("PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(Rows("SELECT Fecha FROM Checadas ORDER BY rowid"), "2026 02 03\n2026 02 04\n");
}

}  // namespace
}  // namespace orvo::db
