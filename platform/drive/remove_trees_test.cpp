#include "platform/drive/remove_trees.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testsupport/commands.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::drive {
namespace {
namespace fs = std::filesystem;
using orvo::testing::WriteFile;

// Enough files for every thread to take part, in folders within folders, a
// link to a folder outside, a lone file and a path that is not there.
TEST(RemoveTreesTest, RemovesEverythingGivenAndNothingALinkLeadsTo) {
  orvo::testing::TempDrive c;
  for (int i = 0; i < 700; ++i) {
    WriteFile(c.Path("escena/anteriores/" + std::to_string(i)), std::string(100 + i, 'x'));
    WriteFile(c.Path("escena/C/Quiravel/poleos/sub" + std::to_string(i % 7) + "/p" + std::to_string(i) + ".txt"), "p");
  }
  fs::create_directories(c.Path("escena/C/vacía"));
  WriteFile(c.Path("fuera/guardado.txt"), "se queda");
  fs::create_directory_symlink(c.Path("fuera"), c.Path("escena/C/enlace"));
  WriteFile(c.Path("escena/suelto.mdb"), "s");
  WriteFile(c.Path("escena/diario"), "se queda");

  std::error_code ec;
  RemoveTrees({c.Path("escena/anteriores"), c.Path("escena/C"), c.Path("escena/suelto.mdb"), c.Path("escena/no está")},
              ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(orvo::testing::ReadTree(c.Path("escena")), (std::map<std::string, std::string>{{"diario", "se queda"}}));
  EXPECT_EQ(orvo::testing::ReadFile(c.Path("fuera/guardado.txt")), "se queda");
}

}  // namespace
}  // namespace orvo::drive
