// Moving a file to a name of its own, never over a file already there, in a
// way that a power cut at any moment leaves the file whole under at least one
// of its two names.
//
// On one file system the move is a rename, which the file system carries out
// whole. Across file systems (a folder of C: mounted from another disk) the
// file is copied to a hidden temporary beside the new name; the copy reaches
// the disk, takes the new name, and that name reaches the disk in its folder;
// only then is the source removed and its folder synced. A cut before that
// leaves the source as it was (and at most a hidden temporary, or the copy
// under its new name beside it); never neither.
//
//   drive::MoveFile(viejo, carpeta / "poleo.txt");            // both folders on disk when it returns
//
//   for (...) drive::MoveFile(de, a, ec, drive::Durability::AtSyncFileSystem);
//   drive::SyncFolder(carpeta);                                // a run of renames made durable at its end
//
// A file already at the new name is refused with EEXIST and the source
// stays (one whose name differs only in letter case is the caller's to look
// for). The throwing form throws
// err::FileError naming the new name for EEXIST and otherwise the path whose
// call failed; the other form sets `ec` and leaves the wording to the caller.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/drive/whole_file.h"

namespace orvo::drive {

// With Durability::AtSyncFileSystem a rename's folders are left to the
// caller, who syncs them (SyncFolder, SyncFileSystem) once after a run of
// many moves. A move across file systems syncs the copy and both folders
// whatever is asked, since it removes a file.
void MoveFile(const std::filesystem::path& from, const std::filesystem::path& to,
              Durability durability = Durability::Now);
void MoveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec,
              Durability durability = Durability::Now) noexcept;

}  // namespace orvo::drive
