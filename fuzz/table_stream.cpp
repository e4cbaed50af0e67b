// Table streams as a client sends them to load: an input is a mode byte
// (values only, with record identity, or a cached-updates table's changes)
// and the stream, loaded into an empty table whose records are then read
// with their BLOBs. Seeds: the streams of the hostile-input suite's table
// in the first two modes.
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/streams/stream_format.h"
#include "engine/cursor/tableops/table_operations.h"
#include "fuzz/support/load_target.h"

namespace vorlex::fuzz {
namespace {

constexpr int MaxRecords = 100000;

TLoadTarget& World() {
  static TLoadTarget Shared;
  return Shared;
}

void Load(TDataDirectory& Database, const std::uint8_t* Stream, std::size_t Size,
          TStreamMode Mode) {
  auto Cursor = faults::OpenFaultCursor(Database, LoadTargetName, true);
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
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  if (Size == 0) return 0;
  const auto Mode = static_cast<TStreamMode>(Data[0] % 3);
  TLoadTarget& Shared = World();
  EngineErrorsOnly([&] { Load(Shared.Database(), Data + 1, Size - 1, Mode); });
  Shared.Empty();
  return 0;
}
