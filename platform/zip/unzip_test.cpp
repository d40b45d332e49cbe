/*
 * Tests Wiz_SingleEntryUnzip from end to end. Each test writes files under a temporary drive and
 * packs them, either with the Info-ZIP command or with libzip when it needs entry names Info-ZIP
 * would not write. It then extracts into C:\destino and checks the returned code, the resulting
 * tree and the text gathered by the print callback. SetUp installs the print callback and the
 * default options. Unzip clears the gathered text and points the options at the archive, so a test
 * may change options or callbacks between calls. The last tests cover DescribeZipError's Spanish
 * texts and the version report.
 */
#include "platform/zip/unzip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/testsupport/commands.h"
#include "platform/testsupport/temp_drive.h"
#include "platform/zip/inflate_whole.h"
#include "platform/zip/zip_error.h"
#include "platform/zip/result.h"

namespace orvo::zip {
namespace {
namespace fs = std::filesystem;
using orvo::testing::ReadFile;
using orvo::testing::ReadTree;
using orvo::testing::TempDrive;
using orvo::testing::WriteFile;

class UnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every message is appended to printed, so tests can search it for entry names and for the
    // Spanish words of each problem.
    functions.print = [this](const char* text, unsigned long) {
      printed += text;
      return 0;
    };
    // Overwriting is the default, so an older file already at the destination is replaced unless a
    // test turns this off.
    options.overwriteFiles = 1;
    // Tests read this folder back as c.Path("destino"), so C: names the temporary drive's root.
    options.extractDir = "C:\\destino";
  }

  // An archive made by Info-ZIP's zip from names under the drive (given to
  // the shell as they are, in the order they go into the archive).
  fs::path InfoZip(const std::string& names, const std::string& flags, const std::string& name = "iz.zip") {
    const fs::path archive = c.Path(name);
    std::string log;
    // EXPECT rather than ASSERT, because the helper returns a value. A failed creation prints the
    // shell log and the test goes on to fail on the missing archive.
    EXPECT_TRUE(orvo::testing::InfoZipCreate(c.Root(), archive, names, flags, &log)) << log;
    return archive;
  }

  // An archive written through libzip with entries named as given.
  fs::path Crafted(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& name,
                   const std::string& linkEntry = "") {
    const fs::path archive = c.Path(name);
    int error = 0;
    // ZIP_TRUNCATE lets a test reuse a name and get a fresh archive.
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(za, nullptr);
    for (const auto& [entry, bytes] : entries) {
      // With freep 0, libzip does not take the buffer, and it reads the bytes only at zip_close.
      // The caller's entries must therefore stay alive until this helper returns.
      zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
      // ZIP_FL_ENC_RAW stores the name bytes exactly as given, so names with "..", backslashes or
      // drive letters reach the archive unchanged.
      const zip_int64_t i = zip_file_add(za, entry.c_str(), s, ZIP_FL_ENC_RAW);
      EXPECT_GE(i, 0) << entry;
      if (entry == linkEntry) {
        // A Unix mode goes in the upper 16 bits of the external attributes. S_IFLNK marks the
        // entry as a symbolic link whose content is its target, for example "/etc/passwd" in the
        // refusal test.
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
      }
    }
    // libzip writes the archive only here, at close.
    EXPECT_EQ(zip_close(za), 0);
    return archive;
  }

  int Unzip(const fs::path& archive) {
    printed.clear();
    // The archive is named as the program would see it. For example, c.Path("iz.zip") becomes
    // "C:\iz.zip".
    options.zipFileName = "C:\\" + archive.lexically_relative(c.Root()).string();
    return Wiz_SingleEntryUnzip(options, functions);
  }

  TempDrive c;
  UnzipOptions options;
  UnzipUserFunctions functions;
  std::string printed;
};

// The comparison covers the whole tree, so the empty folder "vacía" and the accented names must
// all come out too.
TEST_F(UnzipTest, InfoZipArchiveWithFoldersKept) {
  WriteFile(c.Path("fuente/Quiravel/Quiravel.mdb"), "base");
  WriteFile(c.Path("fuente/Quiravel/Año 2026/señal.txt"), "ñ");
  fs::create_directories(c.Path("fuente/Quiravel/vacía"));
  const fs::path archive = InfoZip("fuente", "-r");
  ASSERT_EQ(Unzip(archive), kOk) << printed;
  auto expected = ReadTree(c.Path("fuente"));
  auto got = ReadTree(c.Path("destino/fuente"));
  EXPECT_EQ(got, expected);
  // The printed list must name the extracted entry in its UTF-8 form.
  EXPECT_NE(printed.find("señal.txt"), std::string::npos) << printed;
}

TEST_F(UnzipTest, InfoZipArchiveWithFoldersDropped) {
  WriteFile(c.Path("fuente/a.txt"), "a");
  WriteFile(c.Path("fuente/sub/b.txt"), "b");
  WriteFile(c.Path("fuente/sub/más/ç.txt"), "c");
  // With folders dropped, files from every depth land directly in destino under their bare names.
  options.honorDirectories = 0;
  ASSERT_EQ(Unzip(InfoZip("fuente", "-r")), kOk) << printed;
  const std::map<std::string, std::string> expected = {{"a.txt", "a"}, {"b.txt", "b"}, {"ç.txt", "c"}};
  EXPECT_EQ(ReadTree(c.Path("destino")), expected);
}

TEST_F(UnzipTest, KeepsTheEntryTimesAndFindsFoldersIgnoringCase) {
  WriteFile(c.Path("fuente/Quiravel/x.mdb"), "x");
  // A fixed modification time, checked after extraction to prove the entry's time was applied.
  const struct timespec times[2] = {{1234567891, 0}, {1234567891, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, c.Path("fuente/Quiravel/x.mdb").c_str(), times, 0), 0);
  const fs::path archive = InfoZip("fuente", "-r");
  // The same folders and file already exist with other letter case. Extraction must find and reuse
  // them rather than create "fuente/Quiravel" beside them.
  WriteFile(c.Path("destino/FUENTE/quiravel/X.MDB"), "anterior");
  ASSERT_EQ(Unzip(archive), kOk) << printed;
  struct stat st;
  ASSERT_EQ(::stat(c.Path("destino/FUENTE/quiravel/X.MDB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1234567891);
  // The existing folders and file were used, as Windows would: no second copy.
  EXPECT_EQ(ReadTree(c.Path("destino")),
            (std::map<std::string, std::string>{{"FUENTE/", ""}, {"FUENTE/quiravel/", ""}, {"FUENTE/quiravel/X.MDB", "x"}}));
}

// Each crafted name tries a different way out of the destination: a relative climb, a climb after
// a folder, an absolute path, a drive letter, a backslash climb, and a symbolic link.
TEST_F(UnzipTest, RefusesEntriesThatLeaveTheFolderAndExtractsTheRest) {
  // An absolute name that stays inside this test's own folder.
  const std::string absoluto = c.Path("absoluto.txt").string();
  const fs::path archive = Crafted({{"bien.txt", "ok"},
                                    {"../fuera.txt", "x"},
                                    {"sub/../../fuera2.txt", "x"},
                                    {absoluto, "x"},
                                    {"C:\\Windows\\unidad.txt", "x"},
                                    {"..\\fuera3.txt", "x"},
                                    {"enlace", "/etc/passwd"}},
                                   "malo.zip", "enlace");
  // kWarning rather than an error: refused entries are reported while the good one is still
  // extracted.
  EXPECT_EQ(Unzip(archive), kWarning) << printed;
  EXPECT_EQ(ReadTree(c.Path("destino")), (std::map<std::string, std::string>{{"bien.txt", "ok"}}));
  // Checks that no escaping entry was written, neither outside the destination nor as the link
  // inside it.
  for (const char* f : {"fuera.txt", "fuera2.txt", "fuera3.txt", "destino/enlace"}) EXPECT_FALSE(fs::exists(c.Path(f))) << f;
  EXPECT_FALSE(fs::exists(absoluto));
  // Each refusal's Spanish reason must appear in the printed text.
  for (const char* why : {"\"..\"", "absoluto", "letra de unidad", "enlace"}) {
    EXPECT_NE(printed.find(why), std::string::npos) << why << "\n" << printed;
  }
}

TEST_F(UnzipTest, AFolderNameTheSystemRefusesIsThatEntrysProblemOnly) {
  // Longer than a file name may be (found by fuzzing: the lookup threw).
  const std::string largo(300, 'a');
  const fs::path archive = Crafted({{largo + "/dentro.txt", "x"}, {"bien.txt", "ok"}}, "largo.zip");
  // The failure yields kWriteError, yet extraction goes on to the next entry.
  EXPECT_EQ(Unzip(archive), kWriteError) << printed;
  EXPECT_EQ(ReadTree(c.Path("destino")), (std::map<std::string, std::string>{{"bien.txt", "ok"}}));
  EXPECT_NE(printed.find(largo), std::string::npos) << printed;
}

TEST_F(UnzipTest, AFileEntryNamedOnlyByDotsIsRefused) {
  // Found by fuzzing: no name was left to write the file under.
  const fs::path archive = Crafted({{".", "x"}, {"./.\\.", "y"}, {"bien.txt", "ok"}}, "puntos.zip");
  EXPECT_EQ(Unzip(archive), kWarning) << printed;
  EXPECT_EQ(ReadTree(c.Path("destino")), (std::map<std::string, std::string>{{"bien.txt", "ok"}}));
  // The printed reason says the name is empty.
  EXPECT_NE(printed.find("vacío"), std::string::npos) << printed;
}

TEST_F(UnzipTest, DamagedEntryFailsAndLeavesTheOldFile) {
  std::string data(100000, '\0');
  // The bytes repeat every 251 positions.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  WriteFile(c.Path("fuente/datos.bin"), data);
  const fs::path archive = InfoZip("fuente", "-r -0");  // stored, so a flipped byte reaches the CRC check
  std::string bytes = ReadFile(archive);
  // Because of that repetition, find lands on the slice's first copy inside the stored data, not
  // necessarily at offset 5000. Any byte of the data serves the test.
  const std::size_t at = bytes.find(data.substr(5000, 64));
  ASSERT_NE(at, std::string::npos);
  // Flipping one byte keeps every size intact, so only the CRC check can notice.
  bytes[at] ^= 0x55;
  WriteFile(archive, bytes);
  // An old file at the target must survive a failed extraction.
  WriteFile(c.Path("destino/fuente/datos.bin"), "anterior");
  EXPECT_EQ(Unzip(archive), kDamaged);
  EXPECT_NE(printed.find("CRC"), std::string::npos) << printed;
  EXPECT_EQ(ReadFile(c.Path("destino/fuente/datos.bin")), "anterior");
  // Only datos.bin may be present, with no partial or temporary file left beside it.
  EXPECT_EQ(ReadTree(c.Path("destino/fuente")).size(), 1u);  // no temporary left behind
  // Test mode must detect the same damage without writing anything.
  options.test = 1;
  EXPECT_EQ(Unzip(archive), kDamaged);
}

// Compressed data that inflate refuses is reported in Spanish, as are every
// other error of the library and of zlib under it.
TEST_F(UnzipTest, DamagedCompressedDataIsReportedInSpanish) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += "linea " + std::to_string(i * 7919 % 10007) + "\r\n";
  WriteFile(c.Path("fuente/datos.txt"), data);
  const fs::path archive = InfoZip("fuente", "-r -6");
  std::string bytes = ReadFile(archive);
  // Overwrites 64 bytes near the start of the archive with 0xff, so the inflate step fails.
  for (std::size_t i = 200; i < 264; ++i) bytes[i] = '\xff';
  WriteFile(archive, bytes);
  EXPECT_EQ(Unzip(archive), kDamaged);
  // libzip's own English wording must not leak into the output.
  EXPECT_EQ(printed.find("Zlib"), std::string::npos) << printed;
  EXPECT_NE(printed.find("dañad"), std::string::npos) << printed;

  EXPECT_EQ(DescribeZipError(ZIP_ER_ZLIB, Z_DATA_ERROR), "los datos comprimidos están dañados");
  // Walks every libzip code from ZIP_ER_MULTIDISK to ZIP_ER_CANCELLED. No Spanish description may
  // contain the English text that libzip gives for the same code.
  for (int code = ZIP_ER_MULTIDISK; code <= ZIP_ER_CANCELLED; ++code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // zip_error_strerror's text belongs to e and is released by zip_error_fini, so it is copied
    // into a std::string first.
    const std::string english = zip_error_strerror(&e);
    zip_error_fini(&e);
    EXPECT_EQ(DescribeZipError(code, 0).find(english), std::string::npos) << code << ": " << english;
  }
}

// Entries of a megabyte and more are inflated whole into the file; they
// must come out as the streamed ones do, from every kind of archive that
// Info-ZIP makes: sizes in the headers, in a data descriptor after the data
// (a stream from standard input, with 64-bit sizes), stored without
// compression.
std::string Punches(std::uint64_t bytes) {
  std::string data;
  // Appends text lines until the size reaches at least bytes. The result overshoots by less than
  // one line.
  for (std::uint32_t i = 0; data.size() < bytes; ++i) {
    data += "2026 02 " + std::to_string(10 + i % 18) + "," + std::to_string(1000 + i * 7919 % 5000) + ",0" +
            std::to_string(i % 10) + ":" + std::to_string(10 + i % 50) + ":00\r\n";
  }
  return data;
}

TEST_F(UnzipTest, LargeEntriesComeOutWholeFromEveryKindOfInfoZipArchive) {
  // Three times kWholeLeast keeps the entry well above the size at which whole inflation is used.
  const std::string datos = Punches(3 * kWholeLeast);
  WriteFile(c.Path("fuente/Quiravel/Quiravel.mdb"), datos);
  WriteFile(c.Path("fuente/Quiravel/chico.txt"), "chico");
  const struct {
    const char* flags;
    const char* names;
  } kinds[] = {{"-r -6", "fuente"}, {"-r -1", "fuente"}, {"-r -0", "fuente"}, {"-6", "- < fuente/Quiravel/Quiravel.mdb"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(std::string(kind.flags) + " " + kind.names);
    // Both are removed each round. Info-ZIP adds to an archive that already exists, and an earlier
    // round's output must not satisfy this round's check.
    fs::remove_all(c.Path("destino"));
    fs::remove(c.Path("iz.zip"));
    ASSERT_EQ(Unzip(InfoZip(kind.names, kind.flags)), kOk) << printed;
    if (std::string(kind.names) == "fuente") {
      EXPECT_EQ(ReadTree(c.Path("destino/fuente")), ReadTree(c.Path("fuente")));
    } else {
      // An entry read from standard input has no file name, so the archive calls it "-".
      EXPECT_EQ(ReadTree(c.Path("destino")), (std::map<std::string, std::string>{{"-", datos}}));
    }
  }
}

// A large entry that is damaged, or that meets a full disk, fails as a small
// one does: the problem named in Spanish, the former file kept, nothing left
// behind.
TEST_F(UnzipTest, LargeEntryDamagedOrOnAFullDiskFailsAsASmallOne) {
  const std::string datos = Punches(2 * kWholeLeast);
  WriteFile(c.Path("fuente/datos.txt"), datos);
  const fs::path archive = InfoZip("fuente", "-r -6");
  const std::string bueno = ReadFile(archive);
  // The first match is the local header's name "fuente/datos.txt", and 9 is the length of
  // "datos.txt".
  const std::size_t inicio = bueno.find("datos.txt") + 9;  // the local header's name ends where the data begins
  // The last match is the name in the central directory, which follows the compressed data.
  const std::size_t fin = bueno.rfind("fuente/datos.txt");  // the central directory's entry
  // Damage goes near the start, in the middle and near the end of the compressed data.
  for (const std::size_t at : {inicio + 40, (inicio + fin) / 2, fin - 600}) {
    SCOPED_TRACE(at);
    std::string bytes = bueno;
    for (std::size_t i = at; i < at + 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    WriteFile(archive, bytes);
    WriteFile(c.Path("destino/fuente/datos.txt"), "anterior");
    EXPECT_EQ(Unzip(archive), kDamaged) << printed;
    // Depending on where the damage lands, either inflate refuses the data or the CRC catches it.
    EXPECT_TRUE(printed.find("dañad") != std::string::npos || printed.find("CRC") != std::string::npos) << printed;
    EXPECT_EQ(ReadTree(c.Path("destino/fuente")), (std::map<std::string, std::string>{{"datos.txt", "anterior"}}));
  }

  // The intact archive, so the only failure left is the write limit.
  WriteFile(archive, bueno);
  // A file size limit stands in for a full disk.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which would end the process. Ignoring it makes the
  // write fail with EFBIG instead.
  auto handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // The limit is half the data size, so the write fails partway through.
  small.rlim_cur = kWholeLeast;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = Unzip(archive);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(result, kWriteError) << printed;
  // EFBIG must be reported as a full disk.
  EXPECT_NE(printed.find("Disco lleno"), std::string::npos) << printed;
  EXPECT_EQ(ReadTree(c.Path("destino/fuente")), (std::map<std::string, std::string>{{"datos.txt", "anterior"}}));
}

TEST_F(UnzipTest, TestModeWritesNothing) {
  WriteFile(c.Path("fuente/a.txt"), "a");
  options.test = 1;
  // Test mode returns kOk and prints OK for each good entry, but creates no folders.
  EXPECT_EQ(Unzip(InfoZip("fuente", "-r")), kOk) << printed;
  EXPECT_FALSE(fs::exists(c.Path("destino/fuente")));
  EXPECT_NE(printed.find("OK"), std::string::npos);
}

TEST_F(UnzipTest, ExistingFilesFollowTheOverwriteOptionsAndAnswers) {
  WriteFile(c.Path("fuente/a.txt"), "nuevo a");
  WriteFile(c.Path("fuente/b.txt"), "nuevo b");
  WriteFile(c.Path("fuente/c.txt"), "nuevo c");
  // Three files listed one by one, with no -r, so the archive has no folder entry.
  const fs::path archive = InfoZip("fuente/a.txt fuente/b.txt fuente/c.txt", "");
  auto reset = [&] {
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) WriteFile(c.Path(std::string("destino/fuente/") + f), "viejo");
  };
  reset();
  // With overwriting off and no prompt, existing files are kept silently.
  options.overwriteFiles = 0;
  EXPECT_EQ(Unzip(archive), kOk);
  EXPECT_EQ(ReadFile(c.Path("destino/fuente/a.txt")), "viejo");

  struct Case {
    std::vector<int> answers;
    std::vector<std::string> contents;
    std::size_t asked;
  } cases[] = {
      {{kReplaceYes, kReplaceNo, kReplaceYes}, {"nuevo a", "viejo", "nuevo c"}, 3},
      {{kReplaceNo, kReplaceNone}, {"viejo", "viejo", "viejo"}, 2},  // None: asks no more
  };
  for (const Case& k : cases) {
    reset();
    std::vector<std::string> asked;
    std::size_t next = 0;
    // Records each asked name. answers.at throws if the code asks more often than the case
    // expects.
    functions.replace = [&](char* name) {
      asked.push_back(name);
      return k.answers.at(next++);
    };
    options.promptToOverwrite = 1;
    EXPECT_EQ(Unzip(archive), kOk) << printed;
    EXPECT_EQ(asked.size(), k.asked);
    // The question carries the full destination path in Windows form.
    EXPECT_EQ(asked.front(), "C:\\destino\\fuente\\a.txt");
    EXPECT_EQ((std::vector<std::string>{ReadFile(c.Path("destino/fuente/a.txt")), ReadFile(c.Path("destino/fuente/b.txt")),
                                         ReadFile(c.Path("destino/fuente/c.txt"))}),
              k.contents);
  }
}

TEST_F(UnzipTest, NewerOnlyKeepsFilesNewerThanTheirEntries) {
  WriteFile(c.Path("fuente/a.txt"), "archivado");
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, c.Path("fuente/a.txt").c_str(), old, 0), 0);
  const fs::path archive = InfoZip("fuente", "-r");
  WriteFile(c.Path("destino/fuente/a.txt"), "más nuevo");
  options.extractOnlyNewer = 1;
  EXPECT_EQ(Unzip(archive), kOk);
  // The destination file was just written, so it is newer than the entry's time and is kept.
  EXPECT_EQ(ReadFile(c.Path("destino/fuente/a.txt")), "más nuevo");
  ASSERT_EQ(::utimensat(AT_FDCWD, c.Path("destino/fuente/a.txt").c_str(), old, 0), 0);
  const struct timespec older[2] = {{900000000, 0}, {900000000, 0}};
  // The destination is now older than the entry, so the second run replaces it.
  ASSERT_EQ(::utimensat(AT_FDCWD, c.Path("destino/fuente/a.txt").c_str(), older, 0), 0);
  EXPECT_EQ(Unzip(archive), kOk);
  EXPECT_EQ(ReadFile(c.Path("destino/fuente/a.txt")), "archivado");
}

TEST_F(UnzipTest, AsksForThePasswordOfProtectedEntries) {
  WriteFile(c.Path("fuente/a.txt"), "secreto a");
  WriteFile(c.Path("fuente/b.txt"), "secreto b");
  // The format checks a password against one byte of a random header, so
  // one archive in 256 takes a given wrong one for good: made again then.
  const auto takes = [](const fs::path& zip, const char* password) {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    bool taken = false;
    for (zip_uint64_t i = 0; archive && i < static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0)); ++i) {
      zip_stat_t st;
      // Skips entries without encryption, such as the folder, and entries that cannot be examined.
      if (zip_stat_index(archive, i, 0, &st) != 0 || st.encryption_method == ZIP_EM_NONE) continue;  // the folder
      if (zip_file_t* file = zip_fopen_index_encrypted(archive, i, 0, password)) {
        taken = true;
        zip_fclose(file);
      }
    }
    if (archive) zip_discard(archive);
    return taken;
  };
  fs::path archive = InfoZip("fuente", "-r -P clave");
  // The archive is remade up to 19 more times until the wrong password no longer opens any entry.
  for (int made = 1; takes(archive, "mala") && made < 20; ++made) {
    fs::remove(archive);
    archive = InfoZip("fuente", "-r -P clave");
  }
  ASSERT_FALSE(takes(archive, "mala"));
  std::vector<std::string> answers = {"mala", "clave"};
  std::size_t asked = 0;
  functions.password = [&](char* buffer, int size, const char*, const char*) {
    // Returning 1 means the user gave no password.
    if (asked >= answers.size()) return 1;
    std::strncpy(buffer, answers[asked++].c_str(), static_cast<std::size_t>(size) - 1);
    return 0;
  };
  EXPECT_EQ(Unzip(archive), kOk) << printed;
  // The wrong answer and then the right one. The right password is kept and opens b.txt without a
  // third question.
  EXPECT_EQ(asked, 2u);  // the good password serves the second entry too
  EXPECT_EQ(ReadFile(c.Path("destino/fuente/b.txt")), "secreto b");

  fs::remove_all(c.Path("destino"));
  // With asked at the end of answers, the first request already gets no answer.
  asked = 2;  // no more answers: the user gives none
  // With no password, the protected entry is not written and the run reports kBadPassword.
  EXPECT_EQ(Unzip(archive), kBadPassword) << printed;
  EXPECT_FALSE(fs::exists(c.Path("destino/fuente/a.txt")));
}

TEST_F(UnzipTest, MissingArchiveAndRefusedOptions) {
  options.zipFileName = "C:\\no-existe.zip";
  // The zipFileName set here replaces the one Unzip would build, so this test calls the function
  // directly.
  EXPECT_EQ(Wiz_SingleEntryUnzip(options, functions), kNotFound);
  EXPECT_NE(printed.find("no-existe.zip"), std::string::npos);
  options.writeToStdOut = 1;
  // The archive is still missing, yet kBadOptions is returned, so options are checked before the
  // archive is opened.
  EXPECT_EQ(Wiz_SingleEntryUnzip(options, functions), kBadOptions);
}

TEST_F(UnzipTest, VersionNamesLibzip) {
  UzpVersion v;
  UzpVersion2(v);
  // The reported libzip version is the one linked at run time.
  EXPECT_EQ(v.libzipVersion, zip_libzip_version());
  EXPECT_FALSE(v.zlibVersion.empty());
}

}  // namespace
}  // namespace orvo::zip
