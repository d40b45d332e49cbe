/*
 * Reads punch lines, classifies each one through the classification engine, and writes one outcome
 * line per punch, grouping the engine's writes into batched transactions. Lines come from a Lineas
 * source: LineasDeFlujo over a stream, or LineasDeDescriptor over a file descriptor. Both can say
 * without blocking whether a line is ready. Clasifica drives the loop and hands each outcome to a
 * Lote, which holds the open transaction and the untold lines and, in Cierra, commits and then
 * prints them. ClasificaVerbo checks the arguments, the database and the input file before it
 * connects and picks the source.
 */
#include "tools/orvo-admin/clasifica.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "classify/clasificador.h"
#include "platform/error/file_error.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "tools/orvo-admin/ayuda.h"

namespace orvo::admin {

namespace {

using classify::Resultado;

// A punch that wrote nothing shows only the engine's detail. Otherwise the destination's name
// comes first, as in "C1: ENTRADA 1 TARDE, retardo 00:31".
std::string Resumen(const Resultado& r) {
  if (r.destino == Resultado::Destino::Nada) return r.detalle;
  return std::string(classify::NombreDestino(r.destino)) + ": " + r.detalle;
}

// The three fields, or false when the line does not have exactly three.
bool Campos(std::string_view linea, std::string_view campos[3]) {
  // Takes the first two fields up to each comma. "17,2024 03 04" fails at the second search and
  // "a,b,c,d" fails at the third-comma check. Empty fields are accepted.
  for (int i = 0; i < 2; ++i) {
    const auto coma = linea.find(',');
    if (coma == std::string_view::npos) return false;
    campos[i] = linea.substr(0, coma);
    linea.remove_prefix(coma + 1);
  }
  if (linea.find(',') != std::string_view::npos) return false;
  campos[2] = linea;
  return true;
}

// A stream's lines; what it has buffered counts as there.
class LineasDeFlujo : public Lineas {
 public:
  explicit LineasDeFlujo(std::istream& in) : in_(in) {}
  bool Lee(std::string& linea) override { return static_cast<bool>(std::getline(in_, linea)); }
  // Ready means the stream's buffer holds characters. That says nothing of a whole line, so Lee
  // may still block to finish one.
  bool Lista() override { return in_.rdbuf()->in_avail() != 0; }

 private:
  std::istream& in_;
};

// The lines of an open descriptor (standard input, a pipe, a file), read in
// blocks; whether a whole line is there is asked of the descriptor itself,
// without waiting.
class LineasDeDescriptor : public Lineas {
 public:
  LineasDeDescriptor(int fd, std::string nombre) : fd_(fd), nombre_(std::move(nombre)) {}

  // Reads blocks until a newline follows desde_ or the input ends. A last line without a newline
  // is still returned, and false comes only when nothing is left.
  bool Lee(std::string& linea) override {
    std::size_t fin;
    while ((fin = leido_.find('\n', desde_)) == std::string::npos && !final_) Llena();
    if (fin == std::string::npos) {
      if (desde_ >= leido_.size()) return false;
      fin = leido_.size();
    }
    linea.assign(leido_, desde_, fin - desde_);
    // Clamped so that a final line without a newline leaves desde_ at the end of the buffer, not
    // past it.
    desde_ = std::min(fin + 1, leido_.size());
    // Consumed text is dropped only after more than one block of it has piled up, so each line
    // read does not copy the rest of the buffer.
    if (desde_ > kBloque) {
      leido_.erase(0, desde_);
      desde_ = 0;
    }
    return true;
  }

  // Polls with a zero timeout and reads only while data is waiting, so it never blocks. Reaching
  // the end sets final_, which counts as ready so that Lee can report the end.
  bool Lista() override {
    while (leido_.find('\n', desde_) == std::string::npos && !final_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return false;
      Llena();
    }
    return true;
  }

 private:
  static constexpr std::size_t kBloque = 1 << 16;

  // Retries a read interrupted by a signal. Any other read error throws the run time's file error
  // with the input's name, and zero bytes marks the end.
  void Llena() {
    char bloque[kBloque];
    ssize_t n;
    do n = read(fd_, bloque, sizeof bloque);
    while (n < 0 && errno == EINTR);
    if (n < 0) throw err::FileError(std::error_code(errno, std::generic_category()), nombre_);
    if (n == 0) final_ = true;
    leido_.append(bloque, static_cast<std::size_t>(n));
  }

  int fd_;
  std::string nombre_;
  std::string leido_;
  std::size_t desde_ = 0;
  bool final_ = false;
};

std::string Error(const RuntimeError& e) { return "ERROR " + std::to_string(e.number) + ": " + e.what(); }

// A batch's lines, written once the batch is committed.
class Lote {
 public:
  Lote(common::Bases& bases, std::ostream& salida, int& fallidas)
      : bases_(bases), salida_(salida), fallidas_(fallidas) {}

  bool Vacio() const { return lineas_.empty(); }
  // True once the batch's first line is at least a second old, which bounds how long one
  // transaction stays open.
  bool Vencido() const { return !Vacio() && std::chrono::steady_clock::now() - inicio_ >= std::chrono::seconds(1); }

  // The batch's transaction, begun at its first punch.
  void Abre() {
    // Begins a transaction only if none is open, so every punch of a batch joins the same one
    // until Cierra resets it.
    if (!transaccion_) transaccion_.emplace(bases_.cn.Begin());
  }
  // `escrita`: the punch was classified, and what it wrote stays with the batch.
  void Agrega(std::string linea, std::string resultado, bool escrita) {
    // The batch's age counts from its first line, whether that line failed or not.
    if (Vacio()) inicio_ = std::chrono::steady_clock::now();
    if (!escrita) ++fallidas_;
    lineas_.push_back({std::move(linea), std::move(resultado), escrita});
  }

  // Lines are written only after the commit is tried, so a told write was committed. On a failed
  // commit, each classified line is rewritten as the error and counted; lines that had already
  // failed keep their own message and are not counted twice.
  void Cierra() {
    if (transaccion_) {
      try {
        transaccion_->Commit();
      } catch (const RuntimeError& e) {
        // Nothing of the batch stayed: each punch it had classified says so.
        for (Linea& l : lineas_) {
          if (!l.escrita) continue;
          l.resultado = Error(e);
          ++fallidas_;
        }
      }
      transaccion_.reset();
    }
    for (const Linea& l : lineas_) salida_ << l.texto << " -> " << l.resultado << "\n";
    // The flush puts each committed batch in front of the reader at once.
    salida_.flush();
    lineas_.clear();
  }

 private:
  struct Linea {
    std::string texto, resultado;
    bool escrita;
  };
  common::Bases& bases_;
  std::ostream& salida_;
  int& fallidas_;
  std::optional<db::Transaction> transaccion_;
  std::vector<Linea> lineas_;
  std::chrono::steady_clock::time_point inicio_;
};

}  // namespace

// Returns the number of lines reported as failed: malformed lines, engine errors and lines lost to
// a failed commit.
int Clasifica(common::Bases& bases, Lineas& entrada, std::ostream& salida) {
  int fallidas = 0;
  Lote lote(bases, salida, fallidas);
  std::string linea;
  for (;;) {
    // Never wait for input with the write lock held or a line untold.
    if (!lote.Vacio() && (lote.Vencido() || !entrada.Lista())) lote.Cierra();
    // Lee may block only here, after any batch was closed if no input was ready.
    if (!entrada.Lee(linea)) break;
    // Strips the CR of a CR LF ending before the blank test and the field split, so the CR does
    // not end up in the time field.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    // Lines made only of spaces and tabs are skipped and get no outcome line.
    if (linea.find_first_not_of(" \t") == std::string::npos) continue;
    std::string_view campos[3];
    if (!Campos(linea, campos)) {
      // A malformed line never reaches the engine or opens a transaction. It is only counted and
      // told with its batch.
      lote.Agrega(linea, "ERROR: la línea no tiene la forma Id,Fecha,Hora", false);
      continue;
    }
    std::optional<std::string> error;
    try {
      // Opened inside the try, so a failure to begin the transaction is reported as this line's
      // error.
      lote.Abre();
      const Resultado r = classify::Busca_Empleado(bases, campos[0], campos[1], campos[2]);
      lote.Agrega(linea, Resumen(r), true);
    } catch (const RuntimeError& e) {
      error = Error(e);
    } catch (const std::exception& e) {
      error = std::string("ERROR: ") + e.what();
    }
    if (error) {
      lote.Agrega(linea, *error, false);
      // A failure may have taken the whole transaction with it (a full disk
      // does): the batch ends here, and its commit tells.
      lote.Cierra();
    }
  }
  lote.Cierra();
  return fallidas;
}

int Clasifica(common::Bases& bases, std::istream& entrada, std::ostream& salida) {
  LineasDeFlujo lineas(entrada);
  return Clasifica(bases, lineas, salida);
}

int ClasificaVerbo(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // A second argument is rejected first, then a first argument that looks like an option. A lone
  // "-" means standard input.
  if (args.size() > 1) return ErrorDeArgumentos(err, "classify", "argumento de más: " + args[1]);
  const bool deArchivo = !args.empty() && args[0] != "-";
  if (deArchivo && args[0].starts_with("-")) return ErrorDeArgumentos(err, "classify", "opción desconocida: " + args[0]);
  // The database must exist before any input is opened. If it is missing, the verb fails with
  // status 1 and points to newdb.
  const std::filesystem::path base = db::ResolvePath(common::kBasePrincipal);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(base, ec)) {
    err << "No existe la base de datos: " << base.string() << " (orvo-admin newdb la crea)\n";
    return 1;
  }
  int fd = STDIN_FILENO;
  std::string nombre = "entrada estándar";
  if (deArchivo) {
    const std::filesystem::path ruta = args[0];
    // A path that cannot be examined throws the run time's file error, as a failed open does
    // below.
    const auto estado = std::filesystem::status(ruta, ec);
    if (ec) throw err::FileError(ec, ruta.string());
    if (std::filesystem::is_directory(estado)) {
      err << "orvo-admin classify: " << ruta.string()
          << " es una carpeta; se espera un archivo con una checada por línea (Id,Fecha,Hora)\n";
      return 1;
    }
    fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw err::FileError(std::error_code(errno, std::generic_category()), ruta.string());
    nombre = ruta.string();
  }
  // Closes an opened file on every way out, including exceptions from the classification. Standard
  // input is left open.
  struct Cierre {
    int fd;
    ~Cierre() {
      if (fd != STDIN_FILENO) ::close(fd);
    }
  } cierre{fd};
  common::Bases bases;
  bases.Conecta({.recordsets = 8});
  int fallidas;
  // A caller's own stream is read through its buffer. std::cin and files go through the
  // descriptor, so their readiness can be polled.
  if (!deArchivo && &in != &std::cin) {
    fallidas = Clasifica(bases, in, out);
  } else {
    LineasDeDescriptor lineas(fd, nombre);
    fallidas = Clasifica(bases, lineas, out);
  }
  return fallidas == 0 ? 0 : 1;
}

}  // namespace orvo::admin
