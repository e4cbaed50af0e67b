// A constant IN list as a sorted set, built once for a prepared tree: a
// value is then looked up in log n comparisons instead of being compared
// with every item. The set answers exactly as the item-by-item comparisons
// would (the = of the evaluator: NULL equals only NULL, integers compare
// exactly, strings by the locale's order), and it is only built where that
// holds: every item a constant of its own (not linked to an outer value,
// not a function) and all items integers, or all strings. Anything else is
// left to the comparisons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

class TInListSet : public TNodeAid {
 public:
  // The set of Node's items (its arguments after the first) for comparisons
  // under LocaleID; null when the items do not qualify.
  static std::unique_ptr<TInListSet> Build(const TExpToken& Node, std::int32_t LocaleID);

  // Whether the set answers for Value under LocaleID (Value of the set's
  // kind, or NULL, and the same locale); Found then tells whether Value
  // equals an item.
  bool Contains(const TExpToken& Value, std::int32_t LocaleID, bool& Found) const;

 private:
  enum class TKind : std::uint8_t { Integers, Strings };
  TKind Kind = TKind::Integers;
  std::int32_t Locale = 0;
  bool HasNull = false;
  std::vector<std::int64_t> Integers;  // sorted
  std::vector<std::string> Strings;    // sorted by the locale's order
};

// Gives every IN and NOT IN node of a prepared tree whose items qualify its
// set (kept in the node's Aid).
void PrepareInListSets(TExpToken* Root, std::int32_t LocaleID);

}  // namespace vorlex
