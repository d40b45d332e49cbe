// orvo-admin newdb and launch as their user meets them: the real program on a
// private drive C:.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/arranque.h"
#include "platform/db/database.h"
#include "platform/db/lock_file.h"
#include "platform/process/process.h"
#include "platform/testsupport/child.h"
#include "platform/testsupport/temp_drive.h"
#include "tools/orvo-admin/en_curso.h"

namespace orvo::admin {
namespace {
using common::kBasePrincipal;
using orvo::testing::TempDrive;

TEST(NuevaBaseTest, CommandRefusesToOverwriteButIfMissingIsQuiet) {
  TempDrive c;
  std::string admin = ORVO_ADMIN;
  EXPECT_EQ(std::system((admin + " newdb --empresa Uno >/dev/null").c_str()), 0);
  auto before = orvo::testing::ReadFile(c.Path("Quiravel/Quiravel.mdb"));
  EXPECT_NE(std::system((admin + " newdb 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system((admin + " newdb --if-missing").c_str()), 0);
  EXPECT_EQ(orvo::testing::ReadFile(c.Path("Quiravel/Quiravel.mdb")), before);
}

TEST(NuevaBaseTest, IfMissingDoesNotTakeAFolderForTheDatabase) {
  TempDrive c;
  std::filesystem::create_directories(c.Path("Quiravel/Quiravel.mdb"));
  const std::string admin = ORVO_ADMIN;
  const auto errores = c.Path("errores.txt");
  EXPECT_NE(std::system((admin + " newdb --if-missing 2>" + errores.string()).c_str()), 0);
  EXPECT_EQ(orvo::testing::ReadFile(errores), "En el lugar de la base de datos hay algo que no es un archivo: " +
                                                   c.Path("Quiravel/Quiravel.mdb").string() + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(c.Path("Quiravel/Quiravel.mdb")));
}

TEST(NuevaBaseTest, CommandThatFailsLeavesNoDatabaseForIfMissingToTrust) {
  TempDrive c;
  const std::string admin = ORVO_ADMIN;
  const auto errores = c.Path("errores.txt");
  EXPECT_NE(std::system((admin + " newdb --empresa " + std::string(200, 'x') + " 2>" + errores.string()).c_str()), 0);
  EXPECT_EQ(orvo::testing::ReadFile(errores).rfind("Error 3163: ", 0), 0u) << orvo::testing::ReadFile(errores);
  EXPECT_FALSE(std::filesystem::exists(c.Path("Quiravel")));
  EXPECT_EQ(std::system((admin + " newdb --if-missing >/dev/null").c_str()), 0);
  auto base = db::Database::Open(kBasePrincipal, ";pwd=LUMAK");
  EXPECT_TRUE(base.FindTable("Listado1"));
  EXPECT_TRUE(base.FindTable("Checadas"));
}

TEST(LaunchTest, LeavesTheStartMarkerBeforeTheToolStarts) {
  TempDrive c;
  auto tool = c.Path("bin/Relevo");
  // The tool reports whether its marker was there, in its program folder, when it started.
  orvo::testing::WriteFile(tool, "#!/bin/sh\ncd \"${ORVO_PROGRAM_FOLDER:-$(dirname \"$0\")}\"\n[ -f RevTI ] && exit 7\nexit 3\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  std::string admin = ORVO_ADMIN;
  int status = std::system((admin + " launch " + tool.string()).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The nightly backup and a clerk's started at once: one backup runs, and the
// other launch says so, leaving the running one's marker and result alone.
TEST(LaunchTest, ASecondLaunchOfARunningToolSaysSoAndLeavesItsRunAlone) {
  TempDrive c;
  namespace fs = std::filesystem;
  const std::string admin = ORVO_ADMIN;
  ASSERT_EQ(std::system((admin + " newdb >/dev/null").c_str()), 0);
  // Held, the database keeps the first backup waiting at its start, so that
  // the two launches meet while it runs.
  std::optional<db::ExclusiveUse> retenida;
  retenida.emplace(kBasePrincipal);
  ASSERT_TRUE(retenida->Taken());
  std::vector<orvo::testing::Child> lanzadores;
  for (const char* errores : {"errores1", "errores2"}) {
    lanzadores.push_back(orvo::testing::Start(
        "/bin/sh", {"-c", "exec \"$0\" launch \"$1\" 1 2>\"$2\"", admin, ORVO_SNAPMAKE, c.Path(errores).string()}));
  }
  // The one refused ends at once; the other waits for the database.
  int rechazado = -1;
  for (int vuelta = 0; rechazado < 0 && vuelta < 3000; ++vuelta) {
    for (int i = 0; i < 2; ++i)
      if (!lanzadores[i].Running()) rechazado = i;
    process::Sleep(std::chrono::milliseconds(10));
  }
  ASSERT_GE(rechazado, 0) << "neither launch ended";
  EXPECT_EQ(lanzadores[rechazado].Wait(std::chrono::seconds(5)), 1);
  EXPECT_TRUE(lanzadores[1 - rechazado].Running());
  EXPECT_EQ(orvo::testing::ReadFile(c.Path(rechazado == 0 ? "errores1" : "errores2")),
            "Snapmake ya se está ejecutando desde la carpeta de programa " + c.ProgramFolder().string() +
                "; no se inicia otra vez.\n");
  retenida.reset();
  EXPECT_EQ(lanzadores[1 - rechazado].Wait(std::chrono::minutes(1)), 0);
  EXPECT_EQ(orvo::testing::ReadFile(c.ProgramFolder() / "crtd"), "ok\r\n");
  EXPECT_FALSE(fs::exists(c.ProgramFolder() / "RevSnapmake"));
  long principales = 0;
  for (const auto& entrada : fs::directory_iterator(c.Path("Quiravel/orvoBackup")))
    principales += entrada.path().filename().string().starts_with("QR1_");
  EXPECT_EQ(principales, 1) << "one backup set";

  // A tool started otherwise (by Snapload, by hand) counts as running too.
  auto aMano = orvo::testing::Start("/bin/sleep", {"30"});
  // The spawn returns once the new program is mapped, a moment before the
  // kernel has put its environment in place.
  const fs::path entorno = "/proc/" + std::to_string(aMano.Pid()) + "/environ";
  for (int i = 0; i < 500 && orvo::testing::ReadFile(entorno).empty(); ++i)
    process::Sleep(std::chrono::milliseconds(2));
  const fs::path dormido = fs::read_symlink("/proc/" + std::to_string(aMano.Pid()) + "/exe");
  // It has this test's program folder in its environment.
  EXPECT_EQ(EnCurso(dormido, c.ProgramFolder()), aMano.Pid());
  EXPECT_EQ(EnCurso(dormido, c.Root()), 0);
}

}  // namespace
}  // namespace orvo::admin
