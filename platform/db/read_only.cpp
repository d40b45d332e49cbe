/*
 * Tells the engine why it may not write a database file, and whether the file can be opened as
 * unchanging. WhyReadOnly and FolderWritable probe write access with access() on the file and its
 * folder. NothingElseCanWrite first requires the file's own mount to be read-only (statvfs), then
 * reads /proc/self/mountinfo and has its text overload check every mount of the file's device.
 * ImmutableUri builds the SQLite URI used once that check holds.
 */
#include "platform/db/read_only.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

namespace orvo::db::detail {
namespace fs = std::filesystem;
namespace {

// An empty parent, as for a bare file name, stands for the current folder, so access() is never
// asked about an empty path.
fs::path Folder(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

std::string WhyReadOnly(const fs::path& file) {
  const bool fileOk = ::access(file.c_str(), W_OK) == 0;
  // errno is saved at once because the next access() call may overwrite it; it matters only when
  // that call failed.
  const int fileErr = errno;
  const bool folderOk = ::access(Folder(file).c_str(), W_OK) == 0;
  const int folderErr = errno;
  if (fileOk && folderOk) return {};
  // A read-only file system is named before any permission denial, since it forbids writing
  // whatever the bits say.
  if ((!fileOk && fileErr == EROFS) || (!folderOk && folderErr == EROFS))
    return "el sistema de archivos donde está es de sólo lectura";
  if (!fileOk && !folderOk) return "no se permite escribir en el archivo ni en su carpeta";
  if (!folderOk) return "no se permite escribir en su carpeta";
  return "no se permite escribir en el archivo";
}

bool FolderWritable(const fs::path& file) { return ::access(Folder(file).c_str(), W_OK) == 0; }

bool NothingElseCanWrite(const fs::path& file) {
  struct statvfs fsInfo {};
  // A statvfs failure or a writable mount both mean "cannot tell it never changes", so false.
  if (::statvfs(file.c_str(), &fsInfo) != 0 || (fsInfo.f_flag & ST_RDONLY) == 0) return false;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::ifstream in("/proc/self/mountinfo");
  const std::string mountInfo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Unreadable mountinfo gives empty text, and the overload then returns false.
  return NothingElseCanWrite(mountInfo, major(st.st_dev), minor(st.st_dev));
}

bool NothingElseCanWrite(std::string_view mountInfo, unsigned deviceMajor, unsigned deviceMinor) {
  // File systems that live on a disk of this machine; a network share, FUSE
  // or an overlay of other folders may change under any mount of it.
  static const std::set<std::string, std::less<>> kLocal = {
      "btrfs", "cramfs", "erofs", "exfat", "ext2", "ext3", "ext4", "f2fs", "hfs", "hfsplus", "iso9660", "jfs",
      "msdos", "nilfs2", "ntfs", "ntfs3", "ramfs", "reiserfs", "romfs", "squashfs", "tmpfs", "udf", "vfat", "xfs"};
  // Device 8,1 becomes "8:1", the form of the third field in each mountinfo line.
  const std::string device = std::to_string(deviceMajor) + ":" + std::to_string(deviceMinor);
  bool found = false;
  std::istringstream lines{std::string(mountInfo)};
  for (std::string line; std::getline(lines, line);) {
    // "id parent major:minor root point options [optional...] - type source superoptions"
    std::istringstream fields(line);
    std::string id, parent, numbers;
    if (!(fields >> id >> parent >> numbers) || numbers != device) continue;
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) return false;
    std::istringstream super(line.substr(dash + 3));
    std::string type, source, options;
    if (!(super >> type >> source >> options)) return false;
    // The file system's own options, which every mount of it shares.
    const bool readOnly = ("," + options + ",").find(",ro,") != std::string::npos;
    // One mount of the device that is writable or not local settles it as false; a device never
    // listed leaves `found` false.
    if (!readOnly || !kLocal.contains(type)) return false;
    found = true;
  }
  return found;
}

std::string ImmutableUri(const fs::path& file) {
  std::string uri = "file:";
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  for (unsigned char c : (ec ? file : absolute).string()) {
    // Every other byte is percent-encoded on its own, so "ñ" gives "%C3%B1" and "?" gives "%3F",
    // which keeps it from starting the query.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri + "?immutable=1";
}

}  // namespace orvo::db::detail
