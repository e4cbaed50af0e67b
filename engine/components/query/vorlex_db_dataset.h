// TVORLEXDBDataSet: the dataset bound to a database and a session by name,
// the common base of the table and query components. It holds a database
// component open for as long as any of its activities needs it: each
// activity sets one of sixteen flags (DBFlags), the database is opened when
// the first is set and given back when the last is cleared. Flag 0: the
// cursor is open; flag 1: a query is prepared; flags 3 to 5: the table
// component's own operations; flag 6: a provider transaction or statement.
//
// It also gives a provider (the resolver of changes) its transactions,
// statement execution and record updates through update SQL.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/session/session_named.h"

namespace vorlex {

class TDataDirectory;
class TParams;
class TVORLEXDatabase;
class TVORLEXSession;

inline constexpr const char* SRecordChanged = "Record changed by another user";

// The activity flags of a database-bound dataset.
inline constexpr int dbfOpened = 0;
inline constexpr int dbfPrepared = 1;
inline constexpr int dbfProvider = 6;

class TVORLEXDBDataSet : public TVORLEXDataSet, public TSessionNamed {
 public:
  // Made among the components of an owner that has an automatic session,
  // the dataset works in that session.
  explicit TVORLEXDBDataSet(TComponent* Owner);
  ~TVORLEXDBDataSet() override;

  // A database component's name or a directory path; "\" is taken as "/".
  // A change requires the dataset to be inactive and its database not held.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  // The session component's name; empty for the default session.
  const std::string& SessionName() const override { return FSessionName; }
  void SetSessionName(const std::string& Value) override;
  void TakeSessionName(const std::string& Value) override { FSessionName = Value; }

  // Bit N set while activity N holds the database.
  std::uint16_t DBFlags() const { return FDBFlags; }
  // Sets or clears one flag; opens the database for the first flag and gives
  // it back with the last. Returns the flag's previous state.
  virtual bool SetDBFlag(int Flag, bool Value);
  // Closes the dataset (the query also unprepares).
  virtual void Disconnect() { Close(); }

  // When the names are ambiguous between the named session and the default
  // one, the default session's database component must belong to the
  // dataset's session.
  void CheckDBSessionName();
  // The held database component, its engine database and its session.
  TVORLEXDatabase* Database() const { return FDatabase; }
  TDataDirectory* GetDBHandle() const;
  TVORLEXSession* GetDBSession() const;

  // --- Provider support -------------------------------------------------------
  bool PSIsSQLBased() const { return false; }
  char PSGetQuoteChar() const { return '"'; }
  bool PSInTransaction() const;
  void PSStartTransaction();
  // Commits (without forced flush) or rolls back the held database's
  // transaction; the provider flag is cleared in any case.
  void PSEndTransaction(bool Commit);
  // Runs SQL with Params (may be null) through the database's Execute; with
  // ResultSet a new query without owner is handed out (the caller frees
  // it). Returns the rows affected.
  std::int32_t PSExecuteStatement(const std::string& SQL, const TParams* Params,
                                  TDataSet** ResultSet = nullptr);
  // Writes one change of Delta: through OnUpdateRecord when assigned, else
  // with the update object's SQL text of its kind (true when done, false
  // when there is no text; 0 rows affected raises SRecordChanged).
  bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) override;
  // Fills Params from Delta: "OLD_<field>" takes the field's old value, any
  // other name the new value (the old one when no new value was given);
  // names without a field are left alone.
  static void FillUpdateParams(TParams& Params, TDataSet* Delta);

 protected:
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  virtual TVORLEXDatabase* OpenDatabase();
  virtual void CloseDatabase(TVORLEXDatabase* Database);
  // A change of the names reaches the prepared statement (the query
  // unprepares); nothing here.
  virtual void NamesChanging() {}
  // The update SQL for a kind of change, empty when there is none: the
  // text of an SQL update object.
  virtual std::string UpdateSQLText(TUpdateKind UpdateKind);

 private:
  TVORLEXDatabase* FDatabase = nullptr;
  std::uint16_t FDBFlags = 0;
  std::string FDatabaseName;
  std::string FSessionName;
};

}  // namespace vorlex
