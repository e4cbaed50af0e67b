/*
 * Turns a session's remote operations into traffic on that session's own TRemoteConnection.
 * Connecting, logging in, pinging and sending session parameters are handed straight to the
 * connection, while password, database and procedure calls go through RunRequest with one step
 * that packs items and one that reads the reply. Items carry their meaning by position, so the
 * order of the pack and unpack calls must match what the server expects.
 */
#include "engine/storage/remote/remote_session_wire.h"

#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/remote/parameter_wire.h"
#include "engine/storage/remote/remote_admin_wire.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/remote/remote_database_wire.h"
#include "engine/storage/remote/remote_request.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"

namespace vorlex {

namespace {

// For requests whose reply has nothing to read. A server error is still raised, because RunRequest
// does that before the read step.
void NoReplyItems(TRemoteConnection&) {}

// One request with one text item (or none).
void TextRequest(TDataSession& Session, std::uint16_t Code, const std::string* Text) {
  RunRequest(
      Session, Code,
      [&](TRemoteConnection& Connection) {
        // Null means no item at all, while an empty string is still packed as a text item.
        if (Text != nullptr) Connection.PackText(*Text);
      },
      NoReplyItems);
}

// Holds no state of its own: what a call needs comes from the Session argument, so one object
// serves all sessions.
class TRemoteSessionWire final : public TRemoteSessionRequests {
 public:
  void Connect(TDataSession& Session) override { TRemoteConnection::Of(Session).Connect(); }
  void Login(TDataSession& Session) override { TRemoteConnection::Of(Session).Login(); }
  void Logout(TDataSession& Session) override { TRemoteConnection::Of(Session).Logout(); }
  void RemoveAllRemoteMemoryTables(TDataSession& Session) override {
    TRemoteConnection::Of(Session).RemoveAllRemoteMemoryTables();
  }
  void Disconnect(TDataSession& Session) override {
    // Not while a ping is on the socket.
    TCriticalSectionGuard Guard(Session.RequestLock);
    TRemoteConnection::Of(Session).Disconnect();
  }
  void SetSessionParams(TDataSession& Session) override {
    TRemoteConnection::Of(Session).SetSessionParams();
  }
  void StartPinging(TDataSession& Session) override {
    TRemoteConnection::Of(Session).StartPinging();
  }
  void StopPinging(TDataSession& Session) override { TRemoteConnection::Of(Session).StopPinging(); }
  void AddPassword(TDataSession& Session, const std::string& Password) override {
    TextRequest(Session, REQUEST_ADDPASSWORD, &Password);
  }
  void DeletePassword(TDataSession& Session, const std::string& Password) override {
    TextRequest(Session, REQUEST_DELPASSWORD, &Password);
  }
  void DeleteAllPasswords(TDataSession& Session) override {
    TextRequest(Session, REQUEST_DELALLPASSWORDS, nullptr);
  }
  void OpenDataDirectory(TDataSession& Session, const std::string& Name, bool KeepTablesOpen,
                         std::uint32_t& RemoteHandle, bool& ReadOnly) override {
    RunRequest(
        Session, REQUEST_OPENDATADIR,
        [&](TRemoteConnection& Connection) {
          Connection.PackText(Name);
          // Tested while packing, after any reconnect, so the session's current RemoteVersion
          // decides. At 41699 the request holds the name alone; at 41700, version 4.17, a byte of
          // 1 or 0 follows it.
          if (Session.RemoteVersion >= KeepTablesOpenVersion) {
            Connection.PackValue<std::uint8_t>(KeepTablesOpen ? 1 : 0);
          }
        },
        [&](TRemoteConnection& Connection) {
          // Reached only when the server raised no error, so a refused open leaves RemoteHandle
          // and ReadOnly as the caller had them.
          RemoteHandle = Connection.UnpackValue<std::uint32_t>();
          ReadOnly = Connection.UnpackValue<std::uint8_t>() != 0;
        });
  }
  void CallProcedure(TDataSession& Session, const std::string& ProcedureName,
                     const TParameterBlock& Params, TParameterBlock& Results) override {
    RunRequest(
        Session, REQUEST_PROCEDURE,
        [&](TRemoteConnection& Connection) {
          Connection.PackText(ProcedureName);
          PackParameters(Connection.GetSendBuffer(), Params);
        },
        [&](TRemoteConnection& Connection) {
          UnpackParameters(Connection.GetReceiveBuffer(), Results);
        });
  }
  void CloseDataDirectory(TDataSession& Session, std::uint32_t RemoteHandle) override {
    RunRequest(
        Session, REQUEST_CLOSEDATADIR,
        [&](TRemoteConnection& Connection) { Connection.PackValue<std::uint32_t>(RemoteHandle); },
        NoReplyItems);
  }

 private:
  // The first server version that takes the keep-tables-open flag.
  static constexpr std::int64_t KeepTablesOpenVersion = 41700;
};

}  // namespace

void InstallRemoteSessionWire() {
  // A function-local static is built on the first call and lives until the program ends, so the
  // installed pointer stays valid and a repeated call installs the same address.
  static TRemoteSessionWire Wire;
  InstallRemoteSessionRequests(&Wire);
  InstallRemoteDatabaseWire();
  InstallRemoteAdminWire();
}

}  // namespace vorlex
