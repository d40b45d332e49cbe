// The way back from drive::Map: the Windows spelling ("C:\Quiravel\x.dat") of
// a path on this machine that lies on drive C:, so that every message names a
// file as the programs and their users know it, whatever layer reports it.
//
//   drive::WindowsPath(drive::Root() / "Quiravel" / "a.dat")   // "C:\Quiravel\a.dat"
//   drive::WindowsPath(drive::Root())                          // "C:"
//   drive::WindowsPath("/etc/passwd")                          // throws 76: no C: spelling
//   drive::NameOf("/etc/passwd")                               // "/etc/passwd", as it stands
//   drive::NameOf("C:\\Quiravel\\a.dat")                       // unchanged
//
// A path is first taken as it is spelt ("." and ".." folded), so a link on the
// drive is named as the program reached it; one that lies elsewhere is then
// taken as it lies on the disk, so a path reached through a link to the
// drive's folder is named the same. Names keep their letter case as given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/file_error.h"

namespace orvo::drive {

// The C: spelling of `path`, or nothing when it lies outside the drive (a
// relative path is taken from the working folder).
std::optional<std::string> OnDriveC(const std::filesystem::path& path);

// How a message names a file: an absolute path on the drive by its C:
// spelling; any other text (a C: path, a path off the drive, a relative name)
// as it stands.
std::string NameOf(std::string_view path);

// The C: spelling of a path that must lie on the drive, for calls that take
// Windows paths; the platform's path error (76) when it does not.
inline std::string WindowsPath(const std::filesystem::path& path) {
  if (std::optional<std::string> onC = OnDriveC(path)) return *std::move(onC);
  throw err::PathError(path.string());
}

// The Windows path on drive C: of a path relative to the drive's root:
// "Quiravel/Res/foto.jpg" -> "C:\Quiravel\Res\foto.jpg".
std::string OnDriveCRelative(const std::filesystem::path& relative);

}  // namespace orvo::drive
