// TStatementContext: what a query and the stages that parse, prepare and run
// it read of the statement that owns it: the database and session, the
// parser and verifier the statement made, its parameter markers, its plan
// lines and the callbacks it relays (progress, stepped progress, log lines,
// data-loss questions) and the preparation and execution state it keeps for
// each query of its tree. The statement implements it; the query holds it so
// that the stages never need the statement's own class.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/model/sql_enums.h"

namespace vorlex {

class TDataDirectory;
class TDataSession;
class TDataQuery;
class TExpressionVerifier;
class TPreparedQuery;
class TQueryExecution;
class TSqlGrammar;
struct TExpToken;
struct TStatementParameters;

class TStatementContext {
 public:
  TStatementContext() = default;
  TStatementContext(const TStatementContext&) = delete;
  TStatementContext& operator=(const TStatementContext&) = delete;

  // --- Session and database ---------------------------------------------------
  virtual TDataDirectory* GetDataDirectory() const = 0;
  virtual TDataSession* GetDataSession() const = 0;
  virtual std::string GetProperDataDirectoryName() const = 0;
  virtual int GetProgressPercent() const = 0;
  // Raises 11950 with the message and the database's name.
  [[noreturn]] virtual void ExecuteError(const std::string& Message) const = 0;

  // --- Parsing ---------------------------------------------------------------
  virtual TSqlGrammar* GetParser() const = 0;
  virtual TExpressionVerifier* GetVerifier() const = 0;
  // How deep queries are nested while parsing; kept by the parser.
  virtual int& ParseNesting() = 0;
  // Appends a parameter marker in the order the parser meets them.
  virtual void AddParameter(TExpToken* Marker) = 0;

  // --- Parameters --------------------------------------------------------------
  virtual std::int32_t GetParameterCount() const = 0;
  // Whether the INSERT or UPDATE values were verified for the shapes the
  // markers are bound in.
  virtual bool GetBoundValuesVerified() const = 0;
  virtual void SetBoundValuesVerified(bool Verified) = 0;
  // The parameter block whose values the running INSERT reads in place, or
  // null.
  virtual const TStatementParameters* GetValuesInBlock() const = 0;

  // --- Execution state ----------------------------------------------------------
  // What running Query (this statement's query or one nested in it) leaves
  // behind; made empty at the first call and kept until the statement's
  // query is replaced.
  virtual TQueryExecution& ExecutionOf(const TDataQuery& Query) = 0;
  // What preparation decided for Query beyond its tree; kept as long.
  virtual TPreparedQuery& PreparedOf(const TDataQuery& Query) = 0;

  // --- Plan ------------------------------------------------------------------
  virtual bool GetGeneratePlan() const = 0;
  virtual void AppendPlan(const std::string& Text) = 0;

  // --- Callbacks (each does nothing when its callback is not set) ---------------
  virtual bool HasDataLostCallback() const = 0;
  virtual bool HasAbortProgressCallback() const = 0;
  virtual void DoAbortProgress(std::uint16_t Percent, bool& Abort) = 0;
  virtual void DoProgress(std::uint16_t Percent) = 0;
  virtual void DoSteppedProgress(const std::string& Step, std::uint16_t Percent) = 0;
  virtual void DoDataLost(TDataLossCause Cause, const std::string& Context, bool& Continue,
                          bool& StopAsking) = 0;
  virtual void DoLog(const std::string& Text) = 0;

 protected:
  ~TStatementContext() = default;
};

}  // namespace vorlex
