// TFilterOptimizer: how a cursor serves filter conditions from its indexes.
// Before a filter is evaluated it rates every node of the tree for index use
// (olNone: judged record by record; olPartial: partly from indexes; olFull:
// wholly from indexes), estimates the records each node selects and the bytes
// evaluating it reads, and reorders AND chains so that the cheapest condition
// is evaluated first. During evaluation it turns a comparison of an indexed
// column with a constant into key ranges of the chosen index and gives the
// records (or their count) in them.
//
// A condition is served by an index only when the index answers it exactly as
// the record-by-record evaluation would, NULLs included: columns whose key
// images keep every value apart (strings, integers, dates and times), a
// constant of the column's own type that was not cut to fit it, an index of
// the comparison's case rule, and prefix comparisons only in byte order
// (locale 0), where the texts of one prefix lie together. Everything else is
// rated olNone and judged by reading records.
//
// Rating and evaluation may switch the cursor's index; the index (and the
// cursor's place on it) is restored on return, also on error. The table read
// lock taken by the index walks is released at their end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/filters/filter_indexing.h"
#include "engine/cursor/optimizer/key_intervals.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {

class TCursorFilters;
class TCursorIdentity;
class TCursorNavigation;
class TCursorRanges;
class TCursorTextSearch;
class TDataTable;
class TIndexTree;

class TFilterOptimizer final : public TFilterIndexing {
 public:
  // Filters reads the records of index ranges; KeyRanges counts the keys
  // between two; TextSearch rates full-text conditions.
  TFilterOptimizer(TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorNavigation& ANavigation,
                   TCursorFilters& AFilters, TCursorRanges& AKeyRanges,
                   TCursorTextSearch& ATextSearch)
      : Identity(AIdentity),
        Tree(ATree),
        Navigation(ANavigation),
        Filters(AFilters),
        KeyRanges(AKeyRanges),
        TextSearch(ATextSearch) {}
  TFilterOptimizer(const TFilterOptimizer&) = delete;
  TFilterOptimizer& operator=(const TFilterOptimizer&) = delete;

  // --- Levels ---------------------------------------------------------------------
  // The AND and OR rules are TFilterIndexing's EvaluateAndOptimizeLevels and
  // EvaluateOrOptimizeLevels.
  TOptimizeLevel GetExpressionOptimizeLevel(TExpToken* Node, bool EstimateCosts) override;
  bool RewriteExpression(TExpToken* Node, bool EstimateCosts) override;
  // The cheapest leaf of the AND chain at Node, setting the parents and
  // chain depths of the chain's nodes on the way.
  TExpToken* GetSmallestCost(TExpToken* Parent, TExpToken* Node, bool EstimateCosts);
  // The cheaper of two rated nodes (A on a tie).
  static TExpToken* CompareCosts(TExpToken* A, TExpToken* B, bool EstimateCosts);

  // --- Index choice and counts ------------------------------------------------------
  // Makes the shortest-keyed index whose first field is FieldNumber the
  // current index (on equal key lengths the lower slot, the primary first);
  // for a string field only an index of the requested case rule, unless
  // AnyCase. False, with the index unchanged, when there is none.
  bool ChangeToIndexForFields(std::uint16_t FieldNumber, bool CaseInsensitive,
                              bool AnyCase = false);
  // Estimated records of "Column Operator Constant" through the current
  // index (which must lead with Column); the table's record count when the
  // index cannot answer the comparison.
  std::int32_t GetOptimizationCount(TExpOperator Operator, const TExpToken& Column,
                                    std::int32_t PartialLength, const TExpToken* Constant);
  // Keys of the current index from Low to High (full key images,
  // inclusive), from the key counts of branch entries; 0 when Low sorts
  // after High.
  std::int32_t CountIndexedRecords(const char* Low, const char* High);
  // Estimated records whose field FieldNumber holds every searchable word
  // of Text: the smallest count of one word's (or prefix's) full-text keys;
  // 0 when every word is a stop word.
  std::int32_t GetTextSearchOptimizationCount(std::uint16_t FieldNumber,
                                              const std::string& ColumnName, std::string_view Text);

  // --- Sets -------------------------------------------------------------------------
  // The key ranges of the current index (leading with Column) holding the
  // records "Column Operator Constant" accepts, PartialLength characters
  // compared when not 0; empty when the index cannot answer it exactly.
  // Constant null or NULL is the NULL value.
  std::optional<TKeyRangeSet> ComparisonRanges(TExpOperator Operator, const TExpToken& Column,
                                               std::int32_t PartialLength,
                                               const TExpToken* Constant);
  // The same for BETWEEN and NOT BETWEEN with two bounds.
  std::optional<TKeyRangeSet> BetweenRanges(TExpOperator Operator, const TExpToken& Column,
                                            const TExpToken* Low, const TExpToken* High);
  // The same for IN and NOT IN over the listed values.
  std::optional<TKeyRangeSet> ListRanges(TExpOperator Operator, const TExpToken& Column,
                                         const std::vector<TExpToken*>& Values);
  // Set becomes the records of Ranges in the current index (sized to the
  // table's physical records first); records are never read.
  void BuildRangeSetBitmap(TRecordsBitmap& Set, const TKeyRangeSet& Ranges);
  // The estimate of Ranges: the keys of Add less the keys of Remove.
  std::int32_t CountRangeSet(const TKeyRangeSet& Ranges);
  void BuildLiveRecordsBitmap(TRecordsBitmap& Set) override;
  // The set of one indexed condition of a filter (see TFilterIndexing).
  bool EvaluateIndexed(TRecordsBitmap& Set, const TExpToken& Node) override;
  bool EvaluateIndexedPair(TRecordsBitmap& Set, const TExpToken& Node) override;

  // --- Costs ------------------------------------------------------------------------
  // Bytes an index lookup of Count records reads through the current index:
  // Count x K + trunc(Count x K x f), K the key length, f 0.3 for an index
  // that compresses keys and 0.4 for one that does not.
  std::int64_t LookupCost(std::int32_t Count) const;
  // Bytes a scan of Count records reads.
  std::int64_t ScanCost(std::int32_t Count) const;

 private:
  // The estimate every node with a column starts from: all records.
  void SetAllRecords(TExpToken& Node) const;
  std::int32_t TotalRecords() const;
  // The rating of one comparison node with a column on the left.
  TOptimizeLevel RateComparison(TExpToken& Node, bool EstimateCosts);
  TOptimizeLevel RateList(TExpToken& Node, bool EstimateCosts);
  TOptimizeLevel RateTextSearch(TExpToken& Node, bool EstimateCosts);
  TOptimizeLevel RateAnd(TExpToken& Node, bool EstimateCosts);
  void RewriteNode(TExpToken* Node, bool EstimateCosts, bool& Changed);
  // Index-served sets: Set becomes the records "Column Operator Constant"
  // (BETWEEN / NOT BETWEEN Low and High) accepts, from the current index,
  // which must lead with Column; PartialLength characters compared when
  // not 0. False, with Set unchanged, when the index cannot answer exactly.
  bool BuildIndexedBitmap(TRecordsBitmap& Set, TExpOperator Operator, std::int32_t PartialLength,
                          const TExpToken* Constant, const TExpToken& Column);
  bool BuildIndexedRangeBitmap(TRecordsBitmap& Set, TExpOperator Operator, const TExpToken* Low,
                               const TExpToken* High, const TExpToken& Column);
  // Set becomes the records whose field FieldNumber holds every searchable
  // word of Text, from the full-text index; empty when Text names no word
  // that is not a stop word.
  void BuildTextSearchBitmap(TRecordsBitmap& Set, std::uint16_t FieldNumber, std::string_view Text,
                             const std::string& ColumnName);
  TDataTable* Table() const;

  TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorNavigation& Navigation;
  TCursorFilters& Filters;
  TCursorRanges& KeyRanges;
  TCursorTextSearch& TextSearch;
};

// Switches the cursor's index for the length of a scope and restores it
// (and the cursor's place on it) at the end, also on error. The read lock
// the restoring walk takes is released.
class TIndexKeeper {
 public:
  TIndexKeeper(const TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorNavigation& ANavigation);
  ~TIndexKeeper();
  TIndexKeeper(const TIndexKeeper&) = delete;
  TIndexKeeper& operator=(const TIndexKeeper&) = delete;

 private:
  const TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorNavigation& Navigation;
  std::uint8_t Former;
};

// The column a comparison tests when Node is a plain column; null otherwise.
const TExpToken* ComparedColumn(const TExpToken* Node);

// The parts of "TEXTSEARCH(text IN column) = TRUE" that the full-text index
// serves: the search text and the column; empty for any other shape.
struct TTextSearchParts {
  const TExpToken* Text = nullptr;
  const TExpToken* Column = nullptr;
};
std::optional<TTextSearchParts> TextSearchParts(const TExpToken& Node);

}  // namespace vorlex
