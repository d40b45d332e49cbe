/*
 * Tests of Recordset against a small database that the fixture rebuilds for each test. They cover
 * reading a full snapshot, finding fields by name and by position, and how editing works on an
 * optimistic single-table recordset. For edits they check that a write reaches one row by its true
 * row id, or is refused when that row changed after it was read. They also check that a recordset
 * is bound to its connection's lifetime, that text in other encodings or with foreign bytes reads
 * and edits correctly, and how AsInteger converts values.
 */
#include "platform/db/recordset.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

#include "platform/db/database.h"
#include "platform/testsupport/error_of.h"
#include "platform/testsupport/sqlite_session.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::db {
namespace {
namespace fs = std::filesystem;
using orvo::testing::ErrorOf;
using orvo::testing::TempDrive;

// Every test starts from the same three Personal rows: Id 1 'Ana' (Activo 'S'), Id 2 with a NULL
// Nombre (Activo 'n'), and Id 3 with an empty Nombre. Many expectations below depend on these
// exact values.
class RecordsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(c.Path("Quiravel"));
    auto db = Database::Create("C:\\Quiravel\\Auxiliar.mdb", "");
    db.Append({"Personal", {{"Id", Type::Long}, {"Nombre", Type::Text, 30, true}, {"No_Empleado", Type::Text, 20, true},
                            {"Activo", Type::Text, 1, true}}});
    db.Close();
    cn.Open("DBQ=C:\\Quiravel\\Auxiliar.mdb");
    cn.Execute("INSERT INTO Personal VALUES(1,'Ana','125','S')");
    cn.Execute("INSERT INTO Personal VALUES(2,NULL,'126','n')");
    cn.Execute("INSERT INTO Personal VALUES(3,'','127','S')");
  }
  TempDrive c;
  Connection cn;
};

TEST_F(RecordsetTest, SnapshotKeepsItsRowsAfterTheyAreDeleted) {
  Recordset rs(cn);
  rs.Open("SELECT * FROM Personal ORDER BY Id");
  // Open has already copied every row into rows_, so this delete does not reach the loop below or
  // RecordCount.
  cn.Execute("DELETE FROM Personal");
  EXPECT_EQ(rs.RecordCount(), 3);
  std::vector<std::int64_t> ids;
  for (; !rs.Eof(); rs.MoveNext()) ids.push_back(AsInteger(rs.Field("ID")));
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(RecordsetTest, NullStaysApartFromEmptyTextAndTextIgnoresCase) {
  Recordset rs(cn);
  // Only row 2 holds Activo 'n', and it still matches the bound 'N' because the columns compare
  // text ignoring case, so exactly one row comes back.
  rs.Open("SELECT Nombre FROM personal WHERE activo = ? ORDER BY Id", {{"N"}});
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_TRUE(IsNull(rs.Field("nombre")));
  // Closing first is required, because Open throws kObjectOpen on a recordset that is still open.
  rs.Close();
  rs.Open("SELECT Nombre FROM Personal WHERE Id = 3");
  EXPECT_EQ(rs.Field("Nombre"), Value(std::string()));
  // The name lookup fails before the current-row check, so this throws ItemNotFound.
  EXPECT_THROW(rs.Field("Apellido"), Error);
}

TEST_F(RecordsetTest, AFieldIsReachedByItsPlaceInTheQuerysColumnList) {
  Recordset rs(cn);
  rs.Open("SELECT Nombre, Id, Nombre IS NULL FROM Personal WHERE Id = 2");
  EXPECT_EQ(rs.FieldAt(1), Value(std::int64_t{2}));
  EXPECT_TRUE(IsNull(rs.FieldAt(0)));
  // Row 2's Nombre is NULL, so the computed third column reads 1.
  EXPECT_EQ(rs.FieldAt(2), Value(std::int64_t{1}));
  // Ordinal 3 equals names_.size(), so the range check rejects it before Eof is looked at.
  EXPECT_EQ(ErrorOf([&] { rs.FieldAt(3); })->number, errc::kItemNotFound);
  // There is a single row, so current_ becomes 1, which equals rows_.size(); the recordset is at
  // Eof and any further read throws kNoCurrentRecord.
  rs.MoveNext();
  EXPECT_EQ(ErrorOf([&] { rs.FieldAt(0); })->number, errc::kNoCurrentRecord);
}

TEST_F(RecordsetTest, ReadOnlyRefusesEditsAndOptimisticAddsAndChangesRows) {
  Recordset ro(cn);
  ro.Open("SELECT * FROM Personal");
  // The constructor's default lock is ReadOnly, so AddNew throws kReadOnly even though the query
  // reads a single table.
  EXPECT_THROW(ro.AddNew(), Error);

  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT * FROM Personal WHERE Id = 2");
  rs.SetField("Nombre", std::string("Luis"));
  rs.Update();
  rs.AddNew();
  // "id" finds the field Id by a case-insensitive lookup, and Update writes to its origin column.
  rs.SetField("id", std::int64_t{9});
  rs.SetField("No_Empleado", std::string("900"));
  rs.Update();
  // Update appends the inserted row to rows_, so there is the one row read plus the one added.
  EXPECT_EQ(rs.RecordCount(), 2);

  Recordset check(cn);
  check.Open("SELECT Id, Nombre FROM Personal WHERE Id IN (2, 9) ORDER BY Id");
  ASSERT_EQ(check.RecordCount(), 2);
  EXPECT_EQ(AsText(check.Field("Nombre")), "Luis");
  check.MoveNext();
  // Row 9 was inserted without a Nombre, so that column reads NULL.
  EXPECT_TRUE(IsNull(check.Field("Nombre")));
}

TEST_F(RecordsetTest, TextThatChangesWhereItIsKeptRunsAsItReadsNow) {
  // The same buffer, and the same length, holds another statement each time.
  std::string sql = "SELECT Nombre FROM Personal WHERE Id = 1";
  std::string name = "Ana";
  std::vector<Value> read;
  Recordset rs(cn);
  // The same string is changed in place before each Open, so each Open must run the text as it is
  // at that call: Ana, then '', then Ana.
  for (const char id : {'1', '3', '1'}) {
    sql.back() = id;
    rs.Open(sql);
    read.push_back(rs.Field("Nombre"));
    rs.Close();
  }
  EXPECT_EQ(read, (std::vector<Value>{std::string("Ana"), std::string(), std::string("Ana")}));
  // A bound value is read where the caller keeps it, each time as it is then.
  const std::string byName = "SELECT Id FROM Personal WHERE Nombre = ?";
  for (const char* nombre : {"Ana", "", "ANA"}) {
    name = nombre;
    rs.Open(byName, {Value{name}});
    ASSERT_EQ(rs.RecordCount(), 1) << nombre;
    // *nombre is zero only for "", which matches row 3. "Ana" and "ANA" both match row 1 because
    // the compare ignores case.
    EXPECT_EQ(rs.Field("Id"), Value(std::int64_t{*nombre ? 1 : 3}));
    rs.Close();
  }
}

TEST_F(RecordsetTest, TextOfAFileKeptInAnotherEncodingReadsTheSame) {
  // Another program may have made the file with text kept as UTF-16.
  cn.Execute("INSERT INTO Personal VALUES(4,'Núñez','128','S')");
  // The connection is closed here so the file can be dumped and then replaced.
  cn.Close();
  const fs::path file = c.Path("Quiravel") / "Auxiliar.mdb";
  const fs::path copy = c.Path("Quiravel") / "Copia.mdb";
  // The sqlite3 command line copies it, as such a program would keep it.
  const std::string command = "{ echo \"PRAGMA encoding = 'UTF-16le';\"; sqlite3 '" + file.string() +
                              "' .dump; } | sqlite3 '" + copy.string() + "'";
  // The test needs a sqlite3 program that the shell can run; a nonzero exit stops the test here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // This confirms the copy really is UTF-16le before it replaces the file; otherwise the read
  // below would prove nothing.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "UTF-16le");
  sqlite3_finalize(st);
  sqlite3_close(db);
  fs::rename(copy, file);

  cn.Open("DBQ=C:\\Quiravel\\Auxiliar.mdb");
  Recordset rs(cn);
  rs.Open("SELECT Nombre, No_Empleado FROM Personal ORDER BY Id");
  std::vector<Value> nombres;
  for (; !rs.Eof(); rs.MoveNext()) nombres.push_back(rs.Field("Nombre"));
  // std::monostate is how the NULL Nombre of row 2 reads back, kept apart from row 3's empty
  // string.
  EXPECT_EQ(nombres, (std::vector<Value>{std::string("Ana"), std::monostate{}, std::string(), std::string("Núñez")}));
}

TEST_F(RecordsetTest, ClosingTheConnectionClosesItsRecordsets) {
  Recordset rs(cn);
  rs.Open("SELECT * FROM Personal");
  EXPECT_TRUE(rs.IsOpen());
  EXPECT_THROW(rs.Open("SELECT * FROM Personal"), Error) << "an open recordset must be closed first";
  // Open registered rs with the connection, and closing the connection closes rs through Detach.
  cn.Close();
  EXPECT_FALSE(rs.IsOpen());
  // Eof is true whenever open_ is false, whatever current_ holds.
  EXPECT_TRUE(rs.Eof());
}

TEST_F(RecordsetTest, UpdateAfterTheLastRowHasNoCurrentRecord) {
  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT * FROM Personal WHERE Id = 1");
  rs.MoveNext();
  ASSERT_TRUE(rs.Eof());
  // SetField refuses here with kNoCurrentRecord, because the recordset is neither adding nor on a
  // row.
  EXPECT_THROW(rs.SetField("Nombre", std::string("x")), Error);
  try {
    rs.Update();  // nothing pending: nothing to do
    // AddNew is allowed at Eof. CancelUpdate then clears adding_ and pending_, so the next Update
    // returns without writing anything.
    rs.AddNew();
    rs.CancelUpdate();
    rs.Update();
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
}

TEST_F(RecordsetTest, AnEditIsSavedToTheRowItBeganOnWhenTheRecordsetMoves) {
  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT Id, Nombre FROM Personal ORDER BY Id");
  rs.SetField("Nombre", std::string("Ana María"));
  rs.MoveNext();  // leaves row 1: the edit goes to row 1, never to row 2
  EXPECT_EQ(AsInteger(rs.Field("Id")), 2);
  EXPECT_TRUE(IsNull(rs.Field("Nombre")));
  // MoveNext has already saved and cleared the edit, so this Update finds nothing pending and does
  // nothing.
  rs.Update();
  // Row 1's field holds the value that the saving Update stored and read back through RETURNING.
  rs.MoveFirst();
  EXPECT_EQ(AsText(rs.Field("Nombre")), "Ana María");

  Recordset check(cn);
  check.Open("SELECT Nombre FROM Personal ORDER BY Id");
  EXPECT_EQ(AsText(check.Field("Nombre")), "Ana María");
  check.MoveNext();
  EXPECT_TRUE(IsNull(check.Field("Nombre")));
}

TEST_F(RecordsetTest, UpdatingARowAnotherConnectionDeletedFailsAndWritesNothing) {
  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT * FROM Personal WHERE Id = 2");
  Connection other;
  other.Open("DBQ=C:\\Quiravel\\Auxiliar.mdb");
  other.Execute("DELETE FROM Personal WHERE Id = 2");
  rs.SetField("Nombre", std::string("Luis"));
  // No row matches the WHERE, so RETURNING yields nothing: pending_ is cleared and Update throws
  // kRecordDeleted.
  auto e = ErrorOf([&] { rs.Update(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number, errc::kRecordDeleted);
  Recordset check(cn);
  // A count of zero shows that no row was renamed Luis and that row 2 is still gone.
  check.Open("SELECT count(*) AS n FROM Personal WHERE Nombre = 'Luis' OR Id = 2");
  EXPECT_EQ(AsInteger(check.Field("n")), 0);
}

TEST_F(RecordsetTest, AnEditOfARowChangedSinceItWasReadFailsAndAnAddedRowEditsAgain) {
  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT Nombre FROM Personal WHERE Id = 1");
  // The change comes from the same connection, yet the whole-row check still fails, and the
  // failure is reported the same way as a delete.
  cn.Execute("UPDATE Personal SET Nombre = 'Ana Luisa' WHERE Id = 1");
  rs.SetField("Nombre", std::string("Ana María"));
  auto e = ErrorOf([&] { rs.Update(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number, errc::kRecordDeleted);
  rs.Close();

  // A new row holds what the table stored (its default, the number as a
  // number), so it stays editable, as does a row edited twice.
  Database::Open("C:\\Quiravel\\Auxiliar.mdb", "")
      .AppendField("Personal", {"Turno", Type::Text, 5, true, Value(std::string("T1"))});
  // Id = 0 matches no row, so the recordset opens empty but editable. Opening after AppendField
  // puts Turno among the hidden columns.
  rs.Open("SELECT Id, Nombre, Turno FROM Personal WHERE Id = 0");
  rs.AddNew();
  // The Id is set as text, but RETURNING brings back the stored integer 9 and the table's default
  // 'T1' for Turno.
  rs.SetField("Id", std::string("9"));
  rs.Update();
  EXPECT_EQ(rs.Field("Id"), Value(std::int64_t{9}));
  EXPECT_EQ(rs.Field("Turno"), Value(std::string("T1")));
  // Each later edit compares against the copy that the previous Update refreshed. If that copy
  // still held the text "9", the second edit would be refused.
  for (const char* name : {"Eva", "Eva Sofía"}) {
    rs.SetField("Nombre", std::string(name));
    rs.Update();
  }
  Recordset check(cn);
  check.Open("SELECT Nombre, Turno FROM Personal WHERE Id = 9");
  ASSERT_EQ(check.RecordCount(), 1);
  EXPECT_EQ(AsText(check.Field("Nombre")), "Eva Sofía");
}

// The row an edit began on, and only that row, receives it; the changes of
// another program (the sqlite3 command line) since the row was read refuse
// it. Each case reads `read`, lets the other program run `other`, sets
// `field` and updates; `rows` is the table afterwards.
TEST_F(RecordsetTest, AnEditReachesTheRowItWasReadFromOrIsRefused) {
  struct Case {
    const char* name;
    const char* read;
    const char* other;
    const char* field;
    int number;        // 0: the edit is stored
    const char* rows;  // SELECT group_concat of the table afterwards
  } cases[] = {
      {"a new last row that took the deleted one's row id and shows the same",
       "SELECT Nombre FROM Personal WHERE Id = 3",
       "DELETE FROM Personal WHERE Id = 3; INSERT INTO Personal VALUES (30, '', '999', 'n');", "Nombre",
       errc::kRecordDeleted, "1:Ana|2:|30:"},
      {"a change of letter case in a column shown", "SELECT Nombre FROM Personal WHERE Id = 1",
       "UPDATE Personal SET Nombre = 'ANA' WHERE Id = 1;", "Nombre", errc::kRecordDeleted, "1:ANA|2:|3:"},
      {"a change in a column not shown", "SELECT Nombre FROM Personal WHERE Id = 1",
       "UPDATE Personal SET Activo = 's' WHERE Id = 1;", "Nombre", errc::kRecordDeleted, "1:Ana|2:|3:"},
      {"no change meanwhile", "SELECT Nombre FROM Personal WHERE Id = 1", "", "Nombre", 0, "1:Eva|2:|3:"},
      {"a field named after another column writes the column it reads", "SELECT Nombre AS No_Empleado FROM Personal WHERE Id = 1",
       "", "No_Empleado", 0, "1:Eva|2:|3:"},
      {"a field that reads no column", "SELECT Nombre || '' AS Nombre FROM Personal WHERE Id = 1", "", "Nombre",
       errc::kFieldNotUpdatable, "1:Ana|2:|3:"},
  };
  const fs::path file = c.Path("Quiravel/Auxiliar.mdb");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The table is reset on every pass, because the cases that succeed write Eva into row 1.
    cn.Execute("DELETE FROM Personal");
    cn.Execute("INSERT INTO Personal VALUES(1,'Ana','125','S'), (2,NULL,'126','n'), (3,'','127','S')");
    Recordset rs(cn, LockType::Optimistic);
    rs.Open(k.read);
    orvo::testing::SqliteSession other(file);
    // The other program's statements must finish without error before the edit. Otherwise a
    // refusal could come from a failed setup rather than from the row check.
    if (*k.other) other.Send(k.other);
    ASSERT_EQ(other.End(), 0);
    ASSERT_EQ(other.Output().find("Error"), std::string::npos) << other.Output();
    auto e = ErrorOf([&] {
      rs.SetField(k.field, std::string("Eva"));
      rs.Update();
    });
    // A null result from ErrorOf stands for success, which is compared with the case's number 0.
    EXPECT_EQ(e ? e->number : 0, k.number) << (e ? e->what() : "");
    Recordset check(cn);
    check.Open("SELECT group_concat(Id || ':' || ifnull(Nombre, ''), '|') AS t FROM (SELECT * FROM Personal ORDER BY Id)");
    EXPECT_EQ(AsText(check.Field("t")), k.rows);
    check.Close();
    // In the alias case the field is named No_Empleado, but the edit must go to Nombre, the column
    // it reads. This checks that Eva never reached No_Empleado.
    check.Open("SELECT count(*) AS n FROM Personal WHERE No_Empleado = 'Eva'");
    EXPECT_EQ(AsInteger(check.Field("n")), 0);
  }
}

// A table made by another program may take SQLite's names for the row id as
// its own columns: the edit still reaches one row by the true row id, and a
// table that leaves none of the names free is not edited at all.
// A plain SQLite client stores text this engine would refuse as a new value.
TEST_F(RecordsetTest, ARowAPlainClientWroteWithTextTheEngineWouldRefuseIsEditedAndKeepsItsBytes) {
  // Two strings that a plain client can store but the engine would refuse as new values. The one
  // with the NUL is built with an explicit length of 3 so the NUL stays inside it.
  const std::string cp1252 = "P\xEA" "aa", nul = std::string("a\0b", 3);
  sqlite3* plain = nullptr;
  // The file is opened through the SQLite C API rather than through Connection, while cn stays
  // open.
  ASSERT_EQ(sqlite3_open_v2(c.Path("Quiravel/Auxiliar.mdb").c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(plain, "INSERT INTO Personal VALUES (4, ?, ?, 'S')", -1, &st, nullptr), SQLITE_OK);
  // SQLITE_STATIC works here because both strings outlive the step.
  sqlite3_bind_text(st, 1, cp1252.data(), static_cast<int>(cp1252.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 2, nul.data(), static_cast<int>(nul.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);

  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT * FROM Personal WHERE Id = 4");
  ASSERT_EQ(rs.Field("Nombre"), Value(cp1252));
  ASSERT_EQ(rs.Field("No_Empleado"), Value(nul));
  rs.SetField("Activo", std::string("n"));
  // Update sends the text it read back as blobs and compares them with CAST AS BLOB, so these
  // foreign bytes still match and the row is found.
  rs.Update();
  rs.SetField("Activo", std::string("S"));
  rs.Update();  // again, against the row as the first edit left it
  // What the program sets is still checked as a new value.
  auto e = ErrorOf([&] {
    rs.SetField("Activo", std::string("\xEA"));
    rs.Update();
  });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number, errc::kTypeMismatch);
  // This drops the refused value so that nothing pending remains on rs.
  rs.CancelUpdate();

  // The row changed since it was read, by a byte of its foreign text: refused.
  Recordset stale(cn, LockType::Optimistic);
  stale.Open("SELECT * FROM Personal WHERE Id = 4");
  // Appending 'x' makes Nombre differ by one byte from what stale read.
  ASSERT_EQ(sqlite3_exec(plain, "UPDATE Personal SET Nombre = CAST(x'50EA6161' AS TEXT) || 'x' WHERE Id = 4",
                         nullptr, nullptr, nullptr), SQLITE_OK);
  stale.SetField("Activo", std::string("n"));
  e = ErrorOf([&] { stale.Update(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number, errc::kRecordDeleted);

  ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT typeof(Nombre), hex(Nombre), typeof(No_Empleado), hex(No_Empleado), "
                                      "Activo FROM Personal WHERE Id = 4", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  std::vector<std::string> stored;
  for (int i = 0; i < 5; ++i) stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
  sqlite3_finalize(st);
  sqlite3_close(plain);
  // Activo holds 'S' from rs's second edit, because the refused edits wrote nothing; both foreign
  // text values are still stored as text.
  EXPECT_EQ(stored, (std::vector<std::string>{"text", "50EA616178", "text", "610062", "S"}));
}

TEST_F(RecordsetTest, AnEditOfATableWithAColumnNamedRowidReachesOneRow) {
  orvo::testing::SqliteSession other(c.Path("Quiravel/Auxiliar.mdb"));
  // Ajena takes the name rowid for a column, and both of its rows hold 7 there, so RowidName picks
  // _rowid_. Llena takes all three names, so RowidName returns empty and Open leaves table_ empty.
  other.Send("CREATE TABLE Ajena (rowid INTEGER, Nombre TEXT); INSERT INTO Ajena VALUES (7, 'a'), (7, 'b');"
             "CREATE TABLE Llena (rowid INTEGER, _rowid_ INTEGER, oid INTEGER, Nombre TEXT);"
             "INSERT INTO Llena VALUES (1, 1, 1, 'a');");
  ASSERT_EQ(other.End(), 0);
  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT * FROM Ajena WHERE Nombre = 'a'");
  rs.SetField("Nombre", std::string("c"));
  // The WHERE uses _rowid_ with the hidden true id, so only the row holding 'a' changes.
  rs.Update();
  // The field named rowid still reads the table's own column, not the true row id.
  EXPECT_EQ(rs.Field("rowid"), Value(std::int64_t{7}));
  Recordset check(cn);
  check.Open("SELECT group_concat(rowid || Nombre, '|') AS t FROM (SELECT * FROM Ajena ORDER BY _rowid_)");
  EXPECT_EQ(AsText(check.Field("t")), "7c|7b");
  rs.Close();
  rs.Open("SELECT * FROM Llena");
  // With table_ empty, SetField throws kReadOnly even on an optimistic recordset.
  EXPECT_EQ(ErrorOf([&] { rs.SetField("Nombre", std::string("c")); })->number, errc::kReadOnly);
}

TEST_F(RecordsetTest, ColumnNumbersCountTheColumnsTheStatementNames) {
  // Bea's No_Empleado '100' sorts before the fixture's numbers, so she comes first under ORDER BY
  // 1.
  cn.Execute("INSERT INTO Personal VALUES(4,'Bea','100','S')");
  // Counted with the hidden rowid, each of these would come back in another order.
  struct Case { const char* sql; std::vector<std::string> first; } cases[] = {
      {"SELECT No_Empleado, Nombre FROM Personal ORDER BY 1", {"100", "125", "126", "127"}},
      {"SELECT Nombre, No_Empleado FROM Personal ORDER BY 2 DESC", {"", "", "Ana", "Bea"}},
      {"SELECT Activo, No_Empleado FROM Personal WHERE Id > 0 GROUP BY 1 ORDER BY 1", {"n", "S"}},
      {"SELECT * FROM Personal WHERE Id > 1 ORDER BY 3", {"4", "2", "3"}},
  };
  // For example, ORDER BY 3 on SELECT * sorts by No_Empleado ('100', '126', '127'), which gives
  // Ids 4, 2 and 3.
  for (const Case& k : cases) {
    Recordset rs(cn, LockType::Optimistic);
    rs.Open(k.sql);
    std::vector<std::string> got;
    for (; !rs.Eof(); rs.MoveNext()) got.push_back(AsText(rs.Field(rs.FieldNames()[0])));
    EXPECT_EQ(got, k.first) << k.sql;
  }
  Recordset rs(cn, LockType::Optimistic);
  rs.Open("SELECT No_Empleado, Nombre FROM Personal ORDER BY 1");
  // Still editable, on the row the cursor is on.
  rs.MoveFirst();
  rs.SetField("Nombre", std::string("Beatriz"));
  rs.Update();
  Recordset check(cn);
  check.Open("SELECT Nombre FROM Personal WHERE Id = 4");
  EXPECT_EQ(AsText(check.Field("Nombre")), "Beatriz");
  // A number past the statement's own columns is refused, as SQLite refuses it.
  for (const char* sql : {"SELECT Nombre FROM Personal ORDER BY 2", "SELECT Nombre FROM Personal WHERE Id > 0 GROUP BY 2"}) {
    Recordset past(cn);
    // past uses the default read-only lock, so the statement is prepared as written and SQLite
    // refuses the column number itself.
    EXPECT_THROW(past.Open(sql), Error) << sql;
  }
}

TEST_F(RecordsetTest, ARecordsetMayOutliveItsConnection) {
  Recordset closed, open;
  {
    Connection short_lived;
    short_lived.Open("DBQ=C:\\Quiravel\\Auxiliar.mdb");
    closed.Open(short_lived, "SELECT * FROM Personal");
    closed.Close();
    // Only this recordset is still open when its connection is destroyed.
    open.Open(short_lived, "SELECT * FROM Personal");
  }
  EXPECT_FALSE(open.IsOpen());
  // There is no open connection left, so Open throws before it reads anything.
  EXPECT_THROW(open.Open("SELECT * FROM Personal"), Error);
  // Both are destroyed after their connection: neither may call into it.
}

TEST_F(RecordsetTest, FieldNamesMatchIgnoringCaseOfEveryWindows1252Letter) {
  // These column names hold letters outside ASCII, so the case-insensitive lookup must also match
  // their upper-case forms.
  cn.Execute("CREATE TABLE Claves (\"Contraseña\" TEXT, \"Año\" INTEGER)");
  cn.Execute("INSERT INTO Claves VALUES('x', 2010)");
  Recordset rs(cn);
  rs.Open("SELECT * FROM Claves");
  EXPECT_EQ(AsText(rs.Field("CONTRASEÑA")), "x");
  EXPECT_EQ(AsInteger(rs.Field("AÑO")), 2010);
}

TEST_F(RecordsetTest, AVeryLongQueryOpensAndStaysEditable) {
  // A long list of values once overflowed the stack of the statement reader.
  std::string sql = "SELECT Id, Nombre FROM Personal WHERE No_Empleado IN ('125'";
  while (sql.size() < 40000) sql += ",'999'";
  sql += ") ORDER BY Id";
  Recordset rs(cn, LockType::Optimistic);
  // The 40000-character list has to get through the single-table check and the rewrite that adds
  // the hidden columns.
  rs.Open(sql);
  ASSERT_EQ(rs.RecordCount(), 1);
  // Setting the same value still leaves an edit pending, so Update writes and must find the row
  // through the rewritten query.
  rs.SetField("Nombre", std::string("Ana"));
  rs.Update();
}

TEST(ValueTest, RealNumbersBeyondAnIntegerOverflow) {
  // Real numbers are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
  EXPECT_EQ(AsInteger(Value(2.9)), 2);
  EXPECT_EQ(AsInteger(Value(-2.9)), -2);
  EXPECT_EQ(AsInteger(Value(std::string(" 42 "))), 42);
  // Text that does not parse as a whole number gives back the second argument.
  EXPECT_EQ(AsInteger(Value(std::string("4x")), -1), -1);
  // NaN, the infinities and anything at or beyond 2^63 in magnitude throw kOverflow.
  // 9223372036854775808.0 is exactly 2^63, one past INT64_MAX.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e20, -1e20, 9223372036854775808.0}) {
    auto e = ErrorOf([&] { AsInteger(Value(bad)); });
    ASSERT_TRUE(e) << bad;
    EXPECT_EQ(e->number, errc::kOverflow) << bad;
  }
  // -2^63 is exactly representable as a double and fits in int64, so it converts without error.
  EXPECT_EQ(AsInteger(Value(-9223372036854775808.0)), INT64_MIN);
}

TEST_F(RecordsetTest, AnActionQueryLeavesTheRecordsetClosed) {
  Recordset rs(cn);
  // An INSERT has no result columns, so Open runs it and leaves the recordset closed.
  rs.Open("INSERT INTO Personal VALUES(4,'Eva','128','S')");
  EXPECT_FALSE(rs.IsOpen());
  rs.Open("SELECT count(*) AS n FROM Personal");
  // The count of 4 shows that the INSERT ran.
  EXPECT_EQ(AsInteger(rs.Field("N")), 4);
}

}  // namespace
}  // namespace orvo::db
