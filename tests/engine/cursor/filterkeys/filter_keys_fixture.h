// Support for the filter-key tests: the engine's filter-key threshold set
// for the length of a scope (0: never keep filter keys, 100: always), and
// its index cache size for tables opened within a scope.
#pragma once

#include <cstdint>

#include "engine/foundation/engine/data_engine.h"

namespace vorlex::testing {

class TThresholdScope {
 public:
  explicit TThresholdScope(std::uint8_t Percent) : Saved(DataEngine().TableFilterIndexThreshhold) {
    DataEngine().TableFilterIndexThreshhold = Percent;
  }
  ~TThresholdScope() { DataEngine().TableFilterIndexThreshhold = Saved; }
  TThresholdScope(const TThresholdScope&) = delete;
  TThresholdScope& operator=(const TThresholdScope&) = delete;

 private:
  std::uint8_t Saved;
};

// The index cache of tables opened while the scope lives holds Bytes (0:
// the engine's default).
class TIndexCacheScope {
 public:
  explicit TIndexCacheScope(std::int32_t Bytes) : Saved(DataEngine().MaxTableIndexBufferSize) {
    if (Bytes > 0) DataEngine().MaxTableIndexBufferSize = Bytes;
  }
  ~TIndexCacheScope() { DataEngine().MaxTableIndexBufferSize = Saved; }
  TIndexCacheScope(const TIndexCacheScope&) = delete;
  TIndexCacheScope& operator=(const TIndexCacheScope&) = delete;

 private:
  std::int32_t Saved;
};

}  // namespace vorlex::testing
