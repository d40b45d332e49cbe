/*
 * Turns errno values and std::error_code into the run time's numbered Reasons, and builds
 * RuntimeErrors whose text names the file through drive::NameOf. The only errno mapping is the
 * switch in ReasonOf(int). The error_code overload sends generic and system codes through it, and
 * every FileError overload ends in Named.
 */
#include "platform/error/file_error.h"

#include <cerrno>
#include <string>

#include "platform/drive/windows_path.h"
#include "platform/error/numbers.h"

namespace orvo::err {

namespace {

Reason Of(int number) { return {number, Text(number)}; }

// The path is spelt by NameOf, so a path on the drive reads as C:\…. A Reason's state follows the
// quoted name; in this code only EROFS has one.
RuntimeError Named(Reason reason, std::string_view path) {
  std::string description = std::string(reason.text) + ": '" + drive::NameOf(path) + "'";
  if (!reason.state.empty()) description += ": " + std::string(reason.state);
  return RuntimeError(reason.number, description);
}

}  // namespace

Reason ReasonOf(int errnum) {
  switch (errnum) {
    case ENOMEM: return Of(kOutOfMemory);
    case ENAMETOOLONG: return Of(kBadFileName);
    case EEXIST: return Of(kFileExists);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Of(kDiskFull);
    // Read-only keeps 75 but adds a state, because no permission change would fix it. This is the
    // one case not built with Of.
    case EROFS: return {kAccessError, Text(kAccessError), "el sistema de archivos es de sólo lectura"};
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EBUSY: return Of(kPermissionDenied);
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return Of(kPathNotFound);
    default: return Of(kAccessError);
  }
}

Reason ReasonOf(const std::error_code& ec) {
  // Codes of any other category are not errno values, so their value is never looked up in the
  // switch. They all become 75.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) return ReasonOf(ec.value());
  return Of(kAccessError);
}

std::string Describe(int errnum) {
  const Reason reason = ReasonOf(errnum);
  // Describe(EROFS) gives "<text of 75>: el sistema de archivos es de sólo lectura", while
  // Describe(ENOENT) gives the text alone.
  return reason.state.empty() ? std::string(reason.text) : std::string(reason.text) + ": " + std::string(reason.state);
}

RuntimeError FileError(const std::error_code& ec, std::string_view path) { return Named(ReasonOf(ec), path); }

RuntimeError FileError(int errnum, const std::filesystem::path& path) { return Named(ReasonOf(errnum), path.string()); }

RuntimeError FileError(const std::filesystem::filesystem_error& e) { return FileError(e.code(), e.path1().string()); }

// Not built with Named: the quoted name sits inside the sentence, after "el archivo".
RuntimeError FileInUse(std::string_view path) {
  return RuntimeError(kPermissionDenied, std::string(Text(kPermissionDenied)) + ": el archivo '" + drive::NameOf(path) +
                                             "' está en uso por otro programa.");
}

RuntimeError FileNotFound(std::string_view path) { return Named(Of(kFileNotFound), path); }

RuntimeError PathError(std::string_view path) { return Named(Of(kPathNotFound), path); }

}  // namespace orvo::err
