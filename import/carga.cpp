#include "import/carga.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/carga_checadas.h"

namespace orvo::importer {

namespace {

constexpr std::string_view kArchiva = "INSERT INTO Listado1 VALUES(?,?,?)";
constexpr std::string_view kEncola = "INSERT INTO Checadas VALUES(?,?,?)";
constexpr std::string_view kBuscaEmpleado =
    "Select id,Nombre,A_Paterno,A_Materno,No_empleado, Activo from Personal where ?= no_Empleado and Activo='S'";

// The numbers the lookup can find, from the same rows it reads.
constexpr std::string_view kNumerosActivos = "Select No_empleado from Personal where Activo='S'";

using Reloj = std::chrono::steady_clock;

// The text as the lookup's column compares it: ASCII letters folded, every
// other byte as it stands (the engine's NOCASE rule).
std::string Plegada(std::string t) {
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

// The lookup's answer for every number of one load. The load holds the write
// lock from its first line to its commit, so Personal cannot change under it,
// and one read of the active employees' numbers answers every line as the
// lookup would: the punch's number as text ("125", never "00125") equal to
// the stored text under the column's NOCASE rule. Only a number stored as
// something else than text (which the column's declaration refuses, but a
// file from elsewhere might hold) would compare by other rules: then each line
// is asked of the database.
class Activos {
 public:
  // `leer` false: a load without lines asks nothing, as the lookup did.
  Activos(db::Recordset& rs, bool leer) {
    if (!leer) return;
    rs.Open(kNumerosActivos);
    for (; !rs.Eof(); rs.MoveNext()) {
      const db::Value& numero = rs.Field("No_empleado");
      if (const auto* texto = std::get_if<std::string>(&numero)) {
        numeros_.insert(Plegada(*texto));
      } else if (!db::IsNull(numero) && !std::holds_alternative<db::Blob>(numero)) {
        numeros_.clear();
        exacto_ = false;
        break;
      }
    }
    rs.Close();
  }
  // nullopt when the line must be asked of the database.
  std::optional<bool> Esta(std::int32_t numero) const {
    if (!exacto_) return std::nullopt;
    return numeros_.contains(std::to_string(numero));  // digits and '-': nothing to fold
  }

 private:
  std::unordered_set<std::string> numeros_;
  bool exacto_ = true;
};

// Calls the caller's notice no more often than it asked for.
class Avisador {
 public:
  explicit Avisador(const Avance& avance) : avance_(avance) {}
  bool Toca() {
    if (!avance_.aviso) return false;
    const auto ahora = Reloj::now();
    if (primero_ || ahora - ultimo_ >= avance_.intervalo) {
      primero_ = false;
      ultimo_ = ahora;
      return true;
    }
    return false;
  }
  void Avisa(std::string_view estado) { avance_.aviso(estado); }

 private:
  const Avance& avance_;
  bool primero_ = true;
  Reloj::time_point ultimo_{};
};

std::array<db::Value, 3> Fila(const common::Checada& c) {
  return {db::Value{c.Fecha}, db::Value{std::int64_t{c.Empleado}}, db::Value{c.Hora}};
}

}  // namespace

std::string NombreCompleto(const db::Recordset& personal) {
  return db::AsText(personal.Field("Nombre")) + " " + db::AsText(personal.Field("A_Paterno")) + " " +
         db::AsText(personal.Field("A_Materno"));
}

Resumen CargaPoleo(common::Bases& bases, std::span<const common::Checada> checadas, const Avance& avance) {
  Resumen resumen;
  Avisador avisador(avance);
  db::Recordset& personal = bases.Rs(1);
  if (personal.IsOpen()) personal.Close();
  auto transaccion = bases.cn.Begin();
  const Activos activos(personal, !checadas.empty());
  const auto busca = [&](std::int32_t numero) {
    if (personal.IsOpen()) personal.Close();
    personal.Open(kBuscaEmpleado, {db::Value{std::to_string(numero)}});
    return personal.RecordCount() >= 1;
  };
  for (const common::Checada& c : checadas) {
    const auto fila = Fila(c);
    bases.cn.Execute(kArchiva, fila);
    ++resumen.archivadas;

    const std::optional<bool> activo = activos.Esta(c.Empleado);
    const bool encontrado = activo ? *activo : busca(c.Empleado);
    if (encontrado) {
      bases.cn.Execute(kEncola, fila);
      ++resumen.encoladas;
    } else {
      ++resumen.sinAlta;
    }
    if (avisador.Toca()) {
      // The name only for the lines the status line shows.
      if (encontrado && activo) busca(c.Empleado);
      avisador.Avisa(encontrado ? NombreCompleto(personal) : std::string(kNoDadoDeAlta));
    }
  }
  transaccion.Commit();
  return resumen;
}

Resumen CargaUsb(common::Bases& bases, std::span<const common::Checada> checadas, const Avance& avance) {
  Avisador avisador(avance);
  const long cargadas = common::CargaChecadas(bases.cn, checadas, [&avisador] {
    if (avisador.Toca()) avisador.Avisa({});
  });
  return {.archivadas = cargadas, .encoladas = cargadas, .sinAlta = 0};
}

}  // namespace orvo::importer
