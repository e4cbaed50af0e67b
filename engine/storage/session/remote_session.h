// The remote road of an engine session: the client end of the wire protocol
// (request frames, connection, login and pinging). The session keeps its own
// bookkeeping (settings, password and database lists, the request lock) and
// hands each server exchange to the road installed here by the wire layer.
// Without one, a remote operation fails as a connection that cannot be made
// (11280 with the session's server location).
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TDataSession;
class TParameterBlock;

// What the wire layer keeps for one session (its socket, frame buffers and
// ping thread): made by the installed road on first use, owned by the
// session and freed with it.
class TRemoteSessionLink {
 public:
  virtual ~TRemoteSessionLink() = default;
};

class TRemoteSessionRequests {
 public:
  virtual ~TRemoteSessionRequests() = default;

  // Opens the connection and sends the connect message (nothing when
  // connected): 11280 when it cannot be opened, the server's refusal code
  // otherwise.
  virtual void Connect(TDataSession& Session) = 0;
  // Logs in with RemoteUser and RemotePassword, or with what the login
  // callback gives; 11287 after the third refused try.
  virtual void Login(TDataSession& Session) = 0;
  // Stops pinging, tells the server and disconnects. Never raises.
  virtual void Logout(TDataSession& Session) = 0;
  // REQUEST_DELALLMEMTABLES with the computer's name (servers of 4.20 on).
  virtual void RemoveAllRemoteMemoryTables(TDataSession& Session) = 0;

  // Closes the session's connection when connected (LoggedIn stays as it is,
  // so the server keeps the session for a reconnect). Never raises.
  virtual void Disconnect(TDataSession& Session) = 0;
  // REQUEST_SESSIONPARAMS with the session's six settings.
  virtual void SetSessionParams(TDataSession& Session) = 0;
  // Pinging of a logged-in session with RemotePing set.
  virtual void StartPinging(TDataSession& Session) = 0;
  virtual void StopPinging(TDataSession& Session) = 0;

  // REQUEST_ADDPASSWORD, REQUEST_DELPASSWORD (the password's characters) and
  // REQUEST_DELALLPASSWORDS (no items).
  virtual void AddPassword(TDataSession& Session, const std::string& Password) = 0;
  virtual void DeletePassword(TDataSession& Session, const std::string& Password) = 0;
  virtual void DeleteAllPasswords(TDataSession& Session) = 0;

  // REQUEST_OPENDATADIR, reconnecting first when not connected; gives the
  // reply's database handle and read-only flag. Called with the session's
  // request lock held.
  virtual void OpenDataDirectory(TDataSession& Session, const std::string& Name,
                                 bool KeepTablesOpen, std::uint32_t& RemoteHandle,
                                 bool& ReadOnly) = 0;
  // REQUEST_CLOSEDATADIR with the database's handle, reply checked. Called
  // with the session's request lock held.
  virtual void CloseDataDirectory(TDataSession& Session, std::uint32_t RemoteHandle) = 0;

  // REQUEST_PROCEDURE with the procedure's name and the parameter block of
  // Params; the reply's block becomes Results. A road without it fails as
  // a connection that cannot be made (11280).
  virtual void CallProcedure(TDataSession& Session, const std::string& ProcedureName,
                             const TParameterBlock& Params, TParameterBlock& Results);
};

// Installs Requests (null removes it) and returns the one before.
TRemoteSessionRequests* InstallRemoteSessionRequests(TRemoteSessionRequests* Requests);
// The installed road; raises 11280 for Session when none is installed.
TRemoteSessionRequests& RemoteSessionRequests(const TDataSession& Session);

}  // namespace vorlex
