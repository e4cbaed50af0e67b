// Rolling back the journals that a dead writer left beside its tables. An
// opener (or a writer taking a table's write lock) that finds a journal of
// its table calls RecoverJournal while it holds that table's write lock; the
// locker takes the write locks of the unit's other tables, so no live
// writer's journal is ever touched. A journal is hostile input: its member
// names must be bare table names, its file names the table's own, and its
// images must lie inside the sizes it records, or nothing is written and
// 8962 is raised.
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

// Rolls back or removes the journal of TableName in directory Path, and the
// journals of the other tables of its unit when the unit never committed.
// True when a journal with bytes was found and dealt with; an empty one is
// left alone (a writer keeps it for its next unit).
bool RecoverJournal(const std::string& Path, const std::string& TableName, TJournalLocker& Locker,
                    const TJournalOwnFiles& OwnFiles, bool ForceSync);

}  // namespace vorlex
