// The full-text index as a server of TEXTSEARCH conditions: which shapes it
// answers and the estimate of a search from the counts of its words' keys.
#include <algorithm>
#include <cstring>

#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/cursor/textsearch/text_key.h"
#include "engine/cursor/textsearch/word_match.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The boolean value takes two bytes, and either one being nonzero makes it true, so both are
// tested.
bool IsTrueConstant(const TExpToken* Node) {
  return Node != nullptr && Node->TokenType == etCONST && Node->DataType == VORLEX_TYPE_BOOL &&
         !Node->ValueIsNull && Node->ValueData != nullptr &&
         (Node->ValueData[0] != 0 || Node->ValueData[1] != 0);
}

}  // namespace

// Takes apart a search of a constant text in a column compared as equal to true, and yields
// nothing for any other shape. Rating and EvaluateIndexed both go through here, so they accept the
// same conditions. The parts point into the expression tree and are valid only as long as it is.
std::optional<TTextSearchParts> TextSearchParts(const TExpToken& Node) {
  const TExpToken* Search = Node.LeftToken;
  if (Node.TokenType != etBINARY || Node.TokenOperator != eoEQ || !IsTextSearchFunc(Search) ||
      !IsTrueConstant(Node.RightToken) || Search->Arguments.size() != 2)
    return std::nullopt;
  const TExpToken* Text = Search->Arguments[0];
  const TExpToken* Column = ComparedColumn(Search->Arguments[1]);
  if (Text == nullptr || Text->TokenType != etCONST || Text->DataType != VORLEX_TYPE_ZSTRING ||
      Text->ValueIsNull || Text->ValueData == nullptr || Column == nullptr)
    return std::nullopt;
  return TTextSearchParts{Text, Column};
}

// The index slot is fixed, so no choice by column takes place; the column only has to be
// text-indexed. The level is full with or without estimates.
TOptimizeLevel TFilterOptimizer::RateTextSearch(TExpToken& Node, bool EstimateCosts) {
  const std::optional<TTextSearchParts> Parts = TextSearchParts(Node);
  if (!Parts || !TextSearch.IsTextIndexed(Parts->Column->FieldNumber)) return olNone;
  const TIndexKeeper Keeper(Identity, Tree, Navigation);
  // Must precede the estimates, as the key statistics flag and the key length in LookupCost are
  // read from the current index.
  Tree.InternalSetIndexPos(FullTextIndexSlot);
  if (EstimateCosts) {
    Node.EstimatedCount =
        Tree.GetNoKeyStatistics()
            ? 0
            : GetTextSearchOptimizationCount(Parts->Column->FieldNumber, Parts->Column->FieldName,
                                             Parts->Text->ValueData);
    Node.EstimatedCost = LookupCost(Node.EstimatedCount);
  }
  return olFull;
}

// Counts the keys of each word and returns the smallest count: words with 40, 7 and 12 keys give
// 7. When no word is left to count, the result is 0.
std::int32_t TFilterOptimizer::GetTextSearchOptimizationCount(std::uint16_t FieldNumber,
                                                              const std::string& ColumnName,
                                                              std::string_view Text) {
  TLocaleStringList Words;
  TextSearch.CreateWordsList(ColumnName, Text, Words, true);
  const TLocaleStringList& StopWords = TextSearch.GetTextStopWords();
  // Called from RateTextSearch, the tree already stands on this slot, so this inner keeper finds
  // nothing to restore and the outer one does the work.
  const TIndexKeeper Keeper(Identity, Tree, Navigation);
  Tree.InternalSetIndexPos(FullTextIndexSlot);
  const std::int32_t Locale = Table()->GetLocaleID();
  std::optional<std::int32_t> Smallest;
  for (int i = 0; i < Words.Count(); ++i) {
    const TSearchWord Word = ParseSearchWord(Words.Strings(i));
    // A stop word is passed over so that it cannot set the smallest count; a prefix is counted
    // even if its text is listed.
    if (!Word.Prefix && IsListed(StopWords, Word.Text)) continue;
    std::string Low = MakeTextKey(Locale, FieldNumber, Word.Text, 0);
    // Record-ID bytes of all 0 in the low key and all 0xFF in the high key make the range take the
    // word's keys for every record.
    std::memset(Low.data() + TextKeyRecordIDOffset, 0, TextKeySize - TextKeyRecordIDOffset);
    std::string High = Low;
    std::memset(High.data() + TextKeyRecordIDOffset, 0xFF, TextKeySize - TextKeyRecordIDOffset);
    if (Word.Prefix) {
      // The words that begin with the prefix follow it: an estimate.
      const std::size_t Kept = std::min<std::size_t>(Word.Text.size(), TextKeyWordSize);
      // After a three-byte prefix, the high key's word bytes from the fourth on become 0xFF. Kept
      // is capped at the word field's size, so a longer prefix fills nothing and the length cannot
      // go below zero.
      std::memset(High.data() + TextKeyWordOffset + Kept, 0xFF, TextKeyWordSize - Kept);
    }
    std::vector<char> LowKey(MaxKeyBufferSize, 0);
    std::vector<char> HighKey(MaxKeyBufferSize, 0);
    std::memcpy(LowKey.data(), Low.data(), TextKeySize);
    std::memcpy(HighKey.data(), High.data(), TextKeySize);
    const std::int32_t Count = CountIndexedRecords(LowKey.data(), HighKey.data());
    // The first counted word sets the value even when its count is 0, which an optional tells
    // apart from no word counted yet.
    Smallest = Smallest ? std::min(*Smallest, Count) : Count;
  }
  return Smallest.value_or(0);
}

}  // namespace vorlex
