// The remote road of a query statement. A statement on a remote session keeps
// no query of its own: creating, preparing, executing, saving the result and
// freeing each become one request to the server. The wire layer installs its
// implementation here; without one, a remote statement fails as a connection
// that cannot be made (11280).
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/model/statement_kinds.h"

namespace vorlex {

class TDataCursor;
class TQueryStatement;
struct TStatementParameters;

// What the server answers to a prepare.
struct TRemotePrepareReply {
  TStatementKind Kind = skNone;
  bool LiveResult = false;
  bool ResultBorrowed = false;
  bool SelectAll = false;
  std::int32_t ParameterCount = 0;
  std::string TargetTableName;
  // For a SELECT: the cursor over the server's result, made by the road; the
  // road frees it again (FreeStatement, or the next prepare).
  TDataCursor* ResultCursor = nullptr;
};

// What the server answers to an execution.
struct TRemoteExecuteReply {
  double ExecutionTime = 0;
  std::int32_t RowsAffected = 0;
  std::string PlanText;  // only when a plan was asked and the server writes one
};

// What an execution asks of the server besides running.
struct TExecuteOptions {
  bool GeneratePlan = false;
  bool WantProgress = false;
  bool WantDataLost = false;
  bool WantLog = false;
};

class TRemoteStatementRequests {
 public:
  virtual ~TRemoteStatementRequests() = default;
  // Each runs its request under the session's request lock and raises the
  // server's error. The statement's remote handle is the first item of every
  // request but the first.
  // Creates the server's statement on the statement's database; its handle.
  virtual std::uint32_t CreateStatement(TQueryStatement& Statement) = 0;
  // Prepares the text (line and column for servers that take them).
  virtual void PrepareStatement(TQueryStatement& Statement, const std::string& Text,
                                std::int32_t Line, std::int32_t Column,
                                TRemotePrepareReply& Reply) = 0;
  // Executes with the parameter block; the result cursor of a SELECT is the
  // one the prepare made, brought up to date, and the transaction state of
  // START TRANSACTION, ROLLBACK and COMMIT is mirrored on the local database.
  virtual void ExecuteStatement(TQueryStatement& Statement, const TStatementParameters& Parameters,
                                const TExecuteOptions& Options, TRemoteExecuteReply& Reply) = 0;
  // Asks the server to copy the result to a table.
  virtual void SaveResultToTable(TQueryStatement& Statement, const std::string& DatabaseName,
                                 const std::string& TableName, bool ReportProgress) = 0;
  // Frees the server's statement and the remote result; never raises.
  virtual void FreeStatement(TQueryStatement& Statement) noexcept = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteStatementRequests* InstallRemoteStatementRequests(TRemoteStatementRequests* Requests);
// The installed road, or null.
TRemoteStatementRequests* InstalledRemoteStatementRequests();
// The installed road; raises 11280 for the statement's database when none is.
TRemoteStatementRequests& RemoteStatementRequests(const TQueryStatement& Statement);

}  // namespace vorlex
