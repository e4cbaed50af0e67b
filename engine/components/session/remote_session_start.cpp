#include "engine/components/session/remote_session_start.h"

#include <atomic>

#include "engine/cursor/wire/cursor_wire.h"
#include "engine/cursor/wire/filter_wire.h"
#include "engine/cursor/wire/stream_wire.h"
#include "engine/cursor/wire/table_wire.h"
#include "engine/sql/wire/statement_wire.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// The road a session component takes when nothing else is installed: the
// engine session's own wire connection, whose requests (the session's, its
// databases' and its cursors') it installs first.
class TSessionWireStart final : public TRemoteSessionStart {
 public:
  void Connect(TDataSession& Session) override {
    InstallRemoteSessionWire();
    InstallRemoteCursorWire();
    InstallRemoteFilterWire();
    InstallRemoteStatementWire();
    InstallRemoteStreamWire();
    InstallRemoteTableWire();
    Session.Connect();
  }
  void Login(TDataSession& Session) override { Session.Login(); }
  void Logout(TDataSession& Session) override { Session.Logout(); }
};

TSessionWireStart WireStart;
std::atomic<TRemoteSessionStart*> Installed{&WireStart};

}  // namespace

TRemoteSessionStart* InstallRemoteSessionStart(TRemoteSessionStart* Start) {
  return Installed.exchange(Start != nullptr ? Start : &WireStart);
}

TRemoteSessionStart& RemoteSessionStart(const TDataSession&) {
  return *Installed.load();
}

}  // namespace vorlex
