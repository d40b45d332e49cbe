// The regeneration's relocation of legacy punch files from folders on disks
// of their own (C:\Quira, C:\Windows\poleos), as strace sees it from outside:
// each copy is named and synced in its new folder before the legacy file is
// removed, and the legacy folder is synced after.
#include <gtest/gtest.h>

#include <string>

#include "platform/testsupport/commands.h"
#include "platform/testsupport/file_calls.h"
#include "platform/testsupport/temp_drive.h"
#include "schema/nueva_base.h"

namespace orvo::schema {
namespace {

namespace fs = std::filesystem;
using orvo::testing::FileCall;
using orvo::testing::FileCallTrace;
using orvo::testing::ReadFile;
using orvo::testing::WriteFile;

TEST(ReubicacionTest, APunchFileOnAnotherDiskLeavesItOnlyOnceItsCopyIsSyncedInItsNewFolder) {
  orvo::testing::TempDrive c;
  CreaBasePrincipal("Aceros del Norte");
  WriteFile(c.Path("Quira/sitio.IPL"), "sitio");
  WriteFile(c.Path("Windows/poleos/0101.dat"), "poleo");
  WriteFile(c.Path("Quiravel/Windows_poleos/choca.dat"), "ya estaba");
  WriteFile(c.Path("Windows/poleos/choca.dat"), "legado");
  std::string porque;
  const auto t = orvo::testing::TraceFileCalls(ORVO_REGENERATION_CHILD, {c.Path("Quira"), c.Path("Windows/poleos")},
                                               &porque);
  if (!t) GTEST_SKIP() << porque;
  ASSERT_EQ(t->status, 0) << t->output;

  struct Caso {
    const char* legado;
    const char* nuevo;
    const char* bytes;
  };
  for (const Caso& k : {Caso{"Quira/sitio.IPL", "Quiravel/Quira/sitio.IPL", "sitio"},
                        Caso{"Windows/poleos/0101.dat", "Quiravel/Windows_poleos/0101.dat", "poleo"}}) {
    SCOPED_TRACE(k.legado);
    const fs::path legado = c.Path(k.legado), nuevo = c.Path(k.nuevo);
    EXPECT_EQ(ReadFile(nuevo), k.bytes);
    const std::size_t copia = t->Find("", [&](const FileCall& l) {
      return l.name.starts_with("open") && !l.paths.empty() && fs::path(l.paths[0]).parent_path() == nuevo.parent_path() &&
             l.line.find("O_CREAT") != std::string::npos;
    });
    const std::size_t nombrado = t->LastNamed(nuevo);
    const std::size_t quitado = t->Find("", [&](const FileCall& l) { return l.name.starts_with("unlink") && l.Names(legado); });
    ASSERT_NE(copia, FileCallTrace::npos) << t->Text();
    ASSERT_NE(quitado, FileCallTrace::npos) << t->Text();
    EXPECT_LT(copia, nombrado);
    EXPECT_LT(t->Sync(t->calls[copia].paths.back(), copia), nombrado) << t->Text();
    EXPECT_LT(t->Sync(nuevo.parent_path(), nombrado), quitado) << t->Text();
    EXPECT_NE(t->Sync(legado.parent_path(), quitado), FileCallTrace::npos) << t->Text();
  }
  // Never over a file already there: the legacy one stays.
  EXPECT_EQ(t->Find("", [&](const FileCall& l) { return l.Names(c.Path("Windows/poleos/choca.dat")) && l.name.starts_with("unlink"); }),
            FileCallTrace::npos);
  EXPECT_EQ(ReadFile(c.Path("Quiravel/Windows_poleos/choca.dat")), "ya estaba");
}

}  // namespace
}  // namespace orvo::schema
