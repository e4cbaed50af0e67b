// TBaseSession: what a client's session on one of the server's ports keeps
// between connections, so that a client can reconnect to it: its user, the
// addresses and client identity of its connections, and the connection
// thread serving it now (none while it is detached).
//
// Connect and Disconnect are called only by the server's session registry
// under its lock. The registry is also the only writer of the other fields
// while no thread is attached; while one is, that thread is.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/objects/safe_object.h"

namespace vorlex {

class TBaseThread;

class TBaseSession : public TSafeObject {
 public:
  // Id: the session's handle on the wire (random, nonzero, unique among the
  // registry's sessions).
  explicit TBaseSession(std::uint32_t Id);
  ~TBaseSession() override;
  TBaseSession(const TBaseSession&) = delete;
  TBaseSession& operator=(const TBaseSession&) = delete;

  // Host notifications; nothing here.
  virtual void DisplayConnect() {}
  virtual void DisplayReconnect() {}
  virtual void DisplayLogin() {}
  virtual void DisplayLogout() {}
  virtual void DisplayDisconnect() {}

  // Links Thread and this session both ways and copies the connection's
  // address, client identity and encryption.
  void Connect(TBaseThread& Thread);
  // Tells the host (disconnect for a logged-in session, logout otherwise),
  // closes the thread's connection and unlinks both. A detached session
  // without a user only tells the host of its logout.
  void Disconnect();

  std::uint32_t Id() const { return FId; }
  bool GetConnected() const { return FThread != nullptr; }
  TBaseThread* Thread() const { return FThread; }
  double CreatedOn() const { return FCreatedOn; }
  double LastConnectedOn() const { return FLastConnectedOn; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& Value) { FUserName = Value; }
  const std::string& Address() const { return FAddress; }
  const std::string& LastAddress() const { return FLastAddress; }
  const std::string& ClientID() const { return FClientID; }
  std::uint32_t ClientThreadValue() const { return FClientThreadValue; }
  bool Encrypted() const { return FEncrypted; }

 private:
  std::uint32_t FId;
  double FCreatedOn;
  double FLastConnectedOn;
  TBaseThread* FThread = nullptr;
  std::string FUserName;
  std::string FAddress;
  std::string FLastAddress;
  std::string FClientID;
  std::uint32_t FClientThreadValue = 0;
  bool FEncrypted = false;
};

}  // namespace vorlex
