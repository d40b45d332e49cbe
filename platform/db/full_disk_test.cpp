// A database on a full disk: the file is sound, and the open says the state
// of the machine, not damage, and leaves nothing of its own beside the file.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "platform/error/numbers.h"
#include "platform/testsupport/error_of.h"
#include "platform/testsupport/machine_states.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::db {
namespace {
namespace fs = std::filesystem;

constexpr const char* kAux = "C:\\Quiravel\\Auxiliar.mdb";

TEST(FullDiskTest, TheFirstReadSaysDiskFullNamingTheFileAndLeavesNoLogOrIndex) {
  orvo::testing::TempDrive c;
  fs::create_directories(c.Path("Quiravel"));
  {
    auto d = Database::Create(kAux, ";LANGID=0x0409;CP=1252;COUNTRY=0");
    d.Append({"Faltas", {{"Empleado", Type::Long}}});
    d.Close();
    Connection cn;
    cn.OpenFile(kAux, "");
    cn.Execute("INSERT INTO Faltas VALUES (7)");
    cn.Close();
  }
  const auto companions = [&] {
    std::string found;
    for (const char* suffix : {"-wal", "-shm"})
      if (fs::exists(c.Path(std::string("Quiravel/Auxiliar.mdb") + suffix))) found += suffix;
    return found;
  };
  ASSERT_EQ(companions(), "");

  orvo::testing::FullDisk lleno(c.Root());
  if (!lleno.Unavailable().empty()) GTEST_SKIP() << lleno.Unavailable();
  Connection cn;
  const auto e = orvo::testing::ErrorOf([&] { cn.OpenFile(kAux, ""); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number, err::kDiskFull);
  EXPECT_EQ(std::string(e->what()), "Disco lleno: 'C:\\Quiravel\\Auxiliar.mdb'");
  EXPECT_EQ(companions(), "");

  // With room again the same file opens, as sound as it was.
  lleno.Free();
  cn.OpenFile(kAux, "");
  Recordset rs(cn);
  rs.Open("SELECT Empleado FROM Faltas");
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(AsInteger(rs.Field("Empleado")), 7);
  rs.Close();
  cn.Close();
  EXPECT_EQ(companions(), "");
}

}  // namespace
}  // namespace orvo::db
