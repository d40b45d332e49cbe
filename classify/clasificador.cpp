/*
 * Classifies one attendance punch of an employee inside a single transaction. The punch goes into
 * a column of the day's Chequeo record, into yesterday's record, or into the ChequeoF or
 * ChequeoExtra tables. Busca_Empleado parses the employee key, opens the transaction and hands the
 * date and time to a Clasificacion, whose Corre reads the employee and the day's first record in
 * one query. With no record yet, PrimeraDelDia reads yesterday's and today's shift together and
 * asks Ventanas for a slot, which Hoy or DeAyer then writes; with a record, Posterior reads
 * today's shift and fills a later column. All reads go through numbered recordsets of the shared
 * Bases, so a later query on one number replaces the rows an earlier query left there.
 */
#include "classify/clasificador.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "classify/minutos.h"
#include "classify/ventanas.h"
#include "common/fecha_hora.h"
#include "common/texto_externo.h"
#include "platform/db/error.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"
#include "platform/error.h"

namespace orvo::classify {

using common::SinBlancos;

namespace {

using db::Value;
using Destino = Resultado::Destino;

// Constant texts with bound values, so each is prepared once per connection.
// Where a row is read it is the first one, so the duplicates nothing prevents
// resolve the same way under any index. Each question of a punch is one
// statement that reads only the columns the classification uses: the
// comparisons are the ones each part would make on its own (a column against
// a value read from another column compares as that value bound would), and
// a flag column tells a row that is missing from one whose values are Null.

// The employee (Personal's first row of the key), whether its shift has any
// row in Turnos, and the day's first record in Chequeo.
constexpr std::string_view kEmpleado =
    "Select p.Id, p.T_Normal, exists(Select 1 from Turnos where ID_TURNO=p.T_Normal) AS HayTurnos, "
    "c.rowid is not null AS HayRegistro, c.C2, c.C3, c.C4, c.Diferencia "
    "from (Select Id, T_Normal from Personal where ID=?1 ORDER BY rowid LIMIT 1) AS p "
    "left join Chequeo AS c on c.rowid = "
    "(Select rowid from Chequeo where Id_Emp=p.Id and Fecha=?2 ORDER BY rowid LIMIT 1)";
// Positions of kEmpleado's columns in select order; a change to one must be matched in the other.
enum : std::size_t { kId, kTNormal, kHayTurnos, kHayRegistro, kRegC2, kRegC3, kRegC4, kRegDiferencia };

// One day's shift row and tolerance row (kTurnoDia), or yesterday's and
// today's (kTurnoDosDias): for each day, the fields of a Turno.
#define ORVO_CAMPOS_DIA(t, l)                                                                          \
  t ".rowid is not null AS HayFila, " t ".HE1, " t ".HS1, " t ".HE2, " t ".HS2, " t ".Tol, " t ".RollDay, " l \
  ".rowid is not null AS HayTol, " l ".TAE1, " l ".TDE1, " l ".TAS1, " l ".TAE2, " l ".TDE2, " l ".TAS2"
// Each join picks at most one row by rowid from a subquery, so a day with no row still leaves the
// outer row, with Null columns and a 0 flag; ?1 is always the shift id, while the day placeholder
// varies.
#define ORVO_FILAS_DIA(t, l, dia)                                                                          \
  " left join Turnos AS " t " on " t ".rowid = "                                                          \
  "(Select rowid from Turnos where ID_TURNO=?1 and Dia=" dia " ORDER BY rowid LIMIT 1)"                 \
  " left join Turnos_Tol AS " l " on " l ".rowid = "                                                      \
  "(Select rowid from Turnos_Tol where ID_TURNO=?1 and Dia=" dia " ORDER BY rowid LIMIT 1)"
// Selecting from (Select 1) always yields exactly one row, so the HayFila and HayTol flags, not
// the row count, tell whether the day has a shift row or a tolerance row.
constexpr std::string_view kTurnoDia =
    "Select " ORVO_CAMPOS_DIA("t", "l") " from (Select 1)" ORVO_FILAS_DIA("t", "l", "?2");
// ?2 names yesterday and ?3 names today, so yesterday's block of columns starts at offset 0 and
// today's at kCamposDia.
constexpr std::string_view kTurnoDosDias =
    "Select " ORVO_CAMPOS_DIA("ta", "la") ", " ORVO_CAMPOS_DIA("t", "l") " from (Select 1)"
    ORVO_FILAS_DIA("ta", "la", "?2") ORVO_FILAS_DIA("t", "l", "?3");
#undef ORVO_CAMPOS_DIA
#undef ORVO_FILAS_DIA
// Offsets within one day's block, in the order ORVO_CAMPOS_DIA selects them; kCamposDia is the
// block width, 14, so today's HE1 in kTurnoDosDias is column 14 + 1 = 15.
enum : std::size_t {
  kHayFila, kHE1, kHS1, kHE2, kHS2, kTol, kRollDay,
  kHayTol, kTAE1, kTDE1, kTAS1, kTAE2, kTDE2, kTAS2,
  kCamposDia
};

// The first record of a day, what a punch of yesterday fills.
constexpr std::string_view kChequeo =
    "Select C2, C3, C4, Diferencia from Chequeo where Id_Emp=? and Fecha=? ORDER BY rowid LIMIT 1";
constexpr std::string_view kInsertaF = "Insert into ChequeoF values(?,?,?)";
constexpr std::string_view kInsertaExtra = "Insert into ChequeoExtra values(?,?,?)";
constexpr std::string_view kInsertaChequeo = "Insert into Chequeo values(?,?,?,?,?,?,?)";
// These updates match on date and employee only, so they change every Chequeo row of that pair,
// while the reads above take only the first.
constexpr std::string_view kPoneC2 = "Update Chequeo set C2=? where Fecha=? and Id_Emp=?";
constexpr std::string_view kPoneC3 = "Update Chequeo set C3=? where Fecha=? and Id_Emp=?";
constexpr std::string_view kPoneC3Tarde = "Update Chequeo set C3=?,Diferencia=? where Fecha=? and Id_Emp=?";
constexpr std::string_view kPoneC4 = "Update Chequeo set C4=? where Fecha=? and Id_Emp=?";

// Which shared recordset holds which rows during one invocation.
enum Rs : int {
  kRsEmpleado = 1,  // the employee and the day's record
  kRsTurnos = 2,    // the shift of the day, or of yesterday and the day
  kRsChequeo = 3,   // yesterday's record
};
// Busca_Empleado refuses to run unless the Bases hold at least this many recordsets.
constexpr int kRecordsets = 8;

// Trims the name and requires the whole of it to parse as a decimal integer: ' 42 ' gives 42 and
// '-7' gives -7, while '', '4 2' or '42a' throw error 13 quoting the untrimmed text.
std::int64_t ClaveEmpleado(std::string_view EnrollName) {
  const std::string_view t = SinBlancos(EnrollName);
  std::int64_t id = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
  if (t.empty() || ec != std::errc() || fin != t.data() + t.size())
    throw RuntimeError(13, "No coinciden los tipos ('" + std::string(EnrollName) + "')");
  return id;
}

// Yesterday's weekday name as the shift rows store it, from today's.
std::string DiaDeAyer(std::string_view hoy) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kAyer = {{
      {"LUNES", "DOMINGO"},
      {"MARTES", "LUNES"},
      {"MIÉRCOLES", "MARTES"},
      {"JUEVES", "MIÉRCOLES"},
      {"VIERNES", "JUEVES"},
      {"SÁBADO", "VIERNES"},
      {"DOMINGO", "SÁBADO"},
  }};
  // The match is exact and case-sensitive, with the accented names as written; any other text,
  // including an empty hoy, gives an empty string.
  for (const auto& [dia, ayer] : kAyer)
    if (dia == hoy) return std::string(ayer);
  return {};
}

// Null becomes nullopt so callers can tell it apart from any text.
std::optional<std::string> Columna(const db::Recordset& rs, std::size_t campo) {
  const Value& v = rs.FieldAt(campo);
  if (db::IsNull(v)) return std::nullopt;
  return db::AsText(v);
}

// The flag columns come from 'is not null' and 'exists', so any nonzero value counts as present.
bool Hay(const db::Recordset& rs, std::size_t bandera) { return db::AsInteger(rs.FieldAt(bandera)) != 0; }

// A column of a row that may be missing: `bandera` is the row's flag.
Celda CeldaDe(const db::Recordset& rs, std::size_t bandera, std::size_t campo) {
  // A missing row gives SinFila, while a present row with a Null column gives a Celda that has no
  // value.
  if (!Hay(rs, bandera)) return Celda::SinFila();
  return Celda{true, Columna(rs, campo)};
}

// Removes blanks around a label from Etiqueta before it goes into a result.
std::string Quita(std::string_view etiqueta) { return std::string(SinBlancos(etiqueta)); }

// Holds the state of one punch's classification and lives only for one Busca_Empleado call.
class Clasificacion {
 public:
  Clasificacion(common::Bases& bases, std::string_view Fecha, std::string_view Hora)
      : bases_(bases), fecha_(SinBlancos(Fecha)), hora_(Hora) {}

  // Returns Nada when the key has no Personal row. A Null or 0 T_Normal marks a flexible shift,
  // which only logs the punch in ChequeoF. An unreadable date leaves hoy_ empty, and Posterior
  // then returns Nada.
  Resultado Corre(std::int64_t clave) {
    const db::Recordset& empleado = Consulta(kRsEmpleado, kEmpleado, {Value{clave}, Value{fecha_}});
    if (empleado.RecordCount() < 1) return Nada("no existe el empleado " + std::to_string(clave));
    // Kept as Values so that later statements bind them exactly as Personal stores them.
    id_ = empleado.FieldAt(kId);
    turno_ = empleado.FieldAt(kTNormal);
    if (db::IsNull(turno_) || db::AsInteger(turno_) == 0) {
      bases_.cn.Execute(kInsertaF, {Value{fecha_}, id_, Value{std::string(hora_)}});
      return {Destino::Flexible, "turno flexible: ChequeoF"};
    }
    if (!Hay(empleado, kHayTurnos)) return Nada("el turno " + db::AsText(turno_) + " no tiene filas en Turnos");

    const auto fecha = common::LeeFechaTexto(fecha_);
    hoy_ = fecha ? common::DiaSemana(*fecha) : std::string();
    // The left join keeps the employee row even without a Chequeo match, so HayRegistro, not the
    // row count, decides between a first punch and a later one.
    if (!Hay(empleado, kHayRegistro)) return PrimeraDelDia();
    return Posterior();
  }

 private:
  // Closes whatever recordset n holds before reopening it, so any reference obtained earlier for n
  // now sees the new rows.
  db::Recordset& Consulta(int n, std::string_view sql, std::initializer_list<Value> params) {
    db::Recordset& rs = bases_.Rs(n);
    if (rs.IsOpen()) rs.Close();
    rs.Open(sql, params);
    return rs;
  }

  static Resultado Nada(std::string porQue) { return {Destino::Nada, "nada escrito: " + porQue}; }

  // Logs the punch in ChequeoExtra when it fits no open column.
  Resultado Extra(std::string detalle = "CHECADA ADICIONAL") {
    bases_.cn.Execute(kInsertaExtra, {Value{fecha_}, id_, Value{std::string(hora_)}});
    return {Destino::Extra, std::move(detalle)};
  }

  // A day's shift row and tolerances, read from the day's fields starting at
  // `d`, as the twelve values of a classifier. A day without a tolerance row
  // counts no tolerance, for first and later punches alike.
  static Turno TurnoDe(const db::Recordset& rs, std::size_t d) {
    using Campo = std::pair<std::size_t, std::string Turno::*>;
    static constexpr Campo kFila[] = {{kHE1, &Turno::Entrada1}, {kHS1, &Turno::Salida1}, {kHE2, &Turno::Entrada2},
                                      {kHS2, &Turno::Salida2},  {kTol, &Turno::Tolerancia}, {kRollDay, &Turno::CambioD}};
    static constexpr Campo kTolerancias[] = {{kTAE1, &Turno::TolAE1}, {kTDE1, &Turno::TolDE1}, {kTAS1, &Turno::TolAS1},
                                             {kTAE2, &Turno::TolAE2}, {kTDE2, &Turno::TolDE2}, {kTAS2, &Turno::TolAS2}};
    Turno t = Turno::SinTurno();
    // Each pointer-to-member pair copies the column at offset d plus its index into one Turno
    // field.
    for (const auto& [campo, valor] : kFila) t.*valor = Texto(Columna(rs, d + campo));
    if (Hay(rs, d + kHayTol))
      for (const auto& [campo, valor] : kTolerancias) t.*valor = Texto(Columna(rs, d + campo));
    return t;
  }

  Resultado PrimeraDelDia() {
    ayer_ = DiaDeAyer(hoy_);
    // Yesterday's fields first, then today's.
    constexpr std::size_t ayer = 0, hoy = kCamposDia;
    const db::Recordset& turnos = Consulta(kRsTurnos, kTurnoDosDias, {turno_, Value{ayer_}, Value{hoy_}});
    // Defaults to 0, so a missing yesterday row means no rollover. A present row whose RollDay is
    // Null yields nullopt and is refused below. For example, RollDay '1' gives 1 and selects
    // Primera_Roll.
    std::optional<Minutos> cambio = 0;
    if (Hay(turnos, ayer + kHayFila)) {
      const auto rollDay = Columna(turnos, ayer + kRollDay);
      cambio = rollDay ? std::optional<Minutos>(EnteroCorto(*rollDay)) : std::nullopt;
    }
    const bool hayTurno = Hay(turnos, hoy + kHayFila);
    if (!cambio) return Nada("el turno de ayer no tiene RollDay");
    switch (*cambio) {
      case 0:
        if (!hayTurno) return Extra("CHECADA ADICIONAL (sin turno hoy)");
        {
          const Turno t = TurnoDe(turnos, hoy);
          return Hoy(ventanas_.Primera(t, hora_), t);
        }
      case 1:
      case 2: {
        const Turno t = hayTurno ? TurnoDe(turnos, hoy) : Turno::SinTurno();
        // Yesterday's remaining times and tolerances; each Celda tells a missing row apart from a
        // Null value.
        const Ayer y{CeldaDe(turnos, ayer + kHayFila, ayer + kHS1),   CeldaDe(turnos, ayer + kHayFila, ayer + kHE2),
                     CeldaDe(turnos, ayer + kHayFila, ayer + kHS2),   CeldaDe(turnos, ayer + kHayTol, ayer + kTAS1),
                     CeldaDe(turnos, ayer + kHayTol, ayer + kTAE2),   CeldaDe(turnos, ayer + kHayTol, ayer + kTDE2),
                     CeldaDe(turnos, ayer + kHayTol, ayer + kTAS2)};
        const Ranura r = *cambio == 1 ? ventanas_.Primera_Roll(t, y, hora_) : ventanas_.Primera_Roll2(t, y, hora_);
        // With no slot, a recognized RollDay for today or an Entrada1 of '00:00' means yesterday's
        // second segment is blank; any other CambioD text is reported as unrecognized.
        if (r == Ranura::Nada) {
          if (t.CambioD == "0" || t.CambioD == "1" || t.CambioD == "2" || t.Entrada1 == "00:00")
            return Nada("el segundo segmento de ayer no tiene valor");
          return Nada("RollDay de hoy no reconocido: '" + t.CambioD + "'");
        }
        // These four slots fill yesterday's record; every other slot starts today's record.
        if (r == Ranura::Salida1Ayer || r == Ranura::Entrada2Ayer || r == Ranura::Entrada2AyerTarde ||
            r == Ranura::Salida2Ayer)
          return DeAyer(r, y);
        return Hoy(r, t);
      }
      default:
        return Nada("RollDay de ayer no reconocido: " + std::to_string(*cambio));
    }
  }

  // A first punch that starts today's record (or fits nothing).
  Resultado Hoy(Ranura r, const Turno& t) {
    const Value guion{std::string("-")};
    const Value hora{std::string(hora_)};
    const Value fecha{fecha_};
    // Inserts today's record with the punch in one of C1 to C4, '-' in the other three, and the
    // given Diferencia.
    const auto inserta = [&](Value c1, Value c2, Value c3, Value c4, std::string diferencia) {
      bases_.cn.Execute(kInsertaChequeo, {fecha, id_, std::move(c1), std::move(c2), std::move(c3), std::move(c4),
                                          Value{std::move(diferencia)}});
    };
    switch (r) {
      case Ranura::Entrada1:
        inserta(hora, guion, guion, guion, "00:00");
        return {Destino::C1, Quita(Etiqueta(r))};
      case Ranura::Entrada1Tarde: {
        // '00:00' is passed as the third argument because the record is new and has no stored
        // Diferencia yet.
        std::string retardo = Saca_Diferencia(hora_, t.Entrada1, "00:00");
        inserta(hora, guion, guion, guion, retardo);
        return {Destino::C1, Quita(Etiqueta(r)) + ", retardo " + retardo};
      }
      case Ranura::Entrada2:
        inserta(guion, guion, hora, guion, "00:00");
        return {Destino::C3, Quita(Etiqueta(r))};
      case Ranura::Entrada2Tarde: {
        std::string retardo = Saca_Diferencia(hora_, t.Entrada2, "00:00");
        inserta(guion, guion, hora, guion, retardo);
        return {Destino::C3, Quita(Etiqueta(r)) + ", retardo " + retardo};
      }
      case Ranura::Salida1:
        inserta(guion, hora, guion, guion, "00:00");
        return {Destino::C2, Quita(Etiqueta(r))};
      case Ranura::Salida2:
        inserta(guion, guion, guion, hora, "00:00");
        return {Destino::C4, Quita(Etiqueta(r))};
      case Ranura::Adicional: return Extra();
      // Nada and any slot not listed fall through to the unrecognized-RollDay result.
      case Ranura::Nada: break;
      default: break;
    }
    return Nada("RollDay de hoy no reconocido: '" + t.CambioD + "'");
  }

  // A first punch that belongs to the rest of yesterday's shift.
  Resultado DeAyer(Ranura r, const Ayer& y) {
    // DiaAnterior must parse fecha_; a date it cannot read throws error 13 with the date quoted.
    const auto anterior = common::DiaAnterior(fecha_);
    if (!anterior) throw RuntimeError(13, "No coinciden los tipos ('" + fecha_ + "' no es una fecha)");
    const Value fechaAyer{*anterior};
    // When yesterday has no record, a placeholder with '-' columns and '00:00' is inserted and
    // read back, so the checks below treat it like any empty record.
    if (Consulta(kRsChequeo, kChequeo, {id_, fechaAyer}).RecordCount() < 1) {
      const Value guion{std::string("-")};
      bases_.cn.Execute(kInsertaChequeo, {fechaAyer, id_, guion, guion, guion, guion, Value{std::string("00:00")}});
      // The placeholder as stored.
      Consulta(kRsChequeo, kChequeo, {id_, fechaAyer});
    }
    // The same recordset Consulta just filled, holding either the found row or the re-read
    // placeholder.
    const db::Recordset& registro = bases_.Rs(kRsChequeo);
    enum : std::size_t { kC2, kC3, kC4, kDiferencia };
    // Salida1Ayer maps to C2, Salida2Ayer to C4, and both Entrada2 slots to C3.
    const std::size_t columna = r == Ranura::Salida1Ayer ? kC2 : r == Ranura::Salida2Ayer ? kC4 : kC3;
    const std::string etiqueta = Quita(Etiqueta(r));
    // A column already holding anything other than '-' is not overwritten; the punch goes to
    // ChequeoExtra instead.
    if (db::AsText(registro.FieldAt(columna)) != "-")
      return Extra("CHECADA ADICIONAL (" + etiqueta + " ya registrada)");
    const Value hora{std::string(hora_)};
    const std::string sufijo = " (" + *anterior + ")";
    switch (r) {
      case Ranura::Salida1Ayer:
        bases_.cn.Execute(kPoneC2, {hora, fechaAyer, id_});
        return {Destino::C2Ayer, etiqueta + sufijo};
      case Ranura::Entrada2Ayer:
        bases_.cn.Execute(kPoneC3, {hora, fechaAyer, id_});
        return {Destino::C3Ayer, etiqueta + sufijo};
      case Ranura::Entrada2AyerTarde: {
        // Compares against yesterday's HE2 and passes yesterday's stored Diferencia as the third
        // argument.
        std::string retardo = Saca_Diferencia(hora_, y.HE2.Lee(), Texto(Columna(registro, kDiferencia)));
        bases_.cn.Execute(kPoneC3Tarde, {hora, Value{retardo}, fechaAyer, id_});
        return {Destino::C3Ayer, etiqueta + sufijo + ", retardo " + retardo};
      }
      // Only Salida2Ayer reaches here, because PrimeraDelDia calls DeAyer with just the four slots
      // of yesterday.
      default:
        bases_.cn.Execute(kPoneC4, {hora, fechaAyer, id_});
        return {Destino::C4Ayer, etiqueta + sufijo};
    }
  }

  // A punch of a day whose record exists.
  Resultado Posterior() {
    // An empty hoy_ means Corre could not read a weekday from the date.
    if (hoy_.empty()) return Nada("día de la semana no reconocido en '" + fecha_ + "'");
    const db::Recordset& turno = Consulta(kRsTurnos, kTurnoDia, {turno_, Value{hoy_}});
    if (!Hay(turno, kHayFila)) return Extra("CHECADA ADICIONAL (sin turno hoy)");
    const Turno t = TurnoDe(turno, 0);
    // The day's C2 to C4 still come from the employee query in kRsEmpleado, which no later
    // Consulta in this call reopens.
    const db::Recordset& hoy = bases_.Rs(kRsEmpleado);
    const Registro registro{db::AsText(hoy.FieldAt(kRegC2)), db::AsText(hoy.FieldAt(kRegC3)),
                            db::AsText(hoy.FieldAt(kRegC4))};
    const Ranura r = ventanas_.Demas(t, hora_, registro);
    const Value hora{std::string(hora_)};
    const Value fecha{fecha_};
    const std::string etiqueta = Quita(Etiqueta(r));
    switch (r) {
      case Ranura::Salida1:
        bases_.cn.Execute(kPoneC2, {hora, fecha, id_});
        return {Destino::C2, etiqueta};
      case Ranura::Entrada2:
        bases_.cn.Execute(kPoneC3, {hora, fecha, id_});
        return {Destino::C3, etiqueta};
      case Ranura::Entrada2Tarde: {
        // Unlike Hoy, this passes the stored Diferencia of the day's record as the third argument
        // instead of '00:00'.
        std::string retardo = Saca_Diferencia(hora_, t.Entrada2, Texto(Columna(hoy, kRegDiferencia)));
        bases_.cn.Execute(kPoneC3Tarde, {hora, Value{retardo}, fecha, id_});
        return {Destino::C3, etiqueta + ", retardo " + retardo};
      }
      case Ranura::Salida2:
        bases_.cn.Execute(kPoneC4, {hora, fecha, id_});
        return {Destino::C4, etiqueta};
      case Ranura::Adicional: return Extra();
      // The Entrada1 slots and Nada have no column to fill in an existing record, so they fall
      // through to the unrecognized result.
      default: break;
    }
    return Nada("RollDay de hoy no reconocido: '" + t.CambioD + "'");
  }

  common::Bases& bases_;
  // A trimmed copy; the raw Fecha is not kept.
  const std::string fecha_;
  // A view of the caller's Hora, valid only while Busca_Empleado runs.
  const std::string_view hora_;
  Value id_;
  Value turno_;
  std::string hoy_;
  std::string ayer_;
  Ventanas ventanas_;
};

}  // namespace

// Fails before any parsing or transaction when the connection is closed or the Bases hold fewer
// than kRecordsets recordsets. Commit is reached whenever Corre returns, including for Nada
// results that write nothing.
Resultado Busca_Empleado(common::Bases& bases, std::string_view EnrollName, std::string_view Fecha,
                         std::string_view Hora) {
  if (!bases.cn.IsOpen() || bases.rs.size() < kRecordsets)
    db::Throw(db::errc::kObjectClosed);
  const std::int64_t clave = ClaveEmpleado(EnrollName);
  auto transaccion = bases.cn.Begin();
  Resultado r = Clasificacion(bases, Fecha, Hora).Corre(clave);
  transaccion.Commit();
  return r;
}

std::string_view NombreDestino(Resultado::Destino destino) {
  switch (destino) {
    case Destino::Nada: return "NADA";
    case Destino::C1: return "C1";
    case Destino::C2: return "C2";
    case Destino::C3: return "C3";
    case Destino::C4: return "C4";
    case Destino::C2Ayer: return "C2 AYER";
    case Destino::C3Ayer: return "C3 AYER";
    case Destino::C4Ayer: return "C4 AYER";
    case Destino::Extra: return "EXTRA";
    case Destino::Flexible: return "FLEXIBLE";
  }
  // Values outside the listed enumerators also give 'NADA'.
  return "NADA";
}

}  // namespace orvo::classify
