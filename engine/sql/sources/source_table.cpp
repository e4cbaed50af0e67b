/*
 * Reads the rows of one table and, through its joins, of the tables below it, as nested loops.
 * Names are set while the table is closed; Open then makes the cursor, and
 * InitializeCurRecordBuffer must run before the record steps, which read into that buffer. The
 * record steps pass over unfit rows and leave FAtEOF or FAtBOF behind. The tree reads build on
 * them and recurse through each join's target, the last join turning fastest and this table's own
 * row slowest.
 */
#include "engine/sql/sources/source_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/join_range.h"
#include "engine/sql/sources/named_database.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table_services.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Position of the last "\" or "/", or npos.
std::size_t LastSeparator(const std::string& Name) {
  return Name.find_last_of("\\/");
}

}  // namespace

std::string StripTableFileName(const std::string& Name) {
  const std::size_t Separator = LastSeparator(Name);
  const std::string Table = Separator == std::string::npos ? Name : Name.substr(Separator + 1);
  const TDataEngine& Engine = DataEngine();
  const std::array<const std::string*, 6> Extensions = {
      &Engine.FileSettings().TableDataExtension,
      &Engine.FileSettings().TableIndexExtension,
      &Engine.FileSettings().TableBlobExtension,
      &Engine.FileSettings().TableDataTempExtension,
      &Engine.FileSettings().TableIndexTempExtension,
      &Engine.FileSettings().TableBlobTempExtension};
  // The first extension whose removal changes the name wins, so at most one is taken off; an
  // unchanged name counts as no match.
  for (const std::string* Extension : Extensions) {
    const std::string Root = ExtractFileRoot(Table, *Extension);
    if (Root != Table) return Root;
  }
  return Table;
}

TSourceTable::TSourceTable(TDataQuery* AQuery) : FQuery(AQuery) {
  InstallSourceTableServices();
}

TSourceTable::~TSourceTable() {
  FJoinScanTokens.reset();
  FreeJoins();
  FCurRecord.reset();
  if (FCursor != nullptr) {
    try {
      FCursor->CloseCursor(false);
    } catch (...) {
      // Closing a read cursor has nothing to lose; the handle goes anyway.
    }
    FCursor.reset();
  }
  CloseDatabase();
}

// Both the destructor and a failed Open come here. The member is cleared before the close, so a
// second call does nothing even when the close throws.
void TSourceTable::CloseDatabase() {
  if (FDirectory == nullptr) return;
  TDataDirectory* Directory = FDirectory;
  FDirectory = nullptr;
  if (Directory->GetDataSession() != nullptr) {
    try {
      Directory->GetDataSession()->CloseDataDirectory(Directory, false);
    } catch (...) {
      // A failed close of a shared handle leaves the session's own upkeep.
    }
  }
}

void TSourceTable::SetTableName(const std::string& Name) {
  if (GetIsOpen()) return;
  const std::size_t Separator = LastSeparator(Name);
  // With "sales\orders" the database is "sales" and the table "orders"; "a\b\c" splits at the last
  // separator into "a\b" and "c". A plain "orders" leaves the database empty.
  FDatabaseName = Separator == std::string::npos ? std::string() : Name.substr(0, Separator);
  FTableName = ShortString(StripTableFileName(Name));
  // Only an empty alias takes the default, so naming the table a second time keeps the earlier
  // alias.
  if (FAlias.empty()) FAlias = FTableName;
}

void TSourceTable::SetAlias(const std::string& Alias) {
  if (GetIsOpen()) return;
  if (Alias != FAlias) FAlias = Alias;
}

std::string TSourceTable::GetResolvedDatabaseName() const {
  return ResolveDatabaseName(*FQuery, FDatabaseName);
}

void TSourceTable::Open(bool Writable) {
  TDataSession* Session = FQuery->GetDataSession();
  FDirectory = OpenResolvedDatabase(*FQuery, GetResolvedDatabaseName());
  if (Session->GetIsServer()) Session->DoCheckRights(FDirectory, 0);
  try {
    // The cursor stays local until it has opened, because GetIsOpen goes by FCursor alone: a
    // failure leaves the table closed. The flags are set before OpenCursor so that the opening
    // itself sees them.
    auto Cursor = std::make_unique<TDataCursor>(FDirectory, false);
    Cursor->SetTableName(FTableName);
    Cursor->Flags().ReadOnly = !Writable;
    Cursor->Flags().Exclusive = FExclusive;
    Cursor->Flags().IsSourceTable = true;
    Cursor->OpenCursor();
    FCursor = std::move(Cursor);
  } catch (...) {
    // The local cursor is already destroyed when this handler runs, so nothing made here still
    // uses the directory.
    CloseDatabase();
    throw;
  }
}

std::uint16_t TSourceTable::FindField(const std::string& Name) const {
  if (FCursor == nullptr) return 0;
  const std::int16_t Number = FCursor->Records().GetPhysicalFieldNumber(Name);
  // Zero and negative numbers both become 0, the answer for an unknown column; casting a negative
  // one would give a large field number instead.
  return Number > 0 ? static_cast<std::uint16_t>(Number) : 0;
}

// Needs an open cursor, as its record size sets the length. A repeated call frees the old buffer,
// so pointers taken from GetCurRecordBuffer before it no longer hold.
void TSourceTable::InitializeCurRecordBuffer() {
  FCurRecord.reset();
  FCurRecordSize = FCursor->GetRecordSize();
  FCurRecord = std::make_unique<std::uint8_t[]>(FCurRecordSize);
  std::memset(FCurRecord.get(), 0, FCurRecordSize);
}

// --- Joins -------------------------------------------------------------------

TJoin* TSourceTable::AddJoin(TJoinType Type, TExpToken* Tokens, TSourceTable* Target) {
  // The first join that fits is used. A jtNone join to the target accepts a request of another
  // type, but a left outer join does not accept a jtNone one, so two joins to one target can stand
  // side by side. Without Tokens the join found is returned unchanged.
  for (const auto& Join : FJoins) {
    if (Join->GetTarget() != Target) continue;
    if (Join->GetJoinType() != Type && Join->GetJoinType() != jtNone) continue;
    if (Tokens != nullptr) Join->AddJoinTokens(Type, Tokens);
    return Join.get();
  }
  FJoins.push_back(std::make_unique<TJoin>(this, Type, Tokens, Target));
  return FJoins.back().get();
}

TJoin* TSourceTable::GetJoin(TJoinType Type, const TSourceTable* Target) const {
  for (const auto& Join : FJoins) {
    if (Join->GetJoinType() == Type && Join->GetTarget() == Target) return Join.get();
  }
  return nullptr;
}

// The scan runs to the end because the last dependency decides. With joins to A, B and C and a
// Join that depends upon A and B, the position goes from 1 to 2 and stays there, between B and C.
int TSourceTable::GetJoinPosition(const TJoin* Join) const {
  int Position = 0;
  for (std::size_t I = 0; I < FJoins.size(); ++I) {
    if (Join->DependsUpon(FJoins[I]->GetTarget())) Position = static_cast<int>(I) + 1;
  }
  return Position;
}

std::unique_ptr<TJoin> TSourceTable::ExtractJoin(const TJoin* Join) {
  auto It = std::find_if(FJoins.begin(), FJoins.end(),
                         [Join](const std::unique_ptr<TJoin>& Item) { return Item.get() == Join; });
  if (It == FJoins.end()) return nullptr;
  std::unique_ptr<TJoin> Result = std::move(*It);
  FJoins.erase(It);
  return Result;
}

void TSourceTable::FreeJoins() {
  while (!FJoins.empty()) FJoins.pop_back();
}

void TSourceTable::RemoveJoin(const TJoin* Join) {
  ExtractJoin(Join).reset();
}

// A position outside the list is moved to its nearest end. The owner is set anew because the join
// may have been extracted from another table.
void TSourceTable::InsertJoin(int Position, std::unique_ptr<TJoin> Join) {
  Position = std::clamp(Position, 0, static_cast<int>(FJoins.size()));
  Join->SetOwner(this);
  FJoins.insert(FJoins.begin() + Position, std::move(Join));
}

// Starting at order 1, direct targets get 2 and their targets 3. A jtNone join is passed over
// together with everything below its target. The recursion ends only because the joins form a
// tree; a cycle would never finish.
void TSourceTable::BumpJoinOrders() {
  for (const auto& Join : FJoins) {
    if (Join->GetJoinType() == jtNone) continue;
    Join->GetTarget()->SetJoinOrder(FJoinOrder + 1);
    Join->GetTarget()->BumpJoinOrders();
  }
}

void TSourceTable::ReduceJoins() {
  for (const auto& Join : FJoins) {
    if (Join->GetJoinTokens() != nullptr) Join->ReduceJoinExpression();
  }
}

void TSourceTable::AddJoinScanTokens(TExpToken* Token) {
  // The tree is released first because AddTokens works on the bare root pointer, which is then
  // owned again in whatever form it comes back.
  TExpToken* Root = FJoinScanTokens.release();
  AddTokens(Root, Token);
  FJoinScanTokens.reset(Root);
}

// Needs scan tokens to be present; the record steps test for null before calling.
bool TSourceTable::EvaluateJoinScanExpression() {
  return EvaluateConditionForRows(*FQuery, *FJoinScanTokens);
}

// --- Record steps ----------------------------------------------------------------

void TSourceTable::ReadNextRecords(bool FromStart) {
  FAtEOF = false;
  // A cursor before its first row stands on no key to look past.
  bool Positioned = !FromStart;
  do {
    // Asking the range first saves a read beyond its end. The record is cleared so that its
    // columns do not keep the last row's values, and the end is flagged as if the cursor had
    // reported it.
    if (Positioned && FJoinRange != nullptr && FJoinRange->PastLastRow()) {
      // What the read past the range's end would deliver: no record.
      FCursor->ClearRecord(FCurRecord.get());
      FAtEOF = true;
      break;
    }
    FAtEOF = FCursor->GetNextRecord(FCurRecord.get()) == VORLEX_EOF;
    if (FAtEOF) break;
    Positioned = true;
    // A nonzero status marks a deleted record. It is passed over before the scan tokens are
    // evaluated, and the loop goes on with the range test for the next row.
    if (TCursorRecords::GetRecordStatus(FCurRecord.get()) != 0) continue;
    if (FJoinScanTokens == nullptr || EvaluateJoinScanExpression()) break;
  } while (true);
}

// Unlike the forward read, this one asks no join range and relies on the cursor to report the
// beginning.
void TSourceTable::ReadPriorRecords() {
  FAtBOF = false;
  do {
    FAtBOF = FCursor->GetPriorRecord(FCurRecord.get()) == VORLEX_BOF;
    if (FAtBOF) break;
    if (TCursorRecords::GetRecordStatus(FCurRecord.get()) != 0) continue;
    if (FJoinScanTokens == nullptr || EvaluateJoinScanExpression()) break;
  } while (true);
}

void TSourceTable::FirstRecord() {
  FCursor->SetToBegin();
  ReadNextRecords();
}

void TSourceTable::LastRecord() {
  FCursor->SetToEnd();
  ReadPriorRecords();
}

void TSourceTable::NextRecord() {
  ReadNextRecords();
}

void TSourceTable::PriorRecord() {
  ReadPriorRecords();
}

// --- Tree reads --------------------------------------------------------------------

bool TSourceTable::IsDriver() const {
  return PreparedQuery(*FQuery).GetDriver() == this;
}

// Joins after the first failure are not started, since this row is given up anyway;
// InitializeAllJoins, by contrast, ignores the results and starts each one.
bool TSourceTable::InitializeJoinsFrom(std::size_t First) {
  for (std::size_t I = First; I < FJoins.size(); ++I) {
    if (!FJoins[I]->InitializeJoin()) return false;
  }
  return true;
}

void TSourceTable::InitializeAllJoins() {
  for (const auto& Join : FJoins) Join->InitializeJoin();
}

// A row whose joins do not all start is dropped and the next one tried, so the loop ends at a
// complete joined row or at the end of the table.
bool TSourceTable::ReadOnUntilJoinsStart() {
  if (FJoins.empty()) return true;
  for (;;) {
    if (InitializeJoinsFrom(0)) return true;
    NextRecord();
    if (FAtEOF) return false;
  }
}

bool TSourceTable::FirstRecordRead() {
  return FirstRead(false);
}

bool TSourceTable::FirstRecordReadFromStart() {
  return FirstRead(true);
}

bool TSourceTable::FirstRead(bool AtStart) {
  if (AtStart) {
    ReadNextRecords(true);
  } else {
    FirstRecord();
  }
  if (FAtEOF) {
    // An empty table below the driver may still be part of a left outer row, so the tables under
    // it are started too and do not keep rows of an earlier pass. An empty driver gives no joined
    // row at all, so it needs none of this.
    if (!FJoins.empty() && !IsDriver()) InitializeAllJoins();
    return false;
  }
  return ReadOnUntilJoinsStart();
}

bool TSourceTable::RefreshRecordRead() {
  RefreshRecord();
  if (FAtEOF) {
    InitializeAllJoins();
    return false;
  }
  return ReadOnUntilJoinsStart();
}

bool TSourceTable::LastRecordRead() {
  LastRecord();
  if (FAtBOF) {
    InitializeAllJoins();
    return false;
  }
  if (FJoins.empty()) return true;
  for (;;) {
    // Backwards the joins restart at their own ends.
    bool All = true;
    for (const auto& Join : FJoins) {
      // The filter is rebuilt from the row just read before the target looks for its last record;
      // otherwise the target would be searched with the values of the previous row.
      Join->BuildJoinFilter();
      Join->GenerateJoinScanTokensPlan();
      if (!Join->GetTarget()->LastRecordRead() && Join->GetJoinType() != jtLeftOuter) {
        All = false;
        break;
      }
    }
    if (All) return true;
    PriorRecord();
    if (FAtBOF) return false;
  }
}

// Works like a counter with the last join as its lowest digit. If join 0 has rows a and b, and
// join 1 has x and y for each, the calls after (a, x) give (a, y), (b, x) and (b, y). Only then
// does this table step to its own next row and start its joins again from the first.
bool TSourceTable::NextRecordRead() {
  if (FJoins.empty()) {
    NextRecord();
    return !FAtEOF;
  }
  bool Result = PriorJoinReadNext(static_cast<int>(FJoins.size()) - 1);
  while (!Result) {
    NextRecord();
    if (FAtEOF) return false;
    Result = InitializeJoinsFrom(0);
  }
  return true;
}

bool TSourceTable::PriorRecordRead() {
  if (FJoins.empty()) {
    PriorRecord();
    return !FAtBOF;
  }
  // The joins are first stepped back within the current row. When they are used up, this table
  // goes back one row and each target restarts at its last record, until a row satisfies its joins
  // or the beginning is reached.
  bool Result = PriorJoinReadPrior(static_cast<int>(FJoins.size()) - 1);
  while (!Result) {
    PriorRecord();
    if (FAtBOF) return false;
    Result = true;
    for (const auto& Join : FJoins) {
      Join->BuildJoinFilter();
      if (!Join->GetTarget()->LastRecordRead() && Join->GetJoinType() != jtLeftOuter) {
        Result = false;
        break;
      }
    }
  }
  return true;
}

bool TSourceTable::PriorJoinReadNext(int Index) {
  // Below the first join nothing is left to step, which tells NextRecordRead to move its own
  // table.
  if (Index < 0) return false;
  TJoin& Join = *FJoins[static_cast<std::size_t>(Index)];
  if (Join.GetTarget()->NextRecordRead()) return true;
  bool Result = PriorJoinReadNext(Index - 1);
  if (Result) {
    // An earlier join has moved, so this one starts over at its first row. Finding none is
    // accepted for a left outer join, while another type reports failure.
    Result = Join.GetTarget()->FirstRecordRead() || Join.GetJoinType() == jtLeftOuter;
  }
  return Result;
}

// The mirror of PriorJoinReadNext: a used-up target restarts at its last row once an earlier join
// has stepped back.
bool TSourceTable::PriorJoinReadPrior(int Index) {
  if (Index < 0) return false;
  TJoin& Join = *FJoins[static_cast<std::size_t>(Index)];
  if (Join.GetTarget()->PriorRecordRead()) return true;
  bool Result = PriorJoinReadPrior(Index - 1);
  if (Result) {
    Result = Join.GetTarget()->LastRecordRead() || Join.GetJoinType() == jtLeftOuter;
  }
  return Result;
}

int CompareOutputOrders(const TSourceTable* A, const TSourceTable* B) {
  // Comparing instead of subtracting keeps the result at -1, 0 or 1 and cannot overflow for orders
  // far apart.
  return A->GetOutputOrder() < B->GetOutputOrder()   ? -1
         : A->GetOutputOrder() > B->GetOutputOrder() ? 1
                                                     : 0;
}

int CompareJoinOrders(const TSourceTable* A, const TSourceTable* B) {
  return A->GetJoinOrder() < B->GetJoinOrder() ? -1 : A->GetJoinOrder() > B->GetJoinOrder() ? 1 : 0;
}

}  // namespace vorlex
