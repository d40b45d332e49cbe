// Removing whole trees of many files, such as the thousands of punch files
// that a restore leaves in its staging folder. Each unlink waits on the file
// system far longer than it works, so the files go several at a time, from a
// few threads; then the folders, innermost first.
//
//   std::error_code ec;
//   drive::RemoveTrees({escena / "anteriores", escena / "C"}, ec);   // both gone, or ec says why
//
// A path that does not exist is no error. On a failure the rest is still
// removed as far as it can be, and `ec` holds the first error met. Symbolic
// links are removed, never followed.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace orvo::drive {

void RemoveTrees(const std::vector<std::filesystem::path>& trees, std::error_code& ec) noexcept;

}  // namespace orvo::drive
