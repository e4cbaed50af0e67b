// How a session component connects, logs in and logs out a remote engine
// session. By default it is the engine session's own wire connection (whose
// requests it installs on the first connect); tests install a stand-in.
#pragma once

namespace vorlex {

class TDataSession;

class TRemoteSessionStart {
 public:
  virtual ~TRemoteSessionStart() = default;

  // Connects the session to its server with its remote settings.
  virtual void Connect(TDataSession& Session) = 0;
  // Logs in with the session's RemoteUser and RemotePassword (or through its
  // login callback); a refusal disconnects and raises the server's code.
  virtual void Login(TDataSession& Session) = 0;
  // Logs out and disconnects when logged in; never raises.
  virtual void Logout(TDataSession& Session) = 0;
};

// Installs Start (null restores the wire road) and returns the one before.
TRemoteSessionStart* InstallRemoteSessionStart(TRemoteSessionStart* Start);
// The installed road.
TRemoteSessionStart& RemoteSessionStart(const TDataSession& Session);

}  // namespace vorlex
