// The record of the punch files Fetchpurge has loaded: the table
// ArchivosCargados of the main database, one row per load (the file's name,
// size in bytes, SHA-256 digest and when it was loaded), written in the
// transaction that writes the file's punches. A file whose deletion on the
// server was refused stays on the server; when it is downloaded again, the
// record tells that its punches are already in, and a restore, a kill or a
// second window can never tell otherwise than the punches themselves.
//
//   const CargaHecha hecha = CargaUnaVez(cn, "poleo.dat", bytes, [&](std::size_t yaCargadas) {
//     CargaChecadas(cn, checadas after line yaCargadas); return true; });
//   switch (hecha.resultado) {
//     case ResultadoCarga::Cargado: ...      // punches and record committed together
//     case ResultadoCarga::Crecido: ...      // only the lines after hecha.lineasYaCargadas
//     case ResultadoCarga::Cambiado: ...     // its loaded part changed: loaded whole again
//     case ResultadoCarga::YaCargado: ...    // nothing written: only the deletion is left
//     case ResultadoCarga::Corto: ...        // nothing written, and it is not to be deleted
//     case ResultadoCarga::Rechazado: ...    // `carga` gave false: nothing written
//   }
//
// The same name (exactly, letter case included) with the same size and digest
// is the same file. A clock goes on writing punches into a file whose deletion
// was refused, after the lines already there: a file that begins with exactly
// the bytes of a load of its name, up to a line end, has only its lines after
// them loaded. A file of the same name whose loaded part holds other bytes is
// a new one, loaded whole. A file that begins as one load of its name but is
// shorter than a later load of it may be what that later load grew from (two
// windows that downloaded it at different times): nothing tells, so it is
// neither loaded nor to be deleted.
//
// The table is made at the first need; a record
// "C:\Quiravel\poleosInternet\cargados.txt" left by an earlier version (name,
// size, digest, tab-separated) is read into it then, in the same transaction,
// and removed once that is committed. Its rows mean what the table's do.
// Regeneration, its upgrade passes and the backup's wipe know only their own
// tables, so they leave this one alone; the backup takes it with the rest of
// the database.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/checada.h"
#include "platform/db/connection.h"

namespace orvo::ftp {

inline constexpr const char* kTablaCargados = "ArchivosCargados";
inline constexpr const char* kRegistroAnterior = "C:\\Quiravel\\poleosInternet\\cargados.txt";

struct HuellaArchivo {
  std::string nombre;  // the remote name as the window shows it (UTF-8)
  std::uint64_t tamano = 0;
  std::string sha256;  // in lower-case hexadecimal
};

HuellaArchivo Huella(std::string_view nombre, std::string_view bytes);

// At the program's start: makes the table when the database lacks it, with
// what an earlier version's text record held, in a transaction of its own.
// Throws orvo::RuntimeError naming that record when it exists but cannot be
// read; the engine's errors go up as they are.
void PreparaRegistro(db::Connection& cn);

enum class ResultadoCarga { Cargado, Crecido, Cambiado, YaCargado, Corto, Rechazado };

struct CargaHecha {
  ResultadoCarga resultado = ResultadoCarga::Rechazado;
  std::size_t lineasYaCargadas = 0;  // the file's lines loaded before; those after them were loaded now
};

// In one writing transaction, so that the write lock orders two programs
// loading the same file and the second finds the first's row: the record is
// asked about the file `nombre` with `contenido`; when it holds lines not yet
// loaded, `carga` writes the punches of the lines after its argument (a count
// of lines from the start, 0 for all) on `cn` and gives true, and the file's
// row goes in after them. Any error rolls everything back and goes up to the
// caller. A table that went missing since the start (a set restored from
// before it existed) is made again, empty: the punches it would describe went
// with it; one of an earlier layout is brought up to date in that transaction.
CargaHecha CargaUnaVez(db::Connection& cn, std::string_view nombre, std::string_view contenido,
                       const std::function<bool(std::size_t lineasYaCargadas)>& carga);

// The punches of the lines after the first `lineasYaCargadas`, of a reading
// that gives them in the order of their lines.
std::span<const common::Checada> Nuevas(std::span<const common::Checada> checadas, std::size_t lineasYaCargadas);

}  // namespace orvo::ftp
