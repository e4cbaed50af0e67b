// A database object a maintenance operation opens for itself beside the
// cursor's own (for its temporary table or for a copy's target), closed
// again when the operation ends, also on failure.
#pragma once

#include <string>

namespace vorlex {

class TDataDirectory;
class TDataSession;

class TWorkDatabase {
 public:
  // Opens (or shares) Name on Path in Session, without a server request.
  TWorkDatabase(TDataSession& ASession, const std::string& Name, const std::string& Path);
  ~TWorkDatabase();
  TWorkDatabase(const TWorkDatabase&) = delete;
  TWorkDatabase& operator=(const TWorkDatabase&) = delete;

  TDataDirectory& Get() const { return *Database; }

 private:
  TDataSession& Session;
  TDataDirectory* Database;
};

}  // namespace vorlex
