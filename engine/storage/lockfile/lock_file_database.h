// What the lock file needs from the database that owns it: where the database
// lives, whether it is the in-memory database, the name its errors show and
// the tables it holds. The database object implements it and hands itself to
// its TDataDirectoryLocks.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

class TLockFileDatabase {
 public:
  virtual ~TLockFileDatabase() = default;

  // The database directory with its trailing separator; for the in-memory
  // database the path its memory files are named with (possibly empty).
  virtual std::string GetDataDirectoryPath() const = 0;
  virtual bool GetInMemory() const = 0;
  // The database's name for error messages.
  virtual std::string GetProperDataDirectoryName() const = 0;
  // Empties List, then adds the name (without path and extension) of every
  // table of the database.
  virtual void ListTableNames(std::vector<std::string>& List) = 0;
};

}  // namespace vorlex
