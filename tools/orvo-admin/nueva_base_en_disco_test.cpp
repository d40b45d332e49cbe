// orvo-admin newdb as strace sees it from outside: the new C:\Quiravel is
// synced in C:\, and the database in C:\Quiravel, before it says "Base de
// datos creada".
#include <gtest/gtest.h>

#include <string>

#include "platform/testsupport/commands.h"
#include "platform/testsupport/file_calls.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::admin {
namespace {

using orvo::testing::FileCall;
using orvo::testing::FileCallTrace;

TEST(NuevaBaseEnDiscoTest, TheFolderAndTheDatabaseAreSyncedInTheirFoldersBeforeItSaysSo) {
  orvo::testing::TempDrive c;
  std::string porque;
  const auto t = orvo::testing::TraceFileCalls(std::string(ORVO_ADMIN) + " newdb --empresa Uno", {}, &porque, ",write");
  if (!t) GTEST_SKIP() << porque;
  ASSERT_EQ(t->status, 0) << t->output;
  ASSERT_NE(t->output.find("Base de datos creada"), std::string::npos) << t->output;
  const std::size_t dicho = t->Find("write", [](const FileCall& l) {
    return !l.paths.empty() && l.paths.size() >= 2 && l.paths[1].starts_with("Base de datos creada");
  });
  ASSERT_NE(dicho, FileCallTrace::npos) << t->Text();

  const std::size_t carpeta = t->Find("", [&](const FileCall& l) { return l.name.starts_with("mkdir") && l.Names(c.Path("Quiravel")); });
  ASSERT_NE(carpeta, FileCallTrace::npos) << t->Text();
  EXPECT_LT(t->Sync(c.Root(), carpeta), dicho) << t->Text();
  const std::size_t base = t->LastNamed(c.Path("Quiravel/Quiravel.mdb"));
  ASSERT_NE(base, FileCallTrace::npos) << t->Text();
  const std::size_t sincronizada = t->Sync(c.Path("Quiravel"), base);
  EXPECT_LT(sincronizada, dicho) << t->Text();
  // Its name in C:\ once more at the end, whoever made the folder.
  EXPECT_LT(t->Sync(c.Root(), sincronizada), dicho) << t->Text();
}

}  // namespace
}  // namespace orvo::admin
