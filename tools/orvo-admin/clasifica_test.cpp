/*
 * Tests the classify loop both in process, over string streams, and as the real orvo-admin
 * program, run through the shell or forked with pipes. The fixtures build a main database with
 * shifts and employees. Escritas reads back every punch the engine wrote, as a set of (employee,
 * date, time) cells, to compare with what was told. The tests cover one outcome per line in order,
 * the exit status, a failed punch inside a batch undoing only itself, punches arriving one at a
 * time being committed and told before the next, and a kill during a batch leaving the first
 * punches of the file written.
 */
#include "tools/orvo-admin/clasifica.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/testsupport/temp_drive.h"
#include "schema/nueva_base.h"

namespace orvo::admin {
namespace {

using db::Value;

// One employee (17) on a day shift 08:00-13:00 / 15:00-19:00 every Monday,
// one (20) on the flexible shift. 2024 03 04 is a Monday.
void Fixture() {
  schema::CreaBasePrincipal("Prueba");
  common::Bases bases;
  bases.Conecta({.recordsets = 1});
  // Employee 17 is on shift 5. Employee 20 has shift 0, which the expected output below shows
  // going to ChequeoF as a flexible shift.
  bases.cn.Execute("INSERT INTO Personal (Id, No_Empleado, T_Normal, Activo) VALUES (17,'170',5,'S')");
  bases.cn.Execute("INSERT INTO Personal (Id, No_Empleado, T_Normal, Activo) VALUES (20,'200',0,'S')");
  bases.cn.Execute(
      "INSERT INTO Turnos (Id_Turno, Dia, HE1, HS1, HE2, HS2, Tol, RollDay) "
      "VALUES (5,'LUNES','08:00','13:00','15:00','19:00','0','0')");
  bases.cn.Execute("INSERT INTO Turnos_Tol VALUES (5,'LUNES','30','10','15','20','5','15')");
}

// Covers CR LF and LF endings, a blank line, an unknown employee, a non-numeric Id, a
// flexible-shift employee, a line missing its time, and a punch after the regular ones.
constexpr const char* kEntrada =
    "17,2024 03 04,08:31:00\r\n"
    "17,2024 03 04,13:01:00\r\n"
    "\r\n"
    "99,2024 03 04,08:00:00\n"
    "x,2024 03 04,08:00:00\n"
    "20,2024 03 04,09:00:00\n"
    "17,2024 03 04\n"
    "17,2024 03 04,13:05:00\n";

// The blank line gets no outcome, so seven lines answer eight. Only the non-numeric Id and the
// two-field line are failures.
constexpr const char* kSalida =
    "17,2024 03 04,08:31:00 -> C1: ENTRADA 1 TARDE, retardo 00:31\n"
    "17,2024 03 04,13:01:00 -> C2: SALIDA 1\n"
    "99,2024 03 04,08:00:00 -> nada escrito: no existe el empleado 99\n"
    "x,2024 03 04,08:00:00 -> ERROR 13: No coinciden los tipos ('x')\n"
    "20,2024 03 04,09:00:00 -> FLEXIBLE: turno flexible: ChequeoF\n"
    "17,2024 03 04 -> ERROR: la línea no tiene la forma Id,Fecha,Hora\n"
    "17,2024 03 04,13:05:00 -> EXTRA: CHECADA ADICIONAL\n";

TEST(ClasificaTest, OneOutcomePerPunchLineInOrder) {
  testing::TempDrive c;
  Fixture();
  common::Bases bases;
  bases.Conecta({.recordsets = 8});
  std::istringstream entrada(kEntrada);
  std::ostringstream salida;
  // Two failures. The unknown employee wrote nothing but is not counted as one.
  EXPECT_EQ(Clasifica(bases, entrada, salida), 2);
  EXPECT_EQ(salida.str(), kSalida);

  db::Recordset rs(bases.cn);
  rs.Open("SELECT C1, C2, Diferencia FROM Chequeo");
  // Employee 17's two day-shift punches fill one Chequeo row; the 13:05 punch went to ChequeoExtra
  // instead.
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(db::AsText(rs.Field("C2")), "13:01:00");
}

TEST(ClasificaTest, CommandReadsAFileOrStandardInputAndFailsWhenALineFails) {
  testing::TempDrive c;
  Fixture();
  const std::string admin = ORVO_ADMIN;
  const auto fallidas = c.Path("fallidas.txt");
  const auto buenas = c.Path("buenas.txt");
  const auto salida = c.Path("salida.txt");
  testing::WriteFile(fallidas, kEntrada);
  testing::WriteFile(buenas, "17,2024 03 04,15:00:00\n17,2024 03 04,19:03:00\n");

  // Run with a file argument whose lines include failures: non-zero status and the same output as
  // in process.
  int status = std::system((admin + " classify " + fallidas.string() + " >" + salida.string()).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::ReadFile(salida), kSalida);

  // Run on standard input with only good lines: status 0.
  status = std::system((admin + " classify <" + buenas.string() + " >" + salida.string()).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::ReadFile(salida),
            "17,2024 03 04,15:00:00 -> C3: ENTRADA 2\n"
            "17,2024 03 04,19:03:00 -> C4: SALIDA 2\n");
}

TEST(ClasificaTest, CommandWithoutDatabaseOrFileFails) {
  testing::TempDrive c;
  const std::string admin = ORVO_ADMIN;
  // With no database the verb fails. After Fixture, a missing file fails, while empty input
  // succeeds with no lines.
  EXPECT_NE(std::system((admin + " classify </dev/null 2>/dev/null").c_str()), 0);
  Fixture();
  EXPECT_NE(std::system((admin + " classify " + c.Path("no-existe.txt").string() + " 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system((admin + " classify </dev/null").c_str()), 0);
}

// A shift 08:00-13:00 / 15:00-19:00 on every day of the week (7), one that
// crosses midnight after its first entry, 22:00-02:00 / 03:00-07:00 (8), and
// `empleados` employees 1.. on the first, 1000 on the second.
void FixtureSemana(int empleados) {
  schema::CreaBasePrincipal("Prueba");
  common::Bases bases;
  bases.Conecta({.recordsets = 1});
  // All fixture rows go in under one transaction and are committed together at the end.
  auto t = bases.cn.Begin();
  for (const char* dia : {"LUNES", "MARTES", "MIÉRCOLES", "JUEVES", "VIERNES", "SÁBADO", "DOMINGO"}) {
    bases.cn.Execute("INSERT INTO Turnos (Id_Turno, Dia, HE1, HS1, HE2, HS2, Tol, RollDay) "
                     "VALUES (7,?,'08:00','13:00','15:00','19:00','0','0')",
                     {Value{std::string(dia)}});
    bases.cn.Execute("INSERT INTO Turnos_Tol VALUES (7,?,'30','10','15','20','5','15')", {Value{std::string(dia)}});
    bases.cn.Execute("INSERT INTO Turnos (Id_Turno, Dia, HE1, HS1, HE2, HS2, Tol, RollDay) "
                     "VALUES (8,?,'22:00','02:00','03:00','07:00','0','1')",
                     {Value{std::string(dia)}});
    bases.cn.Execute("INSERT INTO Turnos_Tol VALUES (8,?,'10','10','10','10','10','10')", {Value{std::string(dia)}});
  }
  for (int e = 1; e <= empleados; ++e)
    bases.cn.Execute("INSERT INTO Personal (Id, No_Empleado, T_Normal, Activo) VALUES (?,?,7,'S')",
                     {Value{std::int64_t{e}}, Value{std::to_string(e)}});
  bases.cn.Execute("INSERT INTO Personal (Id, No_Empleado, T_Normal, Activo) VALUES (1000,'1000',8,'S')");
  t.Commit();
}

using Celda = std::tuple<std::int64_t, std::string, std::string>;  // employee, date, time

// Every punch the classification wrote: each fills one cell of Chequeo or
// makes one row of ChequeoExtra or ChequeoF. `vacias` counts Chequeo rows
// that hold no punch at all.
std::set<Celda> Escritas(db::Connection& cn, long* vacias = nullptr) {
  std::set<Celda> celdas;
  db::Recordset rs(cn);
  rs.Open("SELECT Id_Emp, Fecha, C1, C2, C3, C4 FROM Chequeo");
  long sinNada = 0;
  for (; !rs.Eof(); rs.MoveNext()) {
    bool alguna = false;
    for (const char* c : {"C1", "C2", "C3", "C4"}) {
      const std::string hora = db::AsText(rs.Field(c));
      if (hora == "-") continue;
      alguna = true;
      celdas.emplace(db::AsInteger(rs.Field("Id_Emp")), db::AsText(rs.Field("Fecha")), hora);
    }
    if (!alguna) ++sinNada;
  }
  rs.Close();
  // ChequeoExtra and ChequeoF hold one punch per row in C1, read under a common alias.
  rs.Open("SELECT Id_Emp, Fecha, C1 AS Hora FROM ChequeoExtra UNION ALL SELECT Id_Emp, Fecha, C1 FROM ChequeoF");
  for (; !rs.Eof(); rs.MoveNext())
    celdas.emplace(db::AsInteger(rs.Field("Id_Emp")), db::AsText(rs.Field("Fecha")), db::AsText(rs.Field("Hora")));
  if (vacias) *vacias = sinNada;
  return celdas;
}

TEST(ClasificaTest, APunchThatFailsInTheMiddleOfABatchWritesNothingAndTheOthersGoOn) {
  testing::TempDrive c;
  FixtureSemana(1);
  common::Bases bases;
  bases.Conecta({.recordsets = 8});
  // Employee 1000's first punch of Tuesday closes Monday's first segment: it
  // makes Monday's record and then fills its C2, and the filling fails.
  bases.cn.Execute(
      "CREATE TRIGGER Falla BEFORE UPDATE ON Chequeo WHEN NEW.C2 = '02:05:00' BEGIN "
      "SELECT RAISE(ABORT, 'disco lleno'); END");
  std::istringstream entrada(
      "1,2024 03 05,08:01:00\n"
      "1000,2024 03 05,02:05:00\n"
      "1,2024 03 05,13:02:00\n");
  std::ostringstream salida;
  // One failure; the punches before and after it in the same batch still succeed.
  EXPECT_EQ(Clasifica(bases, entrada, salida), 1);
  std::istringstream lineas(salida.str());
  std::vector<std::string> dichas;
  for (std::string l; std::getline(lineas, l);) dichas.push_back(l);
  ASSERT_EQ(dichas.size(), 3u);
  EXPECT_EQ(dichas[0], "1,2024 03 05,08:01:00 -> C1: ENTRADA 1");
  EXPECT_TRUE(dichas[1].starts_with("1000,2024 03 05,02:05:00 -> ERROR ")) << dichas[1];
  EXPECT_EQ(dichas[2], "1,2024 03 05,13:02:00 -> C2: SALIDA 1");
  long vacias = -1;
  // No cell of employee 1000 remains.
  EXPECT_EQ(Escritas(bases.cn, &vacias),
            (std::set<Celda>{{1, "2024 03 05", "08:01:00"}, {1, "2024 03 05", "13:02:00"}}));
  EXPECT_EQ(vacias, 0);  // Monday's record went with the punch that made it
}

// The started orvo-admin classify, its standard input and output pipes, in a
// process group of its own that is ended when the test lets go of it.
struct Clasificador {
  // salidaA, when given, takes the child's standard output instead of the pipe, so the output can
  // go to a file that outlives the process.
  explicit Clasificador(const std::vector<std::string>& args, int salidaA = -1) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      // Parent and child both set the group, so the destructor's group kill reaches the child
      // whichever of them runs first.
      setpgid(0, 0);
      dup2(in[0], STDIN_FILENO);
      // dup2 gives descriptors without close-on-exec, so of the pipes only standard input and
      // output survive execv.
      dup2(salidaA >= 0 ? salidaA : out[1], STDOUT_FILENO);
      std::vector<char*> argv{const_cast<char*>(ORVO_ADMIN), const_cast<char*>("classify")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORVO_ADMIN, argv.data());
      // Reached only if execv failed. _exit leaves without running the copied process's exit
      // handlers.
      _exit(127);
    }
    setpgid(pid, pid);
    // The parent closes the child's ends, so the child sees end of input once entrada is closed,
    // and reads of salida end when the child exits.
    close(in[0]);
    close(out[1]);
    entrada = in[1];
    salida = out[0];
  }
  ~Clasificador() {
    if (entrada >= 0) close(entrada);
    close(salida);
    if (pid > 0) {
      // Kills the whole group, then reaps the child.
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The next line of output, or nullopt when none comes within `plazo`.
  std::optional<std::string> Linea(std::chrono::milliseconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    for (;;) {
      if (const auto nl = leido.find('\n'); nl != std::string::npos) {
        std::string l = leido.substr(0, nl);
        leido.erase(0, nl + 1);
        return l;
      }
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
      pollfd p{salida, POLLIN, 0};
      // Gives up once the deadline has passed or poll times out. A read of zero means the child
      // closed its output.
      if (falta.count() <= 0 || poll(&p, 1, static_cast<int>(falta.count())) <= 0) return std::nullopt;
      char b[4096];
      const ssize_t n = read(salida, b, sizeof b);
      if (n <= 0) return std::nullopt;
      leido.append(b, static_cast<std::size_t>(n));
    }
  }
  int Termina() {
    // Closing standard input lets the child read the end and exit on its own. A death by signal
    // maps to 128 plus the signal number.
    close(entrada);
    entrada = -1;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid = -1;
  int entrada = -1, salida = -1;
  std::string leido;
};

TEST(ClasificaTest, PunchesArrivingOneByOneAreEachCommittedAndToldBeforeTheNext) {
  testing::TempDrive c;
  FixtureSemana(1);
  Clasificador admin({});
  // A second connection, opened the way another program would open the database.
  db::Connection otra;
  otra.Open(common::kCadenaConexion);
  const std::vector<std::pair<std::string, std::string>> checadas = {
      {"1,2024 03 05,08:01:00", "C1: ENTRADA 1"},
      {"1,2024 03 05,13:02:00", "C2: SALIDA 1"},
      {"1,2024 03 05,15:01:00", "C3: ENTRADA 2"},
  };
  std::set<Celda> esperadas;
  for (const auto& [linea, destino] : checadas) {
    const std::string escrita = linea + "\n";
    ASSERT_EQ(write(admin.entrada, escrita.data(), escrita.size()), static_cast<ssize_t>(escrita.size()));
    const auto dicha = admin.Linea(std::chrono::seconds(30));
    ASSERT_TRUE(dicha) << "no line for " << linea;
    EXPECT_EQ(*dicha, linea + " -> " + destino);
    // While it waits for the next punch, what it told is in the file for
    // every other program, and the write lock is free.
    esperadas.emplace(1, "2024 03 05", linea.substr(linea.rfind(',') + 1));
    // The told punch is already visible to the other connection, so it was committed before its
    // line was written.
    EXPECT_EQ(Escritas(otra), esperadas);
    const auto antes = std::chrono::steady_clock::now();
    // Even an empty transaction must commit within five seconds, which shows no write lock is held
    // while the classifier waits.
    otra.Begin().Commit();
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    // The pause makes each punch arrive on its own, after the previous one was told.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(admin.Termina(), 0);
}

TEST(ClasificaTest, AKillDuringABatchLeavesEveryPunchWholeOrAbsent) {
  testing::TempDrive c;
  // Sized so the run is still going when it is killed; the check on escritas.size() below fails if
  // it finished first.
  constexpr int kEmpleados = 2000;
  FixtureSemana(kEmpleados);
  // Day by day, each employee's four punches in time order; Employee 1000's
  // first punches of each day close yesterday's record, the first of all
  // making it.
  std::string texto;
  std::vector<Celda> checadas;
  const auto agrega = [&](int e, const std::string& fecha, const std::string& hora) {
    texto += std::to_string(e) + "," + fecha + "," + hora + "\n";
    checadas.emplace_back(e, fecha, hora);
  };
  for (int d = 1; d <= 28; ++d) {
    char fecha[16];
    // Dates run from 2024 02 01 to 2024 02 28, four punches per employee per day.
    std::snprintf(fecha, sizeof fecha, "2024 02 %02d", d);
    agrega(1000, fecha, "02:01:00");
    agrega(1000, fecha, "03:01:00");
    agrega(1000, fecha, "07:01:00");
    agrega(1000, fecha, "22:01:00");
    for (int e = 1; e <= kEmpleados; ++e) {
      char s[8];
      // The seconds come from e % 60, so employee 61 punches at 08:01:01.
      std::snprintf(s, sizeof s, "%02d", e % 60);
      for (const char* hm : {"08:01:", "13:02:", "15:01:", "19:03:"}) agrega(e, fecha, hm + std::string(s));
    }
  }
  const auto archivo = c.Path("checadas.txt");
  const auto dichas = c.Path("dichas.txt");
  testing::WriteFile(archivo, texto);
  // The child writes its output to a file, so the lines told before the kill can still be read
  // after it.
  const int salida = open(dichas.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(salida, 0);
  {
    Clasificador admin({archivo.string()}, salida);
    // The child has its own copy of the descriptor, so the test closes its copy at once.
    close(salida);
    // Killed once the first batch is told, while a later one is under way.
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits up to 60 seconds for the first told batch, then 200 ms more. Leaving the block then
    // kills the group mid-run.
    while (testing::ReadFile(dichas).empty() && std::chrono::steady_clock::now() < fin)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  long lineasDichas = 0;
  for (char ch : testing::ReadFile(dichas)) lineasDichas += ch == '\n';
  ASSERT_GT(lineasDichas, 0);

  db::Connection cn;
  cn.Open(common::kCadenaConexion);
  long vacias = -1;
  const std::set<Celda> escritas = Escritas(cn, &vacias);
  // No Chequeo row is left empty, so no punch was left half written.
  EXPECT_EQ(vacias, 0);
  // What is written is exactly the first punches of the file, at least all
  // those told.
  ASSERT_GE(static_cast<long>(escritas.size()), lineasDichas);
  ASSERT_LT(escritas.size(), checadas.size()) << "the classification ended before the kill";
  // The written cells must equal the first N punches of the file, where N is how many were
  // written: no gaps and nothing from a later, unfinished batch.
  const std::set<Celda> primeras(checadas.begin(), checadas.begin() + static_cast<long>(escritas.size()));
  EXPECT_EQ(escritas, primeras);
}

}  // namespace
}  // namespace orvo::admin
