#include "engine/foundation/types/short_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace vorlex {
namespace {

// Every size across the width boundaries, at every misalignment of source
// and target: exactly the Size bytes move, and nothing around them.
TEST(ShortCopyTest, MovesExactlyTheGivenBytesAtAnyAlignment) {
  std::array<char, 64> Source{};
  for (std::size_t At = 0; At < Source.size(); ++At) Source[At] = static_cast<char>(At + 1);
  for (std::size_t Size = 0; Size <= 24; ++Size) {
    for (std::size_t From = 0; From < 8; ++From) {
      for (std::size_t To = 0; To < 8; ++To) {
        std::array<char, 64> Target{};
        Target.fill('\x7f');
        CopyShort(Target.data() + To, Source.data() + From, Size);
        for (std::size_t At = 0; At < Target.size(); ++At) {
          const bool Inside = At >= To && At < To + Size;
          const char Expected = Inside ? Source[From + At - To] : '\x7f';
          ASSERT_EQ(Target[At], Expected)
              << "size " << Size << ", from " << From << ", to " << To << ", byte " << At;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlex
