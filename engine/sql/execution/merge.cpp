/*
 * Combines a query's result with the results of its merge queries (UNION, INTERSECT, EXCEPT and
 * their ALL forms), changing the first result in place. Each source row is converted to the
 * target's column types and hashed, and all forms but UNION ALL then look that hash up through a
 * temporary index on the record hash. INTERSECT also marks matched rows in a hidden column and
 * afterwards deletes the unmarked ones. Steps run in list order on the outcome of the step before,
 * and the TOP limit is applied after the last.
 */
#include "engine/sql/execution/merge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/execution/result_rows.h"
#include "engine/sql/execution/top_rows.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/select/result_table.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

constexpr char MergeIndexName[] = "Merge";
constexpr char IntersectMarkPrefix[] = "Sys__Intersect__Mark";
constexpr std::int16_t RecordHashField = -2;
constexpr std::uint8_t DuplicateByteCompression = 1;

// Finds the mark column by name prefix, as rfind from position 0 matches only at the start. Field
// numbers begin at 1, so 0 can stand for no such column.
std::uint16_t FindMarkField(TDataCursor& Cursor) {
  const std::uint16_t Count = Cursor.Records().GetPhysicalFieldCount();
  for (std::uint16_t Number = 1; Number <= Count; ++Number) {
    if (Cursor.GetPhysicalFieldDefinition(Number)->Name.rfind(IntersectMarkPrefix, 0) == 0) {
      return Number;
    }
  }
  return 0;
}

// Looks only at the has-value byte at the field's offset, not at the value after it.
bool IsMarked(TDataCursor& Cursor, std::uint16_t MarkField, const std::uint8_t* Record) {
  return MarkField != 0 && Record[Cursor.GetPhysicalFieldDefinition(MarkField)->Offset] != 0;
}

// Clearing passes no value instead of a zero: IsMarked tests only the has-value byte, so a stored
// zero would still count as marked.
void SetMark(TDataCursor& Cursor, std::uint16_t MarkField, std::uint8_t* Record, bool Marked) {
  const std::int16_t True = 1;
  Cursor.PutPhysicalField(MarkField, Record, Marked ? &True : nullptr, false);
}

// Builds this result's record from a record of the merged result, column
// by column, converting each value to this column's type.
void ConvertMergedRecord(TDataQuery& Query, TDataCursor& Source, std::uint8_t* SourceRecord,
                         TDataCursor& Target, std::uint8_t* Record) {
  Target.InitRecord(Record);
  const auto Columns = static_cast<std::uint16_t>(Query.ResultFields().size());
  std::vector<std::uint8_t> Value;
  for (std::uint16_t Number = 1; Number <= Columns; ++Number) {
    const TFieldDefinition& From = *Source.GetPhysicalFieldDefinition(Number);
    const TFieldDefinition& To = *Target.GetPhysicalFieldDefinition(Number);
    const std::uint8_t* Stored = SourceRecord + From.Offset;
    // A column without a value stays as InitRecord left it.
    if (Stored[0] == 0) continue;
    if (From.DataType == VORLEX_TYPE_BLOB || To.DataType == VORLEX_TYPE_BLOB) {
      if (From.DataType != To.DataType) {
        Query.ExecuteError(
            "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
            "operation");
      }
      CopyBlobField(Source, SourceRecord, Number, Target, Record, Number);
      continue;
    }
    // Columns of the same type, size and decimals need no conversion; the copy takes one byte more
    // than PhysicalSize to bring the has-value byte along.
    if (From.DataType == To.DataType && From.PhysicalSize == To.PhysicalSize &&
        From.PhysicalDecimals == To.PhysicalDecimals) {
      std::memcpy(Record + To.Offset, Stored, 1u + From.PhysicalSize);
      continue;
    }
    // Room for the longer side and any text form of a number.
    Value.assign(std::max<std::size_t>({From.PhysicalSize, To.PhysicalSize, 64}) + 2, 0);
    // The has-value byte is left out here, because the conversion works in place on the bare value
    // and PutPhysicalField then stores it.
    std::memcpy(Value.data(), Stored + 1, From.PhysicalSize);
    if (!ConvertExpression(From.DataType, From.PhysicalSize, From.PhysicalDecimals, To.DataType,
                           To.PhysicalSize, To.Decimals, Value.data())) {
      Query.ExecuteError(
          "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
          "operation");
    }
    Target.PutPhysicalField(Number, Record, Value.data(), false);
  }
  // The hash comes last, once every column is in the target's form. It is the key of the merge
  // index, so a row hashed earlier or in the source's types would not match equal rows.
  TMD5Digest Hash{};
  Target.CalcRecordHash(Record, Hash);
  TCursorRecords::PutRecordHash(Hash, Record);
}

bool SameHash(const std::uint8_t* A, const std::uint8_t* B) {
  TMD5Digest X{};
  TMD5Digest Y{};
  TCursorRecords::GetRecordHash(A, X);
  TCursorRecords::GetRecordHash(B, Y);
  return X == Y;
}

// INTERSECT ALL: marks the first record with Row's hash not marked yet.
void MarkFirstUnmarked(TDataCursor& Result, std::uint16_t MarkField, const std::uint8_t* Row,
                       std::uint8_t* Found) {
  // The merge index is not unique for this form, so equal rows stand next to each other and the
  // walk ends at the first different hash. With two equal rows in the result and three in the
  // source, the first two source rows mark one each and the third finds none left.
  if (!Result.ExactFind(Row, Found)) return;
  do {
    if (!SameHash(Row, Found)) return;
    if (!IsMarked(Result, MarkField, Found)) {
      SetMark(Result, MarkField, Found, true);
      Result.ModifyRecord(Found);
      return;
    }
  } while (Result.GetNextRecord(Found) == 0);
}

// After an INTERSECT step: unmarked records go, marks are cleared for the
// next step. The records are visited by bookmark, taken before any change.
void KeepMarkedRecords(TDataCursor& Result, std::uint16_t MarkField, std::uint8_t* Record) {
  Result.SetIndexPos(0);
  std::vector<std::vector<char>> Marks;
  Result.SetToBegin();
  while (Result.GetNextRecord(Record) == 0) {
    std::vector<char> Mark(Result.GetBookmarkSize());
    Result.GetBookmark(Mark.data());
    Marks.push_back(std::move(Mark));
  }
  for (const auto& Mark : Marks) {
    if (!Result.SetToBookmark(Mark.data(), {.NoChangeDetection = true}) ||
        Result.GetCurrentRecord(Record) != 0) {
      continue;
    }
    if (!IsMarked(Result, MarkField, Record)) {
      Result.DeleteRecord(Record);
    } else {
      // A mark left standing would make the next INTERSECT step keep this row even if that step
      // never matched it.
      SetMark(Result, MarkField, Record, false);
      Result.ModifyRecord(Record);
    }
  }
}

// Applies one merge query to the result. The index is added before the first lookup and removed
// after the last change, which also puts the result back on index 0.
void MergeOne(TDataQuery& Query, TDataQuery& Merged, std::uint16_t MarkField) {
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  TDataCursor& Source = *QueryExecution(Merged).GetResultCursor();
  const TMergeType Type = Merged.GetMergeType();
  // UNION ALL appends without looking anything up, so it needs no index.
  const bool Indexed = Type != mtUnionAll;
  if (Indexed) AddMergeIndex(Query, Type);
  std::vector<std::uint8_t> SourceRecord(Source.GetRecordSize());
  std::vector<std::uint8_t> Row(Result.GetRecordSize());
  std::vector<std::uint8_t> Found(Result.GetRecordSize());
  Source.SetIndexPos(255);
  Source.SetToBegin();
  while (Source.GetNextRecord(SourceRecord.data()) == 0) {
    if (TCursorRecords::GetRecordStatus(SourceRecord.data()) != 0) continue;
    ConvertMergedRecord(Query, Source, SourceRecord.data(), Result, Row.data());
    switch (Type) {
      case mtUnion:
        // An appended row enters the unique index too, so a repeat later in the source is found
        // and skipped.
        if (!Result.ExactFind(Row.data(), Found.data())) Result.AppendRecord(Row.data());
        break;
      case mtUnionAll:
        Result.AppendRecord(Row.data(), {.Reposition = false});
        break;
      case mtIntersect:
        // A row already marked needs no second write; repeats in the source change nothing.
        if (Result.ExactFind(Row.data(), Found.data()) &&
            !IsMarked(Result, MarkField, Found.data())) {
          SetMark(Result, MarkField, Found.data(), true);
          Result.ModifyRecord(Found.data());
        }
        break;
      case mtIntersectAll:
        MarkFirstUnmarked(Result, MarkField, Row.data(), Found.data());
        break;
      case mtExcept:
      case mtExceptAll:
        // Each source row deletes at most one match. For EXCEPT ALL, three equal rows in the
        // result and two in the source leave one; for EXCEPT the index is unique, so the first
        // match removes the only copy.
        if (Result.ExactFind(Row.data(), Found.data())) Result.DeleteRecord(Found.data());
        break;
      default:
        break;
    }
  }
  if (Type == mtIntersect || Type == mtIntersectAll) {
    KeepMarkedRecords(Result, MarkField, Found.data());
  }
  RemoveMergeIndex(Query);
}

}  // namespace

void AddMergeIndex(TDataQuery& Query, TMergeType Type) {
  // One left behind by a run that failed half-way goes first.
  RemoveMergeIndex(Query);
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  TIndexDefinition Index;
  Index.Name = MergeIndexName;
  // UNION, INTERSECT and EXCEPT treat equal rows as one, so their hash key is unique. The ALL
  // forms count copies and must keep repeated keys.
  Index.Unique = Type == mtUnion || Type == mtIntersect || Type == mtExcept ? 1 : 0;
  Index.Compression = DuplicateByteCompression;
  Index.NoKeyStatistics = 1;
  Index.FieldNumbers[0] = RecordHashField;
  TAddIndexOptions Options;
  Options.RemoveDuplicates = true;
  TIndexManagement(Result).AddSecondaryIndex(Index, Options);
  // ExactFind searches the current index, so the result has to stand on this one before MergeOne
  // starts its lookups.
  Result.SetIndexName(MergeIndexName);
}

void RemoveMergeIndex(TDataQuery& Query) {
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  if (FindIndexSlot(Result, MergeIndexName) >= 0) {
    // The cursor leaves the merge index before that index is deleted.
    Result.SetIndexPos(0);
    TIndexManagement(Result).DeleteIndex(MergeIndexName);
  }
  Result.SetIndexPos(0);
}

// Does nothing without merge queries. Otherwise the steps run strictly in list order: A, then B,
// then C gives (A op B) op C, whatever the operators are.
void ExecuteMerge(TDataQuery& Query) {
  if (Query.GetMergeQueries().empty()) return;
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  Result.ForceRefresh();
  // Merged rows take new record IDs: kept source IDs would collide.
  Result.Flags().KeepRecordIDs = false;
  const std::uint16_t MarkField = FindMarkField(Result);
  for (const auto& Merged : Query.GetMergeQueries()) MergeOne(Query, *Merged, MarkField);
  // Trimming waits until every step is done, since rows cut earlier could no longer take part in a
  // later merge; ExecuteGroupedSelectQuery skips its own trim for queries that have merges.
  TrimResultRows(Query, Query.GetTopValue());
}

}  // namespace vorlex
