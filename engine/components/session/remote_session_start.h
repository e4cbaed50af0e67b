// How a session component connects, logs in and logs out a remote engine
// session: the wire layer installs the road here. Without one, starting a
// remote session fails as a connection that cannot be made (11280 with the
// session's server location).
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

// Installs Start (null removes it) and returns the one installed before.
TRemoteSessionStart* InstallRemoteSessionStart(TRemoteSessionStart* Start);
// The installed road; raises 11280 for Session when none is installed.
TRemoteSessionStart& RemoteSessionStart(const TDataSession& Session);

}  // namespace vorlex
