/*
 * Sends a remote cursor's filter operations to the server and reads back the answers. Each
 * operation builds a local TCursorExchange, packs its arguments, calls Run and only then unpacks
 * the reply. Requests on an existing filter begin with the cursor's position and end by taking in
 * the reply's cursor info, while the two that add a filter do neither. The session's RemoteVersion
 * decides the numbering of expression nodes, the number of option bytes and whether an activation
 * time is read.
 */
#include "engine/cursor/wire/filter_wire.h"

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/filter.h"
#include "engine/cursor/remote/remote_filters.h"
#include "engine/cursor/wire/cursor_exchange.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Server versions that take one more byte between the filter options, and
// that answer an activation with its execution time.
constexpr std::int64_t FilterOptionsVersion = 41100;
constexpr std::int64_t FilterTimeVersion = 40600;

std::int64_t ServerVersion(TDataCursor& Cursor) {
  return Cursor.GetDataSession()->RemoteVersion;
}

// The tree packed in the node numbering the server reads.
class TPackedTree {
 public:
  // For old kinds the caller's own tree is renumbered in place, so it holds the old numbering
  // until the destructor turns it back.
  TPackedTree(TExpToken* Tree, bool OldKinds) : FTree(Tree), FOldKinds(OldKinds) {
    if (FOldKinds) TranslateExpressionTokens(FTree);
    try {
      FSize = PackExpressionTokens(FTree, FBuffer);
    } catch (...) {
      // The destructor does not run for an object whose constructor threw, so the tree is turned
      // back here before the error goes on.
      if (FOldKinds) UntranslateExpressionTokens(FTree);
      throw;
    }
  }
  ~TPackedTree() {
    if (FOldKinds) UntranslateExpressionTokens(FTree);
    if (FBuffer != nullptr) DeAllocMem(FBuffer);
  }
  // A copy would turn the same tree back twice and free the same buffer twice.
  TPackedTree(const TPackedTree&) = delete;
  TPackedTree& operator=(const TPackedTree&) = delete;
  const char* Data() const { return FBuffer; }
  std::int32_t Size() const { return FSize; }

 private:
  TExpToken* FTree;
  bool FOldKinds;
  char* FBuffer = nullptr;
  std::int32_t FSize = 0;
};

class TRemoteFilterWire final : public TRemoteFilterRequests {
 public:
  std::uint32_t AddExpressionFilter(TDataCursor& Cursor, TExpToken* Tree,
                                    const TFilterOptions& Options, TOptimizeLevel& Level) override {
    const std::int64_t Version = ServerVersion(Cursor);
    const TPackedTree Packed(Tree, UsesOldExpressionKinds(Version));
    TCursorExchange X(Cursor, REQUEST_ADDEXPRFILTER);
    X.PackValue<std::int32_t>(Packed.Size());
    X.Pack(Packed.Data(), static_cast<std::uint32_t>(Packed.Size()));
    X.PackValue<std::uint8_t>(Options.OwnsExpression ? 1 : 0);
    PackOptions(X, Options, Version);
    X.Run();
    const auto Id = X.UnpackValue<std::uint32_t>();
    const auto Rated = X.UnpackValue<std::uint8_t>();
    // A byte above olFull matches no level, so it is read as olNone rather than cast to a value
    // outside the range.
    Level = Rated <= olFull ? static_cast<TOptimizeLevel>(Rated) : olNone;
    return Id;
  }

  std::uint32_t AddCallbackFilter(TDataCursor& Cursor, const TFilterOptions& Options) override {
    TCursorExchange X(Cursor, REQUEST_ADDCALLBACKFILTER);
    PackOptions(X, Options, ServerVersion(Cursor));
    X.Run();
    return X.UnpackValue<std::uint32_t>();
  }

  void DropFilter(TDataCursor& Cursor, std::uint32_t Id) override {
    PositionedRequest(Cursor, REQUEST_DROPFILTER, Id);
  }

  double ActivateFilter(TDataCursor& Cursor, std::uint32_t Id) override {
    TCursorExchange X(Cursor, REQUEST_ACTIVATEFILTER);
    X.PackPosition();
    X.PackValue<std::uint32_t>(Id);
    X.Run();
    // The time stands before the cursor info in the reply, so it must be read first. A server at
    // 40500 sends none and the result is 0.0.
    const double Seconds =
        ServerVersion(Cursor) >= FilterTimeVersion ? X.UnpackValue<double>() : 0.0;
    X.UnpackCursorInfo();
    return Seconds;
  }

  void DeactivateFilter(TDataCursor& Cursor, std::uint32_t Id) override {
    PositionedRequest(Cursor, REQUEST_DEACTIVATEFILTER, Id);
  }

 private:
  static void PackOptions(TCursorExchange& X, const TFilterOptions& Options, std::int64_t Version) {
    X.PackValue<std::uint8_t>(Options.UsesPriorFilters ? 1 : 0);
    // The extra byte goes to older servers: version 41000 gets three option bytes with a zero in
    // the middle, 41100 gets two.
    if (Version < FilterOptionsVersion) X.PackValue<std::uint8_t>(0);
    X.PackValue<std::uint8_t>(Options.EstimateCosts ? 1 : 0);
  }
  static void PositionedRequest(TDataCursor& Cursor, std::uint16_t Code, std::uint32_t Id) {
    TCursorExchange X(Cursor, Code);
    X.PackPosition();
    X.PackValue<std::uint32_t>(Id);
    X.Run();
    X.UnpackCursorInfo();
  }
};

}  // namespace

void InstallRemoteFilterWire() {
  // Being static, the object outlives this call, so the installed address stays valid.
  static TRemoteFilterWire Wire;
  InstallRemoteFilterRequests(&Wire);
}

}  // namespace vorlex
