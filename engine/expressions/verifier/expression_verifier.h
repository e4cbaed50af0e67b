// The type verifier of expression trees: walks a parsed tree bottom-up,
// resolves column references through a callback, checks every operand against
// the types its operator accepts and settles each node's data type, subtype,
// size and scale. On the way it turns string literals compared with dates and
// times into date and time constants, sizes CAST targets and, on request,
// rewrites bare boolean conditions into "x = TRUE". Filters and the SQL engine
// run it after parsing; the evaluator relies on the types it settles.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/verifier/type_sets.h"

namespace vorlex {

// Resolves a column node: fills FieldNumber, DataType, SubType, DataSize and
// Scale and answers true, or false when the column does not exist.
using TVerifierFieldCallback = bool (*)(void* UserValue, TExpToken* Column);

// What the verifier needs of the SQL engine for LASTAUTOINC and IDENT_CURRENT:
// when the field callback's user value is a query, a source table of that
// query, appended to its list of function source tables (which opens and
// frees it) and named with SetTableName. Filters have none.
class TVerifierQueryServices {
 public:
  virtual ~TVerifierQueryServices() = default;
  // Whether the user value is an SQL query.
  virtual bool IsQuery(void* UserValue) = 0;
  // A new source table of the query, registered and named; never null.
  virtual void* CreateFunctionSourceTable(void* Query, const std::string& TableName) = 0;
};

class TExpressionVerifier {
 public:
  explicit TExpressionVerifier(void* Owner);
  virtual ~TExpressionVerifier() = default;
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  void* GetOwner() const { return FOwner; }

  // Set by the owner before use, as for the parser: 10051, the database and
  // table names and "filter expression" for filters.
  std::uint16_t ErrorCode = 0;
  std::string ContextDatabaseName;
  std::string ContextTableName;
  std::string ContextName;
  // The SQL engine's services; null for filters.
  TVerifierQueryServices* QueryServices = nullptr;

  void SetFieldCallback(void* UserValue, TVerifierFieldCallback Callback);
  void* GetFieldUserValue() const { return FFieldUserValue; }

  // Verifies the whole tree in place. Transform enables the boolean rewrite;
  // AllowNull lets untyped (NULL) operands pass the type checks. Filters pass
  // true, true. An error leaves the tree partly annotated.
  void VerifyExpression(TExpToken* Root, bool Transform, bool AllowNull);
  void VerifyNextToken(TExpToken* Node, TExpToken* Parent, bool Transform, bool AllowNull);

  // Passes when AllowNull is set and the node is untyped, or when its data
  // type is in DataTypes and its subtype in SubTypes; raises otherwise.
  void CheckTypes(TExpToken* Node, const TTypeSet& DataTypes, const TTypeSet& SubTypes,
                  bool AllowNull);
  void CheckTypes(TExpToken* Node, const TTypePair& Pair, bool AllowNull) {
    CheckTypes(Node, Pair.DataTypes, Pair.SubTypes, AllowNull);
  }
  void CheckUnaryTypes(TExpOperator Operator, TExpToken* Node, bool AllowNull);
  void CheckBinaryTypes(TExpOperator Operator, TExpToken* Left, TExpToken* Right, bool AllowNull);
  void CheckArgumentTypes(TExpToken* First, TExpToken* Second, bool AllowNull);
  void CheckCastTypes(TExpToken* Source, TExpToken* Cast, bool AllowNull);

  void CheckStringTypes(TExpToken* Node, bool AllowNull);
  void CheckBlobTypes(TExpToken* Node, bool AllowNull);
  void CheckStringNumericDateTimeTypes(TExpToken* Node, bool AllowNull);
  void CheckBooleanTypes(TExpToken* Node, bool AllowNull);
  void CheckNumericTypes(TExpToken* Node, bool AllowNull);
  void CheckNumericDateTimeTypes(TExpToken* Node, bool AllowNull);
  void CheckIntegerTypes(TExpToken* Node, bool AllowNull);
  void CheckDateTimeTypes(TExpToken* Node, bool AllowNull);

  void CheckFieldTokenType(TExpToken* Node);
  void CheckConstantTokenType(TExpToken* Node);
  void CheckFieldConstantTokenType(TExpToken* Node);

  void VerifyMultipleExpressions(const std::string& Name, int First, TExpToken* Node,
                                 bool Transform, bool AllowNull);
  void TransformBooleanExpression(TExpToken* Node, bool Transform);
  void VerifyDataTypeToken(TExpToken* Cast);
  void VerifyDateTimeLiteral(TExpToken* Node, TExpToken* Other);

  static std::uint8_t GetUnaryResultDataType(TExpOperator Operator, std::uint8_t Operand);
  static std::uint8_t GetUnaryResultSubType(TExpOperator Operator, std::uint8_t OperandSubType);
  static std::uint8_t GetBinaryResultDataType(TExpOperator Operator, std::uint8_t Left,
                                              std::uint8_t Right);
  static std::uint8_t GetBinaryResultSubType(TExpOperator Operator, std::uint8_t LeftType,
                                             std::uint8_t LeftSubType, std::uint8_t RightType,
                                             std::uint8_t RightSubType);

  [[noreturn]] void ExpectedTypesError(TExpToken* Node, const TTypeSet& DataTypes,
                                       const TTypeSet& SubTypes);
  [[noreturn]] void ExpectedTokenTypesError(TExpToken* Node, TExpTokenTypeSet Kinds);
  [[noreturn]] void ExpectedExpressionError(TExpToken* Node, const std::string& What);
  [[noreturn]] void GeneralError(std::int32_t Line, std::int32_t Column,
                                 const std::string& Message);
  [[noreturn]] void GeneralError(TExpToken* Node, const std::string& Message);

 private:
  void VerifyUnary(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyBinary(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyExtBinary(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyFunction(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyAggregate(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyStringFunction(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyNumericFunction(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyConditional(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyCast(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyExtract(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyTextSearch(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyIdentity(TExpToken* Node, bool Transform, bool AllowNull);
  void VerifyCustomFunction(TExpToken* Node, bool Transform, bool AllowNull);
  // Verifies argument Index when present; returns it (or null).
  TExpToken* VerifyArgument(TExpToken* Node, int Index, bool Transform, bool AllowNull);
  // The node's own argument Index, raising when the parser left none.
  TExpToken* RequireArgument(TExpToken* Node, int Index);

  void* FOwner;
  void* FFieldUserValue = nullptr;
  TVerifierFieldCallback FFieldCallback = nullptr;
};

}  // namespace vorlex
