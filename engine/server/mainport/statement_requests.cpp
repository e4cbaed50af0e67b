// The main port's SQL statement requests: a client's statements live on the
// server as TQueryStatement objects named by handles of this session. The
// callbacks a statement reports through are chosen by its kind before each
// execution; a result's database gets the rights its client may use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/config/configuration.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_kinds.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/statement/remote_statement.h"
#include "engine/sql/statement/statement_parameters.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/remote/parameter_wire.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Client versions from which the requests carry or the replies hold more.
constexpr std::int64_t ParameterCountVersion = 40300;  // above it: the parameter count
// From this version on, executing a START TRANSACTION replies with the list of its tables.
constexpr std::int64_t TransactionTablesVersion = 40600;
// From this version on, a prepare request carries the line and column at which the text starts.
constexpr std::int64_t ScriptPositionVersion = 40900;
// From this version on, an execute request begins its option bytes with the plan flag, and the
// reply can hold the plan.
constexpr std::int64_t PlanVersion = 41100;
// From this version on, a live result's database comes with a handle after its name. This limit is
// inclusive, like the two above, while ParameterCountVersion is exclusive: a 40300 client gets no
// parameter count.
constexpr std::int64_t ResultHandleVersion = 42400;

// Owner is the thread's address as SetStatementCallbacks registered it. Abort goes through by
// reference, so the answer reaches the running statement; the return value is true whatever the
// answer.
bool StatementAbortProgress(std::intptr_t Owner, std::uint16_t Percent, bool& Abort) {
  reinterpret_cast<TServerThread*>(Owner)->AbortProgress(Percent, Abort);
  return true;
}

}  // namespace

void TServerThread::AbortProgress(std::uint16_t Percent, bool& Abort) {
  AbortProgressCallback(Percent, Abort);
}

// Raises 11308 unless the handle names a live statement of this session, so callers can use the
// reference without a check.
TQueryStatement& TServerThread::UnpackStatement() {
  return Resolve<TQueryStatement>(UnpackValue<std::uint32_t>(), THandleKind::Statement);
}

// The statement belongs to the unique_ptr until its handle is registered, so a raise in HandOut
// still destroys it. After release() the object is reached through its handle, and DoFreeStatement
// deletes it.
void TServerThread::DoCreateStatement() {
  TDataDirectory& Database = UnpackDatabase();
  auto Statement = std::make_unique<TQueryStatement>(&Database);
  const std::uint32_t Handle = HandOut(*Statement, THandleKind::Statement);
  Statement.release();
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint32_t>(Handle);
  EndPack();
}

void TServerThread::DoFreeStatement() {
  const auto Handle = UnpackValue<std::uint32_t>();
  TQueryStatement& Statement = Resolve<TQueryStatement>(Handle, THandleKind::Statement);
  // The handle goes before the object does, so it can't resolve to a deleted statement. Freeing
  // the same handle again is refused with 11308.
  Forget(Handle);
  delete &Statement;
  ReplyEmpty(0);
}

// Sets the Rights mask that the Check methods later test on the result's database. A live result
// on a database on disk gets the user's configured rights; a result that is not live, or one in
// the in-memory database, gets the full admin rights.
void TServerThread::SetResultRights(TQueryStatement& Statement, TDataCursor& Result) {
  TDataDirectory& Database = *Result.GetDirectory();
  if (Statement.GetLiveResult() && !Database.GetInMemory()) {
    Database.Rights =
        Services().Configuration.GetDatabaseRights(UserName(), Database.DataDirectoryName);
  } else {
    Database.Rights = TConfiguration::GetAdminRights();
  }
}

// The reply's layout depends on the LiveResult and SelectAll bytes that DoPrepareStatement packed
// before, so the client knows which items to expect. The order of the items is the wire format,
// and must stay the same in both branches for the parts they share.
void TServerThread::PackStatementResult(TQueryStatement& Statement, TDataCursor& Result) {
  // The client reaches the result through handles of its own session.
  HandOut(Result, THandleKind::Cursor);
  if (Statement.GetLiveResult()) {
    TDataDirectory& Database = *Result.GetDirectory();
    PackText(Database.DataDirectoryName);
    if (ClientVersion() >= ResultHandleVersion)
      PackValue<std::uint32_t>(HandOut(Database, THandleKind::Database));
    PackResultSetInfo(Result);
    // The result is a client use of its source table: the table is
    // described when it is the client's first, as for an opened cursor.
    if (Result.GetTable()->GetClientUseCount() == 1) PackTableInfo(Result);
    PackCursorInfo(Result);
    PackValue<std::uint8_t>(Result.GetIndexPos());
    if (!Statement.GetSelectAll()) PackResultSetFields(Result);
    return;
  }
  // A result that is not live always has its table described, whatever the use count, and sends
  // neither a database name nor a field list.
  PackResultSetInfo(Result);
  PackTableInfo(Result);
  PackCursorInfo(Result);
  PackValue<std::uint8_t>(Result.GetIndexPos());
}

// Reads the whole request before it touches the statement, so a malformed request leaves the
// earlier settings and text in place. The reply starts with the bytes that tell the client how to
// read the rest.
void TServerThread::DoPrepareStatement() {
  TQueryStatement& Statement = UnpackStatement();
  const auto Length = UnpackValue<std::int32_t>();
  const std::uint8_t* Text = nullptr;
  // The length is sent twice, as a number and as the item's own length, and both must agree. The
  // negative test has to come first: -1 cast to unsigned would be 4294967295.
  if (Length < 0 || UnpackView(Text) != static_cast<std::uint32_t>(Length))
    RaiseEngineError(VORLEX_UNCOMPRESS);
  const bool RequestLive = UnpackValue<std::uint8_t>() != 0;
  const auto MaxRows = UnpackValue<std::int32_t>();
  std::int32_t Line = 1, Column = 1;
  if (ClientVersion() >= ScriptPositionVersion) {
    Line = UnpackValue<std::int32_t>();
    Column = UnpackValue<std::int32_t>();
  }
  Statement.SetRequestLive(RequestLive);
  Statement.SetMaxNumOfRows(MaxRows);
  Statement.PrepareStatement(
      std::string(reinterpret_cast<const char*>(Text), static_cast<std::size_t>(Length)), Line,
      Column);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Statement.GetStatementKind());
  PackValue<std::uint8_t>(Statement.GetLiveResult() ? 1 : 0);
  PackValue<std::uint8_t>(Statement.GetResultBorrowed() ? 1 : 0);
  PackValue<std::uint8_t>(Statement.GetSelectAll() ? 1 : 0);
  if (ClientVersion() > ParameterCountVersion)
    PackValue<std::int32_t>(Statement.GetParameterCount());
  TDataCursor* Result = Statement.GetResultTable();
  if (Statement.GetStatementKind() == skSelect && Result != nullptr) {
    // The rights are set before PackStatementResult hands out the handles through which the client
    // reaches the result.
    SetResultRights(Statement, *Result);
    PackStatementResult(Statement, *Result);
  } else {
    PackText(Statement.GetTargetTableName());
  }
  EndPack();
}

// Chooses by the prepared statement's kind, so it must run after the prepare and before each
// execution. Of the callbacks a kind uses, an unwanted one is cleared and not just skipped, or a
// choice from the last execution would still report.
void TServerThread::SetStatementCallbacks(TQueryStatement& Statement,
                                          const TExecuteOptions& Options) {
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  // Owner and function go together: a callback that is off gets 0 and nullptr.
  auto Pick = [Owner](bool On) { return On ? Owner : 0; };
  const TStatementKind Kind = Statement.GetStatementKind();
  switch (Kind) {
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
      // These kinds get the callback with an Abort flag, so they can be stopped while they run.
      // CursorProgress, used for the table kinds below, has no such flag.
      Statement.SetAbortProgressCallback(Pick(Options.WantProgress),
                                         Options.WantProgress ? StatementAbortProgress : nullptr);
      break;
    case skAlterTable:
    case skCreateIndex:
      Statement.SetProgressCallback(Pick(Options.WantProgress),
                                    Options.WantProgress ? CursorProgress : nullptr);
      Statement.SetDataLostCallback(Pick(Options.WantDataLost),
                                    Options.WantDataLost ? CursorDataLost : nullptr);
      break;
    case skOptimizeTable:
    case skExportTable:
    case skImportTable:
      Statement.SetProgressCallback(Pick(Options.WantProgress),
                                    Options.WantProgress ? CursorProgress : nullptr);
      break;
    case skVerifyTable:
    case skRepairTable:
    case skUpgradeTable:
      Statement.SetSteppedProgressCallback(Pick(Options.WantProgress),
                                           Options.WantProgress ? CursorSteppedProgress : nullptr);
      Statement.SetLogCallback(Pick(Options.WantLog), Options.WantLog ? CursorLog : nullptr);
      break;
    default:
      break;
  }
}

void TServerThread::DoExecuteStatement() {
  TQueryStatement& Statement = UnpackStatement();
  TParameterBlock Params;
  UnpackParameters(RequestFrame(), Params);
  TExecuteOptions Options;
  // The plan byte comes first. Reading it from an older client would take its progress byte
  // instead and shift the options after it.
  if (ClientVersion() >= PlanVersion) Options.GeneratePlan = UnpackValue<std::uint8_t>() != 0;
  Options.WantProgress = UnpackValue<std::uint8_t>() != 0;
  Options.WantDataLost = UnpackValue<std::uint8_t>() != 0;
  Options.WantLog = UnpackValue<std::uint8_t>() != 0;
  SetStatementCallbacks(Statement, Options);
  // Only pointers into Params are passed on, so Params must stay alive and unchanged until
  // ExecuteStatement returns.
  const TStatementParameters Parameters{.Count = Params.Count(),
                                        .Definitions = Params.Definitions().data(),
                                        .Buffer = Params.Values().data(),
                                        .BufferSize = Params.Values().size()};
  std::string Plan;
  // Runs before BeginPack: the callbacks can report while it works, and a failure leaves no partly
  // packed reply.
  TDataCursor* Result = Statement.ExecuteStatement(Parameters, Options, Plan);
  SetResultCode(0);
  BeginPack();
  PackValue<double>(Statement.GetExecutionTime());
  PackValue<std::int32_t>(Statement.GetRowsAffected());
  // The plan goes as an i32 size and then one item of that size, the same form in which a prepare
  // receives its text.
  if (ClientVersion() >= PlanVersion && Options.GeneratePlan) {
    PackValue<std::int32_t>(static_cast<std::int32_t>(Plan.size()));
    Pack(Plan.data(), static_cast<std::uint32_t>(Plan.size()));
  }
  if (Statement.GetStatementKind() == skSelect && Result != nullptr) {
    // The rights are looked up again, as the configuration may have changed since the prepare. The
    // cursor's state is enough here because the prepare already described the result.
    SetResultRights(Statement, *Result);
    PackCursorInfo(*Result);
  } else if (Statement.GetStatementKind() == skStartTransaction &&
             ClientVersion() >= TransactionTablesVersion) {
    // Without a query or a table list the count is 0, so the client always finds a count to read.
    // Two tables give 2 and then two names; an empty list looks the same as none.
    const auto& Tables = Statement.GetQuery() != nullptr
                             ? Statement.GetQuery()->TransactionTables()
                             : std::optional<std::vector<std::string>>{};
    PackValue<std::int32_t>(Tables ? static_cast<std::int32_t>(Tables->size()) : 0);
    if (Tables) {
      for (const std::string& Name : *Tables) PackText(Name);
    }
  }
  EndPack();
}

void TServerThread::DoSaveResult() {
  TQueryStatement& Statement = UnpackStatement();
  const std::string DatabaseName = UnpackText();
  const std::string TableName = UnpackText();
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  CheckCreate(UserName(), *Statement.GetDataDirectory());
  Statement.GetDataDirectory()->CheckTableName(TableName);
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  Statement.SetProgressCallback(Progress ? Owner : 0, Progress ? CursorProgress : nullptr);
  // The progress callback is registered for this save alone. It is cleared on both ways out, so a
  // failed save doesn't leave the statement reporting progress for later work.
  try {
    Statement.SaveResultToTable(DatabaseName, TableName, Progress);
  } catch (...) {
    Statement.SetProgressCallback(0, nullptr);
    throw;
  }
  Statement.SetProgressCallback(0, nullptr);
  ReplyEmpty(0);
}

}  // namespace vorlex
