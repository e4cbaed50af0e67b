// Tests parametrised over both places a test directory can live in: a disk
// and tmpfs, where the timing of creating and flushing files differs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace vorlex::testing {

inline const auto AllTempPlaces = ::testing::Values(TTempPlace::Disk, TTempPlace::Tmpfs);
inline std::string TempPlaceTestName(const ::testing::TestParamInfo<TTempPlace>& Info) {
  return TempPlaceName(Info.param);
}

}  // namespace vorlex::testing
