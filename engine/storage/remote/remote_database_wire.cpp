// The wire road of remote databases: table names and existence, transactions,
// and backup and restore in the server's directory. Each operation is one
// request with the database's handle first; the stepped-progress and log
// callbacks a backup or restore asks for go to the database's callbacks while
// the server works.
#include "engine/storage/remote/remote_database_wire.h"

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/remote_backup.h"
#include "engine/storage/database/remote_database.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Servers from this version take a transaction's table list.
constexpr std::int64_t TransactionTablesVersion = 40600;
// These two kinds come back to the caller of SendReceive or Receive; password and
// procedure-progress callbacks are answered inside the connection and do not reach the loop below.
constexpr std::uint16_t CallbackSteppedProgress = 4;
constexpr std::uint16_t CallbackLog = 5;

// One request of Directory: Pack adds the items after the handle; Read takes
// the reply's items once the server's error, if any, is raised. The
// database's own callbacks are served on the way.
template <typename TPack, typename TRead>
void RunRequest(TDataDirectory& Directory, std::uint16_t Code, TPack&& Pack, TRead&& Read) {
  // The handle goes in ahead of the caller's items, so an operation with an empty Pack still sends
  // the handle and nothing else.
  const auto PackAll = [&](TRemoteConnection& Connection) {
    Connection.PackValue<std::uint32_t>(Directory.RemoteHandle);
    Pack(Connection);
  };
  const auto Exchange = [&](TRemoteConnection& Connection) {
    std::uint16_t Kind = 0;
    std::uint16_t Result = Connection.SendReceive(Kind);
    // Each pass serves one callback and then waits for the next frame, which replaces both Result
    // and Kind. The first other result ends the loop, and the connection's RunRequest then either
    // raises it as an error or lets Read take the items.
    while (Result == VORLEX_REMOTECALLBACK) {
      TFrameUnpacker& Reply = Connection.GetReceiveBuffer();
      if (Kind == CallbackSteppedProgress) {
        // The text is taken in its own statement because C++ leaves the evaluation order of
        // arguments open, and the reply's items must be unpacked in order: text first, then the
        // 16-bit number.
        const std::string Text = Reply.UnpackText();
        Directory.DoSteppedProgress(Text, Reply.UnpackValue<std::uint16_t>());
      } else if (Kind == CallbackLog) {
        Directory.DoLog(Reply.UnpackText());
      } else {
        // The server waits for an answer a database cannot give.
        Connection.Disconnect();
        // The raise passes through the connection's RunRequest, which ends the request and so
        // leaves the session's lock. The next request finds the socket closed and reconnects in
        // CheckForConnection.
        RaiseEngineError(VORLEX_REMOTECALLBACKERR, RemoteErrorContext(Directory));
      }
      Result = Connection.Receive(Kind);
    }
  };
  // The session's lock is held from packing to the last item read, so the database's progress and
  // log callbacks run under it.
  TRemoteConnection::Of(*Directory.Session).RunRequest(Code, PackAll, Exchange, Read);
}

// For requests whose reply matters only by its result code, which is checked before this is
// called.
void NoReplyItems(TRemoteConnection&) {}

// [u32 count][count names], the count bounded by what the reply holds.
void UnpackNames(TRemoteConnection& Connection, const TDataDirectory& Directory,
                 std::vector<std::string>& List) {
  const auto Count = Connection.UnpackValue<std::uint32_t>();
  // A name is counted as at least four bytes: with 40 bytes left, a count of 10 passes and 11
  // raises before anything is added to the list.
  if (Count > Connection.RemainingReplySize() / sizeof(std::uint32_t))
    RaiseEngineError(VORLEX_UNCOMPRESS, RemoteErrorContext(Directory));
  // Names are appended, so whatever the caller's list already held stays in front of them.
  for (std::uint32_t Each = 0; Each < Count; ++Each) List.push_back(Connection.UnpackText());
}

// Writes the layout UnpackNames reads; an empty list is sent as a count of 0 alone.
void PackNames(TRemoteConnection& Connection, const std::vector<std::string>& Names) {
  Connection.PackValue<std::uint32_t>(static_cast<std::uint32_t>(Names.size()));
  for (const std::string& Name : Names) Connection.PackText(Name);
}

// Holds no state of its own: the database comes in with each call, so one object serves them all.
class TRemoteDatabaseWire final : public TRemoteDatabaseRequests {
 public:
  void GetTableNames(TDataDirectory& Directory, std::vector<std::string>& List) override {
    RunRequest(
        Directory, REQUEST_GETTABLENAMES, [](TRemoteConnection&) {},
        [&](TRemoteConnection& Connection) { UnpackNames(Connection, Directory, List); });
  }
  bool TableExists(TDataDirectory& Directory, const std::string& Name) override {
    bool Exists = false;
    RunRequest(
        Directory, REQUEST_TABLEEXISTS, [&](TRemoteConnection& C) { C.PackText(Name); },
        [&](TRemoteConnection& C) { Exists = C.UnpackValue<std::uint8_t>() != 0; });
    // False means the server answered with a zero byte; an error result raises before the byte is
    // read.
    return Exists;
  }
  void StartTransaction(TDataDirectory& Directory,
                        const std::vector<std::string>* Tables) override {
    RunRequest(
        Directory, REQUEST_STARTTRANS,
        [&](TRemoteConnection& C) {
          // An older server, say 40500, gets the handle alone, even when the caller named tables.
          if (Directory.Session->RemoteVersion < TransactionTablesVersion) return;
          // A null list and an empty one both go out as 0, so the server cannot tell them apart.
          C.PackValue<std::int32_t>(Tables != nullptr ? static_cast<std::int32_t>(Tables->size())
                                                      : 0);
          if (Tables != nullptr)
            for (const std::string& Name : *Tables) C.PackText(Name);
        },
        NoReplyItems);
  }
  void CommitTransaction(TDataDirectory& Directory, const TCommitOptions& Options) override {
    RunRequest(
        Directory, REQUEST_COMMITTRANS,
        [&](TRemoteConnection& C) {
          // Each flag is packed as exactly one byte, End before ForceFlush; the server reads them
          // by position.
          C.PackValue<std::uint8_t>(Options.End ? 1 : 0);
          C.PackValue<std::uint8_t>(Options.ForceFlush ? 1 : 0);
        },
        NoReplyItems);
  }
  void RollbackTransaction(TDataDirectory& Directory) override {
    RunRequest(
        Directory, REQUEST_ROLLBACKTRANS, [](TRemoteConnection&) {}, NoReplyItems);
  }
};

class TRemoteBackupWire final : public TRemoteBackupRequests {
 public:
  bool Backup(TDataDirectory& Directory, const std::string& BackupFileName,
              const std::string& Description, std::uint8_t CompressionLevel,
              const std::vector<std::string>& TableNames, bool WantsProgress,
              bool WantsLog) override {
    bool Success = false;
    RunRequest(
        Directory, REQUEST_BACKUP,
        [&](TRemoteConnection& C) {
          C.PackText(BackupFileName);
          C.PackText(Description);
          C.PackValue<std::uint8_t>(CompressionLevel);
          PackNames(C, TableNames);
          // These flags ask the server for the callbacks that the loop in RunRequest serves before
          // the final reply arrives.
          C.PackValue<std::uint8_t>(WantsProgress ? 1 : 0);
          C.PackValue<std::uint8_t>(WantsLog ? 1 : 0);
        },
        [&](TRemoteConnection& C) { Success = C.UnpackValue<std::uint8_t>() != 0; });
    return Success;
  }
  bool BackupInfo(TDataDirectory& Directory, const std::string& BackupFileName,
                  std::string& Description, double& DateTime,
                  std::vector<std::string>& TableNames) override {
    bool Success = false;
    RunRequest(
        Directory, REQUEST_BACKUPINFO, [&](TRemoteConnection& C) { C.PackText(BackupFileName); },
        [&](TRemoteConnection& C) {
          // All items are unpacked whatever the success byte says, so the output parameters are
          // written even when the result is false.
          Success = C.UnpackValue<std::uint8_t>() != 0;
          Description = C.UnpackText();
          DateTime = C.UnpackValue<double>();
          UnpackNames(C, Directory, TableNames);
        });
    return Success;
  }
  // Packs the same items as Backup, less the description and the compression level.
  bool Restore(TDataDirectory& Directory, const std::string& BackupFileName,
               const std::vector<std::string>& TableNames, bool WantsProgress,
               bool WantsLog) override {
    bool Success = false;
    RunRequest(
        Directory, REQUEST_RESTORE,
        [&](TRemoteConnection& C) {
          C.PackText(BackupFileName);
          PackNames(C, TableNames);
          C.PackValue<std::uint8_t>(WantsProgress ? 1 : 0);
          C.PackValue<std::uint8_t>(WantsLog ? 1 : 0);
        },
        [&](TRemoteConnection& C) { Success = C.UnpackValue<std::uint8_t>() != 0; });
    return Success;
  }
};

}  // namespace

void InstallRemoteDatabaseWire() {
  // Function-local statics are built on the first call and live until the program exits, so the
  // installed pointers stay valid; a second call installs the same two objects again.
  static TRemoteDatabaseWire Database;
  static TRemoteBackupWire Backup;
  InstallRemoteDatabaseRequests(&Database);
  InstallRemoteBackupRequests(&Backup);
}

}  // namespace vorlex
