// The optimisation levels, join types and merge types that query plans report,
// and the texts the plans show for them.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

enum TOptimizeLevel : std::uint8_t { olNone, olPartial, olFull };
enum TJoinType : std::uint8_t { jtNone, jtInner, jtLeftOuter, jtRightOuter, jtFullOuter };
enum TMergeType : std::uint8_t {
  mtNone,
  mtUnion,
  mtUnionAll,
  mtIntersect,
  mtIntersectAll,
  mtExcept,
  mtExceptAll
};

// "UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED".
std::string GetOptimizeLevelText(TOptimizeLevel Level);
// "CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN"; empty for the others.
std::string GetJoinTypeText(TJoinType JoinType);
// "UNION", "UNION ALL", ...; empty for mtNone.
std::string GetMergeTypeText(TMergeType MergeType);

}  // namespace vorlex
