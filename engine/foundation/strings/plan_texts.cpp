/*
 * Maps each plan enumeration to fixed display text through its own switch, with no shared state. A
 * value without a case yields an empty string, not an error.
 */
#include "engine/foundation/strings/plan_texts.h"

namespace vorlex {

std::string GetOptimizeLevelText(TOptimizeLevel Level) {
  switch (Level) {
    case olNone:
      return "UN-OPTIMIZED";
    case olPartial:
      return "PARTIALLY-OPTIMIZED";
    case olFull:
      return "OPTIMIZED";
  }
  // Reached only by a value outside the three enumerators, as each of them returns above.
  return {};
}

std::string GetJoinTypeText(TJoinType JoinType) {
  switch (JoinType) {
    case jtNone:
      return "CARTESIAN JOIN";
    case jtInner:
      return "INNER JOIN";
    case jtLeftOuter:
      return "LEFT OUTER JOIN";
    // Takes in jtRightOuter and jtFullOuter along with jtNone's absent neighbours outside the
    // enumeration.
    default:
      return {};
  }
}

std::string GetMergeTypeText(TMergeType MergeType) {
  switch (MergeType) {
    case mtUnion:
      return "UNION";
    case mtUnionAll:
      return "UNION ALL";
    case mtIntersect:
      return "INTERSECT";
    case mtIntersectAll:
      return "INTERSECT ALL";
    case mtExcept:
      return "EXCEPT";
    case mtExceptAll:
      return "EXCEPT ALL";
    default:
      return {};
  }
}

}  // namespace vorlex
