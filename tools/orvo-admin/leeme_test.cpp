// The README's shift example, run as a user pastes it: its commands in a shell
// in a source folder whose build/bin holds orvo-admin, on a new main database,
// print what the README says they print.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/testsupport/temp_drive.h"

namespace {
namespace fs = std::filesystem;
using orvo::testing::ReadFile;
using orvo::testing::TempDrive;
using orvo::testing::WriteFile;

// The text of the first fenced block at or after `from` in `text`; `from`
// moves past it.
std::string Bloque(const std::string& text, std::size_t& from) {
  const std::size_t open = text.find("```", from);
  if (open == std::string::npos) return {};
  const std::size_t start = text.find('\n', open);
  const std::size_t end = text.find("\n```", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  from = end + 4;
  return text.substr(start + 1, end - start);
}

TEST(Leeme, TheShiftExampleClassifiesADayAndANightPunchAsItSays) {
  TempDrive c;
  const std::string readme = ReadFile(fs::path(ORVO_SOURCE_DIR) / "README.md");
  std::size_t marca = readme.find("<!-- run by tools/orvo-admin/leeme_test -->");
  ASSERT_NE(marca, std::string::npos) << "the README's shift example is marked";
  const std::string ordenes = Bloque(readme, marca);
  const std::string dice = Bloque(readme, marca);
  ASSERT_NE(ordenes.find("orvo-admin classify"), std::string::npos) << ordenes;
  ASSERT_NE(dice.find(" -> "), std::string::npos) << dice;

  fs::create_directories(c.Path("fuente/build/bin"));
  fs::create_symlink(ORVO_ADMIN, c.Path("fuente/build/bin/orvo-admin"));
  WriteFile(c.Path("ejemplo.sh"), "set -e\n" + ordenes);
  const std::string orden = "cd '" + c.Path("fuente").string() + "' && build/bin/orvo-admin newdb >/dev/null && " +
                            "bash '" + c.Path("ejemplo.sh").string() + "' >'" + c.Path("salida").string() +
                            "' 2>&1";
  const int status = std::system(orden.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(c.Path("salida"));
  EXPECT_EQ(ReadFile(c.Path("salida")), dice);
}

}  // namespace
