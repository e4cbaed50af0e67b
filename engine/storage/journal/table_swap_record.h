// TTableSwapRecord: a table's files replaced by the files of a table made
// under other names (rebuilt, converted or restored), so that at every moment
// one whole table answers to the name, the old one or the new one: when the
// operation fails at any step, when its folder turns read-only on the way,
// and when its process dies.
//
// Before the operation makes anything it writes a record beside the table
// (the table's name in lower case + ".vsw") that names the table's files, the
// names they take meanwhile and the new table's files; an operation that
// cannot write it is refused, naming the table (or a folder that takes no
// file), before anything is made. The
// record passes three phases, each written into it in place (a write into an
// existing file, which a folder turned read-only still takes):
//   building  the new table is being made; the old one stands untouched;
//   swapping  the old files move aside, then the new ones in;
//   swapped   the new table stands whole (the commit); the old files are
//             still aside.
// The operation holds the record open exclusively until it ends (an
// exclusive lock of the open file, which every other process and every
// other opener of this process meets): then it drops the old files (or keeps them as backup files)
// and the record, or on failure puts back every file that moved, drops the new table's files and
// the record. What it cannot do (its folder read-only now) the record keeps
// for the next user of the table: whoever next opens, makes, renames or
// deletes the table, or asks whether it exists, first finishes the work of a
// record that no live operation holds (RecoverTableSwap): before the commit
// every moved file goes back, after it the old files go as planned; the new
// table's leftover files go either way. The record goes once that is done.
// A record that no live operation holds and that cannot be read (cut short
// as its writer died, or naming files that are not its own) is removed by
// that user: nothing was moved under it.
//
// While the files move (from the first move to the commit, or until what
// moved is back) the operation holds the table's write lock in the
// database's lock file. Every other user of the table takes its read lock
// while it looks at the files (TSwapLook): it finds the old table or the
// new one, never the moment between, in which an opener would find a file
// missing (or make an empty index in its place).
//
// Several tables replaced together (a restore) form a unit: each has its
// own record, and the first table's record (the leader's) lists the others
// and alone decides for all of them: its phase is the unit's, and a leader's
// record that is gone (or another unit's) means the unit committed. A unit
// commits with the leader's phase, after every table's files moved; it
// finishes the others first and the leader last, and puts the others back
// before the leader, whose record stays until every one is back. Whoever
// finds another table's record of a unit that did not commit brings that
// table back, then the leader (and so the whole unit).
//
// A rename is a swap whose new files are another table's own (the source's):
// the record of the table renamed to names the source, and its new files
// are never deleted, only put back under the source's names before the
// commit. Within one folder the source's own record is of the same unit (it
// moves nothing), so that a user of either name finds the rename.
//
// Persistent layout (little-endian; "name" = u16 length and the characters of
// a bare file or table name, or of none):
//   "VXSWAP\r\n", u32 version (1; 2 for a rename), u64 swap id,
//   u8 phase (0 building, 1 swapping, 2 swapped) and one u8 flag per file
//     (data, index, BLOB: bit 0 the old file exists and moves aside, bit 1
//     the new file exists and moves in), written together in place,
//   u8 fate of the old files (0 dropped, 1 kept under their aside names),
//   u64 unit id, the leader's table name (none: this table leads), u16
//     count and the names of the unit's other tables (a leader's),
//   version 2 only: the source table's name (a rename's record; a record
//     without one is written as version 1),
//   per file (data, index, BLOB): its name, its aside name, the new file's
//     name (none when it lies in another folder), all in the table's folder,
//   the new table's journal name (or none),
//   u32 CRC-32 seeded with the swap id over everything before it but the
//     phase and flag bytes.
// A record is hostile input: every file name must be a bare name of the
// table's own files (its name, a dot and one extension, perhaps followed by
// one of the names the engine gives files meanwhile, ".replaced" or
// ".restoring") or of the swap's own temporary table (SwapTableName of the
// record's swap id, a dot and one extension), a rename's new files the
// source table's own (and nothing else), every table name a bare name, or
// nothing is moved or deleted. A file of another table (of "123", of "t.x")
// is never one of these. A record an earlier build left names its new table
// by that build's temporary names (digits, a dot and one extension, one
// table's): the table's own files are put back by it where the files agree
// with the record, but nothing under such a name, which another table may
// bear, is ever deleted or written over.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/journal/journal_format.h"

namespace vorlex {

class TDataDirectoryLocks;
class TDataTableLocks;

// File name extension of a swap record beside its table's files (persistent).
inline constexpr char SwapRecordExtension[] = ".vsw";

// Name suffix of a replaced file that is to go, until the swap is complete
// (persistent). It matches no table file mask: a leftover is never taken for
// a table.
inline constexpr char SwapAsideSuffix[] = ".replaced";

// Name suffix of a restored file while it is written, until it takes the
// place of the table's (persistent).
inline constexpr char SwapStagingSuffix[] = ".restoring";

// The full names of one table's three files, by journal file kind.
using TTableFileSet = std::array<std::string, JournalFileKinds>;

// What becomes of the replaced files once the new ones are in.
enum class TSwapAside : std::uint8_t {
  Drop = 0,  // deleted
  Keep = 1,  // left under their aside names (older ones there replaced)
};

// The table a swap is about, as its errors and its record name it.
struct TSwapTable {
  std::string Path;          // the table's folder, ending with its separator
  std::string TableName;     // the table's name as its files have it
  std::string ShownName;     // the table as errors name it
  std::string DatabaseName;  // its database, as errors name it
  bool InMemory = false;
  // The lock file of the table's database (none: a folder without one, whose
  // users never meet).
  TDataDirectoryLocks* Locks = nullptr;
};

struct TTableSwapPlan {
  TSwapTable Table;
  TTableFileSet Old;    // the replaced table's files
  TTableFileSet Aside;  // where they go meanwhile, in the table's folder
  TTableFileSet New;    // the new table's files, in any folder of the device
  // The new table's journal, gone with its files (none: empty).
  std::string NewJournal;
  TSwapAside Fate = TSwapAside::Drop;
  // The record and the folder reach the disk at each phase.
  bool ForceSync = false;
  // A unit of several tables: its id (0: the swap's own), the leading
  // table (none: this one), and, for the leader, the others.
  std::uint64_t UnitID = 0;
  std::string Leader;
  std::vector<std::string> Members;
  // A rename: the table whose own files New names; they are put back,
  // never deleted (in another folder, which the stored record cannot name,
  // a recovery leaves them where they stand). None: New is a made table's,
  // which goes when the swap does not complete.
  std::string Source;
};

// Path + TableName in lower case + the record's extension.
std::string SwapRecordFileName(const std::string& Path, const std::string& TableName);

// The name of the temporary table a swap with the id SwapID makes beside
// the table: no other swap's, and the only one its record may delete.
std::string SwapTableName(std::uint64_t SwapID);

class TTableSwapRecord {
 public:
  explicit TTableSwapRecord(TTableSwapPlan APlan);
  // The swap's id, drawn when it is made: its record's, and its temporary
  // table's name (SwapTableName).
  std::uint64_t ID() const { return FID; }
  // Abandon, unless the swap finished.
  ~TTableSwapRecord();
  TTableSwapRecord(const TTableSwapRecord&) = delete;
  TTableSwapRecord& operator=(const TTableSwapRecord&) = delete;

  // The plan; its names may still change until Swap (Begin again writes
  // them).
  TTableSwapPlan& Plan() { return FPlan; }

  // Writes the record (phase building), after finishing the work of a
  // record of the table that no live operation holds. Refused when it
  // cannot be written: with the write's error naming the table, or, in a
  // folder whose permission bits take no new entry (so for every user),
  // with 11013 naming the database, as a table made there is.
  void Begin();
  // Takes the table's write lock in the lock file now (Swap takes it
  // otherwise), before the operation lets go of the table: no other user
  // opens it in between, and so none stands in the way of the moves; it
  // waits for them until the swap ends. Refused as Swap is.
  void HoldMoment();
  // Moves the old files aside and the new ones in (phase swapping), under
  // the table's write lock in the lock file, which the commit (or the files
  // put back) releases; refused, naming the table, when it cannot be had
  // (10227, after the engine's retries). A failure puts back what moved and raises its error
  // (naming the old file concerned); the record keeps what could not be put back.
  void Swap();
  // The commit: the new table stands (phase swapped). A unit commits with
  // its leader, after every table swapped. Raises when the phase cannot be
  // written (Abandon then puts the files back).
  void Commit();
  // The swap is complete: the old files go (or stay, kept), and the record.
  // A failure leaves them for the next user of the table, and is not
  // raised: the new table stands whole.
  void Finish() noexcept;
  // The operation failed: what moved goes back (also after Swap and Commit,
  // until Finish), the new table's files go, and the record, unless
  // KeepRecord (a leader whose other tables are not all back). What cannot
  // be done is left to the next user of the table. True when every moved
  // file is back. Never raises.
  bool Abandon(bool KeepRecord = false) noexcept;

 private:
  // Writes the phase and the file flags into the record.
  void WriteState(std::uint8_t Phase);
  // After a failed swap: the moved files back, the record rewound.
  void PutBack() noexcept;
  void Close(bool DeleteRecord) noexcept;
  void ReleaseMoment() noexcept;

  TTableSwapPlan FPlan;
  // Open exclusively from Begin to the end: the mark of a live swap.
  std::unique_ptr<TEngineFile> FRecord;
  std::uint64_t FID = 0;
  std::uint8_t FPhase = 0;  // the phase the record holds (building first)
  // The record was written whole once.
  bool FWritten = false;
  std::array<std::uint8_t, JournalFileKinds> FFlags{};
  bool FEnded = false;
  // The lock-file entry whose write lock this swap took (none: not held).
  TDataTableLocks* FMoment = nullptr;
};

// A look at a table's files by any user but its swap (an open, an
// existence check, a delete or rename): made before the files are looked
// at, it finishes the work of a record that no live operation holds
// (RecoverTableSwap, whose errors it raises) and takes the table's read
// lock in its database's lock file, which waits while a live swap moves the
// table's files (the engine's table read-lock retries, then 10225 naming
// the table); held until the look is over. Nothing is locked for a table
// that the lock file does not list and that has no record (no swap's now:
// only a record adds a name to the list), nor through a database object
// that holds a lock of the table already.
class TSwapLook {
 public:
  explicit TSwapLook(const TSwapTable& Table);
  ~TSwapLook();
  TSwapLook(const TSwapLook&) = delete;
  TSwapLook& operator=(const TSwapLook&) = delete;

  // Whether a record's work was done (RecoverTableSwap's answer).
  bool Recovered() const { return FRecovered; }
  // Whether another's swap may be moving the table's files now: the look
  // locked nothing (the table was not listed when it began) and a record
  // stands beside the table now. A file of the table found missing then is
  // on its way, not lost: the table is in use.
  bool Moving() const;

 private:
  void Release() noexcept;

  TDataTableLocks* FEntry = nullptr;
  bool FRecovered = false;
  std::string FRecordName;
  bool FInMemory = false;
};

// Finishes the work of the swap record of Table that no live operation
// holds (see above); nothing when there is none, or a live one; one that
// cannot be read is removed. True when one was found and its work done. Raises 11013
// naming the table when the table's files could not be put back whole (its
// folder takes no change now): the table cannot be used until they can.
bool RecoverTableSwap(const TSwapTable& Table);

}  // namespace vorlex
