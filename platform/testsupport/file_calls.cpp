/*
 * Runs a shell command under strace, optionally inside a private mount namespace where chosen
 * folders become tmpfs copies of themselves, and then turns strace's log into a list of FileCall
 * records. Read joins calls that strace split over two lines when threads interleave, Parse takes
 * each line apart into name, paths and result, and Unescape undoes strace's string escapes. The
 * FileCallTrace queries return indices into that list: Find and Sync search forward from a given
 * index, and LastNamed searches backward. A test checks the order of calls by comparing those
 * indices, and failed calls (negative result) are never matched.
 */
#include "platform/testsupport/file_calls.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/testsupport/child.h"
#include "platform/testsupport/commands.h"
#include "platform/testsupport/temp_drive.h"

namespace orvo::testing {

namespace fs = std::filesystem;

namespace {

// strace escapes a quote, a backslash and what is not printable.
std::string Unescape(std::string_view text) {
  // Escapes are decoded as follows: an octal escape takes up to three digits ("\12" gives 1*8+2 =
  // 10), "\x" takes two hex digits, "\n" and "\t" become control characters, and any other escaped
  // character, such as a quote or a backslash, stands for itself.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape, so it is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c >= '0' && c <= '7') {
      int value = 0;
      std::size_t n = 0;
      for (; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n, ++i) value = value * 8 + (text[i] - '0');
      // The digit loop leaves i on the first non-octal character, and the outer loop's ++i will
      // advance again, so i steps back one.
      --i;
      out += static_cast<char>(value);
    } else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
  }
  return out;
}

// "name(args) = result" after the process id; the paths are the quoted
// arguments and the "<path>" strace puts after a descriptor.
std::optional<FileCall> Parse(const std::string& line) {
  // strace pads a short call with spaces up to its column of results.
  const std::size_t open = line.find('(');
  // Taking the last " = " means an argument that itself contains " = " is not mistaken for the
  // result.
  const std::size_t result = line.rfind(" = ");
  if (open == std::string::npos || result == std::string::npos || result < open) return std::nullopt;
  const std::size_t equals = line.find_last_not_of(' ', result);
  // The text just before the result, ignoring strace's padding, must be the closing parenthesis;
  // anything else is not a complete call and is dropped.
  if (line[equals] != ')') return std::nullopt;
  FileCall call;
  call.line = line;
  std::size_t start = open;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_')) --start;
  call.name = line.substr(start, open - start);
  const std::string_view args = std::string_view(line).substr(open + 1, equals - open - 1);
  for (std::size_t i = 0; i < args.size(); ++i) {
    char close = 0;
    if (args[i] == '"') close = '"';
    else if (args[i] == '<' && i > 0 && args[i - 1] >= '0' && args[i - 1] <= '9') close = '>';
    if (!close) continue;
    std::size_t j = i + 1;
    while (j < args.size() && args[j] != close) j += args[j] == '\\' ? 2 : 1;
    call.paths.push_back(Unescape(args.substr(i + 1, j - i - 1)));
    i = j;
  }
  // A failing call is printed as "-1 ENOENT ...", and strtol stops at the space, which gives -1.
  call.result = std::strtol(line.c_str() + result + 3, nullptr, 10);
  return call;
}

// One call a line: a call that another thread's cut in two is joined again.
std::vector<FileCall> Read(const fs::path& log) {
  std::ifstream in(log);
  std::map<std::string, std::string> pending;  // process id -> the start of its cut call
  std::vector<FileCall> calls;
  for (std::string line; std::getline(in, line);) {
    // With -f and -o, strace starts each line with the process id, and the halves of a split call
    // are paired by that id.
    const std::string pid = line.substr(0, line.find(' '));
    if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
      pending[pid] = line.substr(0, cut);
      continue;
    }
    if (const std::size_t resumed = line.find("<... "); resumed != std::string::npos) {
      const std::size_t rest = line.find("resumed>", resumed);
      // A resumed half with no stored start is dropped.
      if (rest == std::string::npos || !pending.contains(pid)) continue;
      // The stored start plus the text after "resumed>" rebuild one line, for example "812
      // openat(AT_FDCWD, \"a\"" + ", O_RDONLY) = 3".
      line = pending[pid] + line.substr(rest + 8);
      pending.erase(pid);
    }
    if (auto call = Parse(line)) calls.push_back(std::move(*call));
  }
  return calls;
}

// The prefixes cover rename, renameat, renameat2, link and linkat.
bool IsRenaming(std::string_view name) { return name.starts_with("rename") || name.starts_with("link"); }

// The comparison is purely textual: "a/./b" equals "a/b", but symlinks are not resolved.
std::string Normal(const fs::path& path) { return path.lexically_normal().string(); }

}  // namespace

bool FileCall::Names(const fs::path& path, std::size_t argument) const {
  const std::string wanted = Normal(path);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // npos means the path may be at any position.
    if ((argument == FileCallTrace::npos || argument == i) && paths[i] == wanted) return true;
  }
  return false;
}

bool FileCall::Places(const fs::path& folder, const fs::path& from) const {
  if (!IsRenaming(name) || paths.size() < 2) return false;
  // paths[0] is the old name and paths[1] the new one; only their parent folders are compared.
  return Normal(fs::path(paths[1]).parent_path()) == Normal(folder) &&
         (from.empty() || Normal(fs::path(paths[0]).parent_path()) == Normal(from));
}

std::size_t FileCallTrace::Find(std::string_view name, const std::function<bool(const FileCall&)>& match,
                                std::size_t from) const {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].result >= 0 && (name.empty() || calls[i].name == name) && match(calls[i])) return i;
  }
  return npos;
}

std::size_t FileCallTrace::Sync(const fs::path& path, std::size_t from) const {
  // This matches fsync, fdatasync and syncfs, because each contains "sync"; position 0 is the path
  // of the synced descriptor.
  return Find("", [&](const FileCall& c) { return c.name.find("sync") != std::string::npos && c.Names(path, 0); }, from);
}

std::size_t FileCallTrace::LastNamed(const fs::path& path) const {
  // Counting down with i-- > 0 stops after index 0, so the unsigned index never wraps.
  for (std::size_t i = calls.size(); i-- > 0;) {
    if (calls[i].result >= 0 && IsRenaming(calls[i].name) && calls[i].Names(path, 1)) return i;
  }
  return npos;
}

std::string FileCallTrace::Text() const {
  std::string text;
  // The lines are numbered with the same indices the queries return, so a failure message can be
  // read against them.
  for (std::size_t i = 0; i < calls.size(); ++i) text += std::to_string(i) + ": " + calls[i].line + "\n";
  return text;
}

std::optional<FileCallTrace> TraceFileCalls(const std::string& command, const std::vector<fs::path>& ownFileSystem,
                                            std::string* skip, const std::string& alsoTrace, int minutes) {
  if (RunCommand("strace -V >/dev/null") != 0) {
    *skip = "strace is not installed: the order of the file calls cannot be observed";
    return std::nullopt;
  }
  // Private mounts are checked first with a harmless unshare, so a missing permission becomes a
  // skip rather than a failed script.
  if (!ownFileSystem.empty() && (::geteuid() != 0 || RunCommand("unshare -m --propagation private true") != 0)) {
    *skip = "a file system of its own needs root and a private mount namespace (unshare -m)";
    return std::nullopt;
  }
  std::string folder = (fs::temp_directory_path() / "orvo-trace-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so afterwards folder holds the real name.
  if (!::mkdtemp(folder.data())) {
    *skip = "no temporary folder for the trace";
    return std::nullopt;
  }
  const fs::path log = fs::path(folder) / "strace.log";
  const fs::path output = fs::path(folder) / "output.txt";
  std::string script = "set -e\n";
  for (std::size_t i = 0; i < ownFileSystem.size(); ++i) {
    const std::string kept = Quote(fs::path(folder) / ("kept" + std::to_string(i)));
    const std::string where = Quote(ownFileSystem[i]);
    // Each folder's contents are copied aside, a tmpfs is mounted over the folder, and the
    // contents are copied back; set -e stops at the first failing step.
    script += "mkdir -p " + where + " " + kept + "\ncp -a " + where + "/. " + kept + "/\nmount -t tmpfs orvo " +
              where + "\ncp -a " + kept + "/. " + where + "/\n";
  }
  // The leak checker of a sanitizer build cannot run under ptrace.
  script += "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";
  // -f follows children, -y adds the descriptor paths that Parse reads, and exec lets strace take
  // the shell's place, so the status seen by Wait comes from strace.
  script += "exec strace -f -y -qq --seccomp-bpf -o " + Quote(log) +
            " -e trace=%file,fsync,fdatasync,syncfs" + alsoTrace + " /bin/sh -c " + Quote(command) + " >" + Quote(output) + " 2>&1\n";
  const std::string shell =
      ownFileSystem.empty() ? script : "exec unshare -m --propagation private /bin/sh -c " + Quote(script);
  FileCallTrace trace;
  {
    Child child = Start("/bin/sh", {"-c", shell});
    // A wait that times out gives nullopt, which is stored as status -1.
    trace.status = child.Wait(std::chrono::minutes(minutes)).value_or(-1);
  }
  trace.calls = Read(log);
  std::error_code ec;
  if (fs::exists(output, ec)) trace.output = ReadFile(output);
  // The log and output have already been read into the trace, so the folder is removed; any error
  // in removing it is ignored.
  fs::remove_all(folder, ec);
  return trace;
}

}  // namespace orvo::testing
