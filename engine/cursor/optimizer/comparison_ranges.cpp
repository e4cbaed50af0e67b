// From a comparison with constants to key ranges of the current index, and
// from key ranges to record sets and counts. The ranges follow the
// evaluator's rules for NULL: a NULL column equals only NULL, is unequal to
// every value and fails the ordering comparisons of non-string columns,
// while a NULL string is ordered as the empty text.
#include <algorithm>
#include <cstring>

#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Types whose key images keep every two different values apart and order
// them as the evaluator does.
bool ExactKeyType(std::uint8_t DataType) {
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING:
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT64:
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIME:
      return true;
    default:
      return false;
  }
}

bool IsNull(const TExpToken* Constant) {
  return Constant == nullptr || Constant->ValueIsNull || Constant->ValueData == nullptr;
}

bool Holds(TExpOperator Operator, int Order) {
  switch (Operator) {
    case eoEQ:
      return Order == 0;
    case eoNE:
      return Order != 0;
    case eoGT:
      return Order > 0;
    case eoLT:
      return Order < 0;
    case eoGE:
      return Order >= 0;
    case eoLE:
      return Order <= 0;
    default:
      return false;
  }
}

// What the ranges of one comparison need to know of the current index.
struct TFirstField {
  std::uint8_t DataType = 0;
  std::uint16_t PhysicalSize = 0;
  bool IsString = false;
};

}  // namespace

namespace {

// The first key field of the current index when it is Column's and its key
// images are exact; empty otherwise.
std::optional<TFirstField> FirstFieldFor(const TIndexTree& Tree, TDataTable& Table,
                                         const TExpToken& Column) {
  if (Tree.GetIsPhysicalNavigation()) return std::nullopt;
  const TIndexDefinition* Definition = Table.GetIndexDefinition(Tree.GetIndexPos());
  const std::vector<TKeyFieldInfo>& Fields = Tree.GetKeyFields();
  if (Definition == nullptr || Fields.empty() ||
      Definition->FieldNumbers[0] != static_cast<std::int16_t>(Column.FieldNumber))
    return std::nullopt;
  const TKeyFieldInfo& First = Fields.front();
  if (!ExactKeyType(First.DataType)) return std::nullopt;
  return TFirstField{First.DataType, First.PhysicalSize, First.DataType == VORLEX_TYPE_ZSTRING};
}

// The key part of a constant: has-value byte 1 and the value's image under
// the index's case rule. Empty when the constant cannot be compared through
// the keys: another type than the column's, a value cut to fit it, or a
// text longer than the field holds.
std::optional<std::vector<char>> ValuePart(const TIndexTree& Tree, const TFirstField& Field,
                                           const TKeyIntervals& Intervals,
                                           const TExpToken& Constant) {
  if (Constant.TokenType != etCONST || Constant.ValueClipped || Constant.DataType != Field.DataType)
    return std::nullopt;
  if (Field.IsString) {
    const std::size_t Length = strnlen(
        Constant.ValueData, static_cast<std::size_t>(std::max(Constant.ValueBufferSize, 0)));
    if (Field.PhysicalSize == 0 || Length + 1 > Field.PhysicalSize ||
        Length >= static_cast<std::size_t>(Constant.ValueBufferSize))
      return std::nullopt;
  } else if (Constant.DataSize < FixedTypeSize(Field.DataType)) {
    return std::nullopt;
  }
  std::vector<char> Part(static_cast<std::size_t>(Intervals.PartLength()) + 64, 0);
  Part[0] = 1;
  PrepareDataForIndex(Field.DataType, Field.PhysicalSize, Constant.ValueData, Part.data(),
                      Tree.GetCaseInsensitive(), Tree.GetLocaleID());
  Part.resize(Intervals.PartLength());
  return Part;
}

}  // namespace

std::optional<TKeyRangeSet> TFilterOptimizer::ComparisonRanges(TExpOperator Operator,
                                                               const TExpToken& Column,
                                                               std::int32_t PartialLength,
                                                               const TExpToken* Constant) {
  const std::optional<TFirstField> Field = FirstFieldFor(Tree, *Table(), Column);
  if (!Field || Operator < eoEQ || Operator > eoLE) return std::nullopt;
  const TKeyIntervals Intervals(Tree);
  TKeyRangeSet Ranges;
  if (PartialLength < 0) return std::nullopt;
  if (PartialLength > 0 && !(Field->IsString && Tree.GetLocaleID() == 0 &&
                             (Operator == eoEQ || Operator == eoNE) && !IsNull(Constant)))
    return std::nullopt;

  if (IsNull(Constant)) {
    switch (Operator) {
      case eoEQ:
        Ranges.Add.push_back(Intervals.Nulls());
        return Ranges;
      case eoNE:
        Ranges.Add.push_back(Intervals.All());
        Ranges.Remove.push_back(Intervals.Nulls());
        return Ranges;
      case eoLT:
        // Nothing orders below NULL, as a value or as an empty text.
        return Ranges;
      case eoGT:
        if (Field->IsString) return std::nullopt;
        return Ranges;
      default:
        if (Field->IsString) return std::nullopt;
        Ranges.Add.push_back(Intervals.Nulls());
        return Ranges;
    }
  }

  const std::optional<std::vector<char>> Value = ValuePart(Tree, *Field, Intervals, *Constant);
  if (!Value) return std::nullopt;
  const char* Part = Value->data();
  if (PartialLength > 0) {
    // Every text that begins with the constant's first PartialLength
    // characters: in byte order they lie between the prefix padded with
    // zeros and the prefix padded with 0xFF.
    if (PartialLength + 1 >= Intervals.PartLength()) {
      PartialLength = 0;
    } else {
      std::vector<char> High = *Value;
      std::memset(High.data() + 1 + PartialLength, 0xFF,
                  Intervals.PartLength() - 1 - static_cast<std::size_t>(PartialLength));
      std::vector<char> Low = *Value;
      std::memset(Low.data() + 1 + PartialLength, 0,
                  Intervals.PartLength() - 1 - static_cast<std::size_t>(PartialLength));
      const TKeyInterval Prefix = Intervals.Between(Low.data(), High.data());
      if (Operator == eoEQ) {
        Ranges.Add.push_back(Prefix);
      } else {
        Ranges.Add.push_back(Intervals.All());
        Ranges.Remove.push_back(Prefix);
      }
      return Ranges;
    }
  }
  switch (Operator) {
    case eoEQ:
      Ranges.Add.push_back(Intervals.Equal(Part));
      return Ranges;
    case eoNE:
      Ranges.Add.push_back(Intervals.All());
      Ranges.Remove.push_back(Intervals.Equal(Part));
      return Ranges;
    case eoGT:
    case eoGE:
      Ranges.Add.push_back(Intervals.AtLeast(Part));
      break;
    default:
      Ranges.Add.push_back(Intervals.AtMost(Part));
      break;
  }
  if (Operator == eoGT || Operator == eoLT) Ranges.Remove.push_back(Intervals.Equal(Part));
  // A NULL string is ordered as the empty text.
  if (Field->IsString &&
      Holds(Operator, OSCompareStrings(Tree.GetLocaleID(), "", Constant->ValueData, 0, false)))
    Ranges.Add.push_back(Intervals.Nulls());
  return Ranges;
}

std::optional<TKeyRangeSet> TFilterOptimizer::BetweenRanges(TExpOperator Operator,
                                                            const TExpToken& Column,
                                                            const TExpToken* Low,
                                                            const TExpToken* High) {
  const std::optional<TFirstField> Field = FirstFieldFor(Tree, *Table(), Column);
  if (!Field || (Operator != eoBETWEEN && Operator != eoNOTBETWEEN)) return std::nullopt;
  const TKeyIntervals Intervals(Tree);
  TKeyRangeSet Inside;
  const bool LowNull = IsNull(Low);
  const bool HighNull = IsNull(High);
  if (LowNull || HighNull) {
    // Strings order NULL bounds as texts of a type the rules leave open.
    if (Field->IsString) return std::nullopt;
    // NULL >= NULL and NULL <= NULL hold; a NULL bound fails every value.
    if (LowNull && HighNull) Inside.Add.push_back(Intervals.Nulls());
  } else {
    const std::optional<std::vector<char>> LowPart = ValuePart(Tree, *Field, Intervals, *Low);
    const std::optional<std::vector<char>> HighPart = ValuePart(Tree, *Field, Intervals, *High);
    if (!LowPart || !HighPart) return std::nullopt;
    // Low above High selects nothing: the range walk finds no key.
    Inside.Add.push_back(Intervals.Between(LowPart->data(), HighPart->data()));
    if (Field->IsString) {
      const std::int32_t Locale = Tree.GetLocaleID();
      if (OSCompareStrings(Locale, "", Low->ValueData, 0, false) >= 0 &&
          OSCompareStrings(Locale, "", High->ValueData, 0, false) <= 0)
        Inside.Add.push_back(Intervals.Nulls());
    }
  }
  if (Operator == eoBETWEEN) return Inside;
  TKeyRangeSet Outside;
  Outside.Add.push_back(Intervals.All());
  Outside.Remove = std::move(Inside.Add);
  return Outside;
}

std::optional<TKeyRangeSet> TFilterOptimizer::ListRanges(TExpOperator Operator,
                                                         const TExpToken& Column,
                                                         const std::vector<TExpToken*>& Values) {
  if (Operator != eoIN && Operator != eoNOTIN) return std::nullopt;
  TKeyRangeSet Listed;
  for (const TExpToken* Value : Values) {
    if (Value == nullptr || Value->TokenType != etCONST) return std::nullopt;
    std::optional<TKeyRangeSet> One = ComparisonRanges(eoEQ, Column, 0, Value);
    if (!One) return std::nullopt;
    for (TKeyInterval& Range : One->Add) Listed.Add.push_back(std::move(Range));
  }
  if (Operator == eoIN) return Listed;
  TKeyRangeSet Outside;
  Outside.Add.push_back(TKeyIntervals(Tree).All());
  Outside.Remove = std::move(Listed.Add);
  return Outside;
}

void TFilterOptimizer::BuildRangeSetBitmap(TRecordsBitmap& Set, const TKeyRangeSet& Ranges) {
  const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
  Set.SetNumOfBits(Used);
  // One range alone (a comparison) is read straight into the set.
  if (Ranges.Add.size() == 1 && Ranges.Remove.empty()) {
    Filters.NavigateIndexedRecords(Ranges.Add.front().Low.data(), Ranges.Add.front().High.data(),
                                   Set);
    return;
  }
  Set.ClearBits();
  TRecordsBitmap Part;
  Part.SetNumOfBits(Used);
  for (const TKeyInterval& Range : Ranges.Add) {
    Filters.NavigateIndexedRecords(Range.Low.data(), Range.High.data(), Part);
    Set.OrBits(Part);
  }
  for (const TKeyInterval& Range : Ranges.Remove) {
    Filters.NavigateIndexedRecords(Range.Low.data(), Range.High.data(), Part);
    Part.NotBits();
    Set.AndBits(Part);
  }
}

std::int32_t TFilterOptimizer::CountRangeSet(const TKeyRangeSet& Ranges) {
  std::int64_t Count = 0;
  for (const TKeyInterval& Range : Ranges.Add)
    Count += CountIndexedRecords(Range.Low.data(), Range.High.data());
  for (const TKeyInterval& Range : Ranges.Remove)
    Count -= CountIndexedRecords(Range.Low.data(), Range.High.data());
  return static_cast<std::int32_t>(std::max<std::int64_t>(Count, 0));
}

void TFilterOptimizer::BuildLiveRecordsBitmap(TRecordsBitmap& Set) {
  const TIndexKeeper Keeper(Identity, Tree, Navigation);
  Tree.InternalSetIndexPos(PrimaryIndexSlot);
  TKeyRangeSet Every;
  Every.Add.push_back(TKeyIntervals(Tree).All());
  BuildRangeSetBitmap(Set, Every);
}

std::int32_t TFilterOptimizer::CountIndexedRecords(const char* Low, const char* High) {
  struct TUnlock {
    TDataTable* Table;
    ~TUnlock() {
      try {
        Table->ReadUnlockTable();
      } catch (...) {
      }
    }
  } Unlock{Table()};
  return KeyRanges.CountKeysBetween(Low, High);
}

std::int32_t TFilterOptimizer::GetOptimizationCount(TExpOperator Operator, const TExpToken& Column,
                                                    std::int32_t PartialLength,
                                                    const TExpToken* Constant) {
  const std::optional<TKeyRangeSet> Ranges =
      ComparisonRanges(Operator, Column, PartialLength, Constant);
  return Ranges ? CountRangeSet(*Ranges) : TotalRecords();
}

}  // namespace vorlex
