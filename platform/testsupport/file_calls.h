// Test support: the calls a program makes on names and the syncs between
// them, in the order it made them, as strace sees them from outside: so that
// a test shows, without cutting the power, that each name was on disk in its
// folder before the program removed a source or said it was done.
//
//   auto traza = orvo::testing::TraceFileCalls(programa + " 1", {c.Path("Windows")}, &porque);
//   if (!traza) GTEST_SKIP() << porque;
//   auto colocado = traza->Find("", [&](const FileCall& c) { return c.Places(respaldo); });
//   EXPECT_LT(traza->Sync(respaldo, colocado), traza->LastNamed(programa / "crtd"));
//
// Folders given in `ownFileSystem` are seen by the command as file systems of
// their own (a tmpfs with their contents copied in, in a private mount
// namespace), so that a move between them and the rest is a move across file
// systems. What the command leaves in them is gone when it ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::testing {

struct FileCall {
  std::string name;                // "renameat2", "linkat", "unlink", "mkdir", "fsync", ...
  std::vector<std::string> paths;  // its quoted arguments and the paths of its descriptors, in order
  long result = 0;                 // what it returned (-1 when it failed)
  std::string line;                // as strace wrote it

  // Whether a path argument (the `argument`th, or any when npos) is `path`.
  bool Names(const std::filesystem::path& path, std::size_t argument = static_cast<std::size_t>(-1)) const;
  // Whether a renaming or linking call gave a name in `folder` (and took it from `from` when given).
  bool Places(const std::filesystem::path& folder, const std::filesystem::path& from = {}) const;
};

struct FileCallTrace {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::vector<FileCall> calls;
  int status = -1;     // the command's exit status
  std::string output;  // what the command printed on both streams

  // The first successful call at or after `from` named `name` (any name when
  // empty) for which `match` holds; npos when none.
  std::size_t Find(std::string_view name, const std::function<bool(const FileCall&)>& match, std::size_t from = 0) const;
  // The first successful sync of `path` (a file or a folder) at or after `from`.
  std::size_t Sync(const std::filesystem::path& path, std::size_t from = 0) const;
  // The last renaming call that gave a file the name `path`; npos when none.
  std::size_t LastNamed(const std::filesystem::path& path) const;
  // Every call, one a line, for a failure's message.
  std::string Text() const;
};

// Runs `command` with /bin/sh under `strace -f`, at most `minutes`. Nullopt
// with the reason in `skip` when strace is missing, or private mounts are
// asked for and this process may not make them.
// `alsoTrace`: more calls to record (",write" for what it prints).
std::optional<FileCallTrace> TraceFileCalls(const std::string& command,
                                            const std::vector<std::filesystem::path>& ownFileSystem,
                                            std::string* skip, const std::string& alsoTrace = "",
                                            int minutes = 3);

}  // namespace orvo::testing
