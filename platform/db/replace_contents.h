// Putting the contents of one database file into a live database through the
// engine, instead of putting the file in its place: every connection that has
// the live file open, whether it has run a statement yet or not, reads the new
// contents at its next statement, and none is left writing a file that was
// swapped away under it.
//
// The work is one write transaction on the live database, taken when the
// object is made and held until Commit: other programs' writers wait for it
// (under their busy timeout) and lose nothing; readers go on reading the data
// as it stood, and a consistent copy (Connection::Snapshot, in this program or
// another) can be taken meanwhile. Commit makes the live database hold the
// source's contents: the source's pages are copied whole into the live file's
// pages (SQLite's online backup, writing through the live file's log and
// locks), so that afterwards each object and each row (its storage class and
// bytes) is the source's; then it commits. A source whose pages the live file
// cannot take as they are (another page size or text encoding) has every
// object of the live one dropped and made again from its schema instead, its
// rows copied with their rowids. Cut short before the commit (an error, a
// full disk, the process killed, power lost), the live database is whole as
// it was: the engine's own rollback.
//
//   orvo::db::ContentsReplacement r("C:\\Quiravel\\Quiravel.mdb", "LUMAK", staged);   // write lock held
//   r.StartWriting("~restaura_a1B2c3");  // the copy goes on on its own thread
//   ... Snapmake copies the live data meanwhile ...
//   r.Prepare("~restaura_a1B2c3");       // all written, nothing seen yet; throws on a full disk
//   r.Commit("~restaura_a1B2c3");        // the live database now holds the staged one's contents
//   orvo::db::ReplacementMarked("C:\\Quiravel\\Quiravel.mdb", "LUMAK", "~restaura_a1B2c3");   // true
//   orvo::db::ForgetReplacementMark("C:\\Quiravel\\Quiravel.mdb", "LUMAK");   // the data alone again
//
// The mark is written in the same transaction (into the staged file first,
// where the pages are copied), so that whoever finds the work cut short can
// tell afterwards whether this commit happened; once that is known, it goes.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/db/connection.h"

struct sqlite3;
struct sqlite3_backup;

namespace orvo::db {

class ContentsReplacement {
 public:
  // Opens the live database `live` (Windows or Linux path) with `password`,
  // opens `source` (a database file nobody else uses, which takes the mark)
  // and takes the write lock. Throws the engine's error: 3218 when another
  // program kept the write lock past the busy timeout, 3343 when `source` is
  // no database.
  ContentsReplacement(std::string_view live, std::string_view password, const std::filesystem::path& source);
  // Without Commit, the live database stays as it was: writing still under
  // way is cut short and rolled back. After Commit, waits for the log's
  // checkpoint.
  ~ContentsReplacement();
  ContentsReplacement(const ContentsReplacement&) = delete;
  ContentsReplacement& operator=(const ContentsReplacement&) = delete;

  // Starts writing the source's contents, with `mark` beside them, into the
  // held transaction on a thread of its own, so that the work goes on while
  // the caller does its own (a backup of the live data, the moves of other
  // files). Nothing of it is seen by other connections before Commit, which
  // must be given the same mark.
  void StartWriting(std::string_view mark);

  // Writes the whole replacement, with `mark` stored beside it, into the
  // held transaction (waiting for StartWriting's thread, or writing it now)
  // and puts its pages in the log, so that a full disk is met here (3026
  // naming the live file), where nothing has changed, and the commit has a
  // page or two left to write. Several databases replaced together are all
  // prepared before the first commits.
  void Prepare(std::string_view mark);

  // Prepares (when not done) and commits. On failure nothing is changed.
  // The rows stand, durable, when it returns; copying them from the log
  // into the file (the checkpoint) goes on beside the caller until the
  // object goes.
  void Commit(std::string_view mark);

 private:
  void Write();
  void WritePages();
  void WriteRows();

  Connection cn_;
  std::string sourceName_;
  // The page copy: the staged file's own connection and the copy into the
  // live one, which goes first. Both null where rows are copied instead.
  struct CloseSource {
    void operator()(sqlite3* db) const;
  };
  struct EndCopy {
    void operator()(sqlite3_backup* copy) const;
  };
  std::unique_ptr<sqlite3, CloseSource> source_;
  std::unique_ptr<sqlite3_backup, EndCopy> backup_;
  std::string mark_;
  std::optional<Transaction> transaction_;
  std::thread writer_;
  std::atomic<bool> stop_{false};  // the writer's statements are cut short
  std::exception_ptr failure_;     // of the writer thread
  bool written_ = false;
  bool prepared_ = false;
  std::thread checkpoint_;
};

// Whether the database at `live` holds `mark` from a committed replacement.
bool ReplacementMarked(std::string_view live, std::string_view password, std::string_view mark);

// Takes a committed replacement's mark out of the database at `live`, once
// its caller has recorded that the commit happened.
void ForgetReplacementMark(std::string_view live, std::string_view password);

}  // namespace orvo::db
