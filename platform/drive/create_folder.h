// Making a folder that will hold data: its name reaches the disk in its
// parent before the call returns, so that files later synced in it are not
// lost with a folder that a power cut took away.
//
//   if (drive::CreateFolder(escena, 0700)) { ... }        // false: it was there already
//   drive::CreateFolders(drive::Map("C:\\Quiravel\\Quira")); // every missing level, outermost first
//
// A folder that exists is no error (false); anything else in its place is
// refused with EEXIST. The throwing forms throw err::FileError naming the
// folder whose making failed; the others set `ec` and leave the wording to
// the caller. `mode` is less the umask, as for any folder made.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <system_error>

namespace orvo::drive {

// Makes `folder` (whose parent exists) and syncs its parent. True when it
// was made here, false when it existed.
bool CreateFolder(const std::filesystem::path& folder, mode_t mode = 0777);
bool CreateFolder(const std::filesystem::path& folder, std::error_code& ec, mode_t mode = 0777) noexcept;

// Makes every missing folder of `folder`, each one's parent synced after it
// is made. True when the last was made here.
bool CreateFolders(const std::filesystem::path& folder, mode_t mode = 0777);
bool CreateFolders(const std::filesystem::path& folder, std::error_code& ec, mode_t mode = 0777) noexcept;

}  // namespace orvo::drive
