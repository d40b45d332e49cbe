/*
 * Database steps of backup and restore. Each connection these functions open names its file by the
 * C: path and uses the password parsed from the main connection string. The copy, the integrity
 * check and the content replacement all go through the database engine rather than the file
 * system. BasesTomadas holds exclusive use of a folder's databases for as long as it lives.
 */
#include "backup/base_de_datos.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "backup/archivos_zip.h"
#include "common/arranque.h"
#include "platform/db/connection.h"
#include "platform/db/database_file.h"
#include "platform/db/error.h"
#include "platform/db/replace_contents.h"
#include "platform/drive/windows_path.h"
#include "platform/error.h"
#include "platform/text/nocase.h"

namespace orvo::backup {

namespace fs = std::filesystem;

// Parsed again on each call; nothing is cached.
std::string ContrasenaPrincipal() { return db::ConnectionString::Parse(common::kConectaPrincipal).password; }

namespace {

// The first line of a report, for a message box that must fit on the screen.
std::string PrimeraLinea(const std::string& texto) { return texto.substr(0, texto.find('\n')); }

}  // namespace

void CopiaConsistente(const fs::path& origen, const fs::path& destino) {
  db::Connection cn;
  // Named by their C: paths, as every message of the programs names files.
  cn.OpenFile(drive::WindowsPath(origen), ContrasenaPrincipal());
  // The copy is written through the connection opened on the origin, not by copying its file.
  cn.Snapshot(drive::WindowsPath(destino));
  cn.Close();
}

bool EsBaseDelJuego(const fs::path& archivo) {
  // Companion files are rejected before the extension test, so a companion named like "x.mdb" is
  // never counted.
  if (db::IsCompanionFile(archivo)) return false;
  // "Quiravel.MDB" passes on its extension in any case; other names pass only when
  // db::IsDatabaseFile recognizes them.
  return text::EqualsNoCase(archivo.extension().string(), ".mdb") || db::IsDatabaseFile(archivo);
}

BasesTomadas::BasesTomadas(const fs::path& carpeta, const std::vector<fs::path>& salvo) {
  std::error_code ec;
  // A missing folder takes nothing and throws nothing.
  if (!fs::is_directory(carpeta, ec)) return;
  for (const auto& entrada : fs::directory_iterator(carpeta)) {
    // Paths in `salvo` are matched by path equality, so they must be spelled as the iterator
    // yields them.
    if (std::find(salvo.begin(), salvo.end(), entrada.path()) != salvo.end()) continue;
    if (!entrada.is_regular_file(ec) || !db::IsDatabaseFile(entrada.path())) continue;
    db::ExclusiveUse uso(entrada.path().string());
    if (!uso.Taken()) {
      // Throwing here destroys tomadas_ with the object, so the uses already taken go with it.
      throw db::FileInUse(drive::WindowsPath(entrada.path()));
    }
    tomadas_.push_back(std::move(uso));
  }
}

BasesTomadas::~BasesTomadas() = default;

void RevisaBase(const fs::path& ruta, std::string_view destino, std::string_view respaldo) {
  std::string falla;
  {
    db::Connection cn;
    try {
      cn.OpenFile(drive::WindowsPath(ruta), ContrasenaPrincipal());
      const std::vector<std::string> problemas = db::IntegrityProblems(cn);
      if (!problemas.empty()) falla = db::FirstProblem(problemas);
    } catch (const RuntimeError& e) {
      // A file the engine cannot recognize gets a fixed text; any other error gives only the first
      // line of its message.
      falla = e.number == db::errc::kUnrecognizedFormat ? "no es una base de datos válida"
                                                        : PrimeraLinea(e.what());
    }
  }
  // Only the check opened it, so nothing of the engine's is left to keep.
  for (const fs::path& companera : db::CompanionFiles(ruta)) {
    std::error_code ec;
    fs::remove(companera, ec);
  }
  // For example, destino "C:\Quiravel\Quiravel.mdb" and respaldo "QR1_x" give "La base de datos
  // C:\Quiravel\Quiravel.mdb del respaldo QR1_x está dañada: …". With an empty respaldo, the " del
  // respaldo" part is left out.
  if (!falla.empty()) {
    const std::string deRespaldo = respaldo.empty() ? "" : " del respaldo " + std::string(respaldo);
    throw RuntimeError(db::errc::kUnrecognizedFormat,
                       "La base de datos " + std::string(destino) + deRespaldo + " está dañada: " + falla);
  }
}

Intercambio::Motor MotorDeBases() {
  // prepara is null. Each step opens the database at paso.a with the main password: aplica
  // replaces its contents with those of paso.de under `marca`, marcada asks whether that mark is
  // recorded there, and olvida removes it.
  return {.prepara = nullptr,
          .aplica =
              [](const Intercambio::Paso& paso, const std::string& marca) {
                db::ContentsReplacement reemplazo(drive::WindowsPath(paso.a), ContrasenaPrincipal(), paso.de);
                reemplazo.Commit(marca);
              },
          .marcada =
              [](const Intercambio::Paso& paso, const std::string& marca) {
                return db::ReplacementMarked(drive::WindowsPath(paso.a), ContrasenaPrincipal(), marca);
              },
          .olvida = [](const Intercambio::Paso& paso) {
            db::ForgetReplacementMark(drive::WindowsPath(paso.a), ContrasenaPrincipal());
          }};
}

}  // namespace orvo::backup
