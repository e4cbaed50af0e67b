// The remote session's exchange on loopback against a scripted peer built on
// the same codec: round trips of a small request and reply per second, plain,
// compressed (level 6; small payloads go at reduced levels) and enciphered;
// throughput of 1 MiB request frames answered by a small reply; and, for
// comparison with a round trip, the codec alone (pack, compress, encipher,
// open) on the small frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/storage/remote/frame_codec.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/remote/scripted_peer.h"

namespace vorlex {
namespace {

enum TBenchMode { bmPlain = 0, bmCompressed = 1, bmEnciphered = 2 };

// A logged-in remote session of a fresh engine and the peer it talks to.
class TRemoteBench {
 public:
  explicit TRemoteBench(TBenchMode Mode) {
    InstallRemoteSessionWire();
    FPeer.KeepItems = false;
    InstallDataSessionHooks();
    FEngine.Engine().StartDataSession(FSession);
    FSession->SetIsRemote(true);
    FSession->RemoteAddress = "127.0.0.1";
    FSession->RemotePort = FPeer.Port();
    FSession->RemoteUser = FPeer.User;
    FSession->RemotePassword = FPeer.Password;
    FSession->SetIsEncrypted(Mode == bmEnciphered);
    FSession->RemoteCompression = Mode == bmCompressed ? 6 : 0;
    FSession->Connect();
    FSession->Login();
  }
  ~TRemoteBench() {
    FSession->Logout();
    FEngine.Engine().CloseDataSession(FSession);
  }
  TRemoteBench(const TRemoteBench&) = delete;
  TRemoteBench& operator=(const TRemoteBench&) = delete;

  // One request with one item; the reply's first item is read.
  void RoundTrip(const std::string& Item) {
    TRemoteConnection& Connection = TRemoteConnection::Of(*FSession);
    Connection.StartRemoteRequest();
    Connection.SetRequestCode(REQUEST_GETTABLENAMES);
    Connection.BeginPack();
    Connection.PackText(Item);
    Connection.EndPack();
    Connection.SendReceive();
    Connection.CheckForException();
    char Reply[64];
    Connection.Unpack(Reply, sizeof Reply);
    Connection.EndRemoteRequest();
  }

  void AnswerWith(const std::string& Reply) {
    FPeer.SetScript([Reply](testing::TPeerLink& Link, const testing::TPeerRequest& Request) {
      if (Request.Code != REQUEST_GETTABLENAMES) return false;
      Link.Reply({.Code = 0, .Items = {Reply}});
      return true;
    });
  }

 private:
  testing::TFreshEngine FEngine;
  testing::TScriptedPeer FPeer;
  TDataSession* FSession = nullptr;
};

// A table name list as small requests and replies carry it.
const std::string SmallItem(40, 'n');

void BM_RoundTrip(benchmark::State& State) {
  TRemoteBench Bench(static_cast<TBenchMode>(State.range(0)));
  Bench.AnswerWith(SmallItem);
  for (auto _ : State) Bench.RoundTrip(SmallItem);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_RoundTrip)->ArgName("plain0_compressed1_enciphered2")->DenseRange(0, 2)->UseRealTime();

void BM_MebibyteFrames(benchmark::State& State) {
  TRemoteBench Bench(static_cast<TBenchMode>(State.range(0)));
  Bench.AnswerWith("ok");
  std::string Item(1u << 20, '\0');
  // Text-like bytes, so compression has something to do.
  for (std::size_t I = 0; I < Item.size(); ++I)
    Item[I] = static_cast<char>('a' + (I * 31 + I / 7) % 23);
  for (auto _ : State) Bench.RoundTrip(Item);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Item.size()));
}
BENCHMARK(BM_MebibyteFrames)
    ->ArgName("plain0_compressed1_enciphered2")
    ->DenseRange(0, 2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The codec's share of a small round trip: a request built and a reply
// opened, as each end does once per exchange.
void BM_CodecOnly(benchmark::State& State) {
  testing::TFreshEngine Engine;
  const auto Mode = static_cast<TBenchMode>(State.range(0));
  void* Cipher = nullptr;
  int CipherSize = 0;
  const TMD5Digest Key = MD5String("quibmarzent");
  CryptoInit(Key.data(), static_cast<int>(Key.size()), Cipher, CipherSize);
  void* Used = Mode == bmEnciphered ? Cipher : nullptr;
  TFramePacker Packer;
  TFrameUnpacker Reader;
  for (auto _ : State) {
    Packer.BeginPack();
    Packer.PackText(SmallItem);
    Packer.EndPack({.Code = REQUEST_GETTABLENAMES,
                    .Compression = static_cast<std::uint8_t>(Mode == bmCompressed ? 6 : 0),
                    .ReduceSmall = true,
                    .Cipher = Used});
    std::memcpy(Reader.Prepare(Packer.Total()), Packer.Data(), Packer.Total());
    Reader.BeginUnpack(Used, 1u << 20);
    char Reply[64];
    Reader.Unpack(Reply, sizeof Reply);
    benchmark::DoNotOptimize(Reply);
  }
  State.SetItemsProcessed(State.iterations());
  if (CipherSize > 0) DeAllocMem(Cipher);
}
BENCHMARK(BM_CodecOnly)->ArgName("plain0_compressed1_enciphered2")->DenseRange(0, 2);

}  // namespace
}  // namespace vorlex
