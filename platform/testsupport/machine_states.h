// Test support: the states of the machine that the programs must say as what
// they are, made real for a folder (drive C:'s, in the tests): the folder on a
// small file system that is full to its last byte, or the folder's files on a
// file system of their own mounted read-only. Each lives in a mount namespace
// of this thread's own, which the programs a test starts from it inherit and
// nothing else on the machine sees; both need the right to make mounts (root,
// here and in CI), and say why not elsewhere.
//
//   FullDisk lleno(c.Root());
//   if (!lleno.Unavailable().empty()) GTEST_SKIP() << lleno.Unavailable();
//   ... run the program: every write that needs room fails with ENOSPC ...
//   lleno.Free();      // room again; the folder's files are the same files
//
// The folder's files are copied onto the full file system when it is made,
// and back (as they then stand) when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace orvo::testing {

class FullDisk {
 public:
  explicit FullDisk(const std::filesystem::path& folder);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Why the state could not be made; empty when it stands.
  const std::string& Unavailable() const { return unavailable_; }
  // Removes what filled the file system.
  void Free();

 private:
  std::filesystem::path folder_, saved_, filler_;
  std::string unavailable_;
};

class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::filesystem::path& folder);
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  const std::string& Unavailable() const { return unavailable_; }

 private:
  std::filesystem::path folder_;
  std::string unavailable_;
};

}  // namespace orvo::testing
