// The items of a parsed query's clauses: result columns, INSERT and UPDATE
// targets and values, column and index definitions, ORDER BY and GROUP BY
// items. Each is a plain record owned by its query's list; each stores its
// query and owns its expression trees. Fields marked "working" are filled by
// preparation and execution, not by the parser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/model/sql_enums.h"
#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TDataCursor;
class TDataQuery;
class TSourceTable;
struct TFieldDefinition;

// One column of a SELECT.
struct TResultField {
  explicit TResultField(TDataQuery* AQuery) : Query(AQuery) {}

  // Stores the source column name; while the result name is empty and the
  // name is not "*", the name becomes the result name as well.
  void SetFieldName(const std::string& Name);

  TDataQuery* Query;
  TSourceTable* SourceTable = nullptr;  // working
  std::string SourceFieldName;
  std::uint16_t SourceFieldNumber = 0;  // working
  std::string TableQualifier;           // the alias written before the column
  std::uint8_t DataType = 0;            // working
  std::uint8_t SubType = 0;             // working
  std::uint16_t DataSize = 0;           // working
  std::uint8_t Scale = 0;               // working
  // Working: the type the result table stores (an aggregate's own result
  // type; the column's type otherwise).
  std::uint8_t ResultDataType = 0;
  std::uint8_t ResultSubType = 0;
  std::uint16_t ResultDataSize = 0;
  // The AS name, else the column name, else empty.
  std::string ResultName;
  // True until an AS name is given.
  bool ResultNameIsDefault = true;
  std::uint16_t ResultFieldNumber = 0;  // working
  bool IsExpression = false;
  TResultCalculation Calculation = rcNone;
  std::uint16_t CountFieldNumber = 0;  // working: hidden count column of AVG and STDDEV
  std::uint16_t SumFieldNumber = 0;    // working: hidden sum column of STDDEV
  bool CountAll = false;               // working: COUNT(*)
  // A hidden column computing one aggregate of an expression column.
  bool IsHiddenAggregate = false;
  // For a hidden column: the aggregate node of the visible column's tree
  // whose value this column computes (a link into that tree, not owned).
  TExpToken* AggregateNode = nullptr;
  bool ExpressionContainsAggregates = false;
  std::string ExpressionText;  // as written
  TTreePtr Expression;
  TTreePtr AsNameExpression;
};

// A target column of INSERT or UPDATE. "*" stands for all columns in table
// order (INSERT without a column list).
struct TUpdateField {
  explicit TUpdateField(TDataQuery* AQuery) : Query(AQuery) {}

  TDataQuery* Query;
  std::string FieldName;
  std::string TableQualifier;
  std::string ExpressionText;  // as written
  TTreePtr Expression;
  // Working: the column's physical definition and the target cursor it was
  // looked up through, so that a prepared statement's rows find it without
  // a lookup each. The cursor keeps its table, and so the definitions, open
  // for as long as the query that owns both.
  const TDataCursor* ColumnCursor = nullptr;
  std::uint16_t ColumnNumber = 0;
  const TFieldDefinition* Column = nullptr;
};

// What the verification of a lone constant value (a bound parameter) saw:
// the value's kind, type, size and nullness beside its column's type, its
// bytes packed in Types (0 when nothing was seen).
struct TVerifiedValueShape {
  std::uint64_t Types = 0;
  std::int32_t DataSize = 0;

  bool operator==(const TVerifiedValueShape&) const = default;
};

// An INSERT value or the value of an UPDATE assignment.
struct TUpdateValue {
  explicit TUpdateValue(TDataQuery* AQuery) : Query(AQuery) {}

  TDataQuery* Query;
  std::string ExpressionText;  // as written
  TTreePtr Expression;
  // Working: the shape the last verification passed unchanged, so that a
  // value bound again in the same shape is not verified again.
  TVerifiedValueShape VerifiedShape;
};

// A column of CREATE TABLE or ALTER TABLE.
struct TCreateField {
  explicit TCreateField(TDataQuery* AQuery) : Query(AQuery) {}

  TDataQuery* Query;
  std::string FieldName;
  std::string NewFieldName;  // REDEFINE old new
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
  std::uint16_t DataSize = 0;
  std::uint8_t Scale = 0;
  std::string Description;
  bool DescriptionGiven = false;
  bool Required = false;  // NOT NULL
  bool NullabilityGiven = false;
  std::uint8_t CharCase = 0;  // 0 no change, 1 lower, 2 upper
  bool CharCaseGiven = false;
  std::uint8_t CompressionLevel = 0;
  bool CompressionGiven = false;
  std::string MinimumText;
  bool MinimumGiven = false;
  std::string MaximumText;
  bool MaximumGiven = false;
  std::string DefaultText;
  bool DefaultGiven = false;
  bool Add = false;
  bool Redefine = false;
  bool Drop = false;
  std::uint16_t AtPosition = 0;  // 0 = not given
  std::string ExpressionText;    // as written
  TTreePtr Expression;           // the name and type
  TTreePtr SecondNameExpression;
  bool IfExists = false;
  bool IfNotExists = false;
};

// A column of an index definition.
struct TCreateIndexField {
  explicit TCreateIndexField(TDataQuery* AQuery) : Query(AQuery) {}

  TDataQuery* Query;
  std::string FieldName;
  bool Descending = false;
  std::string ExpressionText;  // as written
  TTreePtr Expression;
};

// An index of CREATE TABLE, ALTER TABLE or CREATE INDEX.
struct TCreateIndex {
  explicit TCreateIndex(TDataQuery* AQuery) : Query(AQuery) {}
  ~TCreateIndex() { FreeIndexFields(); }
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  // Frees the index columns, last to first.
  void FreeIndexFields();

  TDataQuery* Query;
  std::string IndexName;  // empty for a primary key
  std::vector<std::unique_ptr<TCreateIndexField>> Fields;
  bool Unique = false;
  bool NoCase = false;
  std::uint8_t Compression = 0;  // 0 none, 1 DUPBYTE, 2 TRAILBYTE, 3 FULL
  bool Add = false;
  bool Redefine = false;
  bool Drop = false;
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};

// An ORDER BY item: a column, or a column number.
struct TOrderByField {
  explicit TOrderByField(TDataQuery* AQuery) : Query(AQuery) {}

  TDataQuery* Query;
  std::string FieldName;
  std::string TableQualifier;
  std::uint16_t FieldNumber = 0;  // for an item written as a column number
  bool Descending = false;
  std::string ExpressionText;  // as written, with ASC or DESC
  TTreePtr Expression;
};

// A GROUP BY item: a column, or a column number.
struct TGroupByField {
  explicit TGroupByField(TDataQuery* AQuery) : Query(AQuery) {}

  TDataQuery* Query;
  std::string FieldName;
  std::string TableQualifier;
  std::uint16_t FieldNumber = 0;
  std::string ExpressionText;  // as written
  TTreePtr Expression;
};

// Frees the items of a list last to first; the list is left empty.
template <typename T>
void FreeItemsLastToFirst(std::vector<std::unique_ptr<T>>& List) {
  while (!List.empty()) List.pop_back();
}

}  // namespace vorlex
