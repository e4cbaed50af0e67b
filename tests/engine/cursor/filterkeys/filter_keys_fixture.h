// Support for the filter-key tests: the engine's filter-key threshold set
// for the length of a scope (0: never keep filter keys, 100: always), and
// its index cache size for tables opened within a scope.
#pragma once

#include <cstdint>

#include "engine/foundation/engine/data_engine.h"

namespace vorlex::testing {

class TThresholdScope {
 public:
  explicit TThresholdScope(std::uint8_t Percent)
      : Saved(DataEngine().TableSettings().TableFilterIndexThreshhold) {
    DataEngine().MutableTableSettings().TableFilterIndexThreshhold = Percent;
  }
  ~TThresholdScope() { DataEngine().MutableTableSettings().TableFilterIndexThreshhold = Saved; }
  TThresholdScope(const TThresholdScope&) = delete;
  TThresholdScope& operator=(const TThresholdScope&) = delete;

 private:
  std::uint8_t Saved;
};

// A cache limit of the engine (Field, in bytes) for the tables opened while
// the scope lives (Bytes 0: the engine's default).
class TCacheLimitScope {
 public:
  TCacheLimitScope(std::int32_t TEngineTableSettings::*AField, std::int32_t Bytes)
      : Field(AField), Saved(DataEngine().TableSettings().*AField) {
    if (Bytes > 0) DataEngine().MutableTableSettings().*Field = Bytes;
  }
  ~TCacheLimitScope() { DataEngine().MutableTableSettings().*Field = Saved; }
  TCacheLimitScope(const TCacheLimitScope&) = delete;
  TCacheLimitScope& operator=(const TCacheLimitScope&) = delete;

 private:
  std::int32_t TEngineTableSettings::*Field;
  std::int32_t Saved;
};

// The index cache of tables opened while the scope lives holds Bytes (0:
// the engine's default).
class TIndexCacheScope : public TCacheLimitScope {
 public:
  explicit TIndexCacheScope(std::int32_t Bytes)
      : TCacheLimitScope(&TEngineTableSettings::MaxTableIndexBufferSize, Bytes) {}
};

}  // namespace vorlex::testing
