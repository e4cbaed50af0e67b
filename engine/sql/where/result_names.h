// Names of result columns: the default and unique names a SELECT gives its
// columns, and the look-ups of a result column by name or by expression.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/tree/exp_token.h"
#include "engine/sql/model/sql_enums.h"

namespace vorlex {

class TDataQuery;
struct TResultField;

// Longest result column name.
inline constexpr std::size_t MaxResultNameLength = 60;

// "<Base>_<Number>", the base cut from the left so that the whole keeps
// within 60 characters.
std::string AppendUniqueFieldID(const std::string& Base, int Number);
// The name of the result column at Index: the column correlation name (its
// rightmost 60 characters), else the source name behind the aggregate's
// prefix ("Sum Of x"), else "Expression" ("Sum Of Expr"); numbered while it
// is "RecordID", "RecordHash" or the name of an earlier column (ignoring
// case).
std::string GetUniqueResultName(const TDataQuery& Query, std::size_t Index,
                                const std::string& SourceName, const std::string& Alias,
                                TResultCalculation Calculation);

// With a qualifier: the first column (aggregates only when included) of
// that qualifier whose source column is Name; without: the first whose
// source column or result name is Name. Number receives its result number.
const TResultField* FindResultField(const TDataQuery& Query, bool IncludeAggregates,
                                    const std::string& Name, std::uint16_t& Number,
                                    const std::string& Qualifier);
// Turns an aggregate node into a reference to the result column that
// computes it: its name, result number and stored type; the aggregate's
// arguments are freed.
void MakeResultColumnReference(TExpToken& Node, const TResultField& Field);
// The first column whose expression equals Token.
const TResultField* FindResultAggregateFieldForExpression(const TDataQuery& Query,
                                                          const TExpToken* Token);

}  // namespace vorlex
