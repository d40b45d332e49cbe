// Extracting one large deflated entry in a single pass: its compressed bytes
// read at once, inflated by libdeflate straight into the target file's pages
// (which several threads fault in beforehand), its check sum compared. A restore's database of hundreds of megabytes comes
// out several times faster than through zlib's stream and a write of every
// buffer; the many small files of a set stay on the streaming path, where
// this would gain nothing.
//
//   switch (InflateWhole(archive, index, st, out.Descriptor())) {
//     case Whole::kDone: break;                   // in the file, checked
//     case Whole::kStream: ... stream it as before: that reports whatever is wrong ...
//     case Whole::kFailed: ... the file could not be emptied again: errno says why ...
//   }
//
// It is taken only for an unencrypted deflated entry from kWholeLeast bytes
// up to the compressed size kWholeMost, on a file system that reserves the
// file's room at once (so that writing through the mapping can never meet a
// full disk). It either puts the whole entry, its size and check sum
// verified, in the file, or leaves the file empty at offset 0 for the
// streaming way: a damaged entry, a full disk or a failed read then meets
// the problem again there, and names it in the words it always has.
#pragma once

#include <zip.h>

#include <cstdint>

namespace orvo::zip {

inline constexpr std::uint64_t kWholeLeast = 1ULL << 20;
// The compressed bytes are held in memory while they are inflated.
inline constexpr std::uint64_t kWholeMost = 1ULL << 30;

enum class Whole { kDone, kStream, kFailed };

// `st`: the entry's zip_stat_index; `fd`: the empty file it is written to.
Whole InflateWhole(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, int fd);

}  // namespace orvo::zip
