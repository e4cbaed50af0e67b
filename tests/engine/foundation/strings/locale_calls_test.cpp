#include "engine/foundation/strings/locale_calls.h"

#include <gtest/gtest.h>

#include "engine/foundation/locale/locale_info.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {
namespace {

// The class tables must give exactly the collation's answer for every pair of
// characters in every locale the engine knows (they rely on equality being
// transitive in each collation).
TEST(LocaleCalls, CharacterClassesAgreeWithTheCollation) {
  for (const TLocaleInfo& locale : KnownLocales()) {
    const auto id = static_cast<std::int32_t>(locale.LocaleID);
    const std::uint8_t* classes = NoAccentCharClasses(id);
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const bool same =
            OSCompareCharNoAccent(id, static_cast<char>(a), static_cast<char>(b)) == 0;
        ASSERT_EQ(classes[a] == classes[b], same) << std::hex << id << " " << a << " " << b;
      }
    }
    for (int a = 0; a < 256; ++a) {
      int equals = 0;
      for (int b = 0; b < 256; ++b) equals += classes[a] == classes[b];
      ASSERT_EQ(classes[kCharAloneFlags + a], equals == 1 ? 1 : 0) << std::hex << id << " " << a;
    }
  }
  EXPECT_EQ(NoAccentCharClasses(0x0409)[0xE9], 'e');
  EXPECT_NE(NoAccentCharClasses(0x0409)['E'], 'e');
  EXPECT_EQ(NoAccentCharClasses(0x0409)[kCharAloneFlags + 'e'], 0);  // e, é, è, ...
  EXPECT_EQ(NoAccentCharClasses(0x0409)[kCharAloneFlags + 'k'], 1);
}

}  // namespace
}  // namespace vorlex
