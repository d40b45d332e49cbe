// A staging folder that goes with the program when a signal ends it (SIGTERM,
// SIGINT, SIGHUP: Snapload's "Cancelar", Ctrl-C, a stop from outside), so that
// a backup stopped on a disk it was filling leaves no uncompressed copy of the
// data behind. The folder is removed first, then the handler that was in
// place runs (the result file, the signal's own end), as if this one were
// not there. A signal ignored before stays ignored.
//
//   BorradoAnteSenales borrado(escena);   // from now until it goes
#pragma once

#include <filesystem>

namespace orvo::backup {

class BorradoAnteSenales {
 public:
  // One at a time in a process; a second one while the first lives does nothing.
  explicit BorradoAnteSenales(const std::filesystem::path& carpeta);
  // The handlers in place before come back; the folder stays.
  ~BorradoAnteSenales();
  BorradoAnteSenales(const BorradoAnteSenales&) = delete;
  BorradoAnteSenales& operator=(const BorradoAnteSenales&) = delete;

 private:
  bool activo_ = false;
};

}  // namespace orvo::backup
