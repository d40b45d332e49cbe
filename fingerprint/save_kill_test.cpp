// A save of the template database killed (SIGKILL) part-way: the file holds
// the earlier save or the new one, whole, and a save run again gives the file
// of one uninterrupted save.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fingerprint/engine_fixture.h"
#include "platform/testsupport/child.h"
#include "platform/testsupport/second_process.h"
#include "platform/testsupport/temp_drive.h"

namespace huellix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFingers = "150";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

orvo::testing::Child Save(const fs::path& file, const fs::path& marker = {}, const std::string& uid = {}) {
  std::vector<std::string> args{file.string(), kFingers};
  if (!marker.empty() || !uid.empty()) args.push_back(marker.empty() ? "-" : marker.string());
  if (!uid.empty()) args.push_back(uid);
  return orvo::testing::Start(ORVO_FINGERPRINT_SAVE_CHILD, args);
}

class SaveKillTest : public testing::EngineTest {
 protected:
  orvo::testing::TempDrive drive_;
};

// Leftovers of killed saves: "<stem>.<pid>.<n>.tmp" beside the file; the
// stem when the name is one.
std::optional<std::string> StemOf(const std::string& name) {
  if (!name.ends_with(".tmp")) return std::nullopt;
  const std::size_t n = name.rfind('.', name.size() - 5);
  const std::size_t pid = n == std::string::npos || n == 0 ? std::string::npos : name.rfind('.', n - 1);
  if (pid == std::string::npos || pid == 0) return std::nullopt;
  return name.substr(0, pid);
}

TEST_F(SaveKillTest, AKilledSaveLeavesTheEarlierFileOrTheNewOneWhole) {
  auto whole = Save(drive_.Path("entera.db"));
  ASSERT_EQ(orvo::testing::WaitForEnd(whole), 0);
  const std::string saved = ReadAll(drive_.Path("entera.db"));

  for (int i = 0; i < 5; ++i) {
    const FingerprintId id = testing::Id(i + 1);
    ASSERT_EQ(FPSRegisterFP(testing::FingerTemplate(100 + i).data(), &id), FPS_OK);
  }
  // A short name, and one so long that its temporaries shorten it.
  for (const std::string& name : {std::string("huellas.db"), std::string(247, 'h') + ".db"}) {
    SCOPED_TRACE(name.size());
    const fs::path file = drive_.Path(name), marker = drive_.Path("marca");
    ASSERT_EQ(FPSSaveFPDB(file.c_str()), FPS_OK);
    const std::string earlier = ReadAll(file);

    // Killed at several points of its run of saves.
    for (int after : {0, 1, 3, 7, 15, 30}) {
      auto child = Save(file, marker);
      ASSERT_EQ(orvo::testing::KillAtMarker(child, marker, std::chrono::milliseconds{after}),
                orvo::testing::kKilled);
      const std::string now = ReadAll(file);
      EXPECT_TRUE(now == earlier || now == saved) << "killed " << after << " ms into its saves";
      EXPECT_EQ(FPSLoadFPDB(file.c_str()), FPS_OK);
    }
    // A kill between two saves leaves no temporary, and each saver removes
    // those of the dead: killed again until one is left, to see its name.
    const auto leftover = [&] {
      for (const auto& e : fs::directory_iterator(drive_.Root()))
        if (e.path().filename().string().ends_with(".tmp")) return true;
      return false;
    };
    for (int tries = 0; tries < 200 && !leftover(); ++tries) {
      auto child = Save(file, marker);
      ASSERT_EQ(orvo::testing::KillAtMarker(child, marker, std::chrono::milliseconds{tries % 20}),
                orvo::testing::kKilled);
    }
    fs::remove(marker);

    // Killed savers leave their temporaries, all named after the file and
    // within the limit; the name itself when it leaves room.
    std::optional<std::string> stem;
    for (const auto& e : fs::directory_iterator(drive_.Root())) {
      const std::string left = e.path().filename().string();
      if (left == name || left == "entera.db") continue;
      const auto its = StemOf(left);
      ASSERT_TRUE(its) << left;
      EXPECT_LE(left.size(), 255u);
      if (stem) {
        EXPECT_EQ(*its, *stem);
      }
      stem = its;
    }
    ASSERT_TRUE(stem) << "six killed savers left no temporary";
    if (name.size() < 200) {
      EXPECT_EQ(*stem, name);
    }
    EXPECT_LE(stem->size() + std::string(".4294967295.4294967295.tmp").size(), 255u) << *stem;

    // A temporary that a live saver may still be writing stays.
    const fs::path live = drive_.Path(*stem + "." + std::to_string(::getpid()) + ".999.tmp");
    std::ofstream(live) << "x";

    auto again = Save(file);
    ASSERT_EQ(orvo::testing::WaitForEnd(again), 0);
    EXPECT_EQ(ReadAll(file), saved);
    // What the killed saves left beside the file is gone with the next save.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(drive_.Root())) left.push_back(e.path().filename().string());
    std::vector<std::string> expected{"entera.db", name, live.filename().string()};
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    fs::remove(live);
    fs::remove(file);
  }
}

// A saver that may write the file but not its folder saves in place; killed
// at any point, it leaves a file that loads as the earlier database or the
// new one, and a save run again gives the file of one uninterrupted save.
TEST_F(SaveKillTest, AKilledSaveInAFolderTheSaverMayNotWriteLeavesALoadableFile) {
  auto whole = Save(drive_.Path("entera.db"));
  ASSERT_EQ(orvo::testing::WaitForEnd(whole), 0);
  const std::string saved = ReadAll(drive_.Path("entera.db"));

  const fs::path folder = drive_.Path("servicio"), file = folder / "huellas.db", signals = drive_.Path("senales");
  fs::create_directories(folder);
  fs::create_directories(signals);
  fs::permissions(signals, fs::perms::all);
  fs::permissions(drive_.Root(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  for (int i = 0; i < 5; ++i) {
    const FingerprintId id = testing::Id(i + 1);
    ASSERT_EQ(FPSRegisterFP(testing::FingerTemplate(100 + i).data(), &id), FPS_OK);
  }
  ASSERT_EQ(FPSSaveFPDB(file.c_str()), FPS_OK);
  // As root the saver is nobody, and the folder root's; otherwise the folder is the saver's own, locked.
  const bool root = ::geteuid() == 0;
  if (root) {
    for (fs::path p = drive_.Root().parent_path(); p != p.root_path(); p = p.parent_path()) {
      if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
        GTEST_SKIP() << "nobody cannot reach the test's folder through " << p;
    }
  }
  const std::string uid = root ? "65534" : "";
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  const fs::path marker = signals / "marca";
  for (int after : {0, 1, 2, 3, 5, 7, 10, 15, 30}) {
    auto child = Save(file, marker, uid);
    ASSERT_EQ(orvo::testing::KillAtMarker(child, marker, std::chrono::milliseconds{after}), orvo::testing::kKilled);
    ASSERT_EQ(FPSLoadFPDB(file.c_str()), FPS_OK) << "killed " << after << " ms into its saves";
    const std::int32_t count = FPSGetRegistedNum();
    EXPECT_TRUE(count == 5 || count == 150) << count;
  }
  auto again = Save(file, {}, uid);
  ASSERT_EQ(orvo::testing::WaitForEnd(again), 0);
  EXPECT_EQ(ReadAll(file), saved);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"huellas.db"});
  fs::permissions(folder, fs::perms::owner_all);
}

// The system calls of a save, first of a new file and then over it: the
// folder is synced after the rename that places the file, before the saver
// ends with 0.
TEST_F(SaveKillTest, ASaveSyncsTheFolderAfterItPlacesTheFile) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace to watch the system calls";
  const fs::path folder = drive_.Path("huellas"), file = folder / "huellas.db", calls = drive_.Path("llamadas");
  fs::create_directories(folder);
  for (const char* which : {"a new file", "over the file"}) {
    SCOPED_TRACE(which);
    fs::remove_all(calls);
    fs::create_directories(calls);
    // One log per thread, so that no call is split by another thread's. The
    // leak checker of a sanitizer build cannot run under a tracer.
    auto traced = orvo::testing::Start(
        "/usr/bin/strace", {"-ff", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", (calls / "hilo").string(), "-e",
                            "trace=rename,renameat,renameat2,openat,fsync,exit_group", ORVO_FINGERPRINT_SAVE_CHILD,
                            file.string(), "3"});
    const int status = orvo::testing::WaitForEnd(traced);
    std::string all;
    for (const auto& e : fs::directory_iterator(calls)) all += ReadAll(e.path()) + "----\n";
    if (status != 0 && all.find("rename") == std::string::npos) GTEST_SKIP() << "strace cannot trace here: " << all;
    ASSERT_EQ(status, 0) << all;
    // In the saving thread: the rename of a temporary onto the file, the
    // folder opened after it, its sync, the end.
    const auto succeeded = [](const std::string& line, const std::string& result) {
      return line.size() > result.size() && line.ends_with("= " + result);
    };
    int step = 0;
    for (const auto& e : fs::directory_iterator(calls)) {
      std::istringstream lines(ReadAll(e.path()));
      std::string descriptor;
      for (std::string line; step < 4 && std::getline(lines, line);) {
        if (step == 0 && line.find("rename") != std::string::npos &&
            line.find(".tmp\", \"" + file.string() + "\"") != std::string::npos && succeeded(line, "0")) {
          step = 1;
        } else if (step == 1 && line.find("openat(AT_FDCWD, \"" + folder.string() + "\", ") != std::string::npos &&
                   line.find("O_DIRECTORY") != std::string::npos && line.find(") = ") != std::string::npos) {
          descriptor = line.substr(line.rfind("= ") + 2);
          step = 2;
        } else if (step == 2 && line.find("fsync(" + descriptor + ")") != std::string::npos && succeeded(line, "0")) {
          step = 3;
        } else if (step == 3 && line.find("exit_group(0)") != std::string::npos) {
          step = 4;
        }
      }
      if (step < 4) step = 0;
    }
    EXPECT_EQ(step, 4) << all;
  }
}

}  // namespace
}  // namespace huellix
