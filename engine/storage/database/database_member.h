// What a database keeps of the objects made on it by the layers above the
// table files: the cursors and query statements listed on the database, and
// the component object that the dataset layer attaches to run its callbacks.
// The database only lists, re-targets and frees them; their work is their own.
#pragma once

#include <cstdint>

namespace vorlex {

// A cursor or query statement listed on its database. Its destructor removes
// it from the database's list (RemoveDataCursor or RemoveQueryStatement).
class TDatabaseMember {
 public:
  virtual ~TDatabaseMember() = default;
  // Hands the new user data to the member's callback pairs (a server client
  // that reconnected on another thread).
  virtual void CheckCallbacks(std::intptr_t UserData) = 0;
};

// The component object that the dataset layer creates for a database on
// demand; the database frees it with itself.
class TDatabaseComponent {
 public:
  virtual ~TDatabaseComponent() = default;
};

}  // namespace vorlex
