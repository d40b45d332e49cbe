// The regeneration program end to end: the real window on the offscreen
// platform, scripted boxes, real database files on a private drive C:.
#include "schema/regeneracion.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "platform/forms/application.h"
#include "platform/forms/runtime.h"
#include "platform/forms/scripted_dialogs.h"
#include "platform/process/process.h"
#include "platform/testsupport/child.h"
#include "platform/testsupport/machine_states.h"
#include "platform/testsupport/temp_drive.h"
#include "schema/catalogo.h"
#include "schema/estructura.h"
#include "schema/regenera.h"
#include "schema/volcado.h"

namespace orvo::schema {
namespace {
namespace fs = std::filesystem;
using forms::ScriptedDialogs;
using orvo::testing::ReadFile;
using orvo::testing::TempDrive;
using orvo::testing::WriteFile;

// Each test gets a fresh private drive C: in the field c. SetUp leaves the main database with only
// the company table, and Corre starts the program and clicks once. The other helpers reopen the
// database files after a run, so the checks see what reached the disk.
class RegeneracionTest : public ::testing::Test {
 protected:
  // A database as the administrator program leaves it: the company table only.
  void SetUp() override {
    // The main database is made inside this folder. The exit-button test reads it back as
    // Quiravel/Quiravel.mdb right after SetUp.
    fs::create_directories(c.Path("Quiravel"));
    auto d = db::Database::Create(kBasePrincipal, kLocale, common::kClavePrincipal);
    // TFirma is present here so the first run has a column to fill with kFirma.
    // SoundWhereTheOldProgramFailed rebuilds Empresarial without it.
    d.Append({"Empresarial", {{"Empresa", db::Type::Text, 150, true}, {"Logo", db::Type::LongBinary},
                              {"MemoR", db::Type::Memo, 0, true}, {"MemoF", db::Type::Memo, 0, true},
                              {"TFirma", db::Type::Memo, 0, true}}});
    // A single company row, so Valor on TFirma gives exactly one value with no commas.
    d.Execute("INSERT INTO Empresarial (Empresa) VALUES ('Aceros del Norte')");
  }

  // One start of the program and a click on Procesar; gives the boxes shown.
  std::vector<ScriptedDialogs::Shown> Corre(int* status = nullptr) {
    ScriptedDialogs d;
    // Stays -1 until the runtime's end callback reports a status, so -1 means the program never
    // ended.
    int ended = -1;
    forms::Runtime rt(d, "Varurarodi", [&](int s) { ended = s; });
    common::Bases bases;
    // Inicio gives no window when the start fails, as with a missing database; then there is
    // nothing to click.
    auto ventana = Inicio(bases, d, rt);
    if (ventana) {
      EXPECT_TRUE(ventana->isVisible());
      // The checks run right after the click, so the whole regeneration must finish inside it.
      QTest::mouseClick(ventana->Find<QPushButton>("Command5"), Qt::LeftButton);
      // A successful run unloads the window. A failing one may keep it, but only if it ended with
      // a non-zero status.
      EXPECT_TRUE(ventana->Unloaded() || ended != 0) << "after a run the window does not come back";
    }
    // Holds with or without a window: each start must reach the end callback.
    EXPECT_NE(ended, -1) << "every start ends the program";
    if (status) *status = ended;
    // The boxes in the order they were shown, so EsExito's single entry is the only message of the
    // run.
    return d.shown;
  }

  // The main file opens with kConectaPrincipal, while the auxiliary one at the next line opens
  // without it.
  db::Database Principal() { return db::Database::Open(kBasePrincipal, kConectaPrincipal); }
  std::string Volcar(bool aux) {
    auto d = aux ? db::Database::Open(kBaseAuxiliar) : Principal();
    return Volcado(d);
  }
  // Joins the first column of every row with commas, in the recordset's order, and gives "" when
  // there are no rows. Two rows '1' and '3' give "1,3".
  std::string Valor(const std::string& sql) {
    auto d = Principal();
    db::Recordset rs(d.Rows());
    rs.Open(sql);
    std::string out;
    for (; !rs.Eof(); rs.MoveNext()) {
      if (!out.empty()) out += ",";
      // Only FieldNames()[0] is read, so each query must put the wanted column first.
      out += db::AsText(rs.Field(rs.FieldNames()[0]));
    }
    return out;
  }

  TempDrive c;
};

// The ASSERT here only leaves this helper. The calling test goes on with its own checks.
void EsExito(const std::vector<ScriptedDialogs::Shown>& shown) {
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Regeneración finalizada con exito");
  EXPECT_EQ(shown[0].title, "Orvo");
  EXPECT_EQ(shown[0].icon, forms::Icon::None);
}

TEST_F(RegeneracionTest, FirstRunBuildsBothDatabasesAndFillsTheDefaults) {
  int status = -1;
  EsExito(Corre(&status));
  EXPECT_EQ(status, 0);
  auto main = Principal();
  // eliminados is left out because the first run does not make it.
  for (const Tabla& t : TablasPrincipal()) {
    if (t.nombre != "eliminados") {
      EXPECT_TRUE(main.FindTable(t.nombre)) << t.nombre;
    }
  }
  EXPECT_EQ(main.TableNames().size(), 34u) << "every table but eliminados, which needs an inactive employee";
  // The auxiliary database is checked byte for byte against the dump kept in the schema test data.
  EXPECT_EQ(Volcar(true), ReadFile(fs::path(ORVO_SCHEMA_TESTDATA) / "auxiliar.golden"));
  EXPECT_EQ(Valor("SELECT TFirma FROM Empresarial"), kFirma);
  // A single row holding NO: the run fills the default into confPT.
  EXPECT_EQ(Valor("SELECT aplica FROM confPT"), "NO");
  // Both destination folders for relocated punch files are made even when there is nothing to
  // move.
  EXPECT_TRUE(fs::is_directory(c.Path("Quiravel/Quira")));
  EXPECT_TRUE(fs::is_directory(c.Path("Quiravel/Windows_poleos")));
  // A freshly made table lacks the columns only the upgrade list holds.
  EXPECT_FALSE(FieldExists(kBasePrincipal, "Personal", "Fecha_Ingreso"));
}

TEST_F(RegeneracionTest, SecondRunAddsUpgradeColumnsThenRunsChangeNothingButRebuildTheAuxiliary) {
  EsExito(Corre());
  // Only this second run adds the upgrade columns, since the first one built Personal and confTE
  // fresh without them.
  EsExito(Corre());
  EXPECT_TRUE(FieldExists(kBasePrincipal, "Personal", "Fecha_Ingreso"));
  EXPECT_TRUE(FieldExists(kBasePrincipal, "confTE", "tmaxd"));
  EXPECT_TRUE(FieldExists(kBasePrincipal, "confTE", "tmaxs"));
  auto principal = ReadFile(c.Path("Quiravel/Quiravel.mdb"));
  // The main database as the second run left it, the baseline the third run must keep.
  std::string dump = Volcar(false);
  {
    auto aux = db::Database::Open(kBaseAuxiliar);
    aux.Execute("INSERT INTO Empleaditos (Empleado) VALUES ('x')");
  }
  EsExito(Corre());
  EXPECT_EQ(Volcar(false), dump);
  // Personal has no rows, so the retention fix-up has nothing to add.
  EXPECT_EQ(Valor("SELECT count(*) FROM personalRet"), "0");
  auto aux = db::Database::Open(kBaseAuxiliar);
  db::Recordset rs(aux.Rows());
  rs.Open("SELECT * FROM Empleaditos");
  EXPECT_EQ(rs.RecordCount(), 0) << "the auxiliary file is rebuilt empty";
}

TEST_F(RegeneracionTest, MissingColumnsAreAppendedLastAndKeepExistingRows) {
  {
    auto d = Principal();
    d.Append({"Checadas", {{"Hora", db::Type::Text, 10, true}}});
    // A row that exists before the run must survive the added columns.
    d.Execute("INSERT INTO Checadas VALUES ('07:58:10')");
  }
  EsExito(Corre());
  const std::string dump = Volcar(false);
  // Hora keeps position 1, and the missing Fecha and Empleado follow at 2 and 3. The first dump
  // line ends the way the other two begin.
  EXPECT_NE(dump.find("Checadas|1|Hora|Text|10|yes|\nChecadas|2|Fecha|Text|10|yes|\nChecadas|3|Empleado|Long|||0\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(Valor("SELECT Hora FROM Checadas"), "07:58:10");
  // SQLite's quote() turns Null into the text NULL, which tells it apart from an empty string or
  // the default 0.
  EXPECT_EQ(Valor("SELECT quote(Empleado) FROM Checadas"), "NULL") << "old rows get Null, not the default";
}

TEST_F(RegeneracionTest, InactiveEmployeesMoveToEliminadosAndActiveOnesStay) {
  // The first run creates Personal, so the rows below can be inserted.
  EsExito(Corre());
  {
    auto d = Principal();
    d.Execute("INSERT INTO Personal (Id, Nombre, No_Empleado, Activo) VALUES (1, 'Ana', '1', 'S')");
    d.Execute("INSERT INTO Personal (Id, Nombre, No_Empleado, Activo) VALUES (2, 'Luis', '2', 'N')");
    // An active and an inactive row that share one Id: only the inactive one moves.
    d.Execute("INSERT INTO Personal (Id, Nombre, No_Empleado, Activo) VALUES (3, 'Eva', '3', 'S')");
    d.Execute("INSERT INTO Personal (Id, Nombre, No_Empleado, Activo) VALUES (3, 'Eva vieja', '30', 'N')");
    // An inactive row with a Null Id moves too.
    d.Execute("INSERT INTO Personal (Id, Nombre, No_Empleado, Activo) VALUES (NULL, 'Sin Id', '40', 'N')");
  }
  EsExito(Corre());
  // Only the active rows stay in Personal, in their original order.
  EXPECT_EQ(Valor("SELECT Nombre FROM Personal ORDER BY rowid"), "Ana,Eva");
  // Moved rows keep the order they had in Personal.
  EXPECT_EQ(Valor("SELECT Nombre FROM eliminados ORDER BY rowid"), "Luis,Eva vieja,Sin Id");
  auto main = Principal();
  auto personal = main.FindTable("Personal");
  auto eliminados = main.FindTable("eliminados");
  ASSERT_TRUE(eliminados);
  // eliminados carries every column Personal has, so moving a row loses none of its fields.
  for (const db::Field& f : personal->fields) EXPECT_TRUE(eliminados->FindField(f.name)) << f.name;
  // The employees left get their default retention rows.
  EXPECT_EQ(Valor("SELECT numEmp FROM personalRet ORDER BY rowid"), "1,3");
}

TEST_F(RegeneracionTest, SoundWhereTheOldProgramFailed) {
  {
    auto d = Principal();
    // No TFirma column: the fill is skipped and the run goes on.
    d.Execute("DROP TABLE Empresarial");
    // Empresarial without TFirma, so the signature fill has nowhere to write.
    d.Append({"Empresarial", {{"Empresa", db::Type::Text, 150, true}}});
    // planTurno without two of its companions: they are made.
    d.Append({"planTurno", {{"idPlan", db::Type::Long}}});
    // confPT exists but has no rows, yet after the run it holds the single default NO.
    d.Append({"confPT", {{"aplica", db::Type::Text, 2}}});
    d.Append({"planesElegibles", {{"idPlan", db::Type::Long}}});
    // A Null numEmp must not hide every employee from the retention fix-up.
    d.Append({"Personal", {{"Id", db::Type::Long}, {"No_Empleado", db::Type::Text, 20, true},
                           {"Activo", db::Type::Text, 1, true}}});
    d.Execute("INSERT INTO Personal VALUES (1, '7', 'S')");
    // Employee 2 has no number, so it must get no retention row and must not stop the fix-up.
    d.Execute("INSERT INTO Personal VALUES (2, NULL, 'S')");
    d.Append({"personalRet", {{"numEmp", db::Type::Text, 20, true}, {"idConfRet", db::Type::Long}}});
    // A pre-existing retention row with a Null numEmp.
    d.Execute("INSERT INTO personalRet VALUES (NULL, 1)");
  }
  EsExito(Corre());
  for (const char* t : {"planTurnoEmpleados", "turnosFechas"}) EXPECT_TRUE(tableExists(kBasePrincipal, t)) << t;
  // Employee 1's number 7 still gets its row despite the Null one already there.
  EXPECT_EQ(Valor("SELECT numEmp FROM personalRet WHERE numEmp IS NOT NULL"), "7");
  EXPECT_EQ(Valor("SELECT aplica FROM confPT"), "NO");
}

TEST_F(RegeneracionTest, EmployeesWithoutANumberGetNoRetentionRowAndTheOthersDo) {
  EsExito(Corre());
  {
    auto d = Principal();
    d.Execute("INSERT INTO Personal (Id, No_Empleado, Activo) VALUES (1, '5', 'S')");
    // An empty number and a Null one, checked next, both get no retention row.
    d.Execute("INSERT INTO Personal (Id, No_Empleado, Activo) VALUES (2, '', 'S')");
    d.Execute("INSERT INTO Personal (Id, No_Empleado, Activo) VALUES (3, NULL, 'S')");
    d.Execute("INSERT INTO Personal (Id, No_Empleado, Activo) VALUES (4, '6', 'S')");
  }
  int status = -1;
  EsExito(Corre(&status));
  EXPECT_EQ(status, 0);
  // Rows follow the order of Personal: the two numbered employees, 5 then 6.
  EXPECT_EQ(Valor("SELECT numEmp FROM personalRet ORDER BY rowid"), "5,6");
  EsExito(Corre());
  // A further run adds no duplicates: still one row per numbered employee.
  EXPECT_EQ(Valor("SELECT count(*) FROM personalRet"), "2");
}

TEST_F(RegeneracionTest, WhatStaysMissingIsSaidInsteadOfSuccess) {
  {
    // A table stored under another letter case: the creator cannot make it,
    // and the columns the programs need are not there.
    auto d = Principal();
    // Only CHECADAS exists, so the required Checadas.Empleado stays missing.
    d.Append({"CHECADAS", {{"Hora", db::Type::Text, 10, true}}});
  }
  // Preset to 0 so that the non-zero check can only pass if the run reported a failure.
  int status = 0;
  auto shown = Corre(&status);
  ASSERT_EQ(shown.size(), 1u);
  // The missing column is named as table.column in the box.
  EXPECT_NE(shown[0].text.find("Checadas.Empleado"), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].text.find("con exito"), std::string::npos);
  EXPECT_NE(status, 0);
}

TEST_F(RegeneracionTest, AuxiliaryInUseByAnotherProgramStopsTheRunAndIsNotDeleted) {
  EsExito(Corre());
  // The test and the child program hand signals through files in this folder.
  const fs::path senales = c.Path("senales");
  fs::create_directories(senales);
  // Another program has the auxiliary file open, or is in the middle of writing it.
  for (const char* modo : {"hold-open", "hold-write"}) {
    // Leftovers from the previous mode are removed so the wait does not pass on a stale ready
    // file.
    fs::remove(senales / "ready");
    fs::remove(senales / "go");
    // The child opens the auxiliary file in the given mode and runs the insert on it.
    auto otro = orvo::testing::Start(ORVO_DB_LOCKING_CHILD, {c.Path("Quiravel/Auxiliar.mdb").string(), modo, senales.string(),
                                                       "INSERT INTO Empleaditos (Empleado) VALUES ('x')"});
    while (!fs::exists(senales / "ready") && otro.Running()) process::Sleep(std::chrono::milliseconds(10));
    int status = 0;
    auto shown = Corre(&status);
    ASSERT_EQ(shown.size(), 1u) << modo;
    EXPECT_EQ(shown[0].text,
              "Se ha producido el error '70' en tiempo de ejecución:\n\n"
              "Permiso denegado: el archivo 'C:\\Quiravel\\Auxiliar.mdb' está en uso por otro programa.")
        << modo;
    EXPECT_NE(status, 0) << modo;
    // Its work survives: the file is still there and its commit succeeds.
    WriteFile(senales / "go", "go");
    // The child is let go and must end with 0 within 30 seconds.
    EXPECT_EQ(otro.Wait(std::chrono::seconds(30)), 0) << modo;
  }
  // Read after both children are done: the failed runs did not delete or replace the file, so a
  // child's row is still there.
  auto aux = db::Database::Open(kBaseAuxiliar);
  db::Recordset rs(aux.Rows());
  rs.Open("SELECT Empleado FROM Empleaditos");
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(db::AsText(rs.Field("Empleado")), "x");
}

// Drive C: mounted read-only: the auxiliary database cannot be rebuilt, and
// the box says why, which no permission would change.
TEST_F(RegeneracionTest, AReadOnlyDriveIsSaidAsSuch) {
  // A first run makes the files before the drive is made read-only.
  EsExito(Corre());
  orvo::testing::ReadOnlyMount soloLectura(c.Root());
  // The mount is not possible everywhere; Unavailable() gives the reason for skipping.
  if (!soloLectura.Unavailable().empty()) GTEST_SKIP() << soloLectura.Unavailable();
  int status = 0;
  auto shown = Corre(&status);
  ASSERT_EQ(shown.size(), 1u);
  // Error 75 names the read-only file system rather than a permission problem.
  EXPECT_EQ(shown[0].text,
            "Se ha producido el error '75' en tiempo de ejecución:\n\n"
            "Error de acceso a la ruta o el archivo: 'C:\\Quiravel\\Auxiliar.mdb': el sistema de archivos es de "
            "sólo lectura");
  EXPECT_NE(status, 0);
}

TEST_F(RegeneracionTest, LegacyPunchFilesMoveWithoutOverwriting) {
  WriteFile(c.Path("Quira/sitio.IPL"), "nuevo");
  WriteFile(c.Path("Quira/otro.txt"), "queda");
  WriteFile(c.Path("Windows/poleos/0101.dat"), "poleo");
  WriteFile(c.Path("Windows/poleos/choca.dat"), "legado");
  // A file already at the destination under the same name as a legacy one.
  WriteFile(c.Path("Quiravel/Windows_poleos/choca.dat"), "ya estaba");
  EsExito(Corre());
  EXPECT_EQ(ReadFile(c.Path("Quiravel/Quira/sitio.IPL")), "nuevo");
  // otro.txt is left at its legacy place.
  EXPECT_TRUE(fs::exists(c.Path("Quira/otro.txt")));
  EXPECT_EQ(ReadFile(c.Path("Quiravel/Windows_poleos/0101.dat")), "poleo");
  // On a name clash the destination keeps its bytes, and the legacy file stays where it was.
  EXPECT_EQ(ReadFile(c.Path("Quiravel/Windows_poleos/choca.dat")), "ya estaba");
  EXPECT_EQ(ReadFile(c.Path("Windows/poleos/choca.dat")), "legado");
}

TEST_F(RegeneracionTest, ExitButtonEndsWithoutTouchingTheDatabase) {
  // The main database bytes right after SetUp, compared after the exit.
  auto before = ReadFile(c.Path("Quiravel/Quiravel.mdb"));
  ScriptedDialogs d;
  int ended = -1;
  forms::Runtime rt(d, "Varurarodi", [&](int s) { ended = s; });
  common::Bases bases;
  auto ventana = Inicio(bases, d, rt);
  ASSERT_TRUE(ventana);
  // Command1 ends the program straight away, with status 0 and no box.
  QTest::mouseClick(ventana->Find<QPushButton>("Command1"), Qt::LeftButton);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(d.shown.empty());
  EXPECT_EQ(ReadFile(c.Path("Quiravel/Quiravel.mdb")), before);
  // The auxiliary file is never made.
  EXPECT_FALSE(fs::exists(c.Path("Quiravel/Auxiliar.mdb")));
}

// No fixture here, so drive C: holds no database at all.
TEST(RegeneracionArranqueTest, MissingDatabaseStopsBeforeAnyWindow) {
  TempDrive c;
  ScriptedDialogs d;
  int ended = -1;
  forms::Runtime rt(d, "Varurarodi", [&](int s) { ended = s; });
  common::Bases bases;
  EXPECT_FALSE(Inicio(bases, d, rt));
  EXPECT_NE(ended, 0);
  ASSERT_EQ(d.shown.size(), 1u);
  // The box carries error 3024.
  EXPECT_NE(d.shown[0].text.find("3024"), std::string::npos) << d.shown[0].text;
  // Not even a folder is left on the drive.
  EXPECT_TRUE(fs::is_empty(c.Root()));
}

}  // namespace
}  // namespace orvo::schema

int main(int argc, char** argv) {
  // Qt reads QT_QPA_PLATFORM when the application is built, so the default must be set before
  // that. An explicit setting still wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application must exist before any test makes a window.
  orvo::forms::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
