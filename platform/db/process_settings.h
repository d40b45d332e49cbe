// Inside the engine only: what the engine sets once for the whole process,
// before its first connection opens: the C library's allocator and SQLite's
// own bookkeeping of memory, each tuned for the many short savepoints and
// statements of a load or a classification.
//
// Inside a transaction, each savepoint (and each statement that changes
// several rows) that touches a page already in the file journals it in memory
// in one block of 64 KiB, freed when it ends. The C library would hand that
// block back to the system at each free, the top of its heap being where it
// sits, and fault it in again page by page at the next one: a classified
// punch, a savepoint each, spent more time there than in SQLite. So the heap
// keeps up to 16 MiB free at its top (and blocks below 1 MiB come from it,
// not from mappings of their own). SQLite's count of the memory it holds,
// which nothing here reads, takes a lock at every allocation: it is off.
#pragma once

namespace orvo::db::detail {

// Once per process; later calls do nothing. Where SQLite was already in use
// in the process, its setting stays as it was.
void ApplyProcessSettings();

}  // namespace orvo::db::detail
