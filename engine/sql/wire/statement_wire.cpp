#include "engine/sql/wire/statement_wire.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/wire/cursor_exchange.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/sql/model/sql_enums.h"
#include "engine/sql/model/statement_kinds.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/statement/remote_statement.h"
#include "engine/sql/statement/statement_parameters.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/remote/parameter_wire.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Server versions from which the requests carry or the replies hold more.
constexpr std::int64_t TargetNameVersion = 40100;
constexpr std::int64_t ParameterCountVersion = 40300;  // above it: the parameter count
constexpr std::int64_t TransactionTablesVersion = 40600;
// Servers before this version pack calculated fields in the old token kinds.
constexpr std::int64_t CurrentTokenKindsVersion = 40600;
constexpr std::int64_t ScriptPositionVersion = 40900;
constexpr std::int64_t PlanVersion = 41100;
constexpr std::int64_t ResultHandleVersion = 42400;

// The callbacks a running statement makes (the session serves 0 and 7).
constexpr std::uint16_t CallbackProgress = 2;
constexpr std::uint16_t CallbackAbortProgress = 3;
constexpr std::uint16_t CallbackSteppedProgress = 4;
constexpr std::uint16_t CallbackLog = 5;
constexpr std::uint16_t CallbackDataLost = 6;

// The client's database of canned results.
constexpr const char* RemoteQueryDatabase = "Remote_Query";

std::int64_t ServerVersion(const TQueryStatement& Statement) {
  return Statement.GetDataSession()->RemoteVersion;
}

TErrorContext ContextOf(const TQueryStatement& Statement) {
  return {.ServerAddress = Statement.GetDataSession()->GetRemoteLocation(),
          .DatabaseName = Statement.GetProperDataDirectoryName()};
}

[[noreturn]] void RaiseShortReply(const TQueryStatement& Statement) {
  RaiseEngineError(VORLEX_UNCOMPRESS, ContextOf(Statement));
}

std::uint8_t Flag(bool Value) {
  return Value ? 1 : 0;
}

// The cursor info of a reply read straight from the connection's frame.
class TReplySource final : public TCursorInfoSource {
 public:
  explicit TReplySource(TRemoteConnection& Connection) : FConnection(Connection) {}
  std::uint32_t View(const std::uint8_t*& Bytes) override {
    return FConnection.GetReceiveBuffer().UnpackView(Bytes);
  }

 private:
  TRemoteConnection& FConnection;
};

// A SELECT's result as this client holds it: the cursor over the server's
// result, the database it was opened in and the trees of its calculated
// fields, which the cursor's field list points to.
class TRemoteResult {
 public:
  TRemoteResult() = default;
  ~TRemoteResult() {
    // The cursor goes first: it uses the trees and lives in the database.
    Cursor.reset();
    for (TExpToken*& Tree : Trees) FreeExpressionTokens(Tree);
    if (Database != nullptr) {
      try {
        Database->GetDataSession()->CloseDataDirectory(Database, true);
      } catch (...) {
        // A result is given up whatever its database answers.
      }
    }
  }
  TRemoteResult(const TRemoteResult&) = delete;
  TRemoteResult& operator=(const TRemoteResult&) = delete;

  TDataDirectory* Database = nullptr;
  std::unique_ptr<TDataCursor> Cursor;
  std::vector<TExpToken*> Trees;
};

// The results of every remote statement, by statement. A statement is used
// by one thread at a time, but statements of many sessions share the road.
class TRemoteResults {
 public:
  std::unique_ptr<TRemoteResult> Take(const TQueryStatement& Statement) {
    const std::lock_guard<std::mutex> Guard(FLock);
    const auto Found = FResults.find(&Statement);
    if (Found == FResults.end()) return nullptr;
    std::unique_ptr<TRemoteResult> Result = std::move(Found->second);
    FResults.erase(Found);
    return Result;
  }
  void Put(const TQueryStatement& Statement, std::unique_ptr<TRemoteResult> Result) {
    const std::lock_guard<std::mutex> Guard(FLock);
    FResults[&Statement] = std::move(Result);
  }
  TDataCursor* CursorOf(const TQueryStatement& Statement) {
    const std::lock_guard<std::mutex> Guard(FLock);
    const auto Found = FResults.find(&Statement);
    return Found == FResults.end() ? nullptr : Found->second->Cursor.get();
  }

 private:
  std::mutex FLock;
  std::map<const TQueryStatement*, std::unique_ptr<TRemoteResult>> FResults;
};

// The statement's parameter block in the form the wire carries: each value
// copied out of the caller's buffer, BLOB bytes out of the registry.
void FillBlock(const TQueryStatement& Statement, const TStatementParameters& Parameters,
               TParameterBlock& Block) {
  if (Parameters.Count > 0 && (Parameters.Definitions == nullptr || Parameters.Buffer == nullptr))
    Statement.ExecuteError("The parameter block has no definitions");
  for (std::size_t Index = 0; Index < Parameters.Count; ++Index) {
    const TFieldDefinition& Definition = Parameters.Definitions[Index];
    const bool IsBlob = IsBlobParameter(Definition);
    const std::size_t Size =
        IsBlob ? std::size_t{ParameterBlobSize} + 1 : ParameterSlotSize(Definition);
    if (std::size_t{Definition.Offset} + Size > Parameters.BufferSize) {
      Statement.ExecuteError("Parameter " + std::to_string(Index + 1) +
                             " lies outside the parameter buffer");
    }
    const char* Slot = Parameters.Buffer + Definition.Offset;
    const std::size_t Added = Block.Add(Definition);
    if (Slot[0] != 1) continue;
    if (!IsBlob) {
      Block.SetValue(Added, Slot + 1, Definition.PhysicalSize);
      continue;
    }
    std::uint32_t Length = 0, Id = 0;
    std::memcpy(&Length, Slot + 1, 4);
    std::memcpy(&Id, Slot + 5, 4);
    std::string Bytes;
    if (!LookupParameterValue(Id, Bytes) || Bytes.size() < Length)
      Statement.ExecuteError("Invalid BLOB value for parameter " + std::to_string(Index + 1));
    Bytes.resize(Length);
    Block.SetBlob(Added, Bytes);
  }
}

class TRemoteStatementWire final : public TRemoteStatementRequests {
 public:
  std::uint32_t CreateStatement(TQueryStatement& Statement) override {
    std::uint32_t Handle = 0;
    Run(
        Statement, REQUEST_CREATESTMT,
        [&](TRemoteConnection& C) {
          C.PackValue<std::uint32_t>(Statement.GetDataDirectory()->RemoteHandle);
        },
        [&](TRemoteConnection& C) { Handle = C.UnpackValue<std::uint32_t>(); });
    return Handle;
  }

  void PrepareStatement(TQueryStatement& Statement, const std::string& Text, std::int32_t Line,
                        std::int32_t Column, TRemotePrepareReply& Reply) override {
    // The server lets go of the result of the statement's last preparation
    // whatever this one brings: so does the client, before the new one
    // takes the result's table.
    FResults.Take(Statement).reset();
    const std::int64_t Version = ServerVersion(Statement);
    std::unique_ptr<TRemoteResult> Result;
    Run(
        Statement, REQUEST_PREPARESTMT,
        [&](TRemoteConnection& C) {
          C.PackValue<std::uint32_t>(Statement.GetRemoteHandle());
          C.PackValue<std::int32_t>(static_cast<std::int32_t>(Text.size()));
          C.Pack(Text.data(), static_cast<std::uint32_t>(Text.size()));
          C.PackValue<std::uint8_t>(Flag(Statement.GetRequestLive()));
          C.PackValue<std::int32_t>(Statement.GetMaxNumOfRows());
          if (Version >= ScriptPositionVersion) {
            C.PackValue<std::int32_t>(Line);
            C.PackValue<std::int32_t>(Column);
          }
        },
        [&](TRemoteConnection& C) {
          Reply.Kind = C.UnpackValue<std::uint8_t>();
          Reply.LiveResult = C.UnpackValue<std::uint8_t>() != 0;
          Reply.ResultBorrowed = C.UnpackValue<std::uint8_t>() != 0;
          Reply.SelectAll = C.UnpackValue<std::uint8_t>() != 0;
          if (Version > ParameterCountVersion) Reply.ParameterCount = C.UnpackValue<std::int32_t>();
          if (Reply.Kind == skSelect) {
            Result = CreateRemoteResultTable(Statement, C, Reply, Version);
          } else if (Version >= TargetNameVersion) {
            Reply.TargetTableName = C.UnpackText();
          }
        });
    if (Result) {
      Reply.ResultCursor = Result->Cursor.get();
      FResults.Put(Statement, std::move(Result));
    }
  }

  void ExecuteStatement(TQueryStatement& Statement, const TStatementParameters& Parameters,
                        const TExecuteOptions& Options, TRemoteExecuteReply& Reply) override {
    const std::int64_t Version = ServerVersion(Statement);
    const TStatementKind Kind = Statement.GetStatementKind();
    TParameterBlock Block;
    FillBlock(Statement, Parameters, Block);
    TDataCursor* Result = Kind == skSelect ? FResults.CursorOf(Statement) : nullptr;
    if (Result != nullptr) {
      // The execution makes the result anew: nothing read from the last
      // one stays.
      Result->FreeAllBlobs(TBlobsToFree::All, true);
      Result->DropAllFilters();
      Result->RemoteState().DropSavedReply();
    }
    std::vector<std::string> TransactionTables;
    Run(
        Statement, REQUEST_EXECUTESTMT,
        [&](TRemoteConnection& C) {
          C.PackValue<std::uint32_t>(Statement.GetRemoteHandle());
          PackParameters(C.GetSendBuffer(), Block);
          if (Version >= PlanVersion) C.PackValue<std::uint8_t>(Flag(Options.GeneratePlan));
          C.PackValue<std::uint8_t>(Flag(Options.WantProgress));
          C.PackValue<std::uint8_t>(Flag(Options.WantDataLost));
          C.PackValue<std::uint8_t>(Flag(Options.WantLog));
        },
        [&](TRemoteConnection& C) {
          Reply.ExecutionTime = C.UnpackValue<double>();
          Reply.RowsAffected = C.UnpackValue<std::int32_t>();
          if (Version >= PlanVersion && Options.GeneratePlan) {
            const auto Length = C.UnpackValue<std::int32_t>();
            const std::uint8_t* Bytes = nullptr;
            if (Length < 0 ||
                C.GetReceiveBuffer().UnpackView(Bytes) != static_cast<std::uint32_t>(Length))
              RaiseShortReply(Statement);
            Reply.PlanText.assign(reinterpret_cast<const char*>(Bytes),
                                  static_cast<std::size_t>(Length));
          }
          if (Result != nullptr) {
            TReplySource Source(C);
            UnpackCursorInfo(*Result, Source);
          } else if (Kind == skStartTransaction && Version >= TransactionTablesVersion) {
            C.GetReceiveBuffer().UnpackTextList(TransactionTables);
          }
        });
    // The database object keeps the state the server's transaction is in;
    // the calls stay local.
    TDataDirectory& Database = *Statement.GetDataDirectory();
    if (Kind == skStartTransaction) {
      Database.StartTransaction(true, &TransactionTables);
    } else if (Kind == skRollback) {
      Database.RollbackTransaction(true);
    } else if (Kind == skCommit) {
      Database.CommitTransaction({.NoServerRequest = true});
    }
  }

  void SaveResultToTable(TQueryStatement& Statement, const std::string& DatabaseName,
                         const std::string& TableName, bool ReportProgress) override {
    Run(
        Statement, REQUEST_SAVERESULT,
        [&](TRemoteConnection& C) {
          C.PackValue<std::uint32_t>(Statement.GetRemoteHandle());
          C.PackText(DatabaseName);
          C.PackText(TableName);
          C.PackValue<std::uint8_t>(Flag(ReportProgress));
        },
        [](TRemoteConnection&) {});
  }

  void FreeStatement(TQueryStatement& Statement) noexcept override {
    try {
      Run(
          Statement, REQUEST_FREESTMT,
          [&](TRemoteConnection& C) { C.PackValue<std::uint32_t>(Statement.GetRemoteHandle()); },
          [](TRemoteConnection&) {});
    } catch (...) {
      // The server frees a statement whose client is gone with its session.
    }
    try {
      FResults.Take(Statement).reset();
    } catch (...) {
      // Freeing never fails the statement's destruction.
    }
  }

 private:
  // Runs one statement request under the session's request lock: Pack adds
  // the items, the server's callbacks are served on the statement while it
  // works, and Read takes the reply's items once its error is raised.
  template <typename TPack, typename TRead>
  static void Run(TQueryStatement& Statement, std::uint16_t Code, TPack&& Pack, TRead&& Read) {
    TRemoteConnection& Connection = TRemoteConnection::Of(*Statement.GetDataSession());
    Connection.RunRequest(
        Code, Pack, [&](TRemoteConnection& C) { Exchange(Statement, C); }, Read);
  }

  static void Exchange(TQueryStatement& Statement, TRemoteConnection& C) {
    std::uint16_t Kind = 0;
    std::uint16_t Code = C.SendReceive(Kind);
    while (Code == VORLEX_REMOTECALLBACK) {
      if (!ServeCallback(Statement, C, Kind)) {
        // The server waits for an answer a statement cannot give: the
        // connection is out of step.
        C.Disconnect();
        RaiseEngineError(VORLEX_REMOTECALLBACKERR, ContextOf(Statement));
      }
      Code = C.Receive(Kind);
    }
  }

  static bool ServeCallback(TQueryStatement& Statement, TRemoteConnection& C, std::uint16_t Kind) {
    TFrameUnpacker& Reply = C.GetReceiveBuffer();
    switch (Kind) {
      case CallbackProgress:
        Statement.DoProgress(Reply.UnpackValue<std::uint16_t>());
        return true;
      case CallbackAbortProgress: {
        const auto Percent = Reply.UnpackValue<std::uint16_t>();
        bool Abort = Reply.UnpackValue<std::uint8_t>() != 0;
        Statement.DoAbortProgress(Percent, Abort);
        C.AnswerCallback(Flag(Abort));
        return true;
      }
      case CallbackSteppedProgress: {
        const std::string Step = Reply.UnpackText();
        Statement.DoSteppedProgress(Step, Reply.UnpackValue<std::uint16_t>());
        return true;
      }
      case CallbackLog:
        Statement.DoLog(Reply.UnpackText());
        return true;
      case CallbackDataLost: {
        const auto Cause = static_cast<TDataLossCause>(Reply.UnpackValue<std::uint8_t>());
        const std::string Context = Reply.UnpackText();
        bool Continue = Reply.UnpackValue<std::uint8_t>() != 0;
        bool StopAsking = Reply.UnpackValue<std::uint8_t>() != 0;
        Statement.DoDataLost(Cause, Context, Continue, StopAsking);
        C.AnswerCallback({Flag(Continue), Flag(StopAsking)});
        return true;
      }
      default:
        return false;
    }
  }

  // The result a prepare's reply announces: its database opened on the
  // session, a cursor over the server's result opened from the same reply,
  // and its field list.
  static std::unique_ptr<TRemoteResult> CreateRemoteResultTable(TQueryStatement& Statement,
                                                                TRemoteConnection& C,
                                                                const TRemotePrepareReply& Reply,
                                                                std::int64_t Version) {
    TDataSession& Session = *Statement.GetDataSession();
    auto Result = std::make_unique<TRemoteResult>();
    if (!Reply.LiveResult) {
      Result->Database = Session.OpenDataDirectory(RemoteQueryDatabase, "", false, true, false);
    } else {
      const std::string Name = C.UnpackText();
      Result->Database = Session.OpenDataDirectory(Name, "", false, true, false);
      const std::uint32_t Handle =
          Version >= ResultHandleVersion ? C.UnpackValue<std::uint32_t>() : 0;
      if (Result->Database->RemoteHandle == 0) Result->Database->RemoteHandle = Handle;
    }
    Result->Cursor = std::make_unique<TDataCursor>(Result->Database, true);
    TDataCursor& Cursor = *Result->Cursor;
    UnpackResultSetInfo(C, Cursor);
    Cursor.OpenCursor(true);
    // A canned result's table holds just the result's fields; a live one
    // is the source table, whose fields the server maps unless all of them
    // were selected.
    if (Reply.LiveResult && !Reply.SelectAll) {
      UnpackResultSetFields(Statement, C, *Result, Version);
    } else {
      Cursor.SetDefaultFieldMapping();
    }
    return Result;
  }

  // The result-set information: the server cursor, its table and role.
  static void UnpackResultSetInfo(TRemoteConnection& C, TDataCursor& Cursor) {
    Cursor.Identity().SetRemoteHandle(C.UnpackValue<std::uint32_t>());
    Cursor.SetTableName(C.UnpackText());
    TCursorFlags& Flags = Cursor.Flags();
    Flags.Exclusive = C.UnpackValue<std::uint8_t>() != 0;
    Flags.IsTemporary = C.UnpackValue<std::uint8_t>() != 0;
    Flags.IsResultSet = C.UnpackValue<std::uint8_t>() != 0;
    Flags.IsSourceTable = C.UnpackValue<std::uint8_t>() != 0;
  }

  // The result's fields as the server maps them: definitions, and for a
  // calculated field the tree that computes it.
  static void UnpackResultSetFields(const TQueryStatement& Statement, TRemoteConnection& C,
                                    TRemoteResult& Result, std::int64_t Version) {
    TFrameUnpacker& Reply = C.GetReceiveBuffer();
    const auto Count = Reply.UnpackValue<std::uint16_t>();
    // The count bounds what is kept before anything is read for it.
    if (Count > MaxFieldCount) RaiseShortReply(Statement);
    std::vector<TFieldDefinition> Fields;
    Fields.reserve(Count);
    for (std::uint16_t Field = 0; Field < Count; ++Field) {
      const std::uint8_t* Image = nullptr;
      if (Reply.UnpackView(Image) != FieldDefinitionSize) RaiseShortReply(Statement);
      Fields.push_back(ReadFieldDefinition(Image));
      TFieldDefinition& Definition = Fields.back();
      Definition.ExpressionTree = nullptr;
      if (Definition.Calculated == 0) continue;
      const auto Size = Reply.UnpackValue<std::int32_t>();
      const std::uint8_t* Packed = nullptr;
      if (Size < 0 || Reply.UnpackView(Packed) != static_cast<std::uint32_t>(Size))
        RaiseShortReply(Statement);
      TExpToken* Tree = nullptr;
      UnpackExpressionTokens(reinterpret_cast<const char*>(Packed), Size, Tree);
      if (Tree == nullptr) continue;
      Result.Trees.push_back(Tree);
      if (Version < CurrentTokenKindsVersion) UntranslateExpressionTokens(Tree);
      Definition.ExpressionTree = Tree;
    }
    std::vector<TFieldDefinition*> Pointers;
    Pointers.reserve(Fields.size());
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    Result.Cursor->SetFieldMapping(Count, Pointers.data());
  }

  TRemoteResults FResults;
};

}  // namespace

void InstallRemoteStatementWire() {
  static TRemoteStatementWire Wire;
  InstallRemoteStatementRequests(&Wire);
}

}  // namespace vorlex
