/*
 * Turns the constant items of IN and NOT IN lists into sorted vectors and answers membership by
 * binary search. PrepareInListSets walks a tree and stores what Build returns in the Aid of each
 * such node; Contains then looks values up in that set. Both order strings with the same
 * comparison under the same locale, which the search depends on. A null pointer from Build, or
 * false from Contains, means that the set gives no answer, not that the value is absent.
 */
#include "engine/expressions/evaluator/in_list_set.h"

#include <algorithm>

#include "engine/expressions/operators/operand_values.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {

using operand_values::ClassOf;
using operand_values::IntegerOf;
using operand_values::TextOf;
using operand_values::TValueClass;

// A constant whose value nothing changes between evaluations.
bool IsOwnConstant(const TExpToken* Item) {
  return Item != nullptr && Item->TokenType == etCONST && Item->LinkedToken == nullptr;
}

}  // namespace

std::unique_ptr<TInListSet> TInListSet::Build(const TExpToken& Node, std::int32_t LocaleID) {
  // Arguments[0] is the value sought, so a node with fewer than two arguments has no items.
  if (Node.Arguments.size() < 2) return nullptr;
  // The locale must order texts at all: an unknown one compares nothing
  // as equal, which the item-by-item path keeps answering.
  if (OSCompareStrings(LocaleID, std::string_view("a"), std::string_view("a"), 0, false) != 0)
    return nullptr;
  auto Set = std::make_unique<TInListSet>();
  Set->Locale = LocaleID;
  bool KindKnown = false;
  for (std::size_t K = 1; K < Node.Arguments.size(); ++K) {
    const TExpToken* Item = Node.Arguments[K];
    if (!IsOwnConstant(Item)) return nullptr;
    if (Item->ValueIsNull) {
      // NULL items are only flagged and don't fix the kind: (1, NULL, 2) still becomes an integer
      // set.
      Set->HasNull = true;
      continue;
    }
    const TValueClass Class = ClassOf(*Item);
    TKind Kind{};
    if (Class == TValueClass::Integer)
      Kind = TKind::Integers;
    else if (Class == TValueClass::String)
      Kind = TKind::Strings;
    else
      return nullptr;
    if (KindKnown && Kind != Set->Kind) return nullptr;
    Set->Kind = Kind;
    KindKnown = true;
    if (Kind == TKind::Integers)
      Set->Integers.push_back(IntegerOf(*Item));
    else
      Set->Strings.emplace_back(TextOf(*Item));
  }
  std::sort(Set->Integers.begin(), Set->Integers.end());
  std::sort(Set->Strings.begin(), Set->Strings.end(),
            [LocaleID](const std::string& A, const std::string& B) {
              return OSCompareStrings(LocaleID, A, B, 0, false) < 0;
            });
  return Set;
}

bool TInListSet::Contains(const TExpToken& Value, std::int32_t LocaleID, bool& Found) const {
  // The strings are sorted for one locale; under another order the binary search could miss an
  // item that is there.
  if (LocaleID != Locale) return false;
  if (Value.ValueIsNull) {
    Found = HasNull;
    return true;
  }
  const TValueClass Class = ClassOf(Value);
  if (Kind == TKind::Integers) {
    if (Class != TValueClass::Integer) return false;
    Found = std::binary_search(Integers.begin(), Integers.end(), IntegerOf(Value));
    return true;
  }
  if (Class != TValueClass::String) return false;
  const std::string_view Text = TextOf(Value);
  // This finds the first item not below Text, which may be a greater one: 'b' sought in ('a', 'c')
  // lands on 'c'. Hence the equality test afterwards.
  const auto At = std::lower_bound(Strings.begin(), Strings.end(), Text,
                                   [LocaleID](const std::string& Item, std::string_view Sought) {
                                     return OSCompareStrings(LocaleID, Item, Sought, 0, false) < 0;
                                   });
  Found = At != Strings.end() && OSCompareStrings(LocaleID, *At, Text, 0, false) == 0;
  return true;
}

void PrepareInListSets(TExpToken* Root, std::int32_t LocaleID) {
  if (Root == nullptr) return;
  if (Root->TokenType == etEXTBINARY || Root->TokenType == etFUNC) {
    if (Root->TokenOperator == eoIN || Root->TokenOperator == eoNOTIN)
      Root->Aid = TInListSet::Build(*Root, LocaleID);
    // The arguments are walked too, so an IN list nested inside another node's arguments gets its
    // own set.
    for (TExpToken* Argument : Root->Arguments) PrepareInListSets(Argument, LocaleID);
  } else if (Root->TokenType != etCONST && Root->TokenType != etFIELD) {
    PrepareInListSets(Root->LeftToken, LocaleID);
    PrepareInListSets(Root->RightToken, LocaleID);
  }
}

}  // namespace vorlex
