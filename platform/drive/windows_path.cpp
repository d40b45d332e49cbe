#include "platform/drive/windows_path.h"

#include <system_error>

#include "platform/drive/drive.h"

namespace orvo::drive {
namespace fs = std::filesystem;

namespace {

// `path` as a path below `root`; nothing when it is not below it.
std::optional<fs::path> Below(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative;
}

}  // namespace

std::optional<std::string> OnDriveC(const fs::path& path) {
  std::error_code ec;
  const fs::path root = fs::absolute(Root(), ec).lexically_normal();
  if (ec) return std::nullopt;
  // As spelt first: a name the system cannot take, or a link on the drive,
  // is named as the program reached it.
  std::optional<fs::path> relative = Below(fs::absolute(path, ec).lexically_normal(), root);
  if (!relative) {
    // Then as it lies on the disk: a path reached through a link to the drive.
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    relative = Below(real, realRoot);
  }
  if (!relative) return std::nullopt;
  return *relative == "." ? std::string("C:") : OnDriveCRelative(*relative);
}

std::string NameOf(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::string(path);
  std::optional<std::string> onC = OnDriveC(fs::path(std::string(path)));
  return onC ? *std::move(onC) : std::string(path);
}

std::string OnDriveCRelative(const fs::path& relative) {
  std::string text = "C:";
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    text += '\\';
    text += part.string();
  }
  return text;
}

}  // namespace orvo::drive
