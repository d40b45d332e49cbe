/*
 * Builds and unpacks archives by setting up a CGZipFiles or CGUnzipFiles object, running it once
 * and copying its result code and last message into a ResultadoZip. PruebaZip calls the zip
 * library's single-entry routine in test mode instead. Two callbacks collect what it prints into
 * one string and the names of its file entries into a vector, and any result other than kOk
 * becomes an exception carrying that printed text.
 */
#include "backup/archivos_zip.h"

#include <algorithm>
#include <cstring>

#include "platform/drive/windows_path.h"
#include "backup/cgunzipfiles.h"
#include "backup/cgzipfiles.h"
#include "platform/error.h"
#include "platform/zip/result.h"
#include "platform/zip/unzip.h"

namespace orvo::backup {

namespace fs = std::filesystem;

namespace {

// Appends at most `largo` characters, and stops early at a terminating NUL, so a shorter count
// never reads past the text. It always returns 0.
int Imprime(std::string& acumulado, const char* texto, unsigned long largo) {
  acumulado.append(texto, std::min<std::size_t>(largo, std::strlen(texto)));
  return 0;
}

}  // namespace

// The file list goes to the archiver as given, so its order is the order the files are added.
ResultadoZip Comprime(std::string_view archivo, const std::vector<std::string>& nombres, std::string_view raiz) {
  backup::CGZipFiles zip;
  zip.ZipFileName(std::string(archivo));
  zip.UpdatingZip(false);
  zip.RootDirectory(std::string(raiz));
  for (const std::string& nombre : nombres) zip.AddFile(nombre);
  ResultadoZip hecho;
  hecho.resultado = zip.MakeZipFile();
  hecho.mensaje = zip.GetLastMessage();
  return hecho;
}

ResultadoZip Extrae(std::string_view archivo, std::string_view carpeta, bool conservaCarpetas,
                    forms::Dialogs& dialogs, const std::string& titulo) {
  backup::CGUnzipFiles unzip(dialogs, titulo);
  unzip.ZipFileName(std::string(archivo));
  unzip.ExtractDir(std::string(carpeta));
  unzip.HonorDirectories(conservaCarpetas);
  ResultadoZip hecho;
  hecho.resultado = unzip.Unzip("", "");
  hecho.mensaje = unzip.GetLastMessage();
  return hecho;
}

// The archive is read with test set, so entries are checked and not written anywhere.
std::vector<std::string> PruebaZip(const fs::path& archivo) {
  zip::UnzipOptions opciones;
  opciones.zipFileName = drive::WindowsPath(archivo);
  opciones.test = 1;
  opciones.quietLevel = 2;
  std::vector<std::string> nombres;
  std::string mensaje;
  zip::UnzipUserFunctions funciones;
  funciones.print = [&](const char* texto, unsigned long largo) { return Imprime(mensaje, texto, largo); };
  funciones.message = [&](const zip::EntryDetails& entrada) {
    // Names ending in '/' are folder entries and are left out of the list.
    if (!entrada.name.ends_with('/')) nombres.push_back(entrada.name);
  };
  // Every non-kOk result is reported as damage, and the message carries whatever the print
  // callback gathered.
  if (zip::Wiz_SingleEntryUnzip(opciones, funciones) != zip::kOk) {
    throw RuntimeError(3343, "El archivo " + archivo.filename().string() + " está dañado:\n" + mensaje);
  }
  return nombres;
}

}  // namespace orvo::backup
