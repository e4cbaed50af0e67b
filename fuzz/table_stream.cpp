// Table streams as a client sends them to load: an input is a mode byte
// (values only, with record identity, or a cached-updates table's changes)
// and the stream, loaded into a table whose records are then read with
// their BLOBs. The first two modes load into an empty table; changes go to
// the hostile-input suite's table they were made on, with a handler for
// the changes that fail when the mode byte asks for one (it skips them, or
// retries each once first). Seeds: that table's streams in the first two
// modes, and the changes of its cached-updates cursor (a record modified,
// one deleted, one added).
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/streams/stream_format.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/session/session_hooks.h"
#include "fuzz/support/load_target.h"

namespace vorlex::fuzz {
namespace {

constexpr int MaxRecords = 100000;

TLoadTarget& World() {
  static TLoadTarget Shared;
  return Shared;
}

// What the handler of failed changes answers (the stream loader's codes).
enum class THandler : std::uint8_t { None, Skip, RetryOnce };
constexpr std::uint8_t AnswerRetry = 2;
constexpr std::uint8_t AnswerSkip = 3;

bool SkipFailedChange(std::intptr_t, std::int32_t, std::uint16_t, std::uint8_t*, std::uint8_t*,
                      const std::exception&, std::uint8_t, bool, std::uint8_t& Action) {
  Action = AnswerSkip;
  return true;
}

bool RetryFailedChangeOnce(std::intptr_t, std::int32_t, std::uint16_t, std::uint8_t*, std::uint8_t*,
                           const std::exception&, std::uint8_t, bool Retrying,
                           std::uint8_t& Action) {
  Action = Retrying ? AnswerSkip : AnswerRetry;
  return true;
}

void Load(TDataDirectory& Database, const std::uint8_t* Stream, std::size_t Size, TStreamMode Mode,
          THandler Handler) {
  auto Cursor = faults::OpenFaultCursor(
      Database, Mode == TStreamMode::CachedChanges ? hostile::HostileTable : LoadTargetName, true);
  if (Handler == THandler::Skip) Cursor->CacheState().SetCacheErrorCallback(0, SkipFailedChange);
  if (Handler == THandler::RetryOnce)
    Cursor->CacheState().SetCacheErrorCallback(0, RetryFailedChangeOnce);
  try {
    TTableStreams(*Cursor).LoadFromStream(Stream, Size, Mode);
  } catch (...) {
    Cursor->CloseCursor(false);
    throw;
  }
  auto Record = faults::BufferOf(*Cursor);
  Cursor->SetToBegin();
  for (int Count = 0; Cursor->GetNextRecord(Record.data()) == 0; ++Count) {
    if (Count > MaxRecords) Fault("more records than the stream holds");
    faults::ReadPost(*Cursor, Record);
  }
  Cursor->CloseCursor(false);
}

}  // namespace

std::vector<std::string> Seeds() {
  std::vector<std::string> Out;
  for (const TStreamMode Mode : {TStreamMode::Plain, TStreamMode::Identity}) {
    auto Cursor = faults::OpenFaultCursor(World().Database(), hostile::HostileTable);
    const std::vector<std::uint8_t> Stream = TTableStreams(*Cursor).SaveToStream(Mode);
    Cursor->CloseCursor(false);
    Out.push_back(static_cast<char>(Mode) + std::string(Stream.begin(), Stream.end()));
  }
  // The cache's own session is made through the session hooks.
  InstallDataSessionHooks();
  auto Source = faults::OpenFaultCursor(World().Database(), hostile::HostileTable);
  TDataCursor& Cache = TCachedUpdates(*Source).GetCachedUpdatesCursor();
  auto Record = faults::BufferOf(Cache);
  Cache.SetToBegin();
  Cache.GetNextRecord(Record.data());
  Cache.GetCurrentRecord(Record.data(), true);
  const double Price = 99.5;
  Cache.PutField(hostile::hPrice, Record.data(), &Price, false, false);
  Cache.ModifyRecord(Record.data());
  Cache.GetNextRecord(Record.data());
  Cache.DeleteRecord(Record.data());
  hostile::AddHostileRecord(Cache, 99);
  const std::vector<std::uint8_t> Changes =
      TTableStreams(Cache).SaveToStream(TStreamMode::CachedChanges);
  Source->CacheState().FreeCachedUpdates();
  Source->CloseCursor(false);
  for (const THandler Handler : {THandler::None, THandler::RetryOnce})
    Out.push_back(static_cast<char>(static_cast<int>(TStreamMode::CachedChanges) +
                                    3 * static_cast<int>(Handler)) +
                  std::string(Changes.begin(), Changes.end()));
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  if (Size == 0) return 0;
  const auto Mode = static_cast<TStreamMode>(Data[0] % 3);
  const auto Handler = static_cast<THandler>(Data[0] / 3 % 3);
  TLoadTarget& Shared = World();
  EngineErrorsOnly([&] { Load(Shared.Database(), Data + 1, Size - 1, Mode, Handler); });
  Shared.Empty();
  return 0;
}
