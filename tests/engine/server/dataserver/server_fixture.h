// A server engine of the test's own with its main port on loopback (a port
// the system chooses), a user "Tester", and helpers for remote sessions of
// the same engine and for raw connections that send hand-made frames.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/config/configuration.h"
#include "engine/server/dataserver/data_server.h"
#include "engine/storage/remote/frame_codec.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"

namespace vorlex::testing {

// The records the host's log hook received.
struct TLogSink {
  std::mutex Lock;
  std::vector<TDataLogRecord> Records;

  static bool Hook(std::intptr_t Owner, const TDataLogRecord& Record) {
    auto& Sink = *reinterpret_cast<TLogSink*>(Owner);
    std::lock_guard<std::mutex> Guard(Sink.Lock);
    Sink.Records.push_back(Record);
    return true;
  }
  int Count(const std::string& Message) {
    std::lock_guard<std::mutex> Guard(Lock);
    int N = 0;
    for (const auto& R : Records) N += R.Message == Message ? 1 : 0;
    return N;
  }
  bool Has(const std::string& Message) { return Count(Message) > 0; }
  // The records that name Address as their client.
  int CountFrom(const std::string& Address) {
    std::lock_guard<std::mutex> Guard(Lock);
    int N = 0;
    for (const auto& R : Records) N += R.Address == Address ? 1 : 0;
    return N;
  }
  // The closures before login from Address that reports counted, and the
  // number of those reports.
  std::uint64_t ClosuresReported(const std::string& Address, int* Reports = nullptr) {
    const std::string Tail = " more connections from " + Address + " closed before login";
    std::lock_guard<std::mutex> Guard(Lock);
    std::uint64_t Sum = 0;
    int Found = 0;
    for (const auto& R : Records) {
      const std::size_t At = R.Message.find(Tail);
      if (At == std::string::npos || At + Tail.size() != R.Message.size()) continue;
      Sum += std::stoull(R.Message.substr(0, At));
      ++Found;
    }
    if (Reports != nullptr) *Reports = Found;
    return Sum;
  }
};

// A connection from SourceAddress (a loopback address of the test's
// choice) to the port on 127.0.0.1; -1 when it could not be made.
inline int ConnectFrom(const char* SourceAddress, std::int32_t Port) {
  const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0) return -1;
  sockaddr_in Local{};
  Local.sin_family = AF_INET;
  ::inet_pton(AF_INET, SourceAddress, &Local.sin_addr);
  sockaddr_in Remote{};
  Remote.sin_family = AF_INET;
  Remote.sin_port = htons(static_cast<std::uint16_t>(Port));
  ::inet_pton(AF_INET, "127.0.0.1", &Remote.sin_addr);
  if (::bind(Socket, reinterpret_cast<sockaddr*>(&Local), sizeof Local) != 0 ||
      ::connect(Socket, reinterpret_cast<sockaddr*>(&Remote), sizeof Remote) != 0) {
    ::close(Socket);
    return -1;
  }
  return Socket;
}

// A raw main-port connection.
class TRawClient {
 public:
  explicit TRawClient(std::int32_t Port) {
    TOSSocketTarget Target;
    Target.Address = "127.0.0.1";
    Target.Port = Port;
    FSocket = OSSocketConnect(Target);
  }
  // A connection from another loopback address (the server tells clients
  // apart by their addresses).
  TRawClient(std::int32_t Port, const std::string& SourceAddress)
      : FSocket(ConnectFrom(SourceAddress.c_str(), Port)) {}
  ~TRawClient() { OSSocketClose(FSocket); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  bool Open() const { return FSocket != OSInvalidSocket; }
  void SendBytes(const std::vector<std::uint8_t>& Bytes) {
    OSSocketSend(FSocket, Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  }
  void Send(std::uint16_t Code, const std::vector<std::string>& Items,
            std::uint8_t Compression = 0) {
    TFramePacker P;
    P.BeginPack();
    for (const auto& Item : Items) P.PackText(Item);
    P.EndPack({.Code = Code, .Compression = Compression});
    OSSocketSend(FSocket, P.Data(), static_cast<std::int32_t>(P.Total()));
  }
  // The reply's code and items; false when none comes within a few seconds.
  bool Receive(std::uint16_t& Code, std::vector<std::string>& Items,
               std::uint8_t* CompressionCode = nullptr) {
    Items.clear();
    std::uint8_t Head[20];
    if (!Read(Head, 20)) return false;
    std::uint32_t Total = 0;
    std::memcpy(&Total, Head + 16, 4);
    if (!ValidFrameTotal(Total, 1u << 26)) return false;
    TFrameUnpacker U;
    std::uint8_t* Frame = U.Prepare(Total);
    std::memcpy(Frame, Head, 20);
    if (!Read(Frame + 20, Total - 20)) return false;
    if (U.BeginUnpack(nullptr, 1u << 26) != TUnpackStatus::Ok) return false;
    Code = U.Code();
    if (CompressionCode != nullptr) *CompressionCode = U.CompressionCode();
    while (U.RemainingReplySize() > 0) {
      std::string Item(U.RemainingReplySize(), '\0');
      Item.resize(U.Unpack(Item.data(), static_cast<std::uint32_t>(Item.size())));
      Items.push_back(Item);
    }
    return true;
  }
  // The next frame as it came over the wire; false when none comes.
  bool ReceiveFrame(std::vector<std::uint8_t>& Frame) {
    Frame.assign(20, 0);
    if (!Read(Frame.data(), 20)) return false;
    std::uint32_t Total = 0;
    std::memcpy(&Total, Frame.data() + 16, 4);
    if (!ValidFrameTotal(Total, 1u << 26)) return false;
    Frame.resize(Total);
    return Read(Frame.data() + 20, Total - 20);
  }
  // Whether the server closed the connection (within a few seconds).
  bool Closed() {
    std::uint8_t Byte;
    if (!OSSocketWaitForData(FSocket, 5000)) return false;
    return OSSocketReceive(FSocket, &Byte, 1) <= 0;
  }
  // Connects as a client of Version; the reply's code and items.
  std::uint16_t Connect(std::int64_t Version, std::vector<std::string>& Items,
                        std::uint8_t Encrypted = 0) {
    Send(REQUEST_CONNECTPARAMS,
         {Item(Version), Item<std::uint8_t>(Encrypted), "raw-client", Item<std::uint32_t>(7)});
    std::uint16_t Code = 0xFFFF;
    Receive(Code, Items);
    return Code;
  }

  // A login block for User and Password, enciphered with the connection
  // cipher of the encryption password.
  static std::string LoginBlock(const std::string& User, const std::string& Password,
                                const std::string& EncryptionPassword = "not the default") {
    std::string Block;
    Block += static_cast<char>(User.size());
    Block += User;
    Block += static_cast<char>(Password.size());
    Block += Password;
    Block.resize((Block.size() + 7) & ~std::size_t{7}, '\0');
    const TMD5Digest Digest = MD5String(EncryptionPassword);
    void* Cipher = nullptr;
    int CipherSize = 0;
    DataEngine().CryptoInit(Digest.data(), static_cast<int>(Digest.size()), Cipher, CipherSize);
    DataEngine().Encrypt(Cipher, Block.data(), static_cast<int>(Block.size()));
    if (CipherSize > 0) DeAllocMem(Cipher);
    return Block;
  }
  // Logs in (after Connect); the reply's code.
  std::uint16_t Login(const std::string& User, const std::string& Password) {
    const std::string Block = LoginBlock(User, Password);
    Send(REQUEST_LOGIN, {Item<std::int32_t>(static_cast<std::int32_t>(Block.size())), Block});
    std::uint16_t Code = 0xFFFF;
    std::vector<std::string> Items;
    Receive(Code, Items);
    return Code;
  }
  // One request and its reply's code (0xFFFF when none came).
  std::uint16_t Request(std::uint16_t Code, const std::vector<std::string>& Items,
                        std::vector<std::string>* Reply = nullptr) {
    Send(Code, Items);
    std::uint16_t Result = 0xFFFF;
    std::vector<std::string> Got;
    Receive(Result, Got);
    if (Reply != nullptr) *Reply = Got;
    return Result;
  }

  template <typename T>
  static std::string Item(T Value) {
    return std::string(reinterpret_cast<const char*>(&Value), sizeof Value);
  }

 private:
  bool Read(std::uint8_t* At, std::uint32_t Count) {
    std::uint32_t Got = 0;
    while (Got < Count) {
      if (!OSSocketWaitForData(FSocket, 5000)) return false;
      const std::int32_t N =
          OSSocketReceive(FSocket, At + Got, static_cast<std::int32_t>(Count - Got));
      if (N <= 0) return false;
      Got += static_cast<std::uint32_t>(N);
    }
    return true;
  }
  int FSocket = OSInvalidSocket;
};

class ServerTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    if (IsSkipped()) return;
    PreviousRequests = InstallRemoteSessionRequests(nullptr);
    InstallRemoteSessionWire();
    PreviousHooks = ServerHooks();
    InstallDataServer();
    TDataEngine& E = Engine->Engine();
    E.Reset();
    E.SetServerEngine(true);
    E.SetServerLogEventCallback(reinterpret_cast<std::intptr_t>(&Log), TLogSink::Hook);
    TDataServerSettings Settings;
    Settings.Name = "TestServer";
    Settings.Description = "A server for tests";
    Settings.MainAddress = "127.0.0.1";
    Settings.AdminAddress = "127.0.0.1";
    Settings.EncryptionPassword = "not the default";
    Settings.ConfigFileName = PathOf("server");
    Settings.ConfigPassword = "config secret";
    Settings.AdministratorPassword = "admin secret";
    Settings.EncryptedOnly = EncryptedOnly;
    if (AdjustSettings) AdjustSettings(Settings);
    E.Initialize(TestLockFileName, Settings);
    ASSERT_NE(E.GetServer(), nullptr);
    E.AddServerUser("Tester", "Secret", "", false, 100);
    TServerConfigValues Config;
    E.GetServerConfig(Config);
    Config.TempDirectory = Directory.Path();
    Config.MaxConnections = 64;
    E.ModifyServerConfig(Config);
    E.StartMainServer();
  }
  void TearDown() override {
    if (Engine) {
      for (TDataSession* S : Clients) Engine->Engine().CloseDataSession(S);
      Clients.clear();
      Engine->Engine().Reset();
      Engine->Engine().SetServerEngine(false);
    }
    InstallServerHooks(PreviousHooks);
    InstallRemoteSessionRequests(PreviousRequests);
    TFreshEngineTest::TearDown();
  }

  TDataServer& Server() { return *Engine->Engine().GetServer(); }
  std::int32_t Port() { return Server().MainPort(); }

  // A remote session of the engine pointed at the main port.
  TDataSession* NewClient(const std::string& User = "Tester",
                          const std::string& Password = "Secret") {
    TDataSession* S = nullptr;
    Engine->Engine().StartDataSession(S);
    S->SetIsRemote(true);
    S->SetEncryptPassword("not the default");
    S->RemoteAddress = "127.0.0.1";
    S->RemotePort = Port();
    S->RemoteUser = User;
    S->RemotePassword = Password;
    S->RemoteTimeout = 10;
    Clients.push_back(S);
    return S;
  }
  void SetConfig(const std::function<void(TServerConfigValues&)>& Change) {
    TServerConfigValues Config;
    Engine->Engine().GetServerConfig(Config);
    Change(Config);
    Engine->Engine().ModifyServerConfig(Config);
  }

  bool EncryptedOnly = false;
  // Changes the server's settings before it is made.
  std::function<void(TDataServerSettings&)> AdjustSettings;
  TLogSink Log;
  std::vector<TDataSession*> Clients;
  TServerHooks PreviousHooks;
  TRemoteSessionRequests* PreviousRequests = nullptr;
};

}  // namespace vorlex::testing
