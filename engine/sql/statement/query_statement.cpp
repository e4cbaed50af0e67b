/*
 * Takes one SQL statement from text to result, locally through a parser, a verifier and a query
 * tree, or remotely by turning each operation into a request. The constructor chooses the road by
 * GetIsRemote, and preparing, executing and saving branch on the same answer. A prepare must
 * succeed first: it records the statement's kind, and ExecuteStatement refuses to run while the
 * kind is skNone. The marker list points into the query's trees and the stages are found by a
 * query's address, so all of them are dropped together, in a fixed order. Repeated executions bind
 * new values into the markers or, for a suitable INSERT, read them straight from the caller's
 * block.
 */
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/state/prepared_query.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"
#include "engine/sql/parser/sql_parser.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/statement/plan_lines.h"
#include "engine/sql/statement/query_driver.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Names the parameter block whose values the running execution reads in
// place, for as long as it runs.
class TValuesInBlockScope {
 public:
  // Slot is a reference to the statement's own pointer, so the change is seen by whoever asks
  // GetValuesInBlock during the run. Block may be null, which means the values were bound into the
  // markers.
  TValuesInBlockScope(const TStatementParameters*& Slot, const TStatementParameters* Block)
      : FSlot(Slot) {
    FSlot = Block;
  }
  // Runs also when the execution raises, so the statement never keeps a pointer to a block its
  // caller has since freed.
  ~TValuesInBlockScope() { FSlot = nullptr; }
  // A copy would clear the slot at its own end while the first scope still runs.
  TValuesInBlockScope(const TValuesInBlockScope&) = delete;
  TValuesInBlockScope& operator=(const TValuesInBlockScope&) = delete;

 private:
  const TStatementParameters*& FSlot;
};

}  // namespace

TQueryStatement::TQueryStatement(TDataDirectory* Database) : FDatabase(Database) {
  FDatabase->AddQueryStatement(this);
  if (GetIsRemote()) {
    TRemoteStatementRequests* Requests = InstalledRemoteStatementRequests();
    // The handle stays 0, which PrepareRemote takes as the sign to create the server's statement
    // later.
    if (Requests == nullptr) return;
    try {
      FRemoteHandle = Requests->CreateStatement(*this);
    } catch (...) {
      // A constructor that raises gets no destructor call, so the statement must leave the
      // database's list here or the list would keep a dangling entry.
      FDatabase->RemoveQueryStatement(this);
      throw;
    }
    return;
  }
  // The services come first because the grammar and the verifier are both handed a pointer to
  // them.
  FServices = std::make_unique<TStatementServices>(*this);
  FParser = std::make_unique<TSqlGrammar>(this, FServices.get());
  FVerifier = std::make_unique<TExpressionVerifier>(this);
  FVerifier->QueryServices = FServices.get();
  // Needs the parser to exist, since it points the parser at the new query.
  ResetQuery();
}

TQueryStatement::~TQueryStatement() {
  FDatabase->RemoveQueryStatement(this);
  if (FRemoteHandle != 0) {
    // A lost connection never stops the statement from being freed.
    if (TRemoteStatementRequests* Requests = InstalledRemoteStatementRequests()) {
      Requests->FreeStatement(*this);
    }
  }
  // The markers belong to the query's trees, so the pointers go before the trees do.
  FParameters.clear();
  FQuery.reset();
  FreeExecutions();
}

// --- Callbacks -----------------------------------------------------------------

void TQueryStatement::CheckCallbacks(std::intptr_t UserData) {
  if (FAbortProgress.Function != nullptr) FAbortProgress.UserData = UserData;
  if (FProgress.Function != nullptr) FProgress.UserData = UserData;
  if (FSteppedProgress.Function != nullptr) FSteppedProgress.UserData = UserData;
  if (FDataLost.Function != nullptr) FDataLost.UserData = UserData;
  if (FLog.Function != nullptr) FLog.UserData = UserData;
}

void TQueryStatement::SetAbortProgressCallback(std::intptr_t UserData,
                                               pAbortProgressCallback Function) {
  // User value and function are replaced together; a null function switches the callback off, and
  // HasAbortProgressCallback then answers false.
  FAbortProgress = {UserData, Function};
}

void TQueryStatement::SetProgressCallback(std::intptr_t UserData,
                                          pCursorProgressCallback Function) {
  FProgress = {UserData, Function};
}

void TQueryStatement::SetSteppedProgressCallback(std::intptr_t UserData,
                                                 pSteppedProgressCallback Function) {
  FSteppedProgress = {UserData, Function};
}

void TQueryStatement::SetDataLostCallback(std::intptr_t UserData, pDataLostCallback Function) {
  FDataLost = {UserData, Function};
}

void TQueryStatement::SetLogCallback(std::intptr_t UserData, pLogCallback Function) {
  FLog = {UserData, Function};
}

void TQueryStatement::DoAbortProgress(std::uint16_t Percent, bool& Abort) {
  // The bool the callback returns is dropped: its answer counts only through Abort.
  if (FAbortProgress.Function != nullptr)
    FAbortProgress.Function(FAbortProgress.UserData, Percent, Abort);
}

void TQueryStatement::DoProgress(std::uint16_t Percent) {
  if (FProgress.Function != nullptr) FProgress.Function(FProgress.UserData, Percent);
}

void TQueryStatement::DoSteppedProgress(const std::string& Step, std::uint16_t Percent) {
  if (FSteppedProgress.Function != nullptr) {
    FSteppedProgress.Function(FSteppedProgress.UserData, Step, Percent);
  }
}

void TQueryStatement::DoDataLost(TDataLossCause Cause, const std::string& Context, bool& Continue,
                                 bool& StopAsking) {
  if (FDataLost.Function != nullptr) {
    FDataLost.Function(FDataLost.UserData, static_cast<std::uint8_t>(Cause), Context, Continue,
                       StopAsking);
  }
}

void TQueryStatement::DoLog(const std::string& Text) {
  if (FLog.Function != nullptr) FLog.Function(FLog.UserData, Text);
}

// --- Settings ----------------------------------------------------------------------

void TQueryStatement::SetMaxNumOfRows(std::int32_t Rows) {
  if (Rows == FMaxRows) return;
  FMaxRows = Rows;
  // A remote statement has no query, so there the number is only stored.
  if (FQuery) FQuery->SetMaxRows(Rows);
}

// --- Prepare and execute ------------------------------------------------------------

void TQueryStatement::ResetQuery() {
  FParameters.clear();
  FParameterCount = 0;
  FBoundValuesVerified = false;
  FValuesAreMarkers = false;
  FMarkerShapes.clear();
  FQuery.reset();
  FreeExecutions();
  // Made only after the old stages are gone: they are found by address, and a new query could be
  // allocated where an old one lay and so pick up its stages.
  FQuery = std::make_unique<TDataQuery>(this);
  FQuery->SetMaxRows(FMaxRows);
  // The parser outlives each query, so its pointer must be moved to the new one every time.
  FParser->OwnerQuery = FQuery.get();
}

// Called after the query is freed: a result goes after the source tables it
// may borrow from, the main query's first, as the query freed them.
void TQueryStatement::FreeExecutions() {
  FMainStages.reset();
  // Clearing a vector promises no order of destruction, so each entry is freed by hand: with
  // nested queries A, B and C the order is main, C, B, A.
  for (auto It = FNestedStages.rbegin(); It != FNestedStages.rend(); ++It) It->second.reset();
  FNestedStages.clear();
}

// A query that is not the main one is taken as nested and entered under its address without a
// check. The returned reference holds until the next ResetQuery.
TQueryStatement::TQueryStages& TQueryStatement::StagesOf(const TDataQuery& Query) {
  if (&Query == FQuery.get()) {
    if (!FMainStages) FMainStages = std::make_unique<TQueryStages>();
    return *FMainStages;
  }
  for (auto& [Nested, Stages] : FNestedStages) {
    if (Nested == &Query) return *Stages;
  }
  // The stages sit behind a pointer, so references handed out earlier stay valid when the vector
  // grows.
  FNestedStages.emplace_back(&Query, std::make_unique<TQueryStages>());
  return *FNestedStages.back().second;
}

TQueryExecution& TQueryStatement::ExecutionOf(const TDataQuery& Query) {
  return StagesOf(Query).Execution;
}

TPreparedQuery& TQueryStatement::PreparedOf(const TDataQuery& Query) {
  return StagesOf(Query).Prepared;
}

void TQueryStatement::PrepareStatement(const std::string& Text, std::int32_t Line,
                                       std::int32_t Column) {
  if (GetIsRemote()) {
    PrepareRemote(Text, Line, Column);
  } else {
    PrepareLocal(Text, Line, Column, true);
  }
}

void TQueryStatement::ParseStatement(const std::string& Text, std::int32_t Line,
                                     std::int32_t Column) {
  // ExecuteError does not return, so a remote statement never reaches the local parse, for which
  // it has no parser.
  if (GetIsRemote()) ExecuteError("A remote statement is parsed by its server");
  PrepareLocal(Text, Line, Column, false);
}

void TQueryStatement::PrepareLocal(const std::string& Text, std::int32_t Line, std::int32_t Column,
                                   bool Prepare) {
  // The findings are cleared before parsing, so a failure leaves skNone and ExecuteStatement
  // refuses to run.
  FKind = skNone;
  FLiveResult = FResultBorrowed = FSelectAll = false;
  FTargetTableName.clear();
  ResetQuery();
  FParseNesting = 0;
  const std::string DatabaseName = GetProperDataDirectoryName();
  // Parser and verifier each raise errors of their own, so both get the same code and context
  // before either is used.
  FParser->ErrorCode = VORLEX_SQLPARSE;
  FParser->ContextDatabaseName = DatabaseName;
  FParser->ContextTableName.clear();
  FParser->ContextName = "SQL statement";
  FVerifier->ErrorCode = VORLEX_SQLPARSE;
  FVerifier->ContextDatabaseName = DatabaseName;
  FVerifier->ContextTableName.clear();
  FVerifier->ContextName = "SQL statement";
  try {
    FParser->SetExpression(Text, Line, Column);
    FParser->NextToken();
    ParseQuery(*FQuery, nullptr);
    const TStatementKind Kind = FQuery->GetKind();
    if (Kind == skSelect) {
      // A result written INTO a table is never live.
      FQuery->SetRequestLive(FRequestLive && FQuery->Names().TargetTableName.empty());
      FQuery->SetMaxRows(FMaxRows);
    } else {
      // ResetQuery has already put the caller's row limit on the query. It is meant for a SELECT's
      // result, so it is overwritten here: with a limit of 10, an UPDATE still runs with -1, no
      // limit.
      FQuery->SetRequestLive(true);
      FQuery->SetMaxRows(-1);
    }
    if (Prepare) PrepareQuery(*FQuery);
    // Set only once preparation has succeeded; until then the statement counts as unprepared.
    FKind = Kind;
  } catch (...) {
    // Nothing of a failed parse stays behind: no query parts, no markers.
    ResetQuery();
    FParser->FreeExpression();
    throw;
  }
  FParser->FreeExpression();
  // The accessors make empty stages if there are none yet, so these reads also work after a parse
  // without preparation.
  FLiveResult = PreparedOf(*FQuery).Select().LiveResult;
  FResultBorrowed = ExecutionOf(*FQuery).GetResultBorrowed();
  FSelectAll = FQuery->Flags().SelectAll;
  // Kept apart from the marker list because a remote statement knows its count from the server but
  // has no markers here.
  FParameterCount = static_cast<std::int32_t>(FParameters.size());
  if (FKind == skInsert || FKind == skUpdate || FKind == skDelete) {
    if (const TSourceTable* Master = FQuery->GetMasterSourceTable()) {
      FTargetTableName = Master->GetTableName();
    }
  } else if (FKind >= skCreateTable && FKind <= skDropIndex &&
             ExecutionOf(*FQuery).GetResultCursor() != nullptr) {
    // The range test above relies on the order of TStatementKind: a kind inserted between
    // skCreateTable and skDropIndex would be treated as one of these.
    FTargetTableName = ExecutionOf(*FQuery).GetResultCursor()->GetTableName();
  }
}

void TQueryStatement::PrepareRemote(const std::string& Text, std::int32_t Line,
                                    std::int32_t Column) {
  TRemoteStatementRequests& Requests = RemoteStatementRequests(*this);
  if (FRemoteHandle == 0) FRemoteHandle = Requests.CreateStatement(*this);
  // The road lets go of the last result whatever this prepare brings.
  FRemoteResultCursor = nullptr;
  TRemotePrepareReply Reply;
  Requests.PrepareStatement(*this, Text, Line, Column, Reply);
  FKind = Reply.Kind;
  FLiveResult = Reply.LiveResult;
  FResultBorrowed = Reply.ResultBorrowed;
  FSelectAll = Reply.SelectAll;
  FParameterCount = Reply.ParameterCount;
  FTargetTableName = ShortString(Reply.TargetTableName);
  // Borrowed: the road frees this cursor, so it must not be deleted here.
  FRemoteResultCursor = Reply.ResultCursor;
}

TDataCursor* TQueryStatement::ExecuteStatement(const TStatementParameters& Parameters,
                                               const TExecuteOptions& Options,
                                               std::string& PlanText) {
  // Plan text and lines are emptied before anything can raise, so a failed run shows no plan of an
  // earlier one.
  PlanText.clear();
  FPlanLines.clear();
  // Must be set before ValuesReadInBlock is asked, which reads it.
  FGeneratePlan = Options.GeneratePlan;
  if (FKind == skNone) ExecuteError("No SQL statement has been prepared");
  if (GetIsRemote()) {
    TRemoteExecuteReply Reply;
    RemoteStatementRequests(*this).ExecuteStatement(*this, Parameters, Options, Reply);
    FExecutionTime = Reply.ExecutionTime;
    FRowsAffected = Reply.RowsAffected;
    PlanText = Reply.PlanText;
    // The cursor dates from the prepare; the request only brought it up to date.
    return FKind == skSelect ? FRemoteResultCursor : nullptr;
  }
  const TStatementParameters* InBlock = nullptr;
  // For INSERT INTO t VALUES (?, ?), the first run binds and its verification records the shapes;
  // a second run with the same shapes reads the block in place. Without markers the block is
  // ignored.
  if (FParameterCount > 0) {
    if (ValuesReadInBlock(Parameters)) {
      InBlock = &Parameters;
    } else {
      SetStatementParameters(Parameters);
    }
  }
  TDataCursor* Result = nullptr;
  {
    // The block is the caller's: it is read only while this execution runs.
    const TValuesInBlockScope Scope(FValuesInBlock, InBlock);
    // The returned bool is not passed on: an aborted SELECT still hands back its cursor with the
    // rows written so far.
    ExecuteQuery(*FQuery, Result);
  }
  const TQueryExecution& Execution = ExecutionOf(*FQuery);
  FExecutionTime = Execution.GetExecutionTime();
  FRowsAffected = Execution.GetRowsAffected();
  if (FGeneratePlan) PlanText = JoinPlanLines(FPlanLines);
  return Result;
}

// A prepared INSERT of parameters alone, executed again with values in the
// shapes that were bound and verified last time, would bind only the values'
// bytes into markers that nothing else reads: the store reads them from the
// block instead, saving a copy of each value per row. Anything else (another
// kind, a value that is not its own marker, a changed shape, a plan to write)
// binds as always.
bool TQueryStatement::ValuesReadInBlock(const TStatementParameters& Parameters) const {
  // The flag of the last verification is tested before the shapes, because a binding that changes
  // a shape clears only that flag and leaves the recorded shapes outdated.
  return FKind == skInsert && FBoundValuesVerified && FValuesAreMarkers && !FGeneratePlan &&
         ParametersKeepMarkerShapes(FMarkerShapes, Parameters);
}

// A verification is the last thing to change the values' trees before the
// next one: whether they are the markers is settled with it.
// The markers' shapes are taken with it: until the next verification only
// a binding changes a marker, and one that changes a shape clears the mark.
void TQueryStatement::SetBoundValuesVerified(bool Verified) {
  FBoundValuesVerified = Verified;
  // Cleared first, so each early return below leaves the values to be bound as usual.
  FValuesAreMarkers = false;
  FMarkerShapes.clear();
  if (!Verified || !FQuery) return;
  const auto& Values = FQuery->UpdateValues();
  // VALUES (?, 5) has two values but one marker and stops here.
  if (Values.size() != FParameters.size()) return;
  for (std::size_t Index = 0; Index < Values.size(); ++Index) {
    // Equal counts are not enough: VALUES (? + ?, 5) has two of each, but its second value is the
    // 5 and not the second marker. Comparing by position also proves that value N is marker N.
    if (Values[Index]->Expression.get() != FParameters[Index]) return;
  }
  for (const TExpToken* Marker : FParameters) FMarkerShapes.push_back(MarkerShape(*Marker));
  // Set last, when the list of shapes is complete.
  FValuesAreMarkers = true;
}

void TQueryStatement::SetStatementParameters(const TStatementParameters& Parameters) {
  // A binding that fails part way may have changed any marker.
  const bool Verified = FBoundValuesVerified;
  FBoundValuesVerified = false;
  // True means that a marker's shape changed, so the mark stays cleared. Otherwise the old flag is
  // put back directly, because SetBoundValuesVerified would work out the markers and shapes anew
  // although they still hold.
  if (!BindStatementParameters(*this, FParameters, Parameters)) FBoundValuesVerified = Verified;
}

TDataCursor* TQueryStatement::GetResultTable() const {
  if (GetIsRemote()) return FRemoteResultCursor;
  // Reads the stages directly, since StagesOf would create them and this method is const.
  return FQuery && FMainStages ? FMainStages->Execution.GetResultCursor() : nullptr;
}

void TQueryStatement::SaveResultToTable(const std::string& DatabaseName,
                                        const std::string& TableName, bool ReportProgress) {
  if (GetIsRemote()) {
    RemoteStatementRequests(*this).SaveResultToTable(*this, DatabaseName, TableName,
                                                     ReportProgress);
    return;
  }
  // The qualification is needed: inside the class the plain name finds this member, which hides
  // the free function of the query driver.
  vorlex::SaveResultToTable(*FQuery, DatabaseName, TableName, ReportProgress);
}

void TQueryStatement::ExecuteError(const std::string& Message) const {
  RaiseEngineError(VORLEX_SQLEXEC,
                   {.DatabaseName = GetProperDataDirectoryName(), .Message = ShortString(Message)});
}

void TQueryStatement::AppendPlan(const std::string& Text) {
  // The lines gather here during a run, and ExecuteStatement joins them into the plan text at its
  // end.
  AppendPlanText(FPlanLines, Text);
}

// --- Session and database ----------------------------------------------------------

TDataSession* TQueryStatement::GetDataSession() const {
  return FDatabase->GetDataSession();
}

std::string TQueryStatement::GetProperDataDirectoryName() const {
  return FDatabase->GetProperDataDirectoryName();
}

int TQueryStatement::GetProgressPercent() const {
  return FDatabase->GetProgressPercent();
}

double TQueryStatement::GetRemoteEngineVersion() const {
  return FDatabase->GetRemoteEngineVersion();
}

bool TQueryStatement::GetIsRemote() const {
  // The answer must not change during the statement's life: parser, verifier and query are made
  // only when the constructor finds it local.
  return FDatabase->GetIsRemote();
}

bool TQueryStatement::GetIsEncrypted() const {
  return FDatabase->GetIsEncrypted();
}

bool TQueryStatement::GetConnected() const {
  return FDatabase->GetConnected();
}

}  // namespace vorlex
