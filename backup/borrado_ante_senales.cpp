#include "backup/borrado_ante_senales.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvo::backup {

namespace {

constexpr int kSenales[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kProfundidad = 32;  // a staged tree is a few folders deep

// Set before the handlers are, read only by them.
char carpeta[PATH_MAX];
struct sigaction previas[std::size(kSenales)];
bool enUso = false;

bool EsPunto(const char* nombre) {
  return nombre[0] == '.' && (nombre[1] == '\0' || (nombre[1] == '.' && nombre[2] == '\0'));
}

// Only calls that are safe in a signal handler: no allocation, no locks.
void BorraArbol(int padre, const char* nombre, int profundidad) {
  if (::unlinkat(padre, nombre, 0) == 0 || errno == ENOENT) return;
  if (profundidad == 0) return;
  const int fd = ::openat(padre, nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(dirent64) char lista[4096];
  // From the start again after each pass: the names removed meanwhile would
  // otherwise move the listing's position under it.
  for (bool quitado = true; quitado;) {
    quitado = false;
    if (::lseek(fd, 0, SEEK_SET) != 0) break;
    for (;;) {
      const ssize_t n = ::getdents64(fd, lista, sizeof lista);
      if (n <= 0) break;
      for (ssize_t pos = 0; pos < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(lista + pos);
        pos += e->d_reclen;
        if (EsPunto(e->d_name)) continue;
        BorraArbol(fd, e->d_name, profundidad - 1);
        quitado = true;
      }
    }
  }
  ::close(fd);
  ::unlinkat(padre, nombre, AT_REMOVEDIR);
}

std::size_t Indice(int senal) {
  for (std::size_t i = 0; i < std::size(kSenales); ++i) {
    if (kSenales[i] == senal) return i;
  }
  return 0;
}

void AlTerminar(int senal) {
  const int error = errno;
  BorraArbol(AT_FDCWD, carpeta, kProfundidad);
  errno = error;
  const struct sigaction& previa = previas[Indice(senal)];
  if (previa.sa_handler != SIG_DFL && previa.sa_handler != SIG_IGN) {
    previa.sa_handler(senal);
    return;
  }
  ::signal(senal, SIG_DFL);
  ::raise(senal);
}

// Sets the handler of each signal (to `nueva`, or back to what it was)
// with the signals held meanwhile, so that none meets a half-made set.
void Cambia(const struct sigaction* nueva) {
  sigset_t senales, antes;
  sigemptyset(&senales);
  for (int s : kSenales) sigaddset(&senales, s);
  ::pthread_sigmask(SIG_BLOCK, &senales, &antes);
  for (std::size_t i = 0; i < std::size(kSenales); ++i) {
    if (nueva == nullptr) {
      ::sigaction(kSenales[i], &previas[i], nullptr);
      continue;
    }
    ::sigaction(kSenales[i], nullptr, &previas[i]);
    if (previas[i].sa_handler != SIG_IGN && !(previas[i].sa_flags & SA_SIGINFO)) ::sigaction(kSenales[i], nueva, nullptr);
  }
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
}

}  // namespace

BorradoAnteSenales::BorradoAnteSenales(const std::filesystem::path& ruta) {
  const std::string texto = ruta.string();
  if (enUso || texto.empty() || texto.size() >= sizeof carpeta) return;
  std::memcpy(carpeta, texto.c_str(), texto.size() + 1);
  struct sigaction accion {};
  accion.sa_handler = AlTerminar;
  sigemptyset(&accion.sa_mask);
  for (int s : kSenales) sigaddset(&accion.sa_mask, s);
  accion.sa_flags = SA_RESTART;
  Cambia(&accion);
  enUso = activo_ = true;
}

BorradoAnteSenales::~BorradoAnteSenales() {
  if (!activo_) return;
  Cambia(nullptr);
  enUso = false;
}

}  // namespace orvo::backup
