// Requests as a client sends them to the main port, served in process: a
// connection thread of the main port reads them from one end of a socket
// pair (its frame reader, the session checks, the dispatch and every
// handler), this target writes them to the other end and reads the replies.
// The server has a database "Work" with a table "Tasks" (a unique index, a
// memo, a few records), user "Tester" with every right on it and user
// "Reader" who may only read.
//
// An input is one connection. Its first byte chooses how the rest is read:
//  - even: requests the target packs into frames, so that mutations of the
//    items reach the handlers behind the frame checks. Each request is a
//    16-bit code, a compression level byte, an item count byte and the
//    items. An item is a tag byte and what it says: under 0xF0, that many
//    bytes; 0xF0, a 16-bit length and the bytes; 0xF1, a reply number
//    counted back from the last reply and an item number, which stands for
//    that item of that reply (how an input names the handles the server
//    handed out); 0xF2, a user name and a password (a length byte before
//    each), which stands for their login block enciphered as a client
//    does. After a connect that asked for it, frames go enciphered both
//    ways. Every request but a ping waits for its answer, which may be a
//    callback: the next request is then the client's answer or a request
//    made while the callback waits.
//    A session-parameters request has its lock retries and lock wait cut
//    to a few short ones.
//  - odd: bytes sent as they stand, then the end of the stream (the frame
//    reader's own input).
// Between inputs the sessions are freed, the database's files put back and
// a password a request changed set back.
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/config/configuration.h"
#include "engine/server/connection/connection_services.h"
#include "engine/server/dataserver/data_server.h"
#include "engine/server/mainport/server_session_registry.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/remote/frame_codec.h"
#include "engine/storage/session/data_session.h"
#include "fuzz/support/fuzz_harness.h"

namespace vorlex::fuzz {
namespace {

constexpr const char* EncryptionPassword = "fuzz connection key";
constexpr const char* UserPassword = "Secret";
constexpr std::int64_t ClientVersion = 42500;
// Every answer comes at once: a request that holds its connection longer
// is a fault of the server (libFuzzer's own time-out reports it sooner).
constexpr std::uint32_t ReplyWaitMs = 30000;
// Enough of a reply's items to name handles by, and a bound on what an
// input keeps of the replies.
constexpr std::size_t KeptReplies = 64;
constexpr std::size_t KeptItems = 64;
// The largest frame the server takes after a login. A frame's header names
// its size and the server makes room for it before the rest arrives: under
// the sanitizers room for the default hundreds of megabytes costs a tenth of
// a second or more per input, which a few bytes of header ask for. Every
// request an input can make fits in far less, and the refusals of larger
// frames and replies stay within reach.
constexpr std::uint32_t FuzzFrameLimit = 1u << 20;

constexpr std::uint8_t LongItemTag = 0xF0;
constexpr std::uint8_t ReplyItemTag = 0xF1;
constexpr std::uint8_t LoginBlockTag = 0xF2;

const char* const TablesMade[] = {
    "CREATE TABLE Tasks (Name VARCHAR(10), Amount INTEGER, Notes MEMO, PRIMARY KEY (Name))",
    "CREATE UNIQUE INDEX ByAmount ON Tasks (Amount)",
    "INSERT INTO Tasks VALUES ('one', 1, 'first note')",
    "INSERT INTO Tasks VALUES ('two', 2, NULL)",
    "INSERT INTO Tasks VALUES ('three', 3, 'third')",
};

bool IgnoreLogRecord(std::intptr_t, const TDataLogRecord&) {
  return true;
}

// The connection cipher keyed as both ends key it.
class TCipher {
 public:
  TCipher() {
    const TMD5Digest Digest = MD5String(EncryptionPassword);
    DataEngine().CryptoInit(Digest.data(), static_cast<int>(Digest.size()), FContext, FSize);
  }
  ~TCipher() {
    if (FSize > 0) DeAllocMem(FContext);
  }
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;
  void* Context() const { return FContext; }

 private:
  void* FContext = nullptr;
  int FSize = 0;
};

// A login block as a client makes it: the user and the password, each
// after its length, padded to whole cipher blocks and enciphered.
std::string LoginBlock(const std::string& User, const std::string& Password) {
  std::string Block;
  Block += static_cast<char>(User.size());
  Block += User;
  Block += static_cast<char>(Password.size());
  Block += Password;
  Block.resize((Block.size() + 7) & ~std::size_t{7}, '\0');
  TCipher Cipher;
  DataEngine().Encrypt(Cipher.Context(), Block.data(), static_cast<int>(Block.size()));
  return Block;
}

// A server engine whose main port is never opened: its connection
// threads are made here, one per input, on a socket pair.
class TServerWorld {
 public:
  TServerWorld() {
    InstallDataServer();
    TDataEngine& E = FEngine.Engine();
    // The tables are made by a plain engine, which then becomes the server.
    E.Initialize("vorlex.lck");
    std::filesystem::create_directories(Directory());
    MakeTables();
    E.Reset();
    E.SetServerEngine(true);
    E.SetServerLogEventCallback(0, IgnoreLogRecord);
    TDataServerSettings Settings;
    Settings.Name = "FuzzServer";
    Settings.Description = "In-process server";
    Settings.EncryptionPassword = EncryptionPassword;
    Settings.ConfigFileName = Scratch() + "server";
    Settings.FrameLimit = FuzzFrameLimit;
    Settings.ConfigPassword = "config key";
    Settings.AdministratorPassword = "admin key";
    E.Initialize("vorlex.lck", Settings);
    std::filesystem::create_directories(Scratch() + "temp");
    E.AddServerUser("Tester", UserPassword, "", false, 100);
    E.AddServerUser("Reader", UserPassword, "", false, 100);
    E.AddServerDatabase("Work", "", Directory());
    E.AddServerDatabaseUser("Work", "Tester", 0x7FF);
    E.AddServerDatabaseUser("Work", "Reader", 1);
    TServerConfigValues Config;
    E.GetServerConfig(Config);
    Config.TempDirectory = Scratch() + "temp";
    E.ModifyServerConfig(Config);
    FMade = SaveFiles(Directory(), "vorlex.lck");

    TDataServer& Server = *E.GetServer();
    FConnection = std::make_unique<TConnectionServices>(
        TConnectionServices{.Log = Server.Log(),
                            .Configuration = Server.Configuration(),
                            .CipherDigest = MD5String(EncryptionPassword),
                            .FrameLimit = Settings.FrameLimit});
    FSessions = std::make_unique<TServerSessionRegistry>(E, Server.Configuration(), Server.Log());
    FMain = std::make_unique<TMainPortServices>(
        TMainPortServices{.Connection = *FConnection,
                          .Sessions = *FSessions,
                          .ServerName = Settings.Name,
                          .ServerDescription = Settings.Description});
  }
  ~TServerWorld() { FSessions.reset(); }
  TServerWorld(const TServerWorld&) = delete;
  TServerWorld& operator=(const TServerWorld&) = delete;

  TMainPortServices& Main() { return *FMain; }

  // The state every input starts from, whatever the last one did.
  void Renew() {
    FSessions->FreeAllServerSessions();
    PutFilesBack(Directory(), FMade);
    TConfiguration& Configuration = FEngine.Engine().GetServer()->Configuration();
    for (const char* User : {"Tester", "Reader"})
      if (!Configuration.LoginUser(User, UserPassword))
        FEngine.Engine().ModifyServerUserPassword(User, UserPassword);
  }

 private:
  static std::string Directory() { return Scratch() + "work/"; }
  void MakeTables() {
    TDataSession Session(&FEngine.Engine());
    TDataDirectory Database(&Session, "Local", Directory());
    for (const char* Text : TablesMade) {
      TQueryStatement Statement(&Database);
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    }
  }

  TScopedDataEngine FEngine;
  TSavedFiles FMade;
  std::unique_ptr<TConnectionServices> FConnection;
  std::unique_ptr<TServerSessionRegistry> FSessions;
  std::unique_ptr<TMainPortServices> FMain;
};

TServerWorld& World() {
  static TServerWorld Shared;
  return Shared;
}

// The client's end of the socket pair.
class TClientEnd {
 public:
  explicit TClientEnd(int Socket) : FSocket(Socket) {}
  ~TClientEnd() { OSSocketClose(FSocket); }
  TClientEnd(const TClientEnd&) = delete;
  TClientEnd& operator=(const TClientEnd&) = delete;

  bool Send(const std::uint8_t* Bytes, std::size_t Count) {
    std::size_t Sent = 0;
    while (Sent < Count) {
      const auto Chunk = static_cast<std::int32_t>(std::min<std::size_t>(Count - Sent, 65536));
      const std::int32_t Done = OSSocketSend(FSocket, Bytes + Sent, Chunk);
      if (Done <= 0) return false;
      Sent += static_cast<std::size_t>(Done);
    }
    return true;
  }
  void EndStream() { ::shutdown(FSocket, SHUT_WR); }

  // The next frame's code and items; false when the server closed the
  // connection or sent what the client cannot read.
  bool Receive(void* Cipher, std::uint16_t& Code, std::vector<std::string>& Items) {
    Items.clear();
    std::uint8_t Head[FrameCipherOffset];
    if (!Read(Head, sizeof Head)) return false;
    std::uint32_t Total = 0;
    std::memcpy(&Total, Head + FrameTotalOffset, sizeof Total);
    if (!ValidFrameTotal(Total, 1u << 30)) Fault("a reply frame of an impossible size");
    std::uint8_t* Frame = FIn.Prepare(Total);
    std::memcpy(Frame, Head, sizeof Head);
    if (!Read(Frame + sizeof Head, Total - sizeof Head)) return false;
    if (FIn.BeginUnpack(Cipher, 1u << 30) != TUnpackStatus::Ok) return false;
    Code = FIn.Code();
    while (FIn.RemainingReplySize() > 0 && Items.size() < KeptItems) {
      const std::uint8_t* Bytes = nullptr;
      const std::uint32_t Length = FIn.UnpackView(Bytes);
      Items.emplace_back(reinterpret_cast<const char*>(Bytes), Length);
    }
    return true;
  }
  // Reads until the server closes its end.
  void Drain() {
    std::uint8_t Chunk[4096];
    while (OSSocketWaitForData(FSocket, ReplyWaitMs))
      if (OSSocketReceive(FSocket, Chunk, sizeof Chunk) <= 0) return;
    Fault("the server kept the connection open after its end");
  }

 private:
  bool Read(std::uint8_t* At, std::uint32_t Count) {
    std::uint32_t Got = 0;
    while (Got < Count) {
      if (!OSSocketWaitForData(FSocket, ReplyWaitMs)) Fault("no reply from the server");
      const std::int32_t Chunk =
          OSSocketReceive(FSocket, At + Got,
                          static_cast<std::int32_t>(std::min<std::uint32_t>(Count - Got, 65536)));
      if (Chunk <= 0) return false;
      Got += static_cast<std::uint32_t>(Chunk);
    }
    return true;
  }

  int FSocket;
  TFrameUnpacker FIn;
};

// The callbacks a server sends without waiting for the client's answer.
bool UnansweredCallback(std::uint8_t Kind) {
  return Kind == ckProgress || Kind == ckSteppedProgress || Kind == ckLog;
}

// A session's lock retries and wait are the client's to choose, and a lock
// its own other cursor holds makes it wait them out: an input keeps them
// short, so that the time an input takes stays the server's own.
void KeepLockWaitsShort(std::vector<std::string>& Items) {
  constexpr std::uint8_t MostRetries = 2;
  constexpr std::uint16_t LongestWaitMs = 20;
  if (Items.size() > 2 && !Items[2].empty())
    Items[2][0] = static_cast<char>(std::min(static_cast<std::uint8_t>(Items[2][0]), MostRetries));
  if (Items.size() > 3 && Items[3].size() == 2) {
    std::uint16_t Wait = 0;
    std::memcpy(&Wait, Items[3].data(), 2);
    Wait = std::min(Wait, LongestWaitMs);
    std::memcpy(Items[3].data(), &Wait, 2);
  }
}

// Reads the structured form of an input.
class TRequestReader {
 public:
  TRequestReader(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
  bool AtEnd() const { return FAt >= FSize; }
  std::uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
  std::uint16_t Word() {
    const std::uint8_t Low = Byte();
    return static_cast<std::uint16_t>(Low | (Byte() << 8));
  }
  std::string Bytes(std::size_t Count) {
    Count = std::min(Count, FSize - std::min(FAt, FSize));
    std::string Out(reinterpret_cast<const char*>(FData + FAt), Count);
    FAt += Count;
    return Out;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FAt = 0;
};

// One connection of structured requests.
void Converse(TClientEnd& Client, const std::uint8_t* Data, std::size_t Size) {
  TRequestReader Input(Data, Size);
  TCipher Cipher;
  bool Enciphered = false;
  bool Connected = false;
  std::vector<std::vector<std::string>> Replies;
  TFramePacker Packer;
  while (!Input.AtEnd()) {
    const std::uint16_t Code = Input.Word();
    const auto Compression = static_cast<std::uint8_t>(Input.Byte() % 10);
    const std::uint8_t Count = Input.Byte();
    std::vector<std::string> Items;
    for (std::uint8_t I = 0; I < Count && !Input.AtEnd(); ++I) {
      const std::uint8_t Tag = Input.Byte();
      if (Tag < LongItemTag) {
        Items.push_back(Input.Bytes(Tag));
      } else if (Tag == ReplyItemTag) {
        const std::size_t Back = Input.Byte();
        const std::size_t Index = Input.Byte();
        const bool Known =
            Back < Replies.size() && Index < Replies[Replies.size() - 1 - Back].size();
        Items.push_back(Known ? Replies[Replies.size() - 1 - Back][Index] : std::string());
      } else if (Tag == LoginBlockTag) {
        const std::string User = Input.Bytes(Input.Byte());
        const std::string Password = Input.Bytes(Input.Byte());
        Items.push_back(LoginBlock(User, Password));
      } else {
        Items.push_back(Input.Bytes(Input.Word()));
      }
    }
    if (Code == REQUEST_SESSIONPARAMS) KeepLockWaitsShort(Items);
    Packer.BeginPack();
    for (const std::string& Item : Items) Packer.PackText(Item);
    Packer.EndPack({.Code = Code,
                    .Compression = Compression,
                    .ReduceSmall = true,
                    .Cipher = Enciphered ? Cipher.Context() : nullptr});
    if (!Client.Send(Packer.Data(), Packer.Total())) return;
    if (Code == REQUEST_PING) continue;
    std::uint16_t Result = 0;
    std::vector<std::string> Reply;
    // The reply to a connect is never enciphered; what follows an accepted
    // one is when the client asked for it.
    const bool Connect = !Connected && (Code == REQUEST_CONNECTPARAMS || Code == REQUEST_RECONNECT);
    // Progress and log callbacks wait for no answer: the request's own
    // reply (or a callback that waits) follows them.
    do {
      if (!Client.Receive(Enciphered ? Cipher.Context() : nullptr, Result, Reply)) return;
    } while (Result == VORLEX_REMOTECALLBACK && !Reply.empty() && Reply[0].size() == 2 &&
             UnansweredCallback(static_cast<std::uint8_t>(Reply[0][0])) && Reply[0][1] == 0);
    if (Connect) {
      Connected = true;
      const std::size_t FlagItem = Code == REQUEST_CONNECTPARAMS ? 1 : 2;
      Enciphered = Result == 0 && Items.size() > FlagItem && !Items[FlagItem].empty() &&
                   Items[FlagItem][0] != 0;
    }
    if (Replies.size() == KeptReplies) Replies.erase(Replies.begin());
    Replies.push_back(std::move(Reply));
  }
}

// --- Seeds -------------------------------------------------------------------------------

// Builds structured inputs.
class TScript {
 public:
  TScript() { FBytes += '\0'; }
  struct TItem {
    std::string Bytes;
    std::uint8_t Tag = 0;
  };
  template <typename T>
  static TItem Value(T Number) {
    return {std::string(reinterpret_cast<const char*>(&Number), sizeof Number), 0};
  }
  static TItem Text(const std::string& Text) { return {Text, 0}; }
  // Item Index of the reply Back replies before the last.
  static TItem FromReply(std::uint8_t Back, std::uint8_t Index) {
    return {std::string{static_cast<char>(Back), static_cast<char>(Index)}, ReplyItemTag};
  }
  static TItem Login(const std::string& User, const std::string& Password) {
    return {static_cast<char>(User.size()) + User + static_cast<char>(Password.size()) + Password,
            LoginBlockTag};
  }

  TScript& Request(std::uint16_t Code, const std::vector<TItem>& Items, std::uint8_t Level = 0) {
    FBytes += static_cast<char>(Code & 0xFF);
    FBytes += static_cast<char>(Code >> 8);
    FBytes += static_cast<char>(Level);
    FBytes += static_cast<char>(Items.size());
    for (const TItem& Item : Items) {
      if (Item.Tag != 0) {
        FBytes += static_cast<char>(Item.Tag);
      } else if (Item.Bytes.size() < LongItemTag) {
        FBytes += static_cast<char>(Item.Bytes.size());
      } else {
        FBytes += static_cast<char>(LongItemTag);
        FBytes += static_cast<char>(Item.Bytes.size() & 0xFF);
        FBytes += static_cast<char>(Item.Bytes.size() >> 8);
      }
      FBytes += Item.Bytes;
    }
    return *this;
  }
  TScript& Connect(std::uint8_t Encrypted = 0) {
    return Request(REQUEST_CONNECTPARAMS, {Value(ClientVersion), Value(Encrypted),
                                           Text("fuzz-client"), Value<std::uint32_t>(7)});
  }
  TScript& LogIn(const std::string& User, const std::string& Password = UserPassword) {
    return Request(REQUEST_LOGIN,
                   {Value<std::int32_t>(8 * ((User.size() + Password.size() + 9) / 8)),
                    Login(User, Password)});
  }
  // Opens "Work" and a cursor on "Tasks": the cursor's handle is then item
  // 0 of the reply before the last, the database's of the one before that.
  TScript& OpenTasks() {
    Request(REQUEST_OPENDATADIR, {Text("Work"), Value<std::uint8_t>(0)});
    Request(REQUEST_CREATECURSOR, {FromReply(0, 0)});
    return Request(REQUEST_OPENCURSOR, {FromReply(0, 0), Text("Tasks"), Value<std::uint8_t>(0),
                                        Value<std::uint8_t>(0)});
  }
  const std::string& Bytes() const { return FBytes; }

 private:
  std::string FBytes;
};

}  // namespace

std::vector<std::string> Seeds() {
  using S = TScript;
  using U8 = std::uint8_t;
  std::vector<std::string> Out;
  // Before a login: a ping, the server's name, a login refused.
  Out.push_back(S().Connect()
                    .Request(REQUEST_PING, {})
                    .Request(REQUEST_GETSERVERNAME, {})
                    .Request(REQUEST_OPENDATADIR, {S::Text("Work"), S::Value<U8>(0)})
                    .LogIn("Tester", "wrong")
                    .Bytes());
  // Session requests and the user's lists.
  Out.push_back(S().Connect()
                    .LogIn("Tester")
                    .Request(REQUEST_SESSIONPARAMS, {S::Value<U8>(0), S::Value<U8>(1),
                                                     S::Value<U8>(1), S::Value<std::uint16_t>(10),
                                                     S::Value<U8>(0), S::Value<std::uint16_t>(20)})
                    .Request(REQUEST_GETDBNAMES, {})
                    .Request(REQUEST_GETDATETIME, {})
                    .Request(REQUEST_GETSERVERDESC, {})
                    .Request(REQUEST_LOGOUT, {})
                    .Bytes());
  // A cursor read forward from where the last reply left it, and by
  // blocks; the database's tables and the table's size.
  Out.push_back(
      S().Connect()
          .LogIn("Tester")
          .OpenTasks()
          .Request(REQUEST_SETTOBEGIN, {S::FromReply(1, 0)})
          .Request(REQUEST_GETNEXTRECORD,
                   {S::FromReply(2, 0), S::FromReply(0, 7), S::FromReply(0, 8), S::FromReply(0, 9),
                    S::Value<std::int32_t>(2)})
          .Request(REQUEST_READFIRSTRECORDBLOCK, {S::FromReply(3, 0), S::Value<std::int32_t>(2)})
          .Request(REQUEST_GETTABLENAMES, {S::FromReply(5, 0)})
          .Request(REQUEST_TABLESIZE, {S::FromReply(5, 0)})
          .Bytes());
  // A statement prepared, executed with its plan, freed.
  Out.push_back(
      S().Connect()
          .LogIn("Tester")
          .Request(REQUEST_OPENDATADIR, {S::Text("Work"), S::Value<U8>(0)})
          .Request(REQUEST_CREATESTMT, {S::FromReply(0, 0)})
          .Request(REQUEST_PREPARESTMT, {S::FromReply(0, 0), S::Value<std::int32_t>(36),
                                         S::Text("SELECT * FROM Tasks WHERE Amount > 1"),
                                         S::Value<U8>(1), S::Value<std::int32_t>(-1),
                                         S::Value<std::int32_t>(1), S::Value<std::int32_t>(1)})
          .Request(REQUEST_EXECUTESTMT,
                   {S::FromReply(1, 0), S::Value<std::uint16_t>(0), S::Value<U8>(1),
                    S::Value<U8>(1), S::Value<U8>(1), S::Value<U8>(1)})
          .Request(REQUEST_FREESTMT, {S::FromReply(2, 0)})
          .Bytes());
  // A SELECT prepared and left for the session's end to free.
  Out.push_back(
      S().Connect()
          .LogIn("Tester")
          .Request(REQUEST_OPENDATADIR, {S::Text("Work"), S::Value<U8>(0)})
          .Request(REQUEST_CREATESTMT, {S::FromReply(0, 0)})
          .Request(REQUEST_PREPARESTMT,
                   {S::FromReply(0, 0), S::Value<std::int32_t>(19), S::Text("SELECT * FROM Tasks"),
                    S::Value<U8>(0), S::Value<std::int32_t>(-1), S::Value<std::int32_t>(1),
                    S::Value<std::int32_t>(1)})
          .Bytes());
  // A transaction round a deleted record, a backup's information.
  Out.push_back(
      S().Connect()
          .LogIn("Tester")
          .OpenTasks()
          .Request(REQUEST_STARTTRANS, {S::FromReply(2, 0), S::Value<std::int32_t>(0)})
          .Request(REQUEST_SETTOBEGIN, {S::FromReply(2, 0)})
          .Request(REQUEST_GETNEXTRECORD,
                   {S::FromReply(3, 0), S::FromReply(0, 7), S::FromReply(0, 8), S::FromReply(0, 9),
                    S::Value<std::int32_t>(1)})
          .Request(REQUEST_DELETERECORD, {S::FromReply(4, 0), S::FromReply(0, 8), S::Value<U8>(0),
                                          S::Value<U8>(0), S::FromReply(0, 11), S::Value<U8>(1)})
          .Request(REQUEST_ROLLBACKTRANS, {S::FromReply(6, 0)})
          .Request(REQUEST_BACKUPINFO, {S::FromReply(7, 0), S::Text("none.bak")})
          .Bytes());
  // The user who may only read.
  Out.push_back(S().Connect()
                    .LogIn("Reader")
                    .OpenTasks()
                    .Request(REQUEST_EMPTYTABLE, {S::FromReply(1, 0)})
                    .Request(REQUEST_TABLESIZE, {S::FromReply(2, 0)})
                    .Bytes());
  // An enciphered connection, compressed requests.
  Out.push_back(S().Connect(1)
                    .LogIn("Tester")
                    .OpenTasks()
                    .Request(REQUEST_SETTOEND, {S::FromReply(1, 0)}, 6)
                    .Request(REQUEST_GETPRIORRECORD,
                             {S::FromReply(2, 0), S::FromReply(0, 7), S::FromReply(0, 8),
                              S::FromReply(0, 9), S::Value<std::int32_t>(3)},
                             6)
                    .Request(REQUEST_GETSERVERNAME, {}, 1)
                    .Bytes());
  // The same connections' frames as a client sends them, for the frame
  // reader's own mode: a connect, a login, a ping and a request.
  std::string Frames(1, '\1');
  TFramePacker Packer;
  auto Frame = [&](std::uint16_t Code, const std::vector<std::string>& Items, std::uint8_t Level) {
    Packer.BeginPack();
    for (const std::string& Item : Items) Packer.PackText(Item);
    Packer.EndPack({.Code = Code, .Compression = Level, .ReduceSmall = true});
    Frames.append(reinterpret_cast<const char*>(Packer.Data()), Packer.Total());
  };
  Frame(REQUEST_CONNECTPARAMS,
        {S::Value(ClientVersion).Bytes, S::Value<std::uint8_t>(0).Bytes, "fuzz-client",
         S::Value<std::uint32_t>(7).Bytes},
        0);
  const std::string Block = LoginBlock("Tester", UserPassword);
  Frame(REQUEST_LOGIN, {S::Value(static_cast<std::int32_t>(Block.size())).Bytes, Block}, 0);
  Frame(REQUEST_PING, {}, 0);
  Frame(REQUEST_GETDBNAMES, {}, 6);
  Frame(REQUEST_OPENDATADIR, {"Work", S::Value<std::uint8_t>(0).Bytes}, 0);
  Out.push_back(Frames);
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  if (Size == 0) return 0;
  TServerWorld& Server = World();
  int Pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0) Fault("no socket pair");
  auto Thread = std::make_unique<TServerThread>(Server.Main(), Pair[0], "127.0.0.1");
  {
    TClientEnd Client(Pair[1]);
    if (Thread->Start()) {
      if ((Data[0] & 1) == 0) {
        Converse(Client, Data + 1, Size - 1);
      } else {
        Client.Send(Data + 1, Size - 1);
      }
      Client.EndStream();
      Client.Drain();
    }
  }
  Thread->Join();
  Thread.reset();
  Server.Renew();
  return 0;
}
