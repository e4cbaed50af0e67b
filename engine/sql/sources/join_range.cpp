#include "engine/sql/sources/join_range.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/btree/key_bytes.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/expressions/filter/evaluate_constant.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/types/field_types.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/foundation/types/short_copy.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Types whose equal values have equal key images and nothing else does.
bool ExactKeyType(std::uint8_t Type) {
  switch (Type) {
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_INT64:
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIME:
    case VORLEX_TYPE_BOOL:
      return true;
    default:
      return false;
  }
}

bool ReadsTable(const TExpToken* Token, const TSourceTable* Table) {
  if (Token == nullptr) return false;
  if (Token->TokenType == etFIELD && Token->SourceTable == Table) return true;
  if (ReadsTable(Token->LeftToken, Table) || ReadsTable(Token->RightToken, Table)) return true;
  return std::any_of(Token->Arguments.begin(), Token->Arguments.end(),
                     [Table](const TExpToken* Argument) { return ReadsTable(Argument, Table); });
}

void ClearShort(char* To, std::size_t Size) {
  static constexpr char Zeros[16] = {};
  if (Size <= 16) {
    CopyShort(To, Zeros, Size);
  } else {
    std::memset(To, 0, Size);
  }
}

// The index of Cursor led by ascending FieldNumber: the current one when it
// is, else the first; -1 when none is.
int LeadingIndex(TDataCursor& Cursor, std::uint16_t FieldNumber) {
  TDataTable* Table = Cursor.GetTable();
  auto Leads = [&](int Slot) {
    const TIndexDefinition* Definition = Table->GetIndexDefinition(Slot);
    return Definition != nullptr && Definition->FieldNumbers[0] == FieldNumber &&
           Definition->DescendingFields[0] == 0;
  };
  if (!Cursor.GetIsPhysicalNavigation() && Cursor.GetIndexPos() < FullTextIndexSlot &&
      Leads(Cursor.GetIndexPos())) {
    return Cursor.GetIndexPos();
  }
  const int Last = std::min<int>(Table->GetIndexCount(), FullTextIndexSlot - 1);
  for (int Slot = PrimaryIndexSlot; Slot <= Last; ++Slot) {
    if (Leads(Slot)) return Slot;
  }
  return -1;
}

}  // namespace

TJoinRange::TJoinRange(TDataQuery& AQuery, TSourceTable& ATarget, TExpToken& AColumn,
                       TExpToken& AValue, std::uint8_t AIndex)
    : FQuery(AQuery), FTarget(ATarget), FColumn(AColumn), FValue(AValue), FIndex(AIndex) {}

std::unique_ptr<TJoinRange> TJoinRange::Choose(TDataQuery& Query, TSourceTable& Target,
                                               TExpToken* Condition) {
  TDataCursor* Cursor = Target.GetCursor();
  if (Cursor == nullptr || Cursor->GetIsRemote() || Condition == nullptr ||
      !IsColumnComparison(Condition) || Condition->TokenOperator != eoEQ ||
      Condition->CaseInsensitive) {
    return nullptr;
  }
  TExpToken* Column = Condition->LeftToken;
  TExpToken* Value = Condition->RightToken;
  if (Value->TokenType == etFIELD && Value->SourceTable == &Target) std::swap(Column, Value);
  if (Column->TokenType != etFIELD || Column->SourceTable != &Target ||
      ReadsTable(Value, &Target)) {
    return nullptr;
  }
  const TFieldDefinition* Definition = Cursor->GetPhysicalFieldDefinition(Column->FieldNumber);
  if (Definition == nullptr || !ExactKeyType(Definition->DataType)) return nullptr;
  if (Cursor->Filters().GetFilterCount() > 0 || Cursor->Tree().Range().Active) return nullptr;
  const int Index = LeadingIndex(*Cursor, Column->FieldNumber);
  if (Index < 0) return nullptr;
  std::unique_ptr<TJoinRange> Range(
      new TJoinRange(Query, Target, *Column, *Value, static_cast<std::uint8_t>(Index)));
  Range->FRecord.resize(Cursor->GetRecordSize());
  Cursor->InitRecord(Range->FRecord.data());
  Range->FStart.assign(MaxKeyBufferSize, 0);
  Range->FEnd.assign(MaxKeyBufferSize, 0);
  if (Value->TokenType == etFIELD && Value->SourceTable != nullptr && Definition->Calculated == 0) {
    const auto* Source = static_cast<const TSourceTable*>(Value->SourceTable);
    TDataCursor* SourceCursor = Source->GetCursor();
    const TFieldDefinition* From =
        SourceCursor != nullptr ? SourceCursor->GetPhysicalFieldDefinition(Value->FieldNumber)
                                : nullptr;
    if (From != nullptr && From->DataType == Definition->DataType &&
        From->PhysicalSize == Definition->PhysicalSize) {
      Range->FCopy = {Source, From->Offset, Definition->Offset, Definition->PhysicalSize};
    }
  }
  return Range;
}

bool TJoinRange::PutValue(TDataCursor& Cursor) {
  if (const std::uint8_t* Source =
          FCopy.Source != nullptr ? FCopy.Source->GetCurRecordBuffer() : nullptr) {
    // As the column would store it: a NULL keeps no value bytes.
    const auto* From = reinterpret_cast<const char*>(Source + FCopy.From);
    auto* To = reinterpret_cast<char*>(FRecord.data() + FCopy.To);
    To[0] = From[0];
    if (From[0] == 0) {
      ClearShort(To + 1, FCopy.Size);
    } else {
      CopyShort(To + 1, From + 1, FCopy.Size);
    }
    return true;
  }
  TExpToken* Constant = EvaluateConstant(FColumn, FValue, nullptr, 0, EvaluateExpressionFieldData,
                                         QueryLocaleID(FQuery));
  const TFieldDefinition& Definition = *Cursor.GetPhysicalFieldDefinition(FColumn.FieldNumber);
  const bool Exact = !Constant->ValueClipped && Constant->DataType == Definition.DataType;
  const bool Null = Constant->ValueIsNull;
  if (Exact) {
    try {
      Cursor.PutPhysicalField(FColumn.FieldNumber, FRecord.data(),
                              Null ? nullptr : Constant->ValueData, false);
    } catch (...) {
      FreeExpressionTokens(Constant);
      throw;
    }
  }
  FreeExpressionTokens(Constant);
  return Exact;
}

void TJoinRange::SetBounds(TDataCursor& Cursor, bool Exact, bool Plain, std::uint16_t Length,
                           std::uint16_t Lead) {
  FBoundsFilled = false;
  if (Exact) {
    // The keys whose first field holds the value, whatever follows it
    // (GetKeyValues clears the key's length before it writes the key).
    Cursor.GetKeyValues(FRecord.data(), FStart.data());
    std::memcpy(FEnd.data(), FStart.data(), Length);
    Cursor.SetLowBytes(FStart.data(), Lead);
    Cursor.SetHighBytes(FEnd.data(), Lead);
  } else {
    // A value the column cannot hold equals none of its values: a range
    // whose start lies after its end holds no key.
    std::memset(FStart.data(), 0xFF, Length);
    std::memset(FEnd.data(), 0, Length);
  }
  if (!Plain) {
    // Filters intersect their sets with the range's: the whole setting.
    Cursor.SetRange(TSearchData::Key, FStart.data(), 0, FEnd.data(), 0);
    return;
  }
  // Only the range's bounds change. The join reads its target by keys alone
  // (first, next, last, prior), never by counts or record numbers, so the
  // two descents that find the logical positions of the range's ends are
  // left out: the positions span the table, as they do without a range. A
  // detected change finds them again (UpdateRange), which reads the same
  // rows. A value no key can equal keeps the empty positions, so that
  // nothing is read at all.
  Cursor.SetBeginIndexRange(FStart.data());
  Cursor.SetEndIndexRange(FEnd.data());
  Cursor.ActivateRange();
  TKeyRange& Range = Cursor.Tree().Range();
  if (Exact) {
    Range.Start = 1;
    Range.End = Cursor.GetTotalRecordCount();
  } else {
    Range.Start = Range.End = 0;
  }
  FBoundsFilled = Exact;
}

void TJoinRange::Apply() {
  TDataCursor& Cursor = *FTarget.GetCursor();
  if (!FActive) {
    FPreviousIndex = Cursor.GetIndexPos();
    Cursor.SetIndexPos(FIndex);
    FActive = true;
  }
  const bool Exact = PutValue(Cursor);
  // Both keys are built over the key's length only; the bytes after it are
  // never read.
  const std::uint16_t Length = Cursor.GetKeyLength();
  const auto Lead = static_cast<std::uint16_t>(1 + Cursor.Tree().GetKeyFields()[0].IndexedSize);
  const bool Plain = Cursor.Filters().GetFilterCount() == 0;
  TKeyRange& Range = Cursor.Tree().Range();
  if (Exact && Plain && FBoundsFilled && Range.Active) {
    // From one outer row to the next only the leading field changes: the
    // low and high fills after it are the index's own and stay in place.
    // Its image is written as GetKeyValues writes a key's first field.
    const TKeyFieldInfo& Field = Cursor.Tree().GetKeyFields()[0];
    // The start is written in place and the end takes its copy.
    const std::uint8_t* Value = FRecord.data() + Field.Offset;
    char* Start = Range.StartKey.data();
    ClearShort(Start, Lead);
    if (Value[0] != 0) {
      Start[0] = 1;
      PrepareDataForIndex(Field.DataType, Field.PhysicalSize,
                          reinterpret_cast<const char*>(Value + 1), Start, false, 0);
    }
    CopyShort(Range.EndKey.data(), Start, Lead);
    Range.Start = 1;
    Range.End = Cursor.GetTotalRecordCount();
  } else {
    SetBounds(Cursor, Exact, Plain, Length, Lead);
  }
  // Before the first row: a change another process made meanwhile finds no
  // record to go back to, and the next read starts at the range's first key.
  Cursor.ResetIndexPosition();
  if (TRecord* Current = Cursor.Records().GetCurrentRecord()) {
    Cursor.ClearRecord(Current->Bytes());
  }
}

bool TJoinRange::PastLastRow() const {
  if (!FActive) return false;
  TDataCursor* Cursor = FTarget.GetCursor();
  if (Cursor == nullptr || Cursor->Filters().GetFilterCount() > 0) return false;
  TIndexTree& Tree = Cursor->Tree();
  if (!Tree.Range().Active || Tree.GetIndexPos() != FIndex || Tree.GetAtBOF() || Tree.GetAtEOF()) {
    return false;
  }
  // The cursor's private copy of its leaf, taken by the read that put it on
  // its key; reading a key of it changes nothing.
  auto* Page = const_cast<TPage*>(Tree.GetPositionPage());
  const std::int32_t Slot = Tree.GetPositionSlot();
  if (Page == nullptr || Slot < 1 || Slot >= Page->GetNumberOfKeys()) return false;
  return CompareTreeKeys(Tree, Page->GetKey(Slot + 1), Tree.Range().EndKey.data()) > 0;
}

void TJoinRange::End() {
  if (!FActive) return;
  FActive = false;
  FBoundsFilled = false;
  TDataCursor* Cursor = FTarget.GetCursor();
  if (Cursor == nullptr) return;
  Cursor->ResetRange();
  // A cursor in physical order stays on the join's index: going back would
  // read every record of the table again to find the live ones, and no
  // statement relies on the order of rows it does not sort.
  if (FPreviousIndex != PhysicalOrderPosition) Cursor->SetIndexPos(FPreviousIndex);
}

}  // namespace vorlex
