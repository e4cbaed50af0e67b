// A raw main-port connection to a server on loopback that sends hand-made
// frames and reads the replies: for tests of what the server does with
// each frame, and for many connections at once where an engine session
// each would cost too much.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/storage/remote/frame_codec.h"

namespace vorlex::testing {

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
  // Logs in (after Connect) with the login block of EncryptionPassword; the
  // reply's code.
  std::uint16_t Login(const std::string& User, const std::string& Password,
                      const std::string& EncryptionPassword = "not the default") {
    const std::string Block = LoginBlock(User, Password, EncryptionPassword);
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

}  // namespace vorlex::testing
