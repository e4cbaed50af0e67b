// Locating a record by field values where no index leads with the searched
// fields: a temporary filter of one equality per field finds the first
// matching record of the cursor's set in its current order.
#include <cstring>
#include <vector>

#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// A node of the searched field's type.
TExpToken* MakeTypedNode(TExpTokenType Type, TExpOperator Operator,
                         const TFieldDefinition& Definition) {
  auto* Node = new TExpToken;
  Node->TokenType = Type;
  Node->TokenOperator = Operator;
  Node->DataType = Definition.DataType;
  Node->SubType = Definition.SubType;
  Node->Scale = Definition.PhysicalDecimals;
  // A definition of size 0 still gets a one-byte value.
  Node->SetDataSize(Definition.PhysicalSize > 0 ? Definition.PhysicalSize : 1);
  return Node;
}

TExpToken* MakeFieldNode(const TFieldDefinition& Definition) {
  TExpToken* Node = MakeTypedNode(etFIELD, eoFIELD, Definition);
  Node->FieldName = Definition.Name;
  Node->FieldNumber = Definition.FieldNo;
  return Node;
}

// The field's value in the search buffer, or NULL.
TExpToken* MakeConstantNode(const TFieldDefinition& Definition, const std::uint8_t* Search) {
  TExpToken* Node = MakeTypedNode(etCONST, eoCONST, Definition);
  const std::uint8_t* Field = Search + Definition.Offset;
  const std::int32_t Size = Definition.PhysicalSize;
  // Clearing the whole buffer first leaves zeros behind a string shorter than the column, which
  // also end it.
  std::memset(Node->ValueData, 0, static_cast<std::size_t>(Node->ValueBufferSize));
  // A stored field starts with a flag byte, 0 for NULL, and its value follows at Field + 1.
  Node->ValueIsNull = Field[0] == 0;
  if (Node->ValueIsNull) return Node;
  if (Definition.DataType == VORLEX_TYPE_ZSTRING) {
    // The length is bounded by the column size because a string filling its column need not end in
    // a zero byte. "abc" in a column of size 20 gives Length 3 and DataSize 4, the terminator
    // counted.
    const std::size_t Length = strnlen(reinterpret_cast<const char*>(Field + 1), Size);
    std::memcpy(Node->ValueData, Field + 1, Length);
    Node->DataSize = static_cast<std::int32_t>(Length) + 1;
  } else {
    std::memcpy(Node->ValueData, Field + 1, static_cast<std::size_t>(Size));
  }
  return Node;
}

// Links both operands below a new boolean node, two bytes wide as booleans are stored, and points
// them back to it. Neither operand may be null, since both are dereferenced.
TExpToken* MakeBooleanNode(TExpTokenType Type, TExpOperator Operator, TExpToken* Left,
                           TExpToken* Right) {
  auto* Node = new TExpToken;
  Node->TokenType = Type;
  Node->TokenOperator = Operator;
  Node->DataType = VORLEX_TYPE_BOOL;
  Node->SetDataSize(2);
  Node->LeftToken = Left;
  Node->RightToken = Right;
  Left->ParentToken = Node;
  Right->ParentToken = Node;
  return Node;
}

}  // namespace

// Builds the equality tree, makes it a temporary filter, activates that and goes to the first
// record left. When one is found the cursor stays on it and true is returned; otherwise the cursor
// goes back to where it stood. SearchBuffer is laid out like a record, each value at its column's
// offset. Result may be null when only the position matters.
bool TCursorFilters::FilterLocate(std::uint16_t FieldCount, const std::uint16_t* FieldNumbers,
                                  const std::uint8_t* SearchBuffer, bool CaseInsensitive,
                                  std::uint16_t PartialLength, std::uint8_t* Result) {
  if (SearchBuffer == nullptr || FieldNumbers == nullptr || FieldCount == 0) return false;
  std::vector<char> Bookmark(Records.GetBookmarkSize() + 1u);
  // Taken before the filter is activated, as the search moves the cursor.
  Records.GetBookmark(Bookmark.data());

  TExpToken* Root = nullptr;
  try {
    for (std::uint16_t i = 0; i < FieldCount; ++i) {
      const TFieldDefinition& Definition = *Records.GetPhysicalFieldDefinition(FieldNumbers[i]);
      TExpToken* Compare = MakeBooleanNode(etCOMPARE, eoEQ, MakeFieldNode(Definition),
                                           MakeConstantNode(Definition, SearchBuffer));
      Compare->CaseInsensitive = CaseInsensitive;
      // Only the last field can match partially, and only if it is a string: with two string
      // fields and PartialLength 3, the first equality keeps its default and the second gets 3.
      if (i + 1 == FieldCount && Definition.DataType == VORLEX_TYPE_ZSTRING)
        Compare->PartialLength = PartialLength;
      // The chain grows to the left: fields a, b, c become (a AND b) AND c.
      Root = Root == nullptr ? Compare : MakeBooleanNode(etBINARY, eoAND, Root, Compare);
    }
  } catch (...) {
    FreeExpressionTokens(Root);
    throw;
  }

  TFilter* Filter = nullptr;
  try {
    // The filter owns the tree once AddFilter has returned; until then a failure has to free it
    // here.
    Filter = AddFilter({.Tree = Root}, {.OwnsExpression = true}, {});
  } catch (...) {
    FreeExpressionTokens(Root);
    throw;
  }
  bool Found = false;
  try {
    ActivateFilter(Filter);
    if (Navigation.GetRecordCount() > 0) {
      Navigation.RunRead([&] {
        Tree.GotoFirstIndexPosition();
        Tree.ClearCracks();
        Navigation.RefreshCurrentRecord(TReadDirection::Forward);
        Navigation.VerifyCurrentRecord(TReadDirection::Forward);
        // The count is asked again after the reads, and a cursor at both BOF and EOF stands on no
        // record.
        Found = Navigation.GetRecordCount() > 0 && !(Tree.GetAtBOF() && Tree.GetAtEOF());
      });
    }
    if (Found && Result != nullptr)
      std::memcpy(Result, Navigation.GetCurrentRecordBuffer(), Records.GetRecordSize());
  } catch (...) {
    try {
      DropFilter(Filter);
    } catch (...) {
      // The locate's own failure is the one to report.
    }
    throw;
  }
  DropFilter(Filter);
  // The bookmark is restored only after the filter is dropped, because the old record may lie
  // outside the filtered set.
  if (!Found)
    Navigation.SetToBookmark(Bookmark.data(), {.KeepCracks = true, .NoChangeDetection = true});
  return Found;
}

}  // namespace vorlex
