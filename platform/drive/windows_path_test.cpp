#include "platform/drive/windows_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/drive/drive.h"
#include "platform/error/numbers.h"
#include "platform/testsupport/error_of.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::drive {
namespace {
namespace fs = std::filesystem;
using orvo::testing::TempDrive;

TEST(WindowsPathTest, NamesAPathOnTheDriveByItsCSpelling) {
  TempDrive c;
  fs::create_directories(c.Path("Quiravel/poleosInternet"));
  // A link to the drive from outside it.
  const fs::path enlace = c.ProgramFolder().parent_path() / "enlace";
  fs::create_symlink(c.Root(), enlace);
  struct Case {
    fs::path path;
    const char* windows;
  } cases[] = {
      {c.Root(), "C:"},
      {c.Path("Quiravel/Quiravel.mdb"), "C:\\Quiravel\\Quiravel.mdb"},
      {c.Path("Quiravel/poleosInternet/a.dat"), "C:\\Quiravel\\poleosInternet\\a.dat"},
      // Not there yet, and below a folder that is not there either.
      {c.Path("Nueva/Carpeta/b.txt"), "C:\\Nueva\\Carpeta\\b.txt"},
      {c.Path("Quiravel/../Windows/./ftpcnf.dll"), "C:\\Windows\\ftpcnf.dll"},
      {enlace / "Quiravel" / "x", "C:\\Quiravel\\x"},
      // A name longer than the system takes still has its C: spelling.
      {c.Path(std::string(300, 'n') + "/a.dat"), nullptr},
  };
  for (const Case& k : cases) {
    const std::string windows = k.windows ? k.windows : "C:\\" + std::string(300, 'n') + "\\a.dat";
    EXPECT_EQ(WindowsPath(k.path), windows) << k.path;
    EXPECT_EQ(NameOf(k.path.string()), windows) << k.path;
    if (!k.windows) continue;
    // And Map takes the name back where it came from.
    EXPECT_EQ(fs::weakly_canonical(Map(k.windows)), fs::weakly_canonical(k.path)) << k.windows;
  }
}

TEST(WindowsPathTest, APathOffTheDriveHasNoCSpellingAndIsNamedAsItStands) {
  TempDrive c;
  for (const fs::path& off : {c.Root().parent_path(), fs::path("/etc/passwd"), c.ProgramFolder() / "crtd",
                              fs::path(c.Root().string() + "x/y")}) {
    EXPECT_FALSE(OnDriveC(off)) << off;
    EXPECT_EQ(NameOf(off.string()), off.string());
    auto e = orvo::testing::ErrorOf([&] { WindowsPath(off); });
    ASSERT_TRUE(e) << off;
    EXPECT_EQ(e->number, err::kPathNotFound);
    EXPECT_EQ(std::string(e->what()), "No se ha encontrado la ruta de acceso: '" + off.string() + "'");
  }
  // Names that are no path on this machine stay as they are.
  for (const char* as : {"C:\\Quiravel\\Quiravel.mdb", "RevSnapmake", ""}) EXPECT_EQ(NameOf(as), as);
}

}  // namespace
}  // namespace orvo::drive
