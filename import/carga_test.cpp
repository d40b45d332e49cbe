#include "import/carga.h"

#include <gtest/gtest.h>

#include "import/archivo_poleo.h"
#include "import/archivo_usb.h"
#include "import/base_de_prueba.h"
#include "platform/db/recordset.h"

namespace orvo::importer {
namespace {

using common::Checada;
using common::Lectura;

using prueba::BaseDePrueba;
using prueba::Fila;

std::vector<Checada> Poleo(std::string_view contenido) {
  Lectura l = LeePoleo(contenido);
  EXPECT_FALSE(l.error);
  return l.checadas;
}

// Every notice, as a window would show it.
struct Avisos {
  std::vector<std::string> vistos;
  Avance avance{[this](std::string_view e) { vistos.emplace_back(e); }, std::chrono::milliseconds(0)};
};

TEST(CargaPoleoTest, ArchivesEveryPunchAndQueuesOnlyRegisteredActiveEmployees) {
  BaseDePrueba b;
  b.Empleado(1, "00125", "S");                              // stored with zeros: not found as 125
  b.Empleado(2, "7", "S", "Ana", std::nullopt, "López");    // a Null part shows empty
  b.Empleado(3, "8", "N");                                  // inactive
  b.Empleado(4, "9", "s", "Luis", "Mora", "Paz");           // text compares without letter case
  Avisos avisos;
  const Resumen r = CargaPoleo(b.bases,
                               Poleo("2010 05 03,00125,07:58:10\r\n"
                                     "2010 05 03,7,07:58\r\n"
                                     "2010 05 03,8,08:00:00\r\n"
                                     "2010 05 03,9,08:01:00\r\n"
                                     "2010 05 03,4,08:02:00\r\n"),  // 4 is an Id, not a number
                               avisos.avance);
  EXPECT_EQ(b.Filas("Listado1"), (std::vector<Fila>{{"2010 05 03", 125, "07:58:10"},
                                                    {"2010 05 03", 7, "07:58:00"},
                                                    {"2010 05 03", 8, "08:00:00"},
                                                    {"2010 05 03", 9, "08:01:00"},
                                                    {"2010 05 03", 4, "08:02:00"}}));
  EXPECT_EQ(b.Filas("Checadas"), (std::vector<Fila>{{"2010 05 03", 7, "07:58:00"}, {"2010 05 03", 9, "08:01:00"}}));
  EXPECT_EQ(avisos.vistos, (std::vector<std::string>{"Empleado NO DADO DE ALTA", "Ana  López",
                                                     "Empleado NO DADO DE ALTA", "Luis Mora Paz",
                                                     "Empleado NO DADO DE ALTA"}));
  EXPECT_EQ(r.archivadas, 5);
  EXPECT_EQ(r.encoladas, 2);
  EXPECT_EQ(r.sinAlta, 3);
}

// The load answers each line from the active numbers it read at its start;
// these cases hold it to the system's own query, asked line by line on the
// same rows: a number compared as text, letters without case, blanks kept.
constexpr std::string_view kConsulta =
    "Select id,Nombre,A_Paterno,A_Materno,No_empleado, Activo from Personal where ?= no_Empleado and Activo='S'";

std::vector<Fila> EncoladasPorLaConsulta(common::Bases& bases, const std::vector<Checada>& checadas) {
  std::vector<Fila> filas;
  db::Recordset rs(bases.cn);
  for (const Checada& c : checadas) {
    rs.Open(kConsulta, {db::Value{std::to_string(c.Empleado)}});
    if (rs.RecordCount() >= 1) filas.emplace_back(c.Fecha, c.Empleado, c.Hora);
    rs.Close();
  }
  return filas;
}

TEST(CargaPoleoTest, QueuesExactlyTheRowsTheLookupQueryFinds) {
  struct Caso {
    std::string noEmpleado;  // as stored; empty: no such employee
    std::string activo;
    std::int32_t numero;     // the punch's number
    bool encolada;
  };
  const std::vector<Caso> casos = {
      {"125", "S", 125, true},
      {"00126", "S", 126, false},      // leading zeros: another text
      {"0", "S", 0, true},
      {"0001", "S", 1, false},
      {" 7", "S", 7, false},           // blanks are part of the text
      {"8 ", "S", 8, false},
      {"", "S", 9, false},             // the empty number
      {"10A", "S", 10, false},         // letters: never a punch's number
      {"a11", "S", 11, false},
      {"12", "N", 12, false},          // inactive
      {"13", "s", 13, true},           // the flag compares without letter case
      {"14", "X", 14, false},
      {"15", "", 15, false},
      {"-16", "S", -16, true},         // a negative number as its text
      {"17", "S", -17, false},
      {"2147483647", "S", 2147483647, true},
      {"", "", 19, false},             // missing employee
  };
  BaseDePrueba b;
  std::vector<Checada> checadas;
  std::vector<Fila> esperadas;
  std::int64_t id = 1;
  for (const Caso& caso : casos) {
    if (!caso.activo.empty() || !caso.noEmpleado.empty()) b.Empleado(id++, caso.noEmpleado, caso.activo);
    const Checada c{checadas.size() + 1, "2010 05 03", caso.numero, "07:00:00"};
    checadas.push_back(c);
    if (caso.encolada) esperadas.emplace_back(c.Fecha, c.Empleado, c.Hora);
  }
  b.Empleado(id++, "18", "N");  // one number inactive and active: the active row finds it
  b.Empleado(id++, "18", "S");
  checadas.push_back({checadas.size() + 1, "2010 05 04", 18, "07:00:00"});
  esperadas.emplace_back("2010 05 04", 18, "07:00:00");

  const std::vector<Fila> porLaConsulta = EncoladasPorLaConsulta(b.bases, checadas);
  const Resumen r = CargaPoleo(b.bases, checadas);
  EXPECT_EQ(b.Filas("Checadas"), porLaConsulta);
  EXPECT_EQ(porLaConsulta, esperadas);
  EXPECT_EQ(r.encoladas, static_cast<long>(esperadas.size()));
  EXPECT_EQ(r.sinAlta, static_cast<long>(checadas.size() - esperadas.size()));
}

// A Personal made by another program, whose numbers are whole numbers: the
// query compares them as numbers there, and so does the load.
TEST(CargaPoleoTest, NumbersStoredAsWholeNumbersCompareAsTheQueryComparesThem) {
  BaseDePrueba b;
  b.bases.cn.Execute("DROP TABLE Personal");
  b.bases.cn.Execute(
      "CREATE TABLE Personal (Id INTEGER, Nombre TEXT, A_Paterno TEXT, A_Materno TEXT, No_Empleado INTEGER, "
      "Activo TEXT COLLATE NOCASE)");
  b.Empleado(1, "0012", "S");  // stored as 12
  b.Empleado(2, "13", "N");
  const std::vector<Checada> checadas = {{1, "2010 05 03", 12, "07:00:00"}, {2, "2010 05 03", 13, "07:00:00"}};
  const std::vector<Fila> porLaConsulta = EncoladasPorLaConsulta(b.bases, checadas);
  CargaPoleo(b.bases, checadas);
  EXPECT_EQ(b.Filas("Checadas"), porLaConsulta);
  EXPECT_EQ(porLaConsulta, (std::vector<Fila>{{"2010 05 03", 12, "07:00:00"}}));
}

TEST(CargaPoleoTest, ArchivesEachPunchBeforeItsLookupAndQueue) {
  BaseDePrueba b;
  b.Empleado(1, "1", "S");
  b.RegistraOrden();
  CargaPoleo(b.bases, Poleo("2010 05 03,1,07:00:00\n2010 05 03,2,07:01:00\n2010 05 03,1,07:02:00\n"));
  EXPECT_EQ(b.Orden(), (std::vector<std::string>{"L 1", "C 1", "L 2", "L 1", "C 1"}));
}

TEST(CargaPoleoTest, StoresQuotesAndOtherTextAsItStands) {
  BaseDePrueba b;
  b.Empleado(1, "1", "S", "O'Brien", "D'Arcy", "");
  Avisos avisos;
  CargaPoleo(b.bases, Poleo("2010'05'03,1,07'58');\r\n3 f\xE9vr. 10,1,07:58:10\r\n"), avisos.avance);
  EXPECT_EQ(b.Filas("Listado1"),
            (std::vector<Fila>{{"2010'05'03", 1, "07'58');"}, {"3 févr. 10", 1, "07:58:10"}}));
  EXPECT_EQ(b.Filas("Checadas"), b.Filas("Listado1"));
  EXPECT_EQ(avisos.vistos.front(), "O'Brien D'Arcy ");
}

TEST(CargaPoleoTest, DatabaseErrorMidFileLeavesNothingOfIt) {
  BaseDePrueba b;
  b.Empleado(1, "1", "S");
  b.bases.cn.Execute("INSERT INTO Listado1 VALUES('2010 05 02', 1, '06:00:00')");  // an earlier import
  b.bases.cn.Execute(
      "CREATE TRIGGER Falla BEFORE INSERT ON Checadas WHEN NEW.Hora = '07:02:00' BEGIN "
      "SELECT RAISE(ABORT, 'disco lleno'); END");
  EXPECT_THROW(CargaPoleo(b.bases, Poleo("2010 05 03,1,07:00:00\n2010 05 03,1,07:01:00\n2010 05 03,1,07:02:00\n")),
               db::Error);
  EXPECT_EQ(b.Filas("Listado1"), (std::vector<Fila>{{"2010 05 02", 1, "06:00:00"}}));
  EXPECT_TRUE(b.Filas("Checadas").empty());
  // The connection is usable again: the next file goes in.
  CargaPoleo(b.bases, Poleo("2010 05 04,1,07:00:00\n"));
  EXPECT_EQ(b.Filas("Checadas"), (std::vector<Fila>{{"2010 05 04", 1, "07:00:00"}}));
}

TEST(CargaPoleoTest, NoticesComeAtTheFirstPunchAndThenNoMoreOftenThanAsked) {
  BaseDePrueba b;
  std::string archivo;
  for (int i = 0; i < 200; ++i) archivo += "2010 05 03," + std::to_string(i) + ",07:00:00\r\n";
  int avisos = 0;
  CargaPoleo(b.bases, Poleo(archivo), Avance{[&](std::string_view) { ++avisos; }, std::chrono::hours(1)});
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(b.Filas("Listado1").size(), 200u);
  CargaPoleo(b.bases, Poleo(""), Avance{[&](std::string_view) { ++avisos; }, std::chrono::hours(1)});
  EXPECT_EQ(avisos, 1);  // an empty file has nothing to tell
}

TEST(CargaUsbTest, QueuesThenArchivesEveryPunchWithoutLookup) {
  BaseDePrueba b;
  b.Empleado(1, "125", "N");
  b.RegistraOrden();
  Avisos avisos;
  const Lectura l = LeeUsb("000000125 2010 05 03 07:58:10\r\n000000999 2010 05 03 07:59:00\r\n");
  ASSERT_FALSE(l.error);
  const Resumen r = CargaUsb(b.bases, l.checadas, avisos.avance);
  const std::vector<Fila> filas{{"2010 05 03", 125, "07:58:10"}, {"2010 05 03", 999, "07:59:00"}};
  EXPECT_EQ(b.Filas("Checadas"), filas);
  EXPECT_EQ(b.Filas("Listado1"), filas);
  EXPECT_EQ(b.Orden(), (std::vector<std::string>{"C 125", "L 125", "C 999", "L 999"}));
  EXPECT_EQ(avisos.vistos, (std::vector<std::string>{"", ""}));  // nothing to show per punch
  EXPECT_EQ(r.archivadas, 2);
  EXPECT_EQ(r.encoladas, 2);
  EXPECT_EQ(r.sinAlta, 0);
}

}  // namespace
}  // namespace orvo::importer
