#include "platform/inet/internet_transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/error.h"
#include "platform/testsupport/ftp_server.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::inet {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

void Espera(InternetTransfer& t) {
  while (t.StillExecuting()) {
  }
}

// The error of an operation run to its end; number 0 when it succeeded.
RuntimeError Fail(InternetTransfer& t, const std::function<void()>& start) {
  try {
    start();
    Espera(t);
  } catch (const RuntimeError& e) {
    return e;
  }
  return RuntimeError(0, "");
}

// The listing's names, read in small pieces; the client may have turned the
// server's CR LF into LF, as text transfers do.
std::vector<std::string> Listado(InternetTransfer& t) {
  std::string text;
  for (auto c = t.GetChunk(4); !c.empty(); c = t.GetChunk(4)) text += c;
  std::vector<std::string> nombres;
  std::string name;
  for (char c : text) {
    if (c == '\n') {
      nombres.push_back(name);
      name.clear();
    } else if (c != '\r') {
      name += c;
    }
  }
  EXPECT_EQ(name, "") << "the last line has its end";
  return nombres;
}

struct InternetTransferTest : ::testing::Test {
  orvo::testing::TempDrive c;
  fs::path remoto = c.Path("remoto");
  fs::path local = c.Path("local");
  void SetUp() override {
    fs::create_directories(remoto / "poleos");
    fs::create_directories(local);
  }
  void Conecta(InternetTransfer& t, const orvo::testing::FtpServer& ftp) {
    t.URL = ftp.Url();
    t.UserName = ftp.User();
    t.Password = ftp.Password();
    t.RequestTimeout = std::chrono::seconds(2);
  }
};

TEST_F(InternetTransferTest, ListsDownloadsAndDeletesInOneSessionWithOneChangeOfFolder) {
  std::string binario;
  for (int i = 0; i < 256; ++i) binario += static_cast<char>(i);
  binario += "\r\n\n\r";
  orvo::testing::WriteFile(remoto / "poleos" / "a.dat", binario);
  orvo::testing::WriteFile(remoto / "poleos" / "b.dat", "x");
  orvo::testing::FtpServer ftp(remoto);
  InternetTransfer t;
  Conecta(t, ftp);

  t.Cd("poleos");
  Espera(t);
  t.Dir();
  Espera(t);
  EXPECT_EQ(Listado(t), (std::vector<std::string>{"a.dat", "b.dat"}));
  EXPECT_EQ(t.GetChunk(1024), "");

  t.Recv("a.dat", local / "a.dat");
  Espera(t);
  EXPECT_EQ(orvo::testing::ReadFile(local / "a.dat"), binario);
  EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 1);  // no temporary left

  t.Delete("a.dat");
  Espera(t);
  EXPECT_FALSE(fs::exists(remoto / "poleos" / "a.dat"));
  EXPECT_TRUE(fs::exists(remoto / "poleos" / "b.dat"));
  t.Quit();

  const auto log = ftp.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "USER reloj"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "CWD poleos"), 1);
  EXPECT_THAT(log, Contains("PASS ****"));
  EXPECT_THAT(log, Contains("NLST"));
  EXPECT_THAT(log, Contains("RETR a.dat"));
  EXPECT_THAT(log, Contains("DELE a.dat"));
  EXPECT_THAT(log, Contains("TYPE I"));
}

TEST_F(InternetTransferTest, AnAbsoluteFolderIsOneCwdOfTheWholePathAndAnEmptyOneNone) {
  fs::create_directories(remoto / "a b" / "c%d");
  orvo::testing::WriteFile(remoto / "a b" / "c%d" / "x.dat", "1");
  orvo::testing::WriteFile(remoto / "raiz.dat", "1");
  orvo::testing::FtpServer ftp(remoto);
  {
    InternetTransfer t;
    Conecta(t, ftp);
    t.Cd("/a b/c%d");
    Espera(t);
    t.Dir();
    Espera(t);
    EXPECT_EQ(Listado(t), std::vector<std::string>{"x.dat"});
  }
  {
    InternetTransfer t;
    Conecta(t, ftp);
    t.URL = "FTP://127.0.0.1:" + std::to_string(ftp.Port()) + "/";  // any case, a closing slash
    t.Cd("");
    Espera(t);
    t.Dir();
    Espera(t);
    EXPECT_THAT(Listado(t), Contains("raiz.dat"));
  }
  const auto log = ftp.Log();
  EXPECT_THAT(log, Contains("CWD /a b/c%d"));
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("CWD"); }), 1);
}

TEST_F(InternetTransferTest, TheServersRefusalIsTheErrorsText) {
  orvo::testing::WriteFile(remoto / "poleos" / "a.dat", "x");
  orvo::testing::FtpServer ftp(remoto, /*allowDelete=*/false);
  InternetTransfer t;
  Conecta(t, ftp);

  RuntimeError e = Fail(t, [&] { t.Cd("no_existe"); });
  EXPECT_EQ(e.number, kErrorServerRefused);
  EXPECT_THAT(e.what(), HasSubstr("550"));

  e = Fail(t, [&] { t.Cd("poleos"); });
  EXPECT_EQ(e.number, 0) << e.what();
  e = Fail(t, [&] { t.Delete("a.dat"); });
  EXPECT_EQ(e.number, kErrorServerRefused);
  EXPECT_THAT(e.what(), HasSubstr("550"));
  EXPECT_TRUE(fs::exists(remoto / "poleos" / "a.dat"));

  // A missing remote file leaves nothing behind locally.
  e = Fail(t, [&] { t.Recv("no_hay.dat", local / "no_hay.dat"); });
  EXPECT_EQ(e.number, kErrorServerRefused);
  EXPECT_TRUE(fs::is_empty(local));
}

TEST_F(InternetTransferTest, AWrongPasswordIsRefusedAndNeverShown) {
  orvo::testing::FtpServer ftp(remoto);
  InternetTransfer t;
  Conecta(t, ftp);
  t.Password = "secreto-malo";
  const RuntimeError e = Fail(t, [&] { t.Cd("poleos"); });
  EXPECT_EQ(e.number, kErrorServerRefused);
  EXPECT_THAT(e.what(), HasSubstr("530"));
  EXPECT_THAT(e.what(), Not(HasSubstr("secreto-malo")));
  for (const std::string& l : ftp.Log()) EXPECT_THAT(l, Not(HasSubstr("secreto-malo")));
}

TEST_F(InternetTransferTest, AClosedPortAndASilentServerFailWithinTheTimeOut) {
  InternetTransfer t;
  t.UserName = "u";
  t.Password = "p";
  t.RequestTimeout = std::chrono::seconds(1);
  t.URL = orvo::testing::ClosedPortUrl();
  RuntimeError e = Fail(t, [&] { t.Cd("poleos"); });
  EXPECT_EQ(e.number, kErrorCannotConnect) << e.what();
  EXPECT_THAT(e.what(), HasSubstr("127.0.0.1"));

  orvo::testing::SilentServer mudo;
  InternetTransfer u;
  u.UserName = "u";
  u.Password = "p";
  u.RequestTimeout = std::chrono::seconds(1);
  u.URL = mudo.Url();
  const auto inicio = std::chrono::steady_clock::now();
  e = Fail(u, [&] { u.Cd("poleos"); });
  EXPECT_EQ(e.number, kErrorTimeout) << e.what();
  // Far more than the time-out would mean it was not applied.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
}

TEST_F(InternetTransferTest, NamesThatWouldEndTheCommandAndBadAddressesAreRefusedBeforeAnythingIsSent) {
  orvo::testing::WriteFile(remoto / "poleos" / "a.dat", "x");
  orvo::testing::FtpServer ftp(remoto);
  InternetTransfer t;
  Conecta(t, ftp);
  EXPECT_EQ(Fail(t, [&] { t.Cd("poleos\r\nDELE a.dat"); }).number, kErrorTransfer);
  EXPECT_EQ(Fail(t, [&] { t.Delete(std::string("a.dat\0x", 7)); }).number, kErrorTransfer);
  EXPECT_EQ(Fail(t, [&] { t.Recv("a\nb", local / "x"); }).number, kErrorTransfer);
  EXPECT_TRUE(ftp.Log().empty());
  EXPECT_TRUE(fs::exists(remoto / "poleos" / "a.dat"));

  for (const char* url : {"ftp://reloj:clave@127.0.0.1", "ftp://127.0.0.1/poleos", "", "ftp://", "ftp://a b"}) {
    InternetTransfer u;
    u.URL = url;
    EXPECT_EQ(Fail(u, [&] { u.Cd("x"); }).number, kErrorBadUrl) << url;
  }
}

TEST_F(InternetTransferTest, OneOperationAtATime) {
  orvo::testing::FtpServer ftp(remoto);
  InternetTransfer t;
  Conecta(t, ftp);
  t.Cd("poleos");
  EXPECT_EQ(Fail(t, [&] { t.Dir(); }).number, kErrorStillExecuting);
  Espera(t);
  EXPECT_EQ(Fail(t, [&] { t.Dir(); }).number, 0);
  // A local file that cannot be written fails at once.
  EXPECT_EQ(Fail(t, [&] { t.Recv("a.dat", local / "no" / "carpeta.dat"); }).number, kErrorLocalFile);
}

}  // namespace
}  // namespace orvo::inet
