// The query component's properties, preparation and execution.

#include <algorithm>

#include "engine/components/engine/checked_path.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/sql/statement/query_statement.h"
#include "platform/data/data_errors.h"
#include "platform/data/params.h"

namespace vorlex {

TSQLStatementType InternalToStatementType(std::uint8_t Kind) {
  // The position in the table is the engine's number for the statement kind, so the order must
  // follow that numbering: 0 is stUnknown, 1 stSelect and 22 stRestore. Numbers from 23 on give
  // stUnknown.
  static constexpr TSQLStatementType Types[] = {
      stUnknown,           stSelect,      stInsert,      stUpdate,           stDelete,
      stCreateTable,       stAlterTable,  stEmptyTable,  stOptimizeTable,    stExportTable,
      stImportTable,       stVerifyTable, stRepairTable, stUpgradeTable,     stDropTable,
      stRenameTable,       stCreateIndex, stDropIndex,   stStartTransaction, stRollbackTransaction,
      stCommitTransaction, stBackup,      stRestore};
  return Kind < std::size(Types) ? Types[Kind] : stUnknown;
}

TVORLEXQuery::TVORLEXQuery(TComponent* Owner)
    : TVORLEXDBDataSet(Owner),
      FSQL(std::make_unique<TStringList>()),
      FPlan(std::make_unique<TStringList>()),
      FParams(std::make_unique<TVORLEXParams>(this)),
      FProviderParams(std::make_unique<TParams>(this)),
      FDataLink(std::make_unique<TVORLEXQueryDataLink>(this)) {
  // Edits made directly on the list reach QueryChanged as well, not only those made through
  // SetSQL.
  FSQL->OnChange = [this](TObject*) { QueryChanged(); };
}

TVORLEXQuery::~TVORLEXQuery() {
  Destroying();
  try {
    Disconnect();
  } catch (...) {
    // A query that is going away is let go in any case.
  }
  // The handler refers to this query, while the list lives until the members are destroyed after
  // this body.
  FSQL->OnChange = nullptr;
  FDataLink->SetDataSource(nullptr);
}

std::string TVORLEXQuery::EngineVersion() const {
  return VORLEXEngineVersion;
}

void TVORLEXQuery::SetRequestLive(bool Value) {
  if (Value == FRequestLive) return;
  FRequestLive = Value;
  // A statement is told of the flag only when it is made, so a closed query drops its statement
  // and the next preparation uses the new value. An open query keeps the one it runs on.
  if (FStatement != nullptr && !Active()) SetPrepared(false);
}

void TVORLEXQuery::SetMaxRowCount(std::int32_t Value) {
  if (Value == FMaxRowCount) return;
  FMaxRowCount = Value;
  // Unlike the live request, the limit is passed to an existing statement without preparing again.
  if (FStatement != nullptr) FStatement->SetMaxNumOfRows(Value);
}

void TVORLEXQuery::SetSQL(const TStrings& Value) {
  // Setting the same text again leaves the query open and prepared, with its place in the script
  // unchanged.
  if (FSQL->Text() == Value.Text()) return;
  Disconnect();
  // Holds back the change notice until all lines are in, so QueryChanged does not parse half a
  // script.
  FSQL->BeginUpdate();
  try {
    FSQL->Assign(&Value);
  } catch (...) {
    FSQL->EndUpdate();
    throw;
  }
  FSQL->EndUpdate();
}

void TVORLEXQuery::SetSQLText(const std::string& Text) {
  TStringList Lines;
  Lines.SetText(Text);
  SetSQL(Lines);
}

void TVORLEXQuery::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

void TVORLEXQuery::QueryChanged() {
  // The old position counts characters of the old text, so parsing starts again at the first
  // statement.
  FScript = TScriptPosition{};
  // During loading only the statement text is taken: the parameters stay as they are, and nothing
  // is closed or notified.
  if (IsLoading()) {
    ParseParams(false);
    return;
  }
  Disconnect();
  ParseParams(CreateParamsOnParse());
  DataEvent(dePropertyChange, 0);
}

void TVORLEXQuery::ParseParams(bool Create) {
  // Keeps the place where this statement's parse began, since ParseSQL moves FScript past it.
  FSavedScript = FScript;
  const std::string Text = FSQL->Text();
  if (!Create) {
    FStatementText = ParseSQL(Text, FScript, nullptr);
    return;
  }
  // ParseSQL empties the collection it fills, so the markers go into a separate one and the old
  // values are carried over by name. If :ID stays and :Name is new, ID keeps its value, Name
  // starts empty, and parameters no longer in the text disappear.
  TVORLEXParams Fresh(this);
  FStatementText = ParseSQL(Text, FScript, &Fresh);
  Fresh.AssignValues(*FParams);
  FParams->Clear();
  FParams->Assign(&Fresh);
}

void TVORLEXQuery::SetPrepare(bool Value) {
  if (Value) {
    Prepare();
  } else {
    UnPrepare();
  }
}

void TVORLEXQuery::Prepare() {
  // The flag is set before the statement is made and, in UnPrepare, cleared after it is freed, so
  // the database counts as in use for the statement's whole life.
  SetDBFlag(dbfPrepared, true);
  SetPrepared(true);
}

void TVORLEXQuery::UnPrepare() {
  SetPrepared(false);
  SetDBFlag(dbfPrepared, false);
}

void TVORLEXQuery::SetPrepared(bool Value) {
  // A run opens the dataset on the statement it prepares.
  if (State() != dsOpening) CheckInactive();
  // A statement prepared for another statement of the script is made anew.
  if (Value && FPrepared && FPreparedText != FStatementText) SetPrepared(false);
  if (Value == FPrepared) return;
  if (Value) {
    if (FStatementText.empty()) DatabaseError(SNoSQLStatement, this);
    // May fail; FPrepared is set only afterwards, so a failed preparation leaves the query
    // unprepared.
    GetStatementHandle(FStatementText);
  } else {
    FStatement.reset();
    FPreparedText.clear();
  }
  FPrepared = Value;
}

void TVORLEXQuery::GetStatementHandle(const std::string& Text) {
  auto Statement = std::make_unique<TQueryStatement>(GetDBHandle());
  Statement->SetRequestLive(FRequestLive);
  Statement->SetMaxNumOfRows(FMaxRowCount);
  Statement->PrepareStatement(Text, FScript.StatementLine, FScript.StatementColumn);
  // The new statement is taken over only once it is prepared; on an error the local pointer frees
  // it.
  FStatement = std::move(Statement);
  FPreparedText = Text;
}

void TVORLEXQuery::Disconnect() {
  // Closing comes first, because SetPrepared calls CheckInactive unless the dataset is opening.
  Close();
  UnPrepare();
}

bool TVORLEXQuery::SetDBFlag(int Flag, bool Value) {
  // Flag is a bit number: flag 2 stands for the value 4. The statement is freed below only when
  // that bit is the sole one still set; with another activity going on it stays.
  const auto Bit = static_cast<std::uint16_t>(1u << Flag);
  if (!Value && DBFlags() == Bit) {
    // The last activity ends: the statement goes before the database.
    FStatement.reset();
    FPreparedText.clear();
    FPrepared = false;
  }
  return TVORLEXDBDataSet::SetDBFlag(Flag, Value);
}

void TVORLEXQuery::NamesChanging() {
  // The statement was made on the handle of the database named so far and cannot serve another.
  UnPrepare();
}

TSQLStatementType TVORLEXQuery::StatementType() const {
  return FStatement == nullptr ? stUnknown
                               : InternalToStatementType(FStatement->GetStatementKind());
}

bool TVORLEXQuery::ResultIsLive() const {
  return FStatement != nullptr && FStatement->GetLiveResult();
}

std::string TVORLEXQuery::TableName() const {
  return FStatement == nullptr ? std::string() : FStatement->GetTargetTableName();
}

bool TVORLEXQuery::GetCanModify() const {
  return TVORLEXDBDataSet::GetCanModify() && !FReadOnly;
}

TDataCursor* TVORLEXQuery::CreateHandle() {
  // While ExecSQL opens the dataset, the cursor it already has is handed over, so the SELECT does
  // not run a second time.
  if (FInExecOpen) return FExecCursor;
  return CreateCursor();
}

TDataCursor* TVORLEXQuery::CreateCursor() {
  if (FSQL->Count() == 0) DatabaseError(SNoSQLStatement, this);
  return GetQueryCursor();
}

void TVORLEXQuery::ExecSQL() {
  CheckInactive();
  // Marks the database as in use before the statement runs. The flag stays set when a SELECT
  // leaves the dataset open and is cleared after other statements and on errors.
  SetDBFlag(dbfOpened, true);
  try {
    TDataCursor* Cursor = CreateCursor();
    if (FStatement != nullptr && FStatement->GetStatementKind() == skSelect && Cursor != nullptr) {
      FExecCursor = Cursor;
      FInExecOpen = true;
      try {
        Open();
      } catch (...) {
        // Reset on failure too, or a later Open would be given this run's cursor.
        FInExecOpen = false;
        FExecCursor = nullptr;
        throw;
      }
      FInExecOpen = false;
      FExecCursor = nullptr;
    } else {
      SetDBFlag(dbfOpened, false);
    }
  } catch (...) {
    SetDBFlag(dbfOpened, false);
    throw;
  }
}

void TVORLEXQuery::SaveToTable(const std::string& DatabaseName, const std::string& TableName) {
  if (FStatement == nullptr || FStatement->GetResultTable() == nullptr) return;
  // A folder path cut to 255 characters would save into another folder.
  CheckedPathLength(DatabaseName);
  // The callback captures nothing, so the query travels as an integer and is cast back inside.
  FStatement->SetProgressCallback(
      reinterpret_cast<std::intptr_t>(this), [](std::intptr_t User, std::uint16_t Percent) {
        return reinterpret_cast<TVORLEXQuery*>(User)->SaveProgress(Percent);
      });
  try {
    FStatement->SaveResultToTable(DatabaseName, TableName.substr(0, 255),
                                  static_cast<bool>(OnSaveProgress));
  } catch (...) {
    FStatement->SetProgressCallback(0, nullptr);
    throw;
  }
  // Taken off after success and failure alike, so later work of the statement no longer reports to
  // SaveProgress.
  FStatement->SetProgressCallback(0, nullptr);
}

bool TVORLEXQuery::QueryProgress(std::uint16_t Percent, bool& Abort) {
  if (OnQueryProgress) OnQueryProgress(this, Percent, Abort);
  // The result is always true; a handler stops the run through Abort.
  return true;
}

bool TVORLEXQuery::SaveProgress(std::uint16_t Percent) {
  if (OnSaveProgress) OnSaveProgress(this, Percent);
  return true;
}

void TVORLEXQuery::DoGetParams() {
  if (OnGetParams && FParams->Count() > 0) OnGetParams(this);
}

void TVORLEXQuery::DoBeforeExecute() {
  if (BeforeExecute) BeforeExecute(this);
}

void TVORLEXQuery::DoAfterExecute() {
  if (AfterExecute) AfterExecute(this);
}

bool TVORLEXQuery::DoQueryError(const std::exception& E, TAbortAction& Action) {
  // False tells the caller that no handler saw the error and Action is unchanged. In design state
  // the handler is not called.
  if (IsDesigning() || !OnQueryError) return false;
  OnQueryError(this, E, Action);
  return true;
}

}  // namespace vorlex
