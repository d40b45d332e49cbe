// Test helper: the load of one downloaded punch file as Fetchpurge makes it,
// in a process of its own, for the tests of two programs loading one file at
// once and of a program killed between its punches and the record.
//
//   cargados_child COPIA NOMBRE SALIDA [MARCA]
//
// COPIA is the downloaded file, NOMBRE its remote name. The child waits until
// the file SALIDA exists, so that two children start their load together.
// With MARCA, it makes that marker once its punches are written and before
// the record's row, and waits there to be killed. Exit status: 10 loaded (whole or its new lines),
// 11 already loaded, 12 a bad line, 13 shorter than a later load, 1 any error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/arranque.h"
#include "common/carga_checadas.h"
#include "common/texto_externo.h"
#include "ftp/archivos_cargados.h"
#include "ftp/poleo_internet.h"
#include "platform/db/connection.h"
#include "platform/testsupport/second_process.h"

int main(int argc, char** argv) {
  using namespace orvo;
  if (argc < 4) return 1;
  try {
    const auto contenido = common::LeeArchivo(argv[1]);
    if (!contenido) return 1;
    const common::Lectura lectura = ftp::LeePoleoInternet(*contenido);
    db::Connection cn;
    cn.OpenFile(common::kBasePrincipal, common::kClavePrincipal);
    while (!std::filesystem::exists(argv[3])) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const ftp::ResultadoCarga carga = ftp::CargaUnaVez(cn, argv[2], *contenido, [&](std::size_t yaCargadas) {
      if (lectura.error) return false;
      common::CargaChecadas(cn, ftp::Nuevas(lectura.checadas, yaCargadas));
      if (argc > 4) {
        orvo::testing::Mark(argv[4]);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      return true;
    }).resultado;
    switch (carga) {
      case ftp::ResultadoCarga::Cargado:
      case ftp::ResultadoCarga::Crecido:
      case ftp::ResultadoCarga::Cambiado: return 10;
      case ftp::ResultadoCarga::YaCargado: return 11;
      case ftp::ResultadoCarga::Corto: return 13;
      case ftp::ResultadoCarga::Rechazado: break;
    }
    return 12;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
