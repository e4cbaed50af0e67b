// The query's working field and index definitions (held by its prepared
// query) and how parsed column and index definitions fill them. Field definitions are numbered from
// 1; the index definitions are 32 slots: 0 the primary index, 1 to 30 the secondary indexes, 31 the
// full-text index "Sys Text".
//
// An index column name is resolved against a list of field definitions in
// order: at each definition a name equal to it without regard to case gives
// that definition's field number, else the name "RecordID" gives -1 and
// "RecordHash" gives -2, else the next definition is tried. A name that
// resolves to nothing is the verifier's error (11949) for a column expected
// at the index column.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

class TDataQuery;
class TTableDefinitions;
struct TCreateField;
struct TCreateIndex;
struct TFieldDefinition;
struct TIndexDefinition;

// The definitions index column names are resolved against.
using TColumnList = std::vector<const TFieldDefinition*>;

// The table Query's preparation builds (TPreparedQuery::Definitions).
TTableDefinitions& WorkingDefinitions(const TDataQuery& Query);

// The query's working field definitions in order.
TColumnList WorkingColumns(TDataQuery& Query);

// A column as CREATE TABLE and ALTER ... ADD define it: type, subtype, the
// declared size of string, bytes and variable-bytes types, the scale of BCD,
// FieldNo, name (60 characters at most), description (100), not calculated,
// character case, Required, default, minimum and maximum texts (100 each)
// and BLOB compression.
void FillFieldDefinition(const TCreateField& Column, std::uint16_t FieldNo,
                         TFieldDefinition& Definition);

// REDEFINE: each part the column gives (data type, new name, description,
// character case, nullability, default, minimum, maximum, compression)
// replaces the definition's; the field number stays and Calculated is
// cleared. True when any part was given.
bool ApplyColumnChanges(const TCreateField& Column, TFieldDefinition& Definition);

// Name, unique, NOCASE, key compression and the key columns of an index
// clause, resolved against Columns. 11949 for an unknown column or more key
// columns than an index holds.
void FillIndexDefinition(TDataQuery& Query, const TCreateIndex& Index, const TColumnList& Columns,
                         TIndexDefinition& Definition);

// The full-text index over the TEXT INDEX columns resolved against Columns:
// "Sys Text", not unique, ascending, case-sensitive, key compression 3, no
// key statistics.
void FillFullTextDefinition(TDataQuery& Query, const TCreateIndex& TextIndex,
                            const TColumnList& Columns, TIndexDefinition& Definition);

// The verifier's error for a column expected at the column definition's
// name (an ALTER change naming a missing column).
[[noreturn]] void RaiseColumnExpected(TDataQuery& Query, const TCreateField& Column);

}  // namespace vorlex
