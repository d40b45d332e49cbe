#include "platform/inet/internet_transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/drive/whole_file.h"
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
  const orvo::testing::ClosedPort cerrado;
  t.URL = cerrado.Url();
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

TEST_F(InternetTransferTest, TheFailuresAUserMeetsAreToldInSpanishNamingWhatFailed) {
  orvo::testing::WriteFile(remoto / "poleos" / "a.dat", std::string(5000, 'x'));
  orvo::testing::FtpServer ftp(remoto, {.allowDelete = false});
  orvo::testing::FtpServer corta(remoto, {.cutAfter = 100});
  orvo::testing::SilentServer mudo;
  orvo::testing::FtpServer noAtiende(remoto, {.unavailableAtLogin = true});
  orvo::testing::FtpServer noEntrega(remoto, {.unavailableAtDownload = true});
  const orvo::testing::ClosedPort puertoCerrado;
  const std::string cerrado = puertoCerrado.Url();
  struct Caso {
    const char* nombre;
    std::string url;
    std::string password;
    std::function<void(InternetTransfer&)> operacion;
    int numero;
    std::vector<std::string> textos;
  };
  const auto enPoleos = [](std::function<void(InternetTransfer&)> op) {
    return [op](InternetTransfer& t) {
      t.Cd("poleos");
      Espera(t);
      op(t);
    };
  };
  const Caso casos[] = {
      {"connection refused", cerrado, "clave", [](InternetTransfer& t) { t.Cd("poleos"); }, kErrorCannotConnect,
       {"No se puede conectar con el servidor FTP " + cerrado}},
      {"time-out", mudo.Url(), "clave", [](InternetTransfer& t) { t.Cd("poleos"); }, kErrorTimeout,
       {"Se agotó el tiempo de espera de la solicitud al servidor FTP " + mudo.Url()}},
      // A server that is not available says so at once: no time-out, and its reply.
      {"421 at login", noAtiende.Url(), "clave", [](InternetTransfer& t) { t.Cd("poleos"); }, kErrorServerRefused,
       {"El servidor FTP " + noAtiende.Url() + " no está disponible. El servidor respondió: 421 Service not available"}},
      {"421 at download", noEntrega.Url(), "clave",
       enPoleos([&](InternetTransfer& t) { t.Recv("a.dat", local / "a.dat"); }), kErrorServerRefused,
       {"El servidor FTP " + noEntrega.Url() + " no está disponible y no entregó el archivo a.dat. El servidor "
        "respondió: 421 Service not available"}},
      {"login refused", ftp.Url(), "otra", [](InternetTransfer& t) { t.Cd("poleos"); }, kErrorServerRefused,
       {"El servidor FTP " + ftp.Url() + " no aceptó el usuario o la contraseña.", "El servidor respondió: 530"}},
      {"missing folder", ftp.Url(), "clave", [](InternetTransfer& t) { t.Cd("no_existe"); }, kErrorServerRefused,
       {"No se encuentra la carpeta no_existe del servidor FTP " + ftp.Url(), "El servidor respondió: 550"}},
      {"missing file", ftp.Url(), "clave", enPoleos([&](InternetTransfer& t) { t.Recv("no_hay.dat", local / "x"); }),
       kErrorServerRefused, {"No se encuentra el archivo no_hay.dat del servidor FTP " + ftp.Url(), "550"}},
      {"refused deletion", ftp.Url(), "clave", enPoleos([](InternetTransfer& t) { t.Delete("a.dat"); }),
       kErrorServerRefused, {"El servidor FTP " + ftp.Url() + " no borró el archivo a.dat.", "550"}},
      {"partial file", corta.Url(), "clave", enPoleos([&](InternetTransfer& t) { t.Recv("a.dat", local / "a.dat"); }),
       kErrorTransfer, {"Se recibió solo una parte del archivo a.dat del servidor FTP " + corta.Url()}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    InternetTransfer t;
    t.URL = caso.url;
    t.UserName = "reloj";
    t.Password = caso.password;
    // Only the silent server waits for the time-out; the real ones answer,
    // however loaded the machine.
    if (caso.url == mudo.Url()) t.RequestTimeout = std::chrono::seconds(1);
    const RuntimeError e = Fail(t, [&] { caso.operacion(t); });
    EXPECT_EQ(e.number, caso.numero) << e.what();
    for (const std::string& texto : caso.textos) EXPECT_THAT(e.what(), HasSubstr(texto));
    for (int code = 1; code < CURL_LAST; ++code)
      EXPECT_THAT(e.what(), Not(HasSubstr(curl_easy_strerror(static_cast<CURLcode>(code))))) << code;
    EXPECT_TRUE(fs::is_empty(local)) << "nothing of a failed download is left";
  }
  EXPECT_TRUE(fs::exists(remoto / "poleos" / "a.dat"));
}

TEST_F(InternetTransferTest, AReachedFolderWhoseListingIsRefusedWith550IsEmpty) {
  orvo::testing::FtpServer ftp(remoto, {.emptyListingIs550 = true});
  InternetTransfer t;
  Conecta(t, ftp);
  t.Cd("poleos");
  Espera(t);
  t.Dir();
  EXPECT_EQ(Fail(t, [] {}).number, 0);
  EXPECT_EQ(t.GetChunk(1024), "");
  EXPECT_THAT(ftp.Log(), Contains("NLST"));

  orvo::testing::WriteFile(remoto / "poleos" / "a.dat", "x");
  t.Dir();
  Espera(t);
  EXPECT_EQ(Listado(t), std::vector<std::string>{"a.dat"});
  // A folder that cannot be reached is still an error.
  EXPECT_EQ(Fail(t, [&] { t.Cd("no_existe"); }).number, kErrorServerRefused);
}

TEST_F(InternetTransferTest, ThePartialFileOfADownloadUnderWayGoesOnRequest) {
  orvo::testing::WriteFile(remoto / "poleos" / "a.dat", std::string(200000, 'x'));
  orvo::testing::FtpServer ftp(remoto, {.bytesPerSecond = 2000});
  InternetTransfer t;
  Conecta(t, ftp);
  t.Cd("poleos");
  Espera(t);
  t.Recv("a.dat", local / "a.dat");
  const fs::path parcial = local / (".a.dat." + std::to_string(::getpid()) + ".0.part");
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::error_code ec;
  while (t.StillExecuting() && fs::file_size(parcial, ec) == 0 && std::chrono::steady_clock::now() < limite) {
  }
  ASSERT_GT(fs::file_size(parcial, ec), 0u);
  RemovePartialDownloads();  // as a signal's handler does
  EXPECT_FALSE(fs::exists(parcial));
  t.Quit();
  EXPECT_TRUE(fs::is_empty(local));
}

TEST_F(InternetTransferTest, PartialFilesOfRunsThatNoLongerExistAreRemoved) {
  const pid_t muerto = ::fork();
  ASSERT_GE(muerto, 0);
  if (muerto == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(muerto, nullptr, 0), muerto);
  const std::string de = std::to_string(muerto), mio = std::to_string(::getpid()), vivo = std::to_string(::getppid());
  const std::vector<std::string> quedan = {
      ".b.dat." + mio + ".3.part",    // this run's own
      ".c.dat." + vivo + ".0.part",   // a run that still exists
      "a.dat",
      "d.dat." + de + ".0.part",      // not hidden: a downloaded file
      ".e.dat.x.0.part",
      "." + de + ".0.part",           // no name before the number
  };
  orvo::testing::WriteFile(local / (".a.dat." + de + ".0.part"), "x");
  orvo::testing::WriteFile(local / (".con espacio.dat." + de + ".12.part"), "x");
  for (const std::string& nombre : quedan) orvo::testing::WriteFile(local / nombre, "x");
  {
    // A long name's partial file, as a run that was killed left it: shortened.
    drive::WholeFileWriter escrito(local / (std::string(250, 'l') + ".dat"), 0666, ".part");
    std::string nombre = escrito.Temporary().filename().string();
    const std::size_t pid = nombre.rfind("." + mio + ".");
    ASSERT_NE(pid, std::string::npos) << nombre;
    nombre.replace(pid + 1, mio.size(), de);
    fs::rename(escrito.Temporary(), local / nombre);
  }
  RemoveAbandonedPartialFiles(local);
  std::vector<std::string> hay, esperados = quedan;
  for (const auto& entrada : fs::directory_iterator(local)) hay.push_back(entrada.path().filename().string());
  std::sort(hay.begin(), hay.end());
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(hay, esperados);
  RemoveAbandonedPartialFiles(local / "no_existe");  // nothing to do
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
