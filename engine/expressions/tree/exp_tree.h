// Services on whole expression trees: deep copy, free, compare, operand
// reversal, node swapping, AND-joining, searches and printing a tree as text.
#pragma once

#include <string>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// Deep copy (null for null); argument nodes are copied too, null arguments stay null.
TExpToken* CopyExpressionTokens(const TExpToken* Root);
// Frees the whole tree depth-first and sets Root to null; null is accepted.
void FreeExpressionTokens(TExpToken*& Root);
// Structural equality of two trees (both null: equal).
bool CompareExpressionTokens(const TExpToken* A, const TExpToken* B);

// Swaps > with < and >= with <=.
void ReverseBinaryOperator(TExpToken* Token);
// Exchanges the left and right operands.
void ReverseBinaryTokens(TExpToken* Token);
// Both: "5 < x" becomes "x > 5".
void ReverseBinaryTokenOperator(TExpToken* Token);
// A takes B's operand slot in B's parent and B takes A's slot in A's parent;
// both parent links must be set.
void SwitchTokens(TExpToken* A, TExpToken* B);
// Joins Condition to the tree with AND (or makes it the root of an empty tree).
void AddTokens(TExpToken*& Root, TExpToken* Condition);

bool ContainsFields(const TExpToken* Token);
bool ContainsConstants(const TExpToken* Token);
bool ContainsFieldsOutsideAggregates(const TExpToken* Token);
bool ContainsNots(const TExpToken* Token);
bool ContainsTextSearch(const TExpToken* Token);
bool ContainsAggregates(const TExpToken* Token);

// The first column node in pre-order; null if none.
TExpToken* GetFieldToken(TExpToken* Token);
// The first aggregate function; null if none.
TExpToken* GetAggregateToken(TExpToken* Token);
// The node that stands last in the text among a unary or binary node's operands.
TExpToken* GetLeftMostToken(TExpToken* Token);

// eoSUM, eoRUNSUM, eoCOUNT, eoMIN, eoMAX, eoAVG or eoSTDDEV for the name; else eoNOTDEFINED.
TExpOperator GetOperatorForAggregate(const std::string& Name);
bool IsAggregateOperator(TExpOperator Operator);
bool IsCaseInsensitiveToken(const TExpToken* Token);
bool IsCaseInsensitiveField(const TExpToken* Token);
bool IsTextSearchFunc(const TExpToken* Token);

// The tree written back as expression text (empty for null).
void BuildExpressionLiteral(const TExpToken* Root, std::string& Out);

}  // namespace vorlex
