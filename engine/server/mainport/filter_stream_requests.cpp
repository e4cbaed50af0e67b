// The main port's filter and table-stream requests on a client's server
// cursor. Filters are named by their id within the cursor's filter list, so
// a client can only reach filters its own cursor holds (10050 otherwise).
#include <cstdint>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/streams/stream_format.h"
#include "engine/cursor/streams/table_streams.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/server/mainport/server_thread.h"

namespace vorlex {

namespace {

// The first client versions that send a stream mode and cached-update
// errors byte, that no longer send a byte between the filter options, and
// that read a filter's execution time.
constexpr std::int64_t StreamModeVersion = 41700;
constexpr std::int64_t FilterOptionsVersion = 41100;
constexpr std::int64_t FilterTimeVersion = 40600;

// The byte comes from the client, so its range is checked before the cast: a value above
// CachedChanges raises instead of becoming a mode that has no enumerator.
TStreamMode StreamModeOf(std::uint8_t Mode) {
  if (Mode > static_cast<std::uint8_t>(TStreamMode::CachedChanges))
    RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  return static_cast<TStreamMode>(Mode);
}

// The filter a handle names: 0 is every filter of the cursor.
TFilter* FilterOf(TDataCursor& Cursor, std::uint32_t Handle) {
  return Handle == 0 ? nullptr : Cursor.Filters().FindFilter(Handle);
}

}  // namespace

// --- Callbacks ---------------------------------------------------------------------------

bool TServerThread::CursorFilterRecord(std::intptr_t Owner, std::uint16_t RecordSize,
                                       const std::uint8_t* Record, std::int32_t RecordNumber) {
  // Owner is the thread pointer that DoAddCallbackFilter stored as CallbackData, carried as an
  // integer and cast back here. The record's fate is whatever FilterCallback returns.
  return reinterpret_cast<TServerThread*>(Owner)->FilterCallback(Record, RecordSize, RecordNumber);
}

bool TServerThread::CursorCacheError(std::intptr_t Owner, std::int32_t RecordNumber,
                                     std::uint16_t RecordSize, std::uint8_t* Record,
                                     std::uint8_t* CurrentRecord, const std::exception& Failure,
                                     std::uint8_t Cause, bool Retrying, std::uint8_t& Action) {
  // The decision travels back in Action. The return value is true whatever was decided, so it
  // tells the caller nothing about the choice.
  Action = reinterpret_cast<TServerThread*>(Owner)->CacheErrorCallback(
      Record, CurrentRecord, RecordSize, RecordNumber, Cause, Retrying ? 1 : 0, Failure);
  return true;
}

// --- Streams ------------------------------------------------------------------------------

namespace {

// Clears the progress and cached-update error callbacks a stream request
// set, however it ends.
class TStreamCallbacks {
 public:
  explicit TStreamCallbacks(TDataCursor& Cursor) : FCursor(Cursor) {}
  // Both callbacks are cleared even when one or neither was set, so a request need not track what
  // it registered. As a destructor this also runs when the stream code raises; a callback left
  // behind would still hold this request's thread pointer.
  ~TStreamCallbacks() {
    FCursor.SetProgressCallback(0, nullptr);
    FCursor.CacheState().SetCacheErrorCallback(0, nullptr);
  }
  // A copy would clear the callbacks at its own end, perhaps while the request that set them is
  // still running.
  TStreamCallbacks(const TStreamCallbacks&) = delete;
  TStreamCallbacks& operator=(const TStreamCallbacks&) = delete;

 private:
  TDataCursor& FCursor;
};

}  // namespace

// Items are unpacked in the order sent: cursor, position, size, bytes, mode, progress flag, error
// flag. The rights needed depend on the mode, so they are checked once it is known, and before a
// callback is set or the load starts.
void TServerThread::DoLoadFromStream() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  const auto Size = UnpackValue<std::int32_t>();
  const std::uint8_t* Bytes = nullptr;
  // A negative size is refused first, because the cast would turn -1 into 4294967295. After that
  // the item's real length must equal the announced one, so the load gets a size that matches
  // Bytes.
  if (Size < 0 || UnpackView(Bytes) != static_cast<std::uint32_t>(Size))
    RaiseEngineError(VORLEX_UNCOMPRESS);
  const bool Modern = ClientVersion() >= StreamModeVersion;
  // An older client sends no mode byte, so mode 0 is assumed and nothing is unpacked. Reading one
  // anyway would take its progress byte for the mode.
  const TStreamMode Mode = StreamModeOf(Modern ? UnpackValue<std::uint8_t>() : 0);
  TStreamLoadOptions Options;
  Options.WantsProgress = UnpackValue<std::uint8_t>() != 0;
  // The order of the operands matters: for an older client the right side is not evaluated, so no
  // byte is taken from the request.
  Options.WantsCacheErrors = Modern && UnpackValue<std::uint8_t>() != 0;
  CheckInsert(UserName(), *Cursor.GetDirectory());
  // Cached changes also modify and delete records by number.
  if (Mode == TStreamMode::CachedChanges) {
    CheckUpdate(UserName(), *Cursor.GetDirectory());
    CheckDelete(UserName(), *Cursor.GetDirectory());
  }
  // Declared before the callbacks are set, so that a raise from any later line still clears them.
  TStreamCallbacks Clear(Cursor);
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  if (Options.WantsProgress) Cursor.SetProgressCallback(Owner, CursorProgress);
  if (Mode == TStreamMode::CachedChanges && Options.WantsCacheErrors)
    Cursor.CacheState().SetCacheErrorCallback(Owner, CursorCacheError);
  TTableStreams(Cursor).LoadFromStream(Bytes, static_cast<std::size_t>(Size), Mode, Options);
  ReplyCursorInfo(Cursor);
}

void TServerThread::DoSaveToStream() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  const TStreamMode Mode =
      StreamModeOf(ClientVersion() >= StreamModeVersion ? UnpackValue<std::uint8_t>() : 0);
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  TStreamCallbacks Clear(Cursor);
  if (Progress) Cursor.SetProgressCallback(reinterpret_cast<std::intptr_t>(this), CursorProgress);
  // The whole stream is built before the reply is begun, so a failure here leaves no half-packed
  // reply.
  const std::vector<std::uint8_t> Stream = TTableStreams(Cursor).SaveToStream(Mode, Progress);
  SetResultCode(0);
  BeginPack();
  // The size goes ahead of the bytes, the same pair that DoLoadFromStream expects.
  PackValue<std::int32_t>(static_cast<std::int32_t>(Stream.size()));
  Pack(Stream.data(), static_cast<std::uint32_t>(Stream.size()));
  PackCursorInfo(Cursor);
  EndPack();
}

// --- Filters -----------------------------------------------------------------------------

void TServerThread::DoAddExprFilter() {
  TDataCursor& Cursor = UnpackOpenCursor();
  const auto Size = UnpackValue<std::int32_t>();
  const std::uint8_t* Packed = nullptr;
  if (Size < 0 || UnpackView(Packed) != static_cast<std::uint32_t>(Size))
    RaiseEngineError(VORLEX_UNCOMPRESS);
  // The tree made here is the server filter's own, whatever the client
  // says of its own copy.
  UnpackValue<std::uint8_t>();
  TFilterOptions Options{.OwnsExpression = true};
  Options.UsesPriorFilters = UnpackValue<std::uint8_t>() != 0;
  // Older clients put one more byte between the two options. It is read and dropped; left in
  // place, it would be taken for EstimateCosts.
  if (ClientVersion() < FilterOptionsVersion) UnpackValue<std::uint8_t>();
  Options.EstimateCosts = UnpackValue<std::uint8_t>() != 0;
  TExpToken* Tree = nullptr;
  UnpackExpressionTokens(reinterpret_cast<const char*>(Packed), Size, Tree);
  // An expression that yields no tree is refused here, so the steps below can rely on a root
  // token.
  if (Tree == nullptr) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  TFilter* Filter = nullptr;
  try {
    // Conversion comes before the check, so that the check and the filter both see the tree in its
    // final form.
    if (UsesOldExpressionKinds(static_cast<TCurrency>(ClientVersion())))
      UntranslateExpressionTokens(Tree);
    CheckReceivedExpressionTokens(Tree);
    Filter = Cursor.AddFilter({.Tree = Tree}, Options);
  } catch (...) {
    // Until AddFilter returns, the tree belongs to this method, which must free it on any failure.
    // Afterwards OwnsExpression makes it the filter's, and it must not be freed here.
    FreeExpressionTokens(Tree);
    throw;
  }
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint32_t>(Filter->GetId());
  PackValue<std::uint8_t>(static_cast<std::uint8_t>(Filter->GetOptimizeLevel()));
  EndPack();
}

// The option bytes are read as in DoAddExprFilter, but no expression precedes them and the reply
// holds the id alone, without an optimize level.
void TServerThread::DoAddCallbackFilter() {
  TDataCursor& Cursor = UnpackOpenCursor();
  TFilterOptions Options;
  Options.UsesPriorFilters = UnpackValue<std::uint8_t>() != 0;
  if (ClientVersion() < FilterOptionsVersion) UnpackValue<std::uint8_t>();
  Options.EstimateCosts = UnpackValue<std::uint8_t>() != 0;
  TFilter* Filter = Cursor.AddFilter(
      {.CallbackData = reinterpret_cast<std::intptr_t>(this), .Callback = CursorFilterRecord},
      Options);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint32_t>(Filter->GetId());
  EndPack();
}

void TServerThread::DoDropFilter() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  // The position is unpacked before the handle because that is their order in the request. Handle
  // 0 arrives here as nullptr and drops the whole list.
  Cursor.DropFilter(FilterOf(Cursor, UnpackValue<std::uint32_t>()));
  ReplyCursorInfo(Cursor);
}

void TServerThread::DoActivateFilter() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  Cursor.ActivateFilter(FilterOf(Cursor, UnpackValue<std::uint32_t>()));
  SetResultCode(0);
  BeginPack();
  // An older client does not expect the time and would read its bytes as the start of the cursor
  // info.
  if (ClientVersion() >= FilterTimeVersion) PackValue<double>(Cursor.GetFilterExecutionTime());
  PackCursorInfo(Cursor);
  EndPack();
}

void TServerThread::DoDeactivateFilter() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  Cursor.DeactivateFilter(FilterOf(Cursor, UnpackValue<std::uint32_t>()));
  ReplyCursorInfo(Cursor);
}

}  // namespace vorlex
