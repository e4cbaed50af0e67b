// Running the query's SQL text: one statement, or a script of statements
// run one after another, each prepared, given its parameters and executed;
// the last statement's result cursor is what the query shows.

#include "engine/components/params/native_params.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/sql/statement/query_statement.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// Every callback of a statement is unregistered after its execution, also
// when it fails.
class TRunCallbacks {
 public:
  explicit TRunCallbacks(TQueryStatement& Statement) : FStatement(Statement) {}
  ~TRunCallbacks() {
    FStatement.SetAbortProgressCallback(0, nullptr);
    FStatement.SetProgressCallback(0, nullptr);
    FStatement.SetSteppedProgressCallback(0, nullptr);
    FStatement.SetDataLostCallback(0, nullptr);
    FStatement.SetLogCallback(0, nullptr);
  }
  TRunCallbacks(const TRunCallbacks&) = delete;
  TRunCallbacks& operator=(const TRunCallbacks&) = delete;

 private:
  TQueryStatement& FStatement;
};

}  // namespace

bool TVORLEXQuery::AbortProgressCallback(std::intptr_t User, std::uint16_t Percent, bool& Abort) {
  return reinterpret_cast<TVORLEXQuery*>(User)->QueryProgress(Percent, Abort);
}

void TVORLEXQuery::RollBackRunTransaction(bool RunStartedTransaction) {
  TVORLEXDatabase* Held = Database();
  if (RunStartedTransaction && Held != nullptr && Held->GetInTransaction()) Held->Rollback();
}

TDataCursor* TVORLEXQuery::RunStatement(bool& RunStartedTransaction) {
  SetPrepared(true);
  TQueryStatement& Statement = *FStatement;
  const TStatementKind Kind = Statement.GetStatementKind();
  TRunCallbacks Callbacks(Statement);
  const auto Owner = reinterpret_cast<std::intptr_t>(static_cast<TVORLEXDataSet*>(this));
  TExecuteOptions Options;
  // The callbacks of the kind, each with its event's wish to be told.
  const auto Report = [&](pCursorProgressCallback Callback, const TProgressEvent& Event) {
    Statement.SetProgressCallback(Owner, Callback);
    Options.WantProgress = static_cast<bool>(Event);
  };
  const auto Stepped = [&](pSteppedProgressCallback Callback, const TSteppedProgressEvent& Event,
                           pLogCallback LogCallback, const TLogEvent& LogEvent) {
    Statement.SetSteppedProgressCallback(Owner, Callback);
    Statement.SetLogCallback(Owner, LogCallback);
    Options.WantProgress = static_cast<bool>(Event);
    Options.WantLog = static_cast<bool>(LogEvent);
  };
  // Only a handler answers: without one the engine's own rule does, the same
  // on a server, which is asked nothing then.
  const auto AskDataLost = [&] {
    Options.WantDataLost = static_cast<bool>(OnDataLost);
    if (Options.WantDataLost) Statement.SetDataLostCallback(Owner, &TVORLEXDataSet::DataLost);
  };
  switch (Kind) {
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
      Statement.SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(this),
                                         AbortProgressCallback);
      Options.WantProgress = static_cast<bool>(OnQueryProgress);
      DoGetParams();
      if (DataSource() != nullptr) SetParamsFromCursor();
      break;
    case skAlterTable:
      Report(&TVORLEXDataSet::AlterProgress, OnAlterProgress);
      AskDataLost();
      break;
    case skOptimizeTable:
      Report(&TVORLEXDataSet::OptimizeProgress, OnOptimizeProgress);
      break;
    case skExportTable:
      Report(&TVORLEXDataSet::ExportProgress, OnExportProgress);
      break;
    case skImportTable:
      Report(&TVORLEXDataSet::ImportProgress, OnImportProgress);
      break;
    case skVerifyTable:
      Stepped(&TVORLEXDataSet::VerifyProgress, OnVerifyProgress, &TVORLEXDataSet::VerifyLog,
              OnVerifyLog);
      break;
    case skRepairTable:
      Stepped(&TVORLEXDataSet::RepairProgress, OnRepairProgress, &TVORLEXDataSet::RepairLog,
              OnRepairLog);
      break;
    case skUpgradeTable:
      Stepped(&TVORLEXDataSet::UpgradeProgress, OnUpgradeProgress, &TVORLEXDataSet::UpgradeLog,
              OnUpgradeLog);
      break;
    case skCreateIndex:
      Report(&TVORLEXDataSet::IndexProgress, OnIndexProgress);
      AskDataLost();
      break;
    default:
      break;
  }
  if (Kind == skStartTransaction) RunStartedTransaction = true;
  if (Kind == skRollback || Kind == skCommit) RunStartedTransaction = false;
  DoBeforeExecute();
  FPlan->Clear();
  TNativeParamBlock Block;
  GetNativeBuffer(*FParams, Block);
  Options.GeneratePlan = FGeneratePlan;
  std::string PlanText;
  TDataCursor* Result = Statement.ExecuteStatement(Block.Parameters(), Options, PlanText);
  FRowsAffected += Statement.GetRowsAffected();
  FExecutionTime += Statement.GetExecutionTime();
  FPlan->SetText(PlanText);
  return Result;
}

TDataCursor* TVORLEXQuery::GetQueryCursor() {
  FRowsAffected = 0;
  FExecutionTime = 0;
  const std::string Text = FSQL->Text();
  const auto Length = static_cast<std::int32_t>(Text.size());
  TAbortAction Action = aaContinue;
  bool RunStartedTransaction = false;
  bool IsScript = false;
  TDataCursor* Result = nullptr;
  try {
    while (Action != aaAbort) {
      try {
        try {
          Result = RunStatement(RunStartedTransaction);
        } catch (...) {
          IsScript = IsScript || FScript.Position <= Length;
          throw;
        }
        IsScript = IsScript || FScript.Position <= Length;
      } catch (const EAbort&) {
        // A silent abort from an event ends the run as it is.
        RollBackRunTransaction(RunStartedTransaction);
        throw;
      } catch (const std::exception& E) {
        Result = nullptr;
        Action = aaContinue;
        if (!DoQueryError(E, Action)) {
          RollBackRunTransaction(RunStartedTransaction);
          throw;
        }
        if (Action == aaAbort) {
          RollBackRunTransaction(RunStartedTransaction);
          Abort();
        }
        if (Action == aaRetry) FScript = FSavedScript;
      }
      DoAfterExecute();
      if (FScript.Position > Length) break;
      ParseParams(CreateParamsOnParse());
      if (FStatementText.empty()) break;
      SetPrepared(false);
    }
  } catch (...) {
    if (IsScript) {
      FScript = TScriptPosition{};
      ParseParams(CreateParamsOnParse());
    }
    throw;
  }
  // A read-only result, or a canned one where a live one was asked for
  // (edits would not reach the table), makes the query read-only.
  if (Result != nullptr &&
      (TCursorAccess(Result).ReadOnly() ||
       (FRequestLive && FStatement != nullptr && !FStatement->GetLiveResult())))
    FReadOnly = true;
  if (IsScript) {
    FScript = TScriptPosition{};
    ParseParams(CreateParamsOnParse());
  }
  return Result;
}

}  // namespace vorlex
