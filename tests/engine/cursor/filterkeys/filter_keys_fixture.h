// Support for the filter-key tests: the engine's filter-key threshold set
// for the length of a scope (0: never keep filter keys, 100: always).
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

}  // namespace vorlex::testing
