/*
 * Checks that folders are made once with the requested mode, that every missing level is made, and
 * which error a file in the way gives.
 */
#include "platform/drive/create_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/error.h"
#include "platform/testsupport/error_of.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::drive {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ErrorOf;
using orvo::testing::WriteFile;

TEST(CreateFolderTest, MakesAFolderOnceAndTellsWhetherItWasThere) {
  testing::TempDrive c;
  EXPECT_TRUE(CreateFolder(c.Path("orvoBackup"), 0700));
  EXPECT_FALSE(CreateFolder(c.Path("orvoBackup")));
  struct stat st {};
  ASSERT_EQ(::stat(c.Path("orvoBackup").c_str(), &st), 0);
  // The 0700 mode passed when the folder was first made is kept.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CreateFolderTest, MakesEveryMissingLevel) {
  testing::TempDrive c;
  EXPECT_TRUE(CreateFolders(c.Path("Quiravel/Quira/sub/")));
  EXPECT_TRUE(fs::is_directory(c.Path("Quiravel/Quira/sub")));
  EXPECT_FALSE(CreateFolders(c.Path("Quiravel/Quira")));
}

TEST(CreateFolderTest, AFileInTheWayIsRefusedAsTheSystemRefusesIt) {
  testing::TempDrive c;
  WriteFile(c.Path("Quiravel"), "no es carpeta");
  std::error_code ec;
  EXPECT_FALSE(CreateFolder(c.Path("Quiravel"), ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  auto e = ErrorOf([&] { CreateFolders(c.Path("Quiravel/orvoBackup")); });
  ASSERT_TRUE(e);
  // The message names the level whose making failed, the inner one, not the file in its way.
  EXPECT_NE(std::string(e->what()).find("C:\\Quiravel\\orvoBackup"), std::string::npos) << e->what();
  EXPECT_FALSE(CreateFolders(c.Path("Quiravel/orvoBackup"), ec));
  // With the file as a parent, mkdir of the inner level fails with ENOTDIR; with the file as the
  // target itself, the next check shows EEXIST.
  EXPECT_EQ(ec, std::errc::not_a_directory);
  EXPECT_FALSE(CreateFolders(c.Path("Quiravel"), ec));
  EXPECT_EQ(ec, std::errc::file_exists);
}

}  // namespace
}  // namespace orvo::drive
