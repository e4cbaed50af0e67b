// A scripted database server on loopback for the remote session's tests and
// benchmarks. It listens on 127.0.0.1 with a port the system chooses, serves
// one connection at a time with the engine's own frame codec, and answers
// each request as its script says. The default script is a small server:
// it accepts the connect and reconnect messages, checks the login block,
// and answers every other request with success and no items.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/remote/frame_codec.h"
#include "engine/storage/remote/frame_transport.h"

namespace vorlex::testing {

// One request as the peer read it, deciphered and inflated.
struct TPeerRequest {
  std::uint16_t Code = 0;
  std::uint8_t CompressionCode = 0;
  std::uint32_t Total = 0;
  std::vector<std::string> Items;
  // Which connection of the peer it came on, from 1.
  int Connection = 0;
};

// The reply a script builds.
struct TPeerReply {
  std::uint16_t Code = 0;
  std::vector<std::string> Items;
};

// Item bytes of a number, as the wire carries it.
template <typename T>
std::string PeerItem(T Value) {
  return std::string(reinterpret_cast<const char*>(&Value), sizeof Value);
}
template <typename T>
T PeerValue(const std::string& Item) {
  T Value{};
  std::memcpy(&Value, Item.data(), std::min(Item.size(), sizeof Value));
  return Value;
}

class TScriptedPeer;

// The connection a script answers on.
class TPeerLink {
 public:
  // Sends a reply frame (enciphered when the client asked for it).
  void Reply(const TPeerReply& Reply, std::uint8_t Compression = 0);
  // Sends bytes as they are.
  void SendRaw(const std::string& Bytes);
  // Reads the next request on this connection (a callback's answer, or a
  // request the client makes meanwhile); false when the connection ended.
  bool Next(TPeerRequest& Request);
  // Ends the connection; the peer then waits for the next one.
  void Close();
  bool Closed() const { return FSocket < 0; }

 private:
  friend class TScriptedPeer;
  TPeerLink(TScriptedPeer& Peer, int Socket, int Number);

  TScriptedPeer& FPeer;
  int FSocket;
  int FNumber;
  bool FEncrypted = false;
  std::uint16_t FLastCode = 0;
  TFrameUnpacker FReader;
  // Lent the socket while a request is read.
  TFrameTransport FTransport;
  TFramePacker FWriter;
};

class TScriptedPeer {
 public:
  // What a script does with one request; the default script runs when none
  // is set or when the script answers false.
  using TScript = std::function<bool(TPeerLink& Link, const TPeerRequest& Request)>;

  TScriptedPeer();
  ~TScriptedPeer();
  TScriptedPeer(const TScriptedPeer&) = delete;
  TScriptedPeer& operator=(const TScriptedPeer&) = delete;

  std::int32_t Port() const { return FPort; }
  void SetScript(TScript Script);

  // The default script's server.
  std::int64_t Version = 42500;
  std::uint32_t BuildNumber = 5;
  std::uint32_t SessionID = 77;
  std::string User = "ann";
  std::string Password = "secret";
  std::string EncryptionPassword = "quibmarzent";
  // Whether Requests() keeps the items too (a benchmark keeps only codes).
  bool KeepItems = true;

  // Every request seen so far, in order.
  std::vector<TPeerRequest> Requests();
  std::vector<std::uint16_t> Codes();
  // Waits up to Seconds until a request with Code was seen.
  bool WaitFor(std::uint16_t Code, int Seconds);
  int Connections() const { return FConnections.load(); }

  // The default script for one request.
  void Serve(TPeerLink& Link, const TPeerRequest& Request);
  // The login block's names as the client enciphered them.
  bool DecipherLogin(const std::string& Block, std::string& UserName, std::string& PasswordText);
  void* Cipher() { return FCipher; }

 private:
  friend class TPeerLink;
  void Run();
  void Record(const TPeerRequest& Request);

  int FListener;
  std::int32_t FPort = 0;
  std::atomic<bool> FStopping{false};
  std::atomic<int> FConnections{0};
  std::atomic<int> FCurrentSocket{-1};
  void* FCipher = nullptr;
  int FCipherSize = 0;
  std::mutex FMutex;
  std::condition_variable FSeen;
  std::vector<TPeerRequest> FRequests;
  TScript FScript;
  std::thread FThread;
};

}  // namespace vorlex::testing
