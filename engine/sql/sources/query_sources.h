// What a query knows and does through its source tables: opening and
// refreshing them, finding a table by alias or by column, the questions on
// the join tree, reading joined rows from the driver, the alias-set analysis
// that tells which tables an expression touches, and the field callbacks
// through which join filters and scan expressions read source columns.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/strings/plan_texts.h"

namespace vorlex {

class TDataQuery;
class TSourceTable;
class TJoin;

// --- Opening ---------------------------------------------------------------------
// Numbers the tables 1, 2, ... and opens them (writable when the query asks
// for a live result or changes data); the query takes the first table's
// locale unless a LOCALE clause gave one.
void OpenSourceTables(TDataQuery& Query);
// The tables of LASTAUTOINC and IDENT_CURRENT, read-only.
void OpenExtraTables(TDataQuery& Query);
// Refreshes every source cursor and writes "Tables Involved" when a plan is
// generated.
void RefreshSourceTables(TDataQuery& Query);
// Refreshes the extra tables; one without a cursor raises 11950.
void RefreshExtraTables(TDataQuery& Query);

// --- Finding tables ------------------------------------------------------------------
// The first table with that alias (file-name comparison), or the first table
// for an empty alias; null when none.
TSourceTable* FindSourceTable(const TDataQuery& Query, const std::string& Alias);
// The table of a column: with a qualifier among the tables of that alias,
// else among all; "*" (or an empty column when allowed) gives the first
// candidate table. FieldNumber receives the column's physical number.
TSourceTable* FindSourceTableForField(const TDataQuery& Query, const std::string& Table,
                                      const std::string& Column, std::uint16_t& FieldNumber,
                                      bool AllowEmptyColumn);

// --- Join tree questions --------------------------------------------------------------
TSourceTable* GetParentTable(const TDataQuery& Query, TJoinType Type, const TSourceTable* Table);
bool IsTargetOfInnerJoin(const TDataQuery& Query, const TSourceTable* Table);
// From Table up through inner-join parents, some table is the target of a
// join of that type.
bool IsTargetOfOuterJoin(const TDataQuery& Query, TJoinType Type, const TSourceTable* Table);
// Some join other than Join, of a type other than Cartesian, targets Table.
bool IsTargetOfJoin(const TDataQuery& Query, const TJoin* Join, const TSourceTable* Table);
// The root of Table's tree.
TSourceTable* GetDriverTable(const TDataQuery& Query, TSourceTable* Table);

// --- Reading joined rows from the driver ---------------------------------------------
// A column-free scan condition that is false means no rows at all.
bool QueryFirstRecordRead(TDataQuery& Query);
bool QueryNextRecordRead(TDataQuery& Query);

// --- Alias sets ("a;b": the correlation names an expression reads) --------------------
// Combines two sets; false on a conflict (then Result is empty).
bool EvaluateAliases(const std::string& A, const std::string& B, std::string& Result);
// Whether Token combines several tables in a way no join condition can
// express; Aliases receives the tables it reads. Resolves each column's
// source table, field number and alias into its node on the way.
bool ContainsMultipleDataSources(TDataQuery& Query, std::string& Aliases, TExpToken* Token);
// Whether Token holds a comparison of columns of two different tables.
bool ContainsJoins(TDataQuery& Query, TExpToken* Token);

// --- Conditions the reductions move --------------------------------------------------
void AddWhereExpressionTokens(TDataQuery& Query, TExpToken* Token);
void AddScanTokens(TDataQuery& Query, TExpToken* Token);
void AddTempScanTokens(TDataQuery& Query, TExpToken* Token);

// --- Evaluation over the current source rows ------------------------------------------
// The condition's boolean value for the current rows (false for NULL).
bool EvaluateConditionForRows(TDataQuery& Query, TExpToken& Condition);
// The query's locale for comparisons.
std::int32_t QueryLocaleID(const TDataQuery& Query);
// The evaluator's field callbacks: a column node with a source table reads
// that table's current record; one without reads as NULL. Always true.
bool EvaluateExpressionFieldData(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node);
bool EvaluateResetFieldData(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node);

}  // namespace vorlex

namespace vorlex {

// --- Tree surgery for the reductions -------------------------------------------------
// Takes the node out of its slot (the slot becomes null) and returns it with
// no parent.
TExpToken* DetachToken(TExpToken*& Slot);
// After both operands of the binary node in Slot were reduced: one taken
// out makes the node its remaining operand; both taken out free the node.
// True when the node itself is gone.
bool CloseOverGaps(TExpToken*& Slot, bool LeftTakenOut, bool RightTakenOut);
// The comparison operators =, <>, >, <, >=, <=.
bool IsComparisonToken(const TExpToken* Token);
// A comparison with columns on both sides.
bool IsColumnComparison(const TExpToken* Token);

}  // namespace vorlex

namespace vorlex {

// A filter tree for Table's cursor from a condition on Table's columns:
// column-free parts folded, its column nodes reading the cursor's record.
// Owned by the caller.
TExpToken* BuildSourceFilterTree(TDataQuery& Query, TExpToken* Condition);

}  // namespace vorlex

namespace vorlex {

// Raises a preparation error through the statement's verifier (11949) at
// the node's position, or at the table reference's.
[[noreturn]] void RaiseVerifierError(TDataQuery& Query, TExpToken* Node,
                                     const std::string& Message);
[[noreturn]] void RaiseVerifierErrorAt(TDataQuery& Query, const TSourceTable& Table,
                                       const std::string& Message);

}  // namespace vorlex
