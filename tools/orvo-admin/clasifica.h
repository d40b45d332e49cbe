// orvo-admin classify: stands in for the caller of the classification engine
// outside the system. Punch lines "Id,Fecha,Hora" in, one outcome per line out.
//
//   $ printf '17,2024 03 04,08:31:00\n99,2024 03 04,08:00:00\nx,2024 03 04,08:00:00\n' | orvo-admin classify
//   17,2024 03 04,08:31:00 -> C1: ENTRADA 1 TARDE, retardo 00:31
//   99,2024 03 04,08:00:00 -> nada escrito: no existe el empleado 99
//   x,2024 03 04,08:00:00 -> ERROR 13: No coinciden los tipos ('x')
//
// Lines end in LF or CR LF; blank lines are skipped. Each line is classified
// on its own: a failed line leaves nothing written and the next line goes on.
//
// Punches go in batches, one transaction each, so that the disk is waited for
// once a batch and not once a punch; each punch is a savepoint inside it, so
// that a failing punch still writes nothing. A batch is committed at least
// once a second (another program's writer never waits long), after a punch
// that failed, and whenever the next line is not there yet: punches that
// arrive one by one (an input fed as the clock sends them) are each
// committed and told as they come, and nothing holds the write lock while
// the program waits. A punch's line is written only once its batch is
// committed, so no line tells of a write that a kill then undid; a kill
// leaves each punch whole or absent.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/arranque.h"

namespace orvo::admin {

// Where the punch lines come from.
class Lineas {
 public:
  virtual ~Lineas() = default;
  // The next line, without its LF; false at the end of the input.
  virtual bool Lee(std::string& linea) = 0;
  // Whether the next line (or the end) can be read without waiting.
  virtual bool Lista() = 0;
};

// Classifies every punch line of `entrada` in order, writing one outcome line
// per punch to `salida`. Gives the number of lines that failed.
int Clasifica(common::Bases& bases, Lineas& entrada, std::ostream& salida);
// The same over a stream, whose characters already buffered count as there.
int Clasifica(common::Bases& bases, std::istream& entrada, std::ostream& salida);

// The verb with its arguments: [ARCHIVO] (none or "-": standard input). Opens
// the main database itself. Exit status: 0 when every line was classified.
// A file that cannot be read throws the run time's file error.
int ClasificaVerbo(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace orvo::admin
