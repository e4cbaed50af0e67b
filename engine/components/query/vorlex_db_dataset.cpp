/*
 * Ties a dataset to a named database and holds that database through a mask of activity bits.
 * SetDBFlag is the centre: the first bit set opens the database and registers with it, the last
 * one cleared unregisters and gives it back. Opening and closing the cursor, provider transactions
 * and provider statements go through it. Record updates build parameters from a delta and then use
 * the same statement path.
 */
#include "engine/components/query/vorlex_db_dataset.h"

#include <memory>

#include "engine/components/dataset/vorlex_update_object.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/params/vorlex_params.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/strings/path_utils.h"
#include "platform/data/data_errors.h"
#include "platform/data/params.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

TVORLEXSession* SessionNamed(const std::string& Name) {
  return dynamic_cast<TVORLEXSession*>(Engine()->FindSession(Name));
}

}  // namespace

TVORLEXDBDataSet::TVORLEXDBDataSet(TComponent* Owner) : TVORLEXDataSet(Owner) {
  // The owner's automatic session could not see this dataset while it was
  // being inserted (only its base part existed then).
  if (TVORLEXSession* Auto = TVORLEXSession::AutoSessionOf(Owner))
    FSessionName = Auto->GetSessionName();
}

TVORLEXDBDataSet::~TVORLEXDBDataSet() {
  Destroying();
  try {
    Close();
  } catch (...) {
    // Closing a dataset that is going away never stops it.
  }
  // Close clears the cursor's flag, but another one, such as a provider transaction's, can still
  // hold the database here. Virtual calls made in this destructor no longer reach overrides in
  // derived classes.
  if (FDatabase != nullptr) {
    FDatabase->UnRegisterClient(this);
    if (TVORLEXSession* Owner = FDatabase->GetSession()) Owner->CloseDatabase(FDatabase);
    FDatabase = nullptr;
  }
}

void TVORLEXDBDataSet::SetDatabaseName(const std::string& Value) {
  if (IsLoading()) {
    FDatabaseName = Value;
    return;
  }
  const std::string Name = ConvertSlashes(Value);
  if (Name == FDatabaseName) return;
  CheckInactive();
  // Runs before the held-database check so that an override which unprepares can drop its flag
  // first; a flag still set after that makes the change fail.
  NamesChanging();
  if (FDatabase != nullptr) DatabaseError(SDatabaseOpen, this);
  FDatabaseName = Name;
  DataEvent(dePropertyChange, 0);
}

void TVORLEXDBDataSet::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  CheckInactive();
  NamesChanging();
  FSessionName = Value;
  DataEvent(dePropertyChange, 0);
}

bool TVORLEXDBDataSet::SetDBFlag(int Flag, bool Value) {
  // Flag 0 gives bit 1 and flag 6 gives bit 64. With flags 0 and 1 set the mask is 3; clearing
  // flag 0 leaves 2, so the database stays held until flag 1 is cleared too.
  const auto Bit = static_cast<std::uint16_t>(1u << Flag);
  const bool Previous = (FDBFlags & Bit) != 0;
  // Flags are not counted: one clear undoes any number of sets. Callers that may nest keep the
  // returned state and restore it.
  if (Value == Previous) return Previous;
  if (Value) {
    if (FDBFlags == 0) {
      CheckDBSessionName();
      // When this throws, no bit has been set yet, so the next call tries to open again.
      FDatabase = OpenDatabase();
      FDatabase->RegisterClient(this, [this](TCustomConnection*, bool Connecting) {
        // The database is going away under the dataset: close without
        // giving it back, which its own disconnection does.
        if (Connecting || FDatabase == nullptr) return;
        TVORLEXDatabase* Closing = FDatabase;
        // Cleared before Disconnect, so that the flag cleared while closing finds no database to
        // give back; the open count is lowered by hand below instead, and not under 0.
        FDatabase = nullptr;
        Closing->UnRegisterClient(this);
        Closing->SetOpenCount(Closing->GetOpenCount() > 0 ? Closing->GetOpenCount() - 1 : 0);
        Disconnect();
        // Drops the bits that closing left set; otherwise the next flag would not open a database
        // again.
        FDBFlags = 0;
      });
    }
    FDBFlags |= Bit;
    return Previous;
  }
  FDBFlags &= static_cast<std::uint16_t>(~Bit);
  if (FDBFlags == 0 && FDatabase != nullptr) {
    TVORLEXDatabase* Held = FDatabase;
    FDatabase = nullptr;
    Held->UnRegisterClient(this);
    CloseDatabase(Held);
  }
  return Previous;
}

void TVORLEXDBDataSet::CheckDBSessionName() {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TVORLEXSession* Named = SessionNamed(FSessionName);
  TVORLEXSession* Default = Session();
  // A database found in the named session settles the matter; the default session's component is
  // checked only when the name is missing there.
  if (Named == nullptr || Default == nullptr || Named->FindDatabase(FDatabaseName) != nullptr)
    return;
  if (TVORLEXDatabase* Database = Default->FindDatabase(FDatabaseName))
    Database->CheckSessionName(true);
}

TDataDirectory* TVORLEXDBDataSet::GetDBHandle() const {
  return FDatabase == nullptr ? nullptr : FDatabase->GetHandle();
}

TVORLEXSession* TVORLEXDBDataSet::GetDBSession() const {
  // A held database decides the session; the name is looked up only while none is held.
  if (FDatabase != nullptr) return FDatabase->GetSession();
  if (TVORLEXSession* Named = SessionNamed(FSessionName)) return Named;
  return Session();
}

TVORLEXDatabase* TVORLEXDBDataSet::OpenDatabase() {
  auto* Owner = dynamic_cast<TVORLEXSession*>(Engine()->GetSessionByName(FSessionName));
  if (Owner == nullptr) DatabaseErrorFmt(SInvalidSessionName, {FSessionName});
  return Owner->OpenDatabase(FDatabaseName);
}

void TVORLEXDBDataSet::CloseDatabase(TVORLEXDatabase* Database) {
  if (Database != nullptr && Database->GetSession() != nullptr)
    Database->GetSession()->CloseDatabase(Database);
}

void TVORLEXDBDataSet::OpenCursor(bool InfoQuery) {
  const bool Held = SetDBFlag(dbfOpened, true);
  try {
    TVORLEXDataSet::OpenCursor(InfoQuery);
  } catch (...) {
    // Only a flag that this call set is cleared, so a failure does not release a database already
    // held for the cursor.
    if (!Held) SetDBFlag(dbfOpened, false);
    throw;
  }
}

void TVORLEXDBDataSet::CloseCursor() {
  // The cursor closes first, because clearing the flag may give back the database it works on.
  TVORLEXDataSet::CloseCursor();
  SetDBFlag(dbfOpened, false);
}

bool TVORLEXDBDataSet::PSInTransaction() const {
  TVORLEXSession* Named = SessionNamed(FSessionName);
  // Looks the names up without opening anything, so it can also report on a database this dataset
  // does not hold.
  if (Named == nullptr) return false;
  TVORLEXDatabase* Database = Named->FindDatabase(FDatabaseName);
  return Database != nullptr && Database->GetInTransaction();
}

void TVORLEXDBDataSet::PSStartTransaction() {
  // After success the flag stays set, which keeps the database open until PSEndTransaction clears
  // it.
  SetDBFlag(dbfProvider, true);
  try {
    FDatabase->StartTransaction();
  } catch (...) {
    SetDBFlag(dbfProvider, false);
    throw;
  }
}

void TVORLEXDBDataSet::PSEndTransaction(bool Commit) {
  try {
    if (FDatabase != nullptr) {
      if (Commit) {
        FDatabase->Commit(false);
      } else {
        FDatabase->Rollback();
      }
    }
  } catch (...) {
    SetDBFlag(dbfProvider, false);
    throw;
  }
  SetDBFlag(dbfProvider, false);
}

std::int32_t TVORLEXDBDataSet::PSExecuteStatement(const std::string& SQL, const TParams* Params,
                                                  TDataSet** ResultSet) {
  // Inside a provider transaction Held is true, so the flag survives the statement and the
  // transaction keeps its database. Outside one it is false, and the database is given back if no
  // other flag is set.
  const bool Held = SetDBFlag(dbfProvider, true);
  try {
    std::unique_ptr<TVORLEXParams> Values;
    if (Params != nullptr && Params->Count() > 0) {
      Values = std::make_unique<TVORLEXParams>();
      Values->Assign(Params);
    }
    std::int32_t Rows = 0;
    if (ResultSet != nullptr) {
      // The query is freed here if Execute throws; the caller's pointer is written only after
      // success.
      auto Query = std::make_unique<TVORLEXQuery>(nullptr);
      Rows = FDatabase->Execute(SQL, Values.get(), Query.get());
      *ResultSet = Query.release();
    } else {
      Rows = FDatabase->Execute(SQL, Values.get(), nullptr);
    }
    SetDBFlag(dbfProvider, Held);
    return Rows;
  } catch (...) {
    SetDBFlag(dbfProvider, Held);
    throw;
  }
}

std::string TVORLEXDBDataSet::UpdateSQLText(TUpdateKind UpdateKind) {
  auto* Object = dynamic_cast<TVORLEXSQLUpdateObject*>(UpdateObject());
  return Object != nullptr ? Object->GetSQL(UpdateKind).Text() : std::string();
}

void TVORLEXDBDataSet::FillUpdateParams(TParams& Params, TDataSet* Delta) {
  for (int I = 0; I < Params.Count(); ++I) {
    TParam* Param = Params.Items(I);
    const std::string& Name = Param->Name();
    // "OLD_ID" matches the prefix whatever its letter case and looks up "ID"; a plain "ID" is
    // looked up whole.
    const bool Old = Name.size() >= 4 && SameTextAscii(std::string_view(Name).substr(0, 4), "OLD_");
    TField* Field = Delta->FindField(Old ? std::string_view(Name).substr(4) : Name);
    if (Field == nullptr) continue;
    if (Old) {
      Param->AssignFieldValue(Field, Field->OldValue());
      continue;
    }
    Variant Value = Field->NewValue();
    if (Value.IsEmpty()) Value = Field->OldValue();
    Param->AssignFieldValue(Field, Value);
  }
}

bool TVORLEXDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  // The dataset's own handler decides first.
  if (OnUpdateRecord) return TVORLEXDataSet::PSUpdateRecord(UpdateKind, Delta);
  const std::string SQL = UpdateSQLText(UpdateKind);
  if (SQL.empty()) return false;
  TVORLEXParams Parsed;
  TScriptPosition Where;
  // This parse only collects the parameter names; the statement is later run from the unchanged
  // SQL text.
  ParseSQL(SQL, Where, &Parsed);
  TParams Params;
  for (int I = 0; I < Parsed.Count(); ++I) {
    auto* Param = static_cast<TParam*>(Params.Add());
    Param->SetName(Parsed.Items(I)->Name());
  }
  FillUpdateParams(Params, Delta);
  // Update SQL that compares OLD_ values in its WHERE finds no row once the record has changed, so
  // 0 rows count as a conflict.
  if (PSExecuteStatement(SQL, &Params) == 0) DatabaseError(SRecordChanged);
  return true;
}

}  // namespace vorlex
