// Rolling back the journals that a dead writer left beside its tables. An
// opener (or a writer taking a table's write lock) that finds a journal of
// its table calls RecoverJournal while it holds that table's write lock; the
// locker takes the write locks of the unit's other tables, so no live
// writer's journal is ever touched. A unit of one table whose cut records
// are all there is rolled forward instead (its files cut, its images left
// unwritten). A journal is hostile input: its member names must be bare
// table names, its file names the table's own, its images must lie inside
// the sizes it records, and its cuts (last, of a unit of one table, each of
// a file it records, never past the old size) must agree on their number,
// or nothing is written and 8962 is raised.
#pragma once

#include <array>
#include <string>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/journal/journal_format.h"

namespace vorlex {

// Takes the write lock of another table of the unit for the rest of the
// recovery (the caller releases them afterwards); raises when a live
// process keeps it.
class TJournalLocker {
 public:
  virtual ~TJournalLocker() = default;
  virtual void LockTable(const std::string& TableName) = 0;
};

// The table files a recovery writes to: the open files of the table being
// opened, by kind (null entries are opened by name for the time needed).
using TJournalOwnFiles = std::array<TEngineFile*, JournalFileKinds>;

// Path + TableName in lower case + the journal extension (Path ends with its
// separator): one name for every spelling of the table's name.
std::string JournalFileName(const std::string& Path, const std::string& TableName);
// The same with another extension: a file the engine keeps beside a table.
std::string TableSideFileName(const std::string& Path, const std::string& TableName,
                              const char* Extension);
// The names of a table's data, index and BLOB files, by kind.
std::array<std::string, JournalFileKinds> TableFileNames(const std::string& TableName);

// Rolls back (or forward) or removes the journal of TableName in directory
// Path, and the journals of the other tables of its unit when the unit
// never committed.
// True when a journal with bytes was found and dealt with; an empty one is
// left alone (a writer keeps it for its next unit).
bool RecoverJournal(const std::string& Path, const std::string& TableName, TJournalLocker& Locker,
                    const TJournalOwnFiles& OwnFiles, bool ForceSync);

// Whether the journal at FileName (of table TableName) will be rolled
// forward when it is recovered: it holds every cut record of its unit.
// False when there is none; raises when it cannot be read.
bool JournalRollsForward(const std::string& FileName, const std::string& TableName);

}  // namespace vorlex
