// Sharing out many independent pieces of file work (unlinks, page faults)
// among a few threads, where each piece waits on the kernel far longer than
// it works. The calling thread takes part; when no further thread can be
// had it does everything itself, so the work is always done.
//
//   drive::InParallel(files.size(), 8, [&](std::size_t i) { ::unlink(files[i].c_str()); });
#pragma once

#include <cstddef>
#include <functional>

namespace orvo::drive {

// Calls work(i) once for every i in [0, count), from at most `threads`
// threads (never more than count; this one always among them), and returns
// when all calls have. `work` must not throw.
void InParallel(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) noexcept;

}  // namespace orvo::drive
