// A tool already running from a program folder: a second launch of it would
// find the one start marker taken by the first and be refused, and could
// write over the running one's result, so launch does not start it twice.
//
//   TurnoDeLanzamiento turno(carpeta, "Snapmake");      // held until the tool ends
//   if (!turno.Tomado() || EnCurso(exe, carpeta)) ...   // say so, start nothing
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace orvo::admin {

// The turn of one launch of `programa` from the program folder `carpeta`,
// from before its marker is made until the tool has ended: while one launch
// holds it no other can take it. The system releases it when the launch
// ends, however it ends, and the started tool does not inherit it.
class TurnoDeLanzamiento {
 public:
  TurnoDeLanzamiento(const std::filesystem::path& carpeta, std::string_view programa);
  ~TurnoDeLanzamiento();
  TurnoDeLanzamiento(const TurnoDeLanzamiento&) = delete;
  TurnoDeLanzamiento& operator=(const TurnoDeLanzamiento&) = delete;

  // False: another launch holds it.
  bool Tomado() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A running process of the program file `exe` (the same file, however it was
// named) whose program folder is `carpeta`, however it was started (by
// another caller too): its process id, or 0 when none runs.
pid_t EnCurso(const std::filesystem::path& exe, const std::filesystem::path& carpeta);

}  // namespace orvo::admin
