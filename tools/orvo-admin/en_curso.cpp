#include "tools/orvo-admin/en_curso.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace orvo::admin {
namespace fs = std::filesystem;
namespace {

// The folder's identity on the disk, whatever path named it.
std::string Identidad(const fs::path& carpeta) {
  struct stat st {};
  if (::stat(carpeta.c_str(), &st) == 0) return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::error_code ec;
  return fs::weakly_canonical(carpeta, ec).string();
}

// One variable of a process's environment, when it has it.
std::optional<std::string> Variable(const std::string& entorno, std::string_view nombre) {
  const std::string clave = std::string(nombre) + "=";
  for (std::size_t i = 0; i < entorno.size();) {
    const std::size_t fin = entorno.find('\0', i);
    const std::string_view par(entorno.data() + i, (fin == std::string::npos ? entorno.size() : fin) - i);
    if (par.starts_with(clave)) return std::string(par.substr(clave.size()));
    if (fin == std::string::npos) break;
    i = fin + 1;
  }
  return std::nullopt;
}

bool MismaCarpeta(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Whether the process `proceso` (its /proc folder), a run of the program file
// at `ruta`, has `carpeta` for its program folder: the rule of the drive
// layer's program folder, read in that process's own environment.
bool TieneCarpeta(const fs::path& proceso, const fs::path& ruta, const fs::path& carpeta) {
  std::ifstream archivo(proceso / "environ", std::ios::binary);
  const std::string entorno{std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
  if (auto propia = Variable(entorno, "ORVO_PROGRAM_FOLDER"); propia && !propia->empty()) {
    fs::path dicha(*propia);
    if (dicha.is_relative()) dicha = proceso / "cwd" / dicha;
    return MismaCarpeta(dicha, carpeta);
  }
  if (::access(ruta.parent_path().c_str(), W_OK) == 0) return MismaCarpeta(ruta.parent_path(), carpeta);
  fs::path estado;
  if (auto x = Variable(entorno, "XDG_STATE_HOME"); x && !x->empty()) {
    estado = fs::path(*x) / "orvo";
  } else if (auto h = Variable(entorno, "HOME"); h && !h->empty()) {
    estado = fs::path(*h) / ".local" / "state" / "orvo";
  } else {
    return false;
  }
  return MismaCarpeta(estado, carpeta);
}

}  // namespace

TurnoDeLanzamiento::TurnoDeLanzamiento(const fs::path& carpeta, std::string_view programa) {
  // A name in the abstract namespace: bound by one socket at a time, gone
  // with it, and no file left in the folder.
  const std::string nombre = "orvo-admin launch " + std::to_string(std::hash<std::string>{}(
                                                        Identidad(carpeta) + "/" + std::string(programa)));
  sockaddr_un direccion{};
  direccion.sun_family = AF_UNIX;
  std::memcpy(direccion.sun_path + 1, nombre.data(), nombre.size());
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nombre.size());
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&direccion), largo) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

TurnoDeLanzamiento::~TurnoDeLanzamiento() {
  if (fd_ >= 0) ::close(fd_);
}

pid_t EnCurso(const fs::path& exe, const fs::path& carpeta) {
  struct stat programa {};
  if (::stat(exe.c_str(), &programa) != 0) return 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string nombre = it->path().filename().string();
    if (nombre.empty() || nombre.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(nombre));
    if (pid == ::getpid()) continue;
    // The link names the file the process runs (another user's cannot be read).
    struct stat corre {};
    if (::stat((it->path() / "exe").c_str(), &corre) != 0) continue;
    if (corre.st_dev != programa.st_dev || corre.st_ino != programa.st_ino) continue;
    std::error_code sinRuta;
    const fs::path ruta = fs::read_symlink(it->path() / "exe", sinRuta);
    if (!sinRuta && TieneCarpeta(it->path(), ruta, carpeta)) return pid;
  }
  return 0;
}

}  // namespace orvo::admin
