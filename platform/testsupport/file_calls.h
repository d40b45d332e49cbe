// Test support: the calls a program makes on names and the syncs between
// them, in the order it made them, as strace sees them from outside: so that
// a test shows, without cutting the power, that each name was on disk in its
// folder before the program removed a source or said it was done.
//
//   auto traza = orvo::testing::TraceFileCalls(programa + " 1", {c.Path("Windows")}, &porque);
//   if (!traza) GTEST_SKIP() << porque;
//   auto colocado = traza->Find("renameat2", respaldo / archivo);
//   EXPECT_LT(colocado, traza->Find("fsync", respaldo, colocado));
//
// Folders given in `ownFileSystem` are seen by the command as file systems of
// their own (a tmpfs with their contents copied in, in a private mount
// namespace), so that a move between them and the rest is a move across file
// systems. What the command leaves in them is gone when it ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::testing {

struct FileCall {
  std::string name;                // "renameat2", "linkat", "unlink", "mkdir", "fsync", ...
  std::vector<std::string> paths;  // its path arguments and the paths of its descriptors, in order
  long result = 0;                 // what it returned (-1 when it failed)
  std::string line;                // as strace wrote it
};

struct FileCallTrace {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::vector<FileCall> calls;
  int status = -1;     // the command's exit status
  std::string output;  // what the command printed on both streams

  // The first successful call named `name` at or after `from` whose path
  // argument number `argument` (any when npos) is `path`; npos when none.
  std::size_t Find(std::string_view name, const std::filesystem::path& path, std::size_t from = 0,
                   std::size_t argument = npos) const;
  // The same for a path ending in `tail`.
  std::size_t FindEnding(std::string_view name, std::string_view tail, std::size_t from = 0,
                         std::size_t argument = npos) const;
  // Every call, one a line, for a failure's message.
  std::string Text() const;
};

// Runs `command` with /bin/sh under `strace -f`, at most `minutes`. Nullopt
// with the reason in `skip` when strace is missing, or private mounts are
// asked for and this process may not make them.
std::optional<FileCallTrace> TraceFileCalls(const std::string& command,
                                            const std::vector<std::filesystem::path>& ownFileSystem,
                                            std::string* skip, int minutes = 3);

}  // namespace orvo::testing
