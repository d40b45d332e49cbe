// What a power cut right after "ok" would find: the order of the calls that
// Snapmake and a restore make on names, recorded from outside with strace.
// Every archive placed in the backup folder, and every file a restore moves
// across file systems, is synced in its folder before its source is removed
// and before the result file says "ok".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/respaldo_prueba.h"
#include "common/lanzamiento.h"
#include "platform/testsupport/commands.h"
#include "platform/testsupport/file_calls.h"

namespace orvo::backup {
namespace {

namespace fs = std::filesystem;
using orvo::testing::FileCall;
using orvo::testing::FileCallTrace;
using orvo::testing::Quote;
using orvo::testing::WriteFile;

constexpr std::size_t npos = FileCallTrace::npos;

// Each archive moved from a staging folder into the backup folder, with the
// index of the sync of the backup folder that follows it.
struct Colocado {
  std::string archivo;
  std::size_t en = npos;
  std::size_t sincronizado = npos;
};

std::vector<Colocado> Colocados(const FileCallTrace& t, const fs::path& respaldo) {
  std::vector<Colocado> colocados;
  for (std::size_t i = 0; i < t.calls.size(); ++i) {
    const FileCall& c = t.calls[i];
    if (c.result < 0 || !c.Places(respaldo) || !fs::path(c.paths[0]).parent_path().filename().string().starts_with("~respaldo_"))
      continue;
    colocados.push_back({fs::path(c.paths[1]).filename().string(), i, t.Sync(respaldo, i + 1)});
  }
  return colocados;
}

// The first "ok" after `desde`: the result file renamed into place.
std::size_t Resultado(const FileCallTrace& t, const fs::path& crtd, std::size_t desde) {
  return t.Find("", [&](const FileCall& c) { return c.name.starts_with("rename") && c.Names(crtd, 1); }, desde);
}

TEST(OrdenEnDiscoTest, TheFirstBackupSyncsItsFolderAndEachArchiveBeforeOk) {
  prueba::Prueba p;
  p.Llena();
  p.InstalaSnapmake();
  fs::remove_all(p.Respaldo());
  common::CreaMarcador(p.programa, common::kMarcadorSnapmake);
  std::string porque;
  const auto t = orvo::testing::TraceFileCalls(Quote(p.programa / "Snapmake") + " 1", {}, &porque);
  if (!t) GTEST_SKIP() << porque;
  ASSERT_EQ(t->status, 0) << t->output;
  ASSERT_EQ(p.Crtd(), "ok\r\n");
  const fs::path crtd = p.programa / "crtd";
  const std::size_t ok = t->LastNamed(crtd);

  // The backup folder made, then its name on disk in C:\Quiravel.
  const std::size_t hecha = t->Find("", [&](const FileCall& c) { return c.name.starts_with("mkdir") && c.Names(p.Respaldo()); });
  ASSERT_NE(hecha, npos) << t->Text();
  EXPECT_LT(t->Sync(p.c.Path("Quiravel"), hecha), ok) << t->Text();

  const auto colocados = Colocados(*t, p.Respaldo());
  ASSERT_EQ(colocados.size(), p.Respaldos().size()) << t->Text();
  for (const Colocado& c : colocados) {
    SCOPED_TRACE(c.archivo);
    EXPECT_LT(c.sincronizado, ok) << t->Text();
    // Nothing of it is removed before that: neither its new name nor its
    // staged one, had the move been a second name.
    const std::size_t quitado = t->Find("", [&](const FileCall& l) {
      return l.name.starts_with("unlink") && fs::path(l.paths.back()).filename() == c.archivo;
    }, c.en);
    EXPECT_TRUE(quitado == npos || quitado > c.sincronizado) << t->Text();
  }
}

TEST(OrdenEnDiscoTest, ARestoreAcrossFileSystemsRemovesNoFileBeforeItsCopyIsSyncedInItsFolder) {
  prueba::Prueba p;
  p.Llena();
  p.InstalaSnapmake();
  const std::string conjunto = p.NuevoRespaldo();
  ASSERT_FALSE(conjunto.empty());
  const fs::path windows = p.c.Path("Windows");
  const fs::path actual = windows / "ftpcnf.dll";
  WriteFile(actual, "otro.servidor\r\nusuario\r\nclave\r\n/\r\nsitio\r\n");
  const fs::path restaurado = p.programa / "ftpcnf_restaurado";
  std::string porque;
  // C:\Windows on a disk of its own: the current settings go aside into the
  // staging folder and the restored ones come in, each a copy.
  const auto t = orvo::testing::TraceFileCalls(std::string(ORVO_CUT_CHILD) + " carga " + Quote(conjunto) +
                                                   " 0 && cat " + Quote(actual) + " >" + Quote(restaurado),
                                               {windows}, &porque);
  if (!t) GTEST_SKIP() << porque;
  ASSERT_EQ(t->status, 0) << t->output << t->Text();
  EXPECT_EQ(orvo::testing::ReadFile(restaurado), "ftp.ejemplo\r\nusuario\r\nclave\r\n/\r\nsitio\r\n");
  const fs::path crtd = p.programa / "crtd";

  // The current file kept aside: its copy named in "anteriores" and synced
  // there before the file leaves C:\Windows, and C:\Windows synced after.
  const std::size_t aparte = t->Find("", [&](const FileCall& c) {
    return c.name.starts_with("rename") && c.paths.size() >= 2 &&
           fs::path(c.paths[1]).parent_path().filename() == "anteriores" && fs::path(c.paths[0]).filename().string().starts_with(".");
  });
  ASSERT_NE(aparte, npos) << t->Text();
  const fs::path anteriores = fs::path(t->calls[aparte].paths[1]).parent_path();
  const std::size_t quitado = t->Find("", [&](const FileCall& c) { return c.name.starts_with("unlink") && c.Names(actual); });
  ASSERT_NE(quitado, npos) << t->Text();
  EXPECT_LT(t->Sync(anteriores, aparte), quitado) << t->Text();
  const std::size_t windowsSincronizado = t->Sync(windows, quitado);
  EXPECT_NE(windowsSincronizado, npos) << t->Text();

  // The restored file: named in C:\Windows and synced there before its
  // staged copy goes.
  const std::size_t puesto = t->Find("", [&](const FileCall& c) {
    return c.name.starts_with("rename") && c.Names(actual, 1);
  }, quitado);
  ASSERT_NE(puesto, npos) << t->Text();
  const std::size_t sincronizado = t->Sync(windows, puesto);
  const std::size_t escena = t->Find("", [&](const FileCall& c) {
    return c.name.starts_with("unlink") && c.paths.back() != actual.string() && fs::path(c.paths.back()).filename() == "ftpcnf.dll";
  }, puesto);
  ASSERT_NE(escena, npos) << t->Text();
  EXPECT_LT(sincronizado, escena) << t->Text();
  const std::size_t ok = t->LastNamed(crtd);
  EXPECT_LT(t->Sync(fs::path(t->calls[escena].paths.back()).parent_path(), escena), ok) << t->Text();

  // The safety backup before it: its archives synced in the backup folder
  // before its "ok", which the restore waits for.
  const auto colocados = Colocados(*t, p.Respaldo());
  ASSERT_FALSE(colocados.empty()) << t->Text();
  for (const Colocado& c : colocados) EXPECT_LT(c.sincronizado, Resultado(*t, crtd, c.en)) << c.archivo << "\n" << t->Text();
  EXPECT_LT(colocados.back().en, aparte);
}

}  // namespace
}  // namespace orvo::backup
