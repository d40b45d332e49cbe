// The record of loaded files in the main database, over a real database file,
// and two real processes loading one file.
#include "ftp/archivos_cargados.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/arranque.h"
#include "common/carga_checadas.h"
#include "ftp/filas_de_prueba.h"
#include "ftp/poleo_internet.h"
#include "platform/db/recordset.h"
#include "platform/error.h"
#include "platform/testsupport/child.h"
#include "platform/testsupport/second_process.h"
#include "platform/testsupport/temp_drive.h"
#include "schema/nueva_base.h"

namespace orvo::ftp {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Three punch lines of date, employee and time, each ended by CR LF. The tests grow files by
// appending lines to these bytes.
constexpr const char* kTres = "2010 05 03,125,07:58:10\r\n2010 05 03,125,14:01:00\r\n2010 05 03,7,18:00:00\r\n";

// Each test gets its own temporary drive holding a freshly made main database, opened through cn.
struct ArchivosCargadosTest : ::testing::Test {
  ArchivosCargadosTest() {
    schema::CreaBasePrincipal("Empresa de prueba");
    cn.OpenFile(common::kBasePrincipal, common::kClavePrincipal);
  }
  // Fetchpurge's load of a downloaded file, through the record.
  ResultadoCarga Carga(std::string_view nombre, std::string_view bytes) { return CargaCon(nombre, bytes).resultado; }
  // Uses the same callback that Fetchpurge and cargados_child pass to CargaUnaVez. It parses
  // first, returns false on a bad line so the load ends Rechazado, and otherwise loads only the
  // punches after the yaCargadas lines already recorded for this file.
  CargaHecha CargaCon(std::string_view nombre, std::string_view bytes) {
    const common::Lectura l = LeePoleoInternet(bytes);
    // The callback's punches and the record's row share one transaction: a failure while writing
    // the row also undoes the punches.
    return CargaUnaVez(cn, nombre, bytes, [&](std::size_t yaCargadas) {
      if (l.error) return false;
      common::CargaChecadas(cn, Nuevas(l.checadas, yaCargadas));
      return true;
    });
  }
  // Listado1's rows as "date|employee|time", in their order.
  std::vector<std::string> Checadas() {
    db::Recordset rs(cn);
    // Ordering by rowid gives insertion order, so a test can take the rows a later load appended
    // by slicing past the earlier count.
    rs.Open("SELECT Fecha, Empleado, Hora FROM Listado1 ORDER BY rowid");
    std::vector<std::string> filas;
    for (; !rs.Eof(); rs.MoveNext())
      filas.push_back(db::AsText(rs.Field("Fecha")) + "|" + db::AsText(rs.Field("Empleado")) + "|" +
                      db::AsText(rs.Field("Hora")));
    return filas;
  }
  std::vector<std::string> Registro() {
    db::Recordset rs(cn);
    // Each row becomes name|size|first 8 hex digits of the digest|"fecha" or "Null". Rows read
    // from the earlier text record have a Null Cargado.
    rs.Open("SELECT Archivo, Tamano, Sha256, Cargado FROM ArchivosCargados ORDER BY rowid");
    std::vector<std::string> filas;
    for (; !rs.Eof(); rs.MoveNext())
      filas.push_back(db::AsText(rs.Field("Archivo")) + "|" + db::AsText(rs.Field("Tamano")) + "|" +
                      db::AsText(rs.Field("Sha256")).substr(0, 8) + "|" +
                      (db::IsNull(rs.Field("Cargado")) ? "Null" : "fecha"));
    return filas;
  }
  std::size_t Filas() { return prueba::Filas(cn, "Listado1").size(); }
  // Tells whether preparation made the record table, or whether a failed preparation left it
  // unmade.
  bool HayTabla() {
    const auto t = cn.TableNames();
    return std::find(t.begin(), t.end(), kTablaCargados) != t.end();
  }

  // Declared before cn, so the temporary drive exists before the constructor body creates the
  // database on it.
  orvo::testing::TempDrive c;
  db::Connection cn;
};

TEST_F(ArchivosCargadosTest, TheSameNameSizeAndDigestIsLoadedOnceWithItsRowInTheSameTransaction) {
  const HuellaArchivo abc = Huella("a.dat", "abc");
  // The size is the byte count, 3 for "abc"; the digest is the standard SHA-256 of "abc".
  EXPECT_EQ(abc.tamano, 3u);
  EXPECT_EQ(abc.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  PreparaRegistro(cn);
  ASSERT_TRUE(HayTabla());
  EXPECT_EQ(Carga("a.dat", kTres), ResultadoCarga::Cargado);
  EXPECT_EQ(Filas(), 3u);
  // The same name, size and digest is recognised, and no punches are added.
  EXPECT_EQ(Carga("a.dat", kTres), ResultadoCarga::YaCargado);
  EXPECT_EQ(Filas(), 3u);
  // The same bytes under other names.
  EXPECT_EQ(Carga("b.dat", kTres), ResultadoCarga::Cargado);
  // Names are compared exactly, so "A.DAT" counts as a new file and its three punches load again.
  EXPECT_EQ(Carga("A.DAT", kTres), ResultadoCarga::Cargado);
  // More punches written into the same name: only they go in.
  const std::string mas = std::string(kTres) + "2010 05 04,7,07:00:00\r\n";
  // The loaded bytes are a prefix of the new ones: only the fourth line loads, 3 (a.dat) + 3
  // (b.dat) + 3 (A.DAT) + 1 = 10 rows.
  EXPECT_EQ(Carga("a.dat", mas), ResultadoCarga::Crecido);
  EXPECT_EQ(Filas(), 3u + 3u + 3u + 1u);
  const std::vector<std::string> registro = Registro();
  // A growth adds a row of its own rather than updating the first one, which keeps its old size.
  ASSERT_EQ(registro.size(), 4u);
  EXPECT_THAT(registro[3], ::testing::StartsWith("a.dat|" + std::to_string(mas.size()) + "|"));
  EXPECT_EQ(registro[0], "a.dat|" + std::to_string(std::string_view(kTres).size()) + "|" +
                             Huella("", kTres).sha256.substr(0, 8) + "|fecha");

  // A bad line: neither punches nor record.
  EXPECT_EQ(Carga("c.dat", "2010 05 03,1,07:00:00\r\n2010 05 03,x,07:01:00\r\n"), ResultadoCarga::Rechazado);
  EXPECT_EQ(Filas(), 10u);
  EXPECT_EQ(Registro().size(), 4u);

  // An error of the engine after the punches: neither punches nor record.
  cn.Execute("CREATE TRIGGER Falla BEFORE INSERT ON ArchivosCargados BEGIN SELECT RAISE(ABORT, 'falla'); END");
  EXPECT_THROW(Carga("d.dat", kTres), std::exception);
  cn.Execute("DROP TRIGGER Falla");
  EXPECT_EQ(Filas(), 10u);
  // No row was recorded for d.dat, so once the trigger is gone it loads as new.
  EXPECT_EQ(Carga("d.dat", kTres), ResultadoCarga::Cargado);
}

// A file loaded once, then downloaded again as `despues`.
struct Crece {
  const char* caso;
  std::string antes, despues;
  ResultadoCarga resultado;
  // The lineasYaCargadas the second load reports: 3 for a growth, 0 when everything loads again.
  std::size_t yaCargadas;
  std::vector<std::string> nuevas;  // Listado1's rows that the second load added
};

TEST_F(ArchivosCargadosTest, AFileTheClockGrewHasOnlyItsLinesAfterTheLoadedBytesLoaded) {
  const std::string tres = kTres;
  const std::string linea = "2010 05 04,7,07:00:00\r\n";
  // kTres without its last CR LF. Only the line end completes it, so the case still counts as
  // grown.
  const std::string sinFin = tres.substr(0, tres.size() - 2);
  const std::string marca = std::string(common::kMarcaUtf8);
  const std::vector<Crece> casos = {
      {"a line more", tres, tres + linea, ResultadoCarga::Crecido, 3, {"2010 05 04|7|07:00:00"}},
      {"two lines more, one blank", tres, tres + "\r\n" + linea, ResultadoCarga::Crecido, 3, {"2010 05 04|7|07:00:00"}},
      {"a last line without its end, ended", sinFin, tres + linea, ResultadoCarga::Crecido, 3,
       {"2010 05 04|7|07:00:00"}},
      {"cut between CR and LF", tres.substr(0, tres.size() - 1), tres + linea, ResultadoCarga::Crecido, 3,
       {"2010 05 04|7|07:00:00"}},
      {"only a blank line more", tres, tres + "\r\n", ResultadoCarga::Crecido, 3, {}},
      {"UTF-8 with its mark", marca + tres, marca + tres + "2010 05 04,7,07:00 é\r\n", ResultadoCarga::Crecido, 3,
       {"2010 05 04|7|07:00 é"}},
      {"its last line written on", tres.substr(0, tres.size() - 4), tres, ResultadoCarga::Cambiado, 0,
       {"2010 05 03|125|07:58:10", "2010 05 03|125|14:01:00", "2010 05 03|7|18:00:00"}},
      {"its first line changed", tres, "2010 05 03,125,07:58:11\r\n" + tres.substr(tres.find('\n') + 1) + linea,
       ResultadoCarga::Cambiado, 0,
       {"2010 05 03|125|07:58:11", "2010 05 03|125|14:01:00", "2010 05 03|7|18:00:00", "2010 05 04|7|07:00:00"}},
      {"begun again shorter", tres, "2010 05 05,9,09:00:00\r\n", ResultadoCarga::Cambiado, 0, {"2010 05 05|9|09:00:00"}},
  };
  PreparaRegistro(cn);
  for (const Crece& caso : casos) {
    SCOPED_TRACE(caso.caso);
    // Each case starts with no punches and no record, so earlier cases cannot make this one
    // YaCargado or Corto.
    cn.Execute("DELETE FROM Listado1");
    cn.Execute("DELETE FROM ArchivosCargados");
    ASSERT_EQ(Carga("a.dat", caso.antes), ResultadoCarga::Cargado);
    const std::size_t antes = Checadas().size();
    const CargaHecha hecha = CargaCon("a.dat", caso.despues);
    EXPECT_EQ(hecha.resultado, caso.resultado);
    EXPECT_EQ(hecha.lineasYaCargadas, caso.yaCargadas);
    const std::vector<std::string> todas = Checadas();
    EXPECT_EQ(std::vector<std::string>(todas.begin() + static_cast<long>(antes), todas.end()), caso.nuevas);
    // The longer file is the record's now: it is not loaded again.
    EXPECT_EQ(Carga("a.dat", caso.despues), ResultadoCarga::YaCargado);
    EXPECT_EQ(Checadas().size(), todas.size());
  }
}

TEST_F(ArchivosCargadosTest, AGrownFileWithABadNewLineLoadsNothingAndTheNextGrowthLoadsAllThatIsNew) {
  PreparaRegistro(cn);
  const std::string tres = kTres;
  ASSERT_EQ(Carga("a.dat", tres), ResultadoCarga::Cargado);
  // The new line's employee is "x": nothing loads and no record row is written, so the file still
  // counts as loaded up to 3 lines.
  EXPECT_EQ(Carga("a.dat", tres + "2010 05 04,x,07:00:00\r\n"), ResultadoCarga::Rechazado);
  EXPECT_EQ(Filas(), 3u);
  EXPECT_EQ(Registro().size(), 1u);
  const std::string cinco = tres + "2010 05 04,7,07:00:00\r\n2010 05 04,8,07:01:00\r\n";
  // Since the rejected load recorded nothing, both new lines load: 3 + 2 = 5 rows.
  EXPECT_EQ(CargaCon("a.dat", cinco).lineasYaCargadas, 3u);
  EXPECT_EQ(Filas(), 5u);
  // Grown again: from the longest load it begins with.
  const CargaHecha otra = CargaCon("a.dat", cinco + "2010 05 04,9,07:02:00\r\n");
  EXPECT_EQ(otra.resultado, ResultadoCarga::Crecido);
  EXPECT_EQ(otra.lineasYaCargadas, 5u);
  EXPECT_EQ(Filas(), 6u);
}

TEST_F(ArchivosCargadosTest, AShorterCopyOfAFileThatALaterLoadGrewIsNotLoaded) {
  PreparaRegistro(cn);
  const std::string tres = kTres;
  const std::string cuatro = tres + "2010 05 04,7,07:00:00\r\n";
  const std::string cinco = cuatro + "2010 05 04,8,07:01:00\r\n";
  ASSERT_EQ(Carga("a.dat", tres), ResultadoCarga::Cargado);
  // One window downloaded four lines, another five and loaded them first.
  ASSERT_EQ(Carga("a.dat", cinco), ResultadoCarga::Crecido);
  // cuatro begins with tres but is a prefix of cinco, which loaded later, so its fourth line may
  // be in already. Corto loads nothing and records nothing, so the record keeps 2 rows.
  EXPECT_EQ(Carga("a.dat", cuatro), ResultadoCarga::Corto);
  EXPECT_EQ(Filas(), 5u);
  EXPECT_EQ(Registro().size(), 2u);

  // A name used again: a longer load before the one it begins with tells nothing.
  const std::string otro = "2010 06 01,1,08:00:00\r\n";
  // otro begins like no recorded load, so it loads whole: 5 + 1 = 6 rows.
  ASSERT_EQ(Carga("a.dat", otro), ResultadoCarga::Cambiado);
  // The growth is measured from otro's load. The longer cinco was recorded before it and does not
  // make this one Corto; the total is 7 rows.
  EXPECT_EQ(Carga("a.dat", otro + "2010 06 01,2,08:01:00\r\n"), ResultadoCarga::Crecido);
  EXPECT_EQ(Filas(), 7u);
}

TEST_F(ArchivosCargadosTest, ATableOfAnEarlierLayoutAndRowsOfOtherProgramsServeAGrownFile) {
  PreparaRegistro(cn);
  const std::string tres = kTres;
  ASSERT_EQ(Carga("a.dat", tres), ResultadoCarga::Cargado);
  // As an older set restores it: the table without the index of names, a row
  // some other program wrote without size or digest.
  cn.Execute("DROP INDEX ArchivosCargados_Archivo");
  cn.Execute("INSERT INTO ArchivosCargados (Archivo) VALUES ('a.dat')");
  // The row without size or digest is passed over, and the growth from the earlier load still
  // applies.
  EXPECT_EQ(Carga("a.dat", tres + "2010 05 04,7,07:00:00\r\n"), ResultadoCarga::Crecido);
  EXPECT_EQ(Filas(), 4u);
  db::Recordset rs(cn);
  // PreparaRegistro is not called again, so it is the load itself that put the index back.
  rs.Open("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'ArchivosCargados_Archivo'");
  EXPECT_EQ(db::AsInteger(rs.Field("n")), 1);
}

TEST_F(ArchivosCargadosTest, ATableThatWentWithAnOlderSetIsMadeAgainEmpty) {
  PreparaRegistro(cn);
  ASSERT_EQ(Carga("a.dat", kTres), ResultadoCarga::Cargado);
  // As a set from before the record restores it: no punches, no record.
  cn.Execute("DELETE FROM Listado1");
  cn.Execute("DELETE FROM Checadas");
  cn.Execute("DROP TABLE ArchivosCargados");
  // The record table was dropped after preparation; the load makes it again, empty, and loads the
  // file whole.
  EXPECT_EQ(Carga("a.dat", kTres), ResultadoCarga::Cargado);
  EXPECT_EQ(Filas(), 3u);
  EXPECT_EQ(Carga("a.dat", kTres), ResultadoCarga::YaCargado);
}

TEST_F(ArchivosCargadosTest, AnEarlierTextRecordIsReadOnceIntoTheTableAndRemoved) {
  const fs::path anterior = c.Path("Quiravel/poleosInternet/cargados.txt");
  // A name outside ASCII must survive the import as it was written.
  const HuellaArchivo a = Huella("a.dat", kTres), b = Huella("ñandú.dat", "x"), z = Huella("z.dat", "z");
  // A Ctrl-Z, garbage and a line cut short hide none of the lines after them.
  orvo::testing::WriteFile(anterior, a.nombre + "\t" + std::to_string(a.tamano) + "\t" + a.sha256 + "\r\n\x1A" +
                                         "basura\r\nb.dat\t3\tba78\r\n" + b.nombre + "\t1\t" + b.sha256 + "\r\n" +
                                         z.nombre + "\t1\t" + z.sha256);
  PreparaRegistro(cn);
  EXPECT_FALSE(fs::exists(anterior));
  EXPECT_EQ(Registro(), (std::vector<std::string>{"a.dat|" + std::to_string(a.tamano) + "|" + a.sha256.substr(0, 8) +
                                                      "|Null",
                                                  "ñandú.dat|1|" + b.sha256.substr(0, 8) + "|Null",
                                                  "z.dat|1|" + z.sha256.substr(0, 8) + "|Null"}));
  // An imported row counts as loaded: no punches are written.
  EXPECT_EQ(Carga("a.dat", kTres), ResultadoCarga::YaCargado);
  EXPECT_EQ(Filas(), 0u);

  // Read only when the table is made.
  orvo::testing::WriteFile(anterior, "c.dat\t1\t" + Huella("", "c").sha256 + "\r\n");
  // The table already exists, so the text file is neither read nor removed.
  PreparaRegistro(cn);
  EXPECT_EQ(Registro().size(), 3u);
  EXPECT_TRUE(fs::exists(anterior));
}

TEST_F(ArchivosCargadosTest, AnEarlierRecordThatCannotBeReadIsNamedAndNothingIsMade) {
  // Reading the earlier record fails, and the error names it by its path on drive C:. No table is
  // made, so a later preparation reads it again.
  fs::create_directories(c.Path("Quiravel/poleosInternet/cargados.txt"));  // a folder in its place
  try {
    PreparaRegistro(cn);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_THAT(e.what(), HasSubstr("C:\\Quiravel\\poleosInternet\\cargados.txt"));
  }
  EXPECT_FALSE(HayTabla());
}

// The copy a second process loads, and the start signal for it.
struct Copia {
  // archivo is the copy the child loads. salida is the file whose appearance lets the child start.
  fs::path archivo, salida;
};
// Writes only the copy. Each caller decides when salida appears.
Copia Prepara(const orvo::testing::TempDrive& c, const std::string& bytes) {
  Copia copia{c.Path("copia.dat"), c.Path("salida")};
  orvo::testing::WriteFile(copia.archivo, bytes);
  return copia;
}

// A second process that loads `bytes` as "a.dat", killed once its punches
// are written and before the record's row; how it ended.
int CargaMatada(const orvo::testing::TempDrive& c, const std::string& bytes) {
  const Copia copia = Prepara(c, bytes);
  // salida exists before the child starts, so the child begins its load at once.
  orvo::testing::WriteFile(copia.salida, "");
  const fs::path marca = c.Path("marca");
  // The fourth argument makes the child mark marca after writing its punches and then sleep until
  // it is killed.
  auto hijo = orvo::testing::Start(ORVO_CARGADOS_CHILD,
                                   {copia.archivo.string(), "a.dat", copia.salida.string(), marca.string()});
  return orvo::testing::KillAtMarker(hijo, marca);
}

TEST_F(ArchivosCargadosTest, AProgramKilledBetweenThePunchesAndTheRecordLeavesNeither) {
  PreparaRegistro(cn);
  ASSERT_EQ(CargaMatada(c, kTres), orvo::testing::kKilled);
  // The child was killed before its transaction ended, so neither its punches nor the record's row
  // remain.
  EXPECT_EQ(Filas(), 0u);
  EXPECT_TRUE(Registro().empty());
  // The next download loads it, once.
  EXPECT_EQ(Carga("a.dat", kTres), ResultadoCarga::Cargado);
  EXPECT_EQ(Carga("a.dat", kTres), ResultadoCarga::YaCargado);
  EXPECT_EQ(Filas(), 3u);
}

TEST_F(ArchivosCargadosTest, AProgramKilledLoadingTheNewLinesOfAGrownFileLeavesThemForTheNextDownload) {
  PreparaRegistro(cn);
  ASSERT_EQ(Carga("a.dat", kTres), ResultadoCarga::Cargado);
  const std::string crecido = std::string(kTres) + "2010 05 04,7,07:00:00\r\n";
  ASSERT_EQ(CargaMatada(c, crecido), orvo::testing::kKilled);
  // The killed growth left the first load's 3 rows and 1 record row, so the fourth line is still
  // new for the next load.
  EXPECT_EQ(Filas(), 3u);
  EXPECT_EQ(Registro().size(), 1u);
  EXPECT_EQ(Carga("a.dat", crecido), ResultadoCarga::Crecido);
  EXPECT_EQ(Carga("a.dat", crecido), ResultadoCarga::YaCargado);
  EXPECT_EQ(Filas(), 4u);
}

TEST_F(ArchivosCargadosTest, TwoProgramsLoadingOneFileAtOnceLoadItOnce) {
  PreparaRegistro(cn);
  std::string grande;
  // 20000 lines, with employees cycling 0 to 499. The file is large so the two loads overlap.
  for (int i = 0; i < 20000; ++i) grande += "2010 05 03," + std::to_string(i % 500) + ",07:58:10\r\n";
  const Copia copia = Prepara(c, grande);
  const std::vector<std::string> args = {copia.archivo.string(), "a.dat", copia.salida.string()};
  auto uno = orvo::testing::Start(ORVO_CARGADOS_CHILD, args);
  auto otro = orvo::testing::Start(ORVO_CARGADOS_CHILD, args);
  // Both children were started before salida exists, so both wait and begin together.
  orvo::testing::WriteFile(copia.salida, "");
  std::vector<int> estados = {orvo::testing::WaitForEnd(uno), orvo::testing::WaitForEnd(otro)};
  // Which child wins is not fixed. Sorted, the statuses must be 10 (loaded) and 11 (already
  // loaded).
  std::sort(estados.begin(), estados.end());
  EXPECT_EQ(estados, (std::vector<int>{10, 11}));  // one loaded it, the other found it loaded
  EXPECT_EQ(Filas(), 20000u);
  // One set of 20000 rows and a single record row: the loser wrote nothing.
  EXPECT_EQ(Registro().size(), 1u);
}

}  // namespace
}  // namespace orvo::ftp
