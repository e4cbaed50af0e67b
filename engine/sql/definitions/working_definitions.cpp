/*
 * Turns parsed column and index clauses into the field and index definitions that table creation,
 * alteration and index creation consume. The results live in the query's prepared state, reached
 * through WorkingDefinitions. Field definitions have to be filled before index definitions,
 * because index columns are stored as field numbers looked up by name. Errors go through the
 * statement's verifier so that they carry a position in the SQL text.
 */
#include "engine/sql/definitions/working_definitions.h"

#include <memory>
#include <string>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/clause_items.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/table_definitions.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

namespace {

// A text shorter than Length comes back whole, and a longer one is shortened without an error.
std::string Cut(const std::string& Text, std::size_t Length) {
  return Text.substr(0, Length);
}

TExpressionVerifier& Verifier(TDataQuery& Query) {
  return *Query.GetStatement()->GetVerifier();
}

// With an expression node the error is placed at that node; without one it is placed at Line and
// Column.
[[noreturn]] void RaiseColumnExpectedAt(TDataQuery& Query, TExpToken* Node, std::int32_t Line,
                                        std::int32_t Column, const std::string& Name) {
  TExpressionVerifier& V = Verifier(Query);
  if (Node != nullptr) V.ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD));
  V.GeneralError(Line, Column, "Expected column but instead found " + Name);
}

// Both special names are tested at each definition, not after the whole list. With columns A and
// RecordID, the name "RecordID" fails to match A and gives the special number at once, before the
// real column is reached; a real column of that name is found only if it comes first. With an
// empty list even the special names are errors.
std::int16_t ResolveIndexColumn(TDataQuery& Query, const TCreateIndex& Index,
                                const TCreateIndexField& Column, const TColumnList& Columns) {
  for (const TFieldDefinition* Definition : Columns) {
    if (SameTextIgnoringCase(Definition->Name, Column.FieldName)) {
      return static_cast<std::int16_t>(Definition->FieldNo);
    }
    if (SameTextIgnoringCase(Column.FieldName, "RecordID")) return RecordIDKeyField;
    if (SameTextIgnoringCase(Column.FieldName, "RecordHash")) return RecordHashKeyField;
  }
  RaiseColumnExpectedAt(Query, Column.Expression.get(), Index.Line, Index.Column, Column.FieldName);
}

void SetColumnType(const TCreateField& Column, TFieldDefinition& Definition) {
  Definition.DataType = Column.DataType;
  Definition.SubType = Column.SubType;
  const bool Sized = Column.DataType == VORLEX_TYPE_ZSTRING ||
                     Column.DataType == VORLEX_TYPE_BYTES ||
                     Column.DataType == VORLEX_TYPE_VARBYTES;
  // Size and Decimals are written for each type, so changing a string column to an integer also
  // clears its old length.
  Definition.Size = Sized ? Column.DataSize : 0;
  Definition.Decimals = Column.DataType == VORLEX_TYPE_BCD ? Column.Scale : 0;
}

// The key columns of Index resolved against Columns.
void FillKeyColumns(TDataQuery& Query, const TCreateIndex& Index, const TColumnList& Columns,
                    TIndexDefinition& Definition) {
  // The count is checked before anything is written, since the loop below stores into one element
  // per key column. The error points at the first column over the limit, or at the index clause if
  // that column has no expression.
  if (Index.Fields.size() > static_cast<std::size_t>(MaxIndexFields)) {
    const TCreateIndexField& Extra = *Index.Fields[MaxIndexFields];
    if (Extra.Expression) {
      Verifier(Query).GeneralError(
          Extra.Expression.get(),
          "Maximum number of index columns (" + std::to_string(MaxIndexFields) + ") exceeded");
    }
    Verifier(Query).GeneralError(
        Index.Line, Index.Column,
        "Maximum number of index columns (" + std::to_string(MaxIndexFields) + ") exceeded");
  }
  Definition.FieldCount = static_cast<std::uint8_t>(Index.Fields.size());
  // The index-wide flag is set as soon as one column descends: A ascending and B descending give
  // column flags 0 and 1 and an index flag of 1.
  Definition.Descending = 0;
  for (std::size_t At = 0; At < Index.Fields.size(); ++At) {
    const TCreateIndexField& Column = *Index.Fields[At];
    Definition.FieldNumbers[At] = ResolveIndexColumn(Query, Index, Column, Columns);
    Definition.DescendingFields[At] = Column.Descending ? 1 : 0;
    if (Column.Descending) Definition.Descending = 1;
  }
}

}  // namespace

TTableDefinitions& WorkingDefinitions(const TDataQuery& Query) {
  return PreparedQuery(Query).Definitions();
}

TColumnList WorkingColumns(TDataQuery& Query) {
  TColumnList Columns;
  for (const auto& Definition : WorkingDefinitions(Query).Fields())
    Columns.push_back(Definition.get());
  return Columns;
}

void FillFieldDefinition(const TCreateField& Column, std::uint16_t FieldNo,
                         TFieldDefinition& Definition) {
  // Starting from an empty definition keeps values of an earlier use out of the members not set
  // below.
  Definition = TFieldDefinition{};
  SetColumnType(Column, Definition);
  Definition.FieldNo = FieldNo;
  Definition.Name = Cut(Column.FieldName, FieldNameLength);
  Definition.Description = Cut(Column.Description, FieldTextLength);
  Definition.Calculated = 0;
  Definition.CharCase = Column.CharCase;
  Definition.Required = Column.Required ? 1 : 0;
  Definition.DefaultValue = Cut(Column.DefaultText, FieldTextLength);
  Definition.MinValue = Cut(Column.MinimumText, FieldTextLength);
  Definition.MaxValue = Cut(Column.MaximumText, FieldTextLength);
  Definition.Compression = Column.CompressionLevel;
}

bool ApplyColumnChanges(const TCreateField& Column, TFieldDefinition& Definition) {
  bool Changed = false;
  // A DataType of 0 means the clause names no type, and the old type, size and decimals stay
  // together.
  if (Column.DataType != 0) {
    SetColumnType(Column, Definition);
    Changed = true;
  }
  if (!Column.NewFieldName.empty()) {
    Definition.Name = Cut(Column.NewFieldName, FieldNameLength);
    Changed = true;
  }
  // From here on separate Given flags decide, because an empty text or a zero is itself a value
  // one can ask for: an empty description clears the old one.
  if (Column.DescriptionGiven) {
    Definition.Description = Cut(Column.Description, FieldTextLength);
    Changed = true;
  }
  if (Column.CharCaseGiven) {
    Definition.CharCase = Column.CharCase;
    Changed = true;
  }
  if (Column.NullabilityGiven) {
    Definition.Required = Column.Required ? 1 : 0;
    Changed = true;
  }
  if (Column.DefaultGiven) {
    Definition.DefaultValue = Cut(Column.DefaultText, FieldTextLength);
    Changed = true;
  }
  if (Column.MinimumGiven) {
    Definition.MinValue = Cut(Column.MinimumText, FieldTextLength);
    Changed = true;
  }
  if (Column.MaximumGiven) {
    Definition.MaxValue = Cut(Column.MaximumText, FieldTextLength);
    Changed = true;
  }
  if (Column.CompressionGiven) {
    Definition.Compression = Column.CompressionLevel;
    Changed = true;
  }
  // Cleared even when nothing was given, and not counted as a change.
  Definition.Calculated = 0;
  return Changed;
}

void FillIndexDefinition(TDataQuery& Query, const TCreateIndex& Index, const TColumnList& Columns,
                         TIndexDefinition& Definition) {
  // The reset comes first because FillKeyColumns writes only the entries of the columns present.
  // If a column cannot be resolved the error leaves the definition partly filled.
  Definition = TIndexDefinition{};
  Definition.Name = Cut(Index.IndexName, IndexNameLength);
  Definition.Unique = Index.Unique ? 1 : 0;
  Definition.CaseInsensitive = Index.NoCase ? 1 : 0;
  Definition.Compression = Index.Compression;
  FillKeyColumns(Query, Index, Columns, Definition);
}

void FillFullTextDefinition(TDataQuery& Query, const TCreateIndex& TextIndex,
                            const TColumnList& Columns, TIndexDefinition& Definition) {
  Definition = MakeFullTextIndex();
  Definition.Name = FullTextIndexName;
  Definition.Unique = 0;
  Definition.CaseInsensitive = 0;
  Definition.Compression = FullTextCompression;
  Definition.NoKeyStatistics = 1;
  FillKeyColumns(Query, TextIndex, Columns, Definition);
  // This must follow FillKeyColumns, which sets the direction flags from the clause; clearing them
  // earlier would let a descending column through.
  Definition.Descending = 0;
  Definition.DescendingFields.fill(0);
}

void RaiseColumnExpected(TDataQuery& Query, const TCreateField& Column) {
  // There is no index clause to take a position from, so line and column are 0 if the column has
  // no expression node.
  RaiseColumnExpectedAt(Query, Column.Expression.get(), 0, 0, Column.FieldName);
}

}  // namespace vorlex
