/*
 * Tests the mapping from system errors to the run time's numbers and Spanish texts. Each table row
 * is checked through FileError, ReasonOf and Describe, so the three must agree. The read-only case
 * checks the extra state and that no permission wording slips in. A real std::filesystem exception
 * shows that the path it carries comes out by its C: spelling, with no English system text.
 */
#include "platform/error/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/error/numbers.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::err {
namespace {
namespace fs = std::filesystem;

TEST(FileErrorTest, ErrnoValuesBecomeRunTimeNumbersWithThePath) {
  struct Case { int errnum; int number; const char* words; } cases[] = {
      {ENOENT, kPathNotFound, "No se ha encontrado la ruta de acceso"},
      {ENOTDIR, kPathNotFound, "No se ha encontrado la ruta de acceso"},
      {ENAMETOOLONG, kBadFileName, "Nombre o número de archivo incorrecto"},
      {EACCES, kPermissionDenied, "Permiso denegado"},
      {EEXIST, kFileExists, "El archivo ya existe"},
      {ENOSPC, kDiskFull, "Disco lleno"},
      {EFBIG, kDiskFull, "Disco lleno"},
      {ENOMEM, kOutOfMemory, "Memoria insuficiente"},
      {EIO, kAccessError, "Error de acceso a la ruta o el archivo"},
  };
  for (const Case& k : cases) {
    // The path is already a C: name, so NameOf returns it unchanged and the expected text is
    // simply "<words>: 'C:\Quiravel\x'".
    RuntimeError e = FileError(std::error_code(k.errnum, std::generic_category()), "C:\\Quiravel\\x");
    EXPECT_EQ(e.number, k.number) << k.errnum;
    EXPECT_EQ(std::string(e.what()), std::string(k.words) + ": 'C:\\Quiravel\\x'");
    EXPECT_EQ(ReasonOf(k.errnum).number, k.number);
    EXPECT_EQ(ReasonOf(k.errnum).text, k.words);
    EXPECT_EQ(Describe(k.errnum), k.words);
  }
}

// A read-only file system is a state of the machine, which no permission
// would change: the message says what it is.
TEST(FileErrorTest, AReadOnlyFileSystemIsSaidAsSuch) {
  RuntimeError e = FileError(std::error_code(EROFS, std::generic_category()), "C:\\Quiravel\\orvoBackup");
  EXPECT_EQ(e.number, kAccessError);
  EXPECT_EQ(std::string(e.what()),
            "Error de acceso a la ruta o el archivo: 'C:\\Quiravel\\orvoBackup': el sistema de archivos es de sólo lectura");
  EXPECT_EQ(Describe(EROFS), "Error de acceso a la ruta o el archivo: el sistema de archivos es de sólo lectura");
  // The errno overload must give read-only as an access error, not as "Permiso denegado", whatever
  // path it names.
  EXPECT_EQ(std::string(FileError(EROFS, "/x").what()).find("Permiso"), std::string::npos);
}

TEST(FileErrorTest, FilesystemExceptionsKeepTheirPathInSpanish) {
  orvo::testing::TempDrive c;
  orvo::testing::WriteFile(c.Path("archivo"), "x");
  try {
    // Creating a folder below a regular file fails with ENOTDIR, which maps to 76. The exception's
    // first path is the one named.
    fs::create_directories(c.Path("archivo/sub"));
    ADD_FAILURE();
  } catch (const fs::filesystem_error& raw) {
    RuntimeError e = FileError(raw);
    EXPECT_EQ(e.number, kPathNotFound);
    std::string text = e.what();
    // Named by its C: path, as every message names a file on the drive.
    EXPECT_EQ(text, "No se ha encontrado la ruta de acceso: 'C:\\archivo\\sub'");
    EXPECT_EQ(text.find("Not a directory"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace orvo::err
