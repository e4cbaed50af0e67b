// Engine versions as fixed-point numbers and their texts.
#include "engine/foundation/literals/engine_version.h"

#include <gtest/gtest.h>

namespace vorlex {
namespace {

TEST(EngineVersion, FixedPointValuesAndTexts) {
  EXPECT_EQ(EngineVersion, 42500);
  EXPECT_EQ(MakeEngineVersion(4, 25), 42500);
  EXPECT_EQ(MakeEngineVersion(4, 5), 40500);
  EXPECT_EQ(EngineVersionText(EngineVersion, EngineBuildNumber), "4.25 Build 5");
  EXPECT_EQ(EngineVersionToStr(41600), "4.16");
  EXPECT_EQ(EngineVersionToStr(41000), "4.10");  // padded on the right
  EXPECT_EQ(EngineVersionToStr(40000), "4.00");
  EXPECT_EQ(EngineVersionToStr(42512), "4.2512");
  EXPECT_EQ(EngineVersionToStr(0), "0.00");
  EXPECT_EQ(EngineVersionText(42300, 0), "4.23 Build 0");
}

}  // namespace
}  // namespace vorlex
