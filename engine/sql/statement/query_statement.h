// TQueryStatement: the handle through which the query component and the
// server run one SQL statement on one open database. On a local session it
// owns the parsed query, the parser and verifier used to parse it, the list of
// parameter markers and the plan lines; on a remote session every operation
// is one request to the server through the remote road (remote_statement.h).
// It also relays the progress, log and data-loss callbacks of the running
// statement.
//
// Calling order: construct on an open database; set callbacks; SetMaxNumOfRows;
// PrepareStatement; ExecuteStatement once or more; read the result; free.
// A statement is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/lifecycle/cursor_callbacks.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/objects/safe_object.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/sql/statement/remote_statement.h"
#include "engine/sql/statement/statement_parameters.h"
#include "engine/sql/statement/statement_services.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/database_member.h"

namespace vorlex {

class TDataCursor;
class TDataSession;

// Progress with the chance to stop: Abort (in-out) asks the statement to stop.
using pAbortProgressCallback = bool (*)(std::intptr_t UserData, std::uint16_t Percent, bool& Abort);

class TQueryStatement : public TSafeObject, public TDatabaseMember, public TStatementContext {
 public:
  // Lists the statement on Database. A local statement makes its query,
  // parser and verifier; a remote one asks the server for a statement when
  // the remote road is installed (else at the first prepare, which raises
  // 11280 without one).
  explicit TQueryStatement(TDataDirectory* Database);
  // Leaves the database's list; a remote statement frees the server's
  // statement, swallowing every failure.
  ~TQueryStatement() override;
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // --- Callbacks ---------------------------------------------------------------
  // Gives the new user value to each callback that is set.
  void CheckCallbacks(std::intptr_t UserData) override;
  void SetAbortProgressCallback(std::intptr_t UserData, pAbortProgressCallback Function);
  void SetProgressCallback(std::intptr_t UserData, pCursorProgressCallback Function);
  void SetSteppedProgressCallback(std::intptr_t UserData, pSteppedProgressCallback Function);
  void SetDataLostCallback(std::intptr_t UserData, pDataLostCallback Function);
  void SetLogCallback(std::intptr_t UserData, pLogCallback Function);
  bool HasDataLostCallback() const override { return FDataLost.Function != nullptr; }
  bool HasAbortProgressCallback() const override { return FAbortProgress.Function != nullptr; }
  // Each calls its callback when one is set; without one Abort and Continue
  // keep their values.
  void DoAbortProgress(std::uint16_t Percent, bool& Abort) override;
  void DoProgress(std::uint16_t Percent) override;
  void DoSteppedProgress(const std::string& Step, std::uint16_t Percent) override;
  void DoDataLost(TDataLossCause Cause, const std::string& Context, bool& Continue,
                  bool& StopAsking) override;
  void DoLog(const std::string& Text) override;

  // --- Settings ------------------------------------------------------------------
  // -1 = no limit; passed to the query when it changes.
  void SetMaxNumOfRows(std::int32_t Rows);
  std::int32_t GetMaxNumOfRows() const { return FMaxRows; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }
  bool GetRequestLive() const { return FRequestLive; }

  // --- Prepare and execute ------------------------------------------------------
  // Parses Text (positions in errors count from Line and Column) into a fresh
  // query, replacing the one before and its parameter markers, and prepares
  // it. A failure leaves an empty query with no markers and raises 11949 for
  // parse errors.
  void PrepareStatement(const std::string& Text, std::int32_t Line, std::int32_t Column);
  // Parses a local statement as PrepareStatement does but leaves the parse
  // tree unprepared (no table is opened): for inspecting what was parsed.
  void ParseStatement(const std::string& Text, std::int32_t Line, std::int32_t Column);
  // Binds the parameters (when the statement has markers), runs the query
  // and returns the result cursor of a SELECT (null for other kinds); the
  // statement keeps the cursor. PlanText receives the plan when one is asked.
  TDataCursor* ExecuteStatement(const TStatementParameters& Parameters,
                                const TExecuteOptions& Options, std::string& PlanText);
  void SetStatementParameters(const TStatementParameters& Parameters);
  // The result of the last execution, or null.
  TDataCursor* GetResultTable() const;
  void SaveResultToTable(const std::string& DatabaseName, const std::string& TableName,
                         bool ReportProgress);
  // Raises 11950 with the message and the database's name.
  [[noreturn]] void ExecuteError(const std::string& Message) const override;

  // --- What the last prepare and execution found ---------------------------------
  TStatementKind GetStatementKind() const { return FKind; }
  bool GetLiveResult() const { return FLiveResult; }
  bool GetResultBorrowed() const { return FResultBorrowed; }
  bool GetSelectAll() const { return FSelectAll; }
  std::int32_t GetParameterCount() const override { return FParameterCount; }
  const std::string& GetTargetTableName() const { return FTargetTableName; }
  std::int32_t GetRowsAffected() const { return FRowsAffected; }
  double GetExecutionTime() const { return FExecutionTime; }

  // --- Plan ---------------------------------------------------------------------
  bool GetGeneratePlan() const override { return FGeneratePlan; }
  void AppendPlan(const std::string& Text) override;
  const std::vector<std::string>& GetPlanLines() const { return FPlanLines; }

  // --- Local parts (null on a remote statement) --------------------------------
  TDataQuery* GetQuery() const { return FQuery.get(); }
  TQueryExecution& ExecutionOf(const TDataQuery& Query) override;
  TPreparedQuery& PreparedOf(const TDataQuery& Query) override;
  TSqlGrammar* GetParser() const override { return FParser.get(); }
  TExpressionVerifier* GetVerifier() const override { return FVerifier.get(); }
  // The parameter markers in the order the parser met them; the nodes
  // belong to the query's trees.
  const std::vector<TExpToken*>& GetParameters() const { return FParameters; }
  void AddParameter(TExpToken* Marker) override { FParameters.push_back(Marker); }
  // Whether the query's INSERT or UPDATE values were verified for the shapes
  // the markers are bound in: set by that verification when every value is
  // a constant whose shape passed, cleared by a preparation and by a binding
  // that changes a marker's shape (or fails).
  bool GetBoundValuesVerified() const override { return FBoundValuesVerified; }
  void SetBoundValuesVerified(bool Verified) override;
  // The parameter block of the running execution when the INSERT's values
  // are read where they lie in it rather than bound into their markers
  // first: value N is then the block's value N, in the shape its marker is
  // bound in. Null otherwise, and outside an execution.
  const TStatementParameters* GetValuesInBlock() const override { return FValuesInBlock; }
  // How deep queries are nested while parsing (sub-queries, merged queries,
  // the SELECT of INSERT ... SELECT); kept by the parser.
  int& ParseNesting() override { return FParseNesting; }

  // --- Session and database -------------------------------------------------------
  TDataDirectory* GetDataDirectory() const override { return FDatabase; }
  TDataSession* GetDataSession() const override;
  std::string GetProperDataDirectoryName() const override;
  int GetProgressPercent() const override;
  double GetRemoteEngineVersion() const;
  bool GetIsRemote() const;
  bool GetIsEncrypted() const;
  bool GetConnected() const;

  // --- Remote road ------------------------------------------------------------------
  std::uint32_t GetRemoteHandle() const { return FRemoteHandle; }
  void SetRemoteHandle(std::uint32_t Handle) { FRemoteHandle = Handle; }

 private:
  template <typename TFunction>
  struct TCallback {
    std::intptr_t UserData = 0;
    TFunction Function = nullptr;
  };

  // What preparation decided for one query and what running it left.
  struct TQueryStages {
    TPreparedQuery Prepared;
    TQueryExecution Execution;
  };

  // A fresh empty query with the parser's owning query pointing at it.
  void ResetQuery();
  // Frees every query's stages: the main query's, then the nested queries'
  // last to first.
  void FreeExecutions();
  // The stages of Query, made empty at the first call.
  TQueryStages& StagesOf(const TDataQuery& Query);
  void PrepareLocal(const std::string& Text, std::int32_t Line, std::int32_t Column, bool Prepare);
  void PrepareRemote(const std::string& Text, std::int32_t Line, std::int32_t Column);
  // Whether this execution's INSERT values can be read from Parameters
  // where they lie, without binding them into the markers.
  bool ValuesReadInBlock(const TStatementParameters& Parameters) const;

  TDataDirectory* FDatabase;
  std::uint32_t FRemoteHandle = 0;
  std::unique_ptr<TStatementServices> FServices;
  std::unique_ptr<TSqlGrammar> FParser;
  std::unique_ptr<TExpressionVerifier> FVerifier;
  // The stages of the main query and of the queries nested in it; freed
  // after the query (FreeExecutions).
  std::unique_ptr<TQueryStages> FMainStages;
  std::vector<std::pair<const TDataQuery*, std::unique_ptr<TQueryStages>>> FNestedStages;
  std::unique_ptr<TDataQuery> FQuery;
  std::int32_t FParameterCount = 0;
  std::vector<TExpToken*> FParameters;
  bool FBoundValuesVerified = false;
  // Whether the values of the query, as last verified, are its markers in
  // order, each a value by itself: kept with the verification.
  bool FValuesAreMarkers = false;
  // With FValuesAreMarkers, the shape each marker was verified in
  // (MarkerShape): what a parameter block must repeat to be read in place.
  std::vector<std::uint64_t> FMarkerShapes;
  const TStatementParameters* FValuesInBlock = nullptr;
  int FParseNesting = 0;
  TCallback<pAbortProgressCallback> FAbortProgress;
  TCallback<pCursorProgressCallback> FProgress;
  TCallback<pSteppedProgressCallback> FSteppedProgress;
  TCallback<pDataLostCallback> FDataLost;
  TCallback<pLogCallback> FLog;
  TStatementKind FKind = skNone;
  double FExecutionTime = 0;
  bool FRequestLive = false;
  std::int32_t FMaxRows = -1;
  bool FLiveResult = false;
  bool FResultBorrowed = false;
  bool FSelectAll = false;
  std::string FTargetTableName;
  std::int32_t FRowsAffected = 0;
  TDataCursor* FRemoteResultCursor = nullptr;  // made and freed by the remote road
  bool FGeneratePlan = false;
  std::vector<std::string> FPlanLines;
};

}  // namespace vorlex
