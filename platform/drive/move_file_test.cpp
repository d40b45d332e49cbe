/*
 * Tests MoveFile through both of its forms on a temporary drive: moves within a folder and between
 * folders under both durabilities, refusal of a file already at the new name, naming of a missing
 * source, and a move across file systems. The cross-file-system case runs in a forked child that
 * mounts a private tmpfs, and its findings come back to the parent as text through a pipe, so the
 * parent's test reports a failure or a skip.
 */
#include "platform/drive/move_file.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/testsupport/error_of.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::drive {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ErrorOf;
using orvo::testing::ReadFile;
using orvo::testing::WriteFile;

// Sorted so that comparing with an expected list does not depend on the order in which the
// directory iterator yields names.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MoveFileTest, MovesWithinAFolderAndBetweenFoldersKeepingTheBytes) {
  testing::TempDrive c;
  struct Case {
    const char* from;
    const char* to;
  };
  for (const Case& k : {Case{"a/uno.ipl", "a/dos.ipl"}, Case{"a/tres.ipl", "b/tres.ipl"}}) {
    WriteFile(c.Path(k.from), k.from);
    fs::create_directories(c.Path(k.to).parent_path());
    for (Durability d : {Durability::Now, Durability::AtSyncFileSystem}) {
      MoveFile(c.Path(k.from), c.Path(k.to), d);
      EXPECT_FALSE(fs::exists(c.Path(k.from))) << k.from;
      EXPECT_EQ(ReadFile(c.Path(k.to)), k.from);
      // Moving back leaves the source in place for the next durability, and also exercises the
      // reverse move.
      MoveFile(c.Path(k.to), c.Path(k.from), d);
    }
  }
}

TEST(MoveFileTest, NeverReplacesAFileAtTheNewNameAndLeavesBothAsTheyWere) {
  testing::TempDrive c;
  WriteFile(c.Path("a/poleo.dat"), "nuevo");
  WriteFile(c.Path("b/poleo.dat"), "ya estaba");
  // The throwing form must name the new name for EEXIST; the message is expected to show it in
  // drive form, C:\b\poleo.dat.
  auto e = ErrorOf([&] { MoveFile(c.Path("a/poleo.dat"), c.Path("b/poleo.dat")); });
  ASSERT_TRUE(e);
  EXPECT_NE(std::string(e->what()).find("C:\\b\\poleo.dat"), std::string::npos) << e->what();
  std::error_code ec;
  MoveFile(c.Path("a/poleo.dat"), c.Path("b/poleo.dat"), ec);
  EXPECT_EQ(ec, std::errc::file_exists);
  // Neither refused call touched either file.
  EXPECT_EQ(ReadFile(c.Path("a/poleo.dat")), "nuevo");
  EXPECT_EQ(ReadFile(c.Path("b/poleo.dat")), "ya estaba");
}

TEST(MoveFileTest, AMissingSourceIsNamedInTheError) {
  testing::TempDrive c;
  fs::create_directories(c.Path("b"));
  // A missing source is named in the error, and the destination folder stays empty, with no file
  // or temporary left in it.
  auto e = ErrorOf([&] { MoveFile(c.Path("a/falta.dat"), c.Path("b/falta.dat")); });
  ASSERT_TRUE(e);
  EXPECT_NE(std::string(e->what()).find("C:\\a\\falta.dat"), std::string::npos) << e->what();
  EXPECT_TRUE(fs::is_empty(c.Path("b")));
}

// Runs `body` in a child that sees `folder` as a tmpfs of its own; "" when
// all went well, else what went wrong, or "SKIP: why".
std::string OnAFileSystemOfItsOwn(const fs::path& folder, const std::function<std::string()>& body) {
  // The child writes its result string to pipe[1]; the parent reads it from pipe[0].
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    std::string found;
    // A new mount namespace made private keeps the tmpfs over `folder` visible to this child only,
    // so it goes away when the child exits; lacking the right to do this, the test is skipped
    // rather than failed.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("orvo", folder.c_str(), "tmpfs", 0, nullptr) != 0) {
      found = "SKIP: a tmpfs of its own needs root and a private mount namespace";
    } else {
      try {
        // An exception from the throwing MoveFile becomes the returned text, so it is reported as
        // a failure.
        found = body();
      } catch (const std::exception& e) {
        found = e.what();
      }
    }
    const ssize_t ignored = ::write(pipe[1], found.data(), found.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string found;
  char buffer[512];
  // EOF comes only when every write end is closed, which is why the parent closed its own copy of
  // pipe[1] first.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) found.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return found;
}

TEST(MoveFileTest, AcrossFileSystemsTheFileArrivesWholeWithItsModeAndTimeAndTheSourceGoes) {
  testing::TempDrive c;
  // 300000 bytes is more than one 64 KiB buffer, so the copy takes several rounds.
  const std::string bytes(300000, 'x');
  WriteFile(c.Path("Quira/sitio.ipl"), bytes);
  ::chmod(c.Path("Quira/sitio.ipl").c_str(), 0640);
  // A fixed time long past, so a kept time is told apart from the copy's own.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, c.Path("Quira/sitio.ipl").c_str(), times, 0);
  fs::create_directories(c.Path("otro"));
  const std::string found = OnAFileSystemOfItsOwn(c.Path("otro"), [&]() -> std::string {
    std::string wrong;
    // Written inside the child, this file lands on the tmpfs, so each move below crosses file
    // systems.
    WriteFile(c.Path("otro/ocupado.ipl"), "ya estaba");
    std::error_code ec;
    MoveFile(c.Path("Quira/sitio.ipl"), c.Path("otro/ocupado.ipl"), ec);
    if (ec != std::errc::file_exists) wrong += "an existing file was not refused: " + ec.message() + "\n";
    MoveFile(c.Path("Quira/sitio.ipl"), c.Path("otro/sitio.ipl"));
    struct stat st {};
    ::stat(c.Path("otro/sitio.ipl").c_str(), &st);
    if (ReadFile(c.Path("otro/sitio.ipl")) != bytes) wrong += "the bytes differ\n";
    if ((st.st_mode & 0777) != 0640) wrong += "the mode was not kept\n";
    if (st.st_mtim.tv_sec != 1000000000) wrong += "the time was not kept\n";
    if (fs::exists(c.Path("Quira/sitio.ipl"))) wrong += "the source stayed\n";
    if (ReadFile(c.Path("otro/ocupado.ipl")) != "ya estaba") wrong += "the existing file changed\n";
    // Only the two names remain: the copy's hidden temporary did not stay.
    if (Names(c.Path("otro")) != std::vector<std::string>{"ocupado.ipl", "sitio.ipl"}) wrong += "a temporary stayed\n";
    // The same move across file systems, in the other direction.
    MoveFile(c.Path("otro/sitio.ipl"), c.Path("Quira/sitio.ipl"));
    if (ReadFile(c.Path("Quira/sitio.ipl")) != bytes || fs::exists(c.Path("otro/sitio.ipl"))) wrong += "not back\n";
    return wrong;
  });
  if (found.starts_with("SKIP: ")) GTEST_SKIP() << found.substr(6);
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace orvo::drive
