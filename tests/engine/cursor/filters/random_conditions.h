// Random filter texts for tests that answer one filter two ways and compare:
// conditions from a leaf maker, joined by AND and OR and negated by NOT to a
// given depth.
#pragma once

#include <string>

namespace vorlex::testing {

// Pick(N) answers 0 ... N - 1. While Depth remains, one in Choices joins two
// conditions with AND, one joins them with OR and one negates a condition;
// otherwise (and at depth 0) the condition is Leaf().
template <typename TPick, typename TLeaf>
std::string RandomCondition(int Depth, int Choices, TPick& Pick, TLeaf& Leaf) {
  if (Depth > 0) {
    auto Next = [&] { return RandomCondition(Depth - 1, Choices, Pick, Leaf); };
    switch (Pick(Choices)) {
      case 0:
        return "(" + Next() + " AND " + Next() + ")";
      case 1:
        return "(" + Next() + " OR " + Next() + ")";
      case 2:
        return "(NOT " + Next() + ")";
      default:
        break;
    }
  }
  return Leaf();
}

}  // namespace vorlex::testing
