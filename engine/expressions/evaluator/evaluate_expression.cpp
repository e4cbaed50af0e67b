// The walk over an expression tree: constants, operators, column nodes, the
// extended predicates (LIKE, IN, sub-select IN, BETWEEN), the aggregates'
// per-row values, the conditional forms and CAST. The built-in functions are
// handed to their groups.
#include "engine/expressions/evaluator/evaluate_expression.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/expressions/evaluator/evaluator_table_services.h"
#include "engine/expressions/evaluator/function_evaluation.h"
#include "engine/expressions/evaluator/in_list_set.h"
#include "engine/expressions/operators/evaluate_operators.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/strings/pattern_match.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

using namespace evaluator;

namespace {

// Room of the conversion work buffer: the longest fixed value plus a string
// of 512 characters and its terminator.
constexpr std::int32_t ConvertWorkSize = 513;

// BLOB counts as text here, so memo columns take part in joining with + and in the string
// comparison.
bool IsStringClass(std::uint8_t Type) {
  return Type == VORLEX_TYPE_ZSTRING || Type == VORLEX_TYPE_BLOB;
}

// AND and OR stop at the left side when it decides the result; the right subtree is then not
// evaluated, so its column callbacks do not run and its errors do not arise.
void EvaluateBinaryNode(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken& Left = *Token.LeftToken;
  TExpToken& Right = *Token.RightToken;
  switch (Token.TokenOperator) {
    case eoAND:
      Context.Evaluate(Left);
      if (ReadWord(Left) == 0) {
        WriteWord(Token, 0);
        return;
      }
      Context.Evaluate(Right);
      break;
    case eoOR:
      Context.Evaluate(Left);
      if (ReadWord(Left) != 0) {
        // The left word is passed on as it is, so a true result is any value other than 0 and
        // readers must test it that way.
        WriteWord(Token, ReadWord(Left));
        return;
      }
      Context.Evaluate(Right);
      break;
    default:
      Context.Evaluate(Left);
      Context.Evaluate(Right);
      if (Token.TokenOperator == eoADD && IsStringClass(Left.DataType) &&
          IsStringClass(Right.DataType)) {
        // The joined length can differ for each record, so the node is sized from the evaluated
        // operands before EvaluateBinary writes the text.
        EnsureDataSize(Token, JoinedSize(Left, Right));
        Token.Scale = 0;
      }
      break;
  }
  EvaluateBinary(Token.TokenOperator, Left, Right, Token, Context.LocaleID);
}

void EvaluateCompareNode(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken& Left = *Token.LeftToken;
  TExpToken& Right = *Token.RightToken;
  Context.Evaluate(Left);
  Context.Evaluate(Right);
  // The left operand's type alone picks the path. PartialLength, CaseInsensitive and the string
  // rules apply only when it is text; otherwise the ordinary operator code compares the two.
  if (IsStringClass(Left.DataType))
    EvaluateCompare(Token.TokenOperator, static_cast<std::uint16_t>(Token.PartialLength),
                    Token.CaseInsensitive, Left, Right, Token, Context.LocaleID);
  else
    EvaluateBinary(Token.TokenOperator, Left, Right, Token, Context.LocaleID);
}

bool EvaluateLike(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken& Value = Argument(Token, 1);
  TExpToken& Pattern = Argument(Token, 2);
  Context.Evaluate(Value);
  Context.Evaluate(Pattern);
  // The escape argument is read without being evaluated, so its value must already be in the node,
  // as with a constant. Without a third argument a zero character is passed.
  const char Escape = ArgumentCount(Token) >= 3 ? Argument(Token, 3).ValueData[0] : '\0';
  // A NULL on either side counts as no match, and the caller negates afterwards, so NOT LIKE with
  // a NULL operand gives true.
  if (Value.ValueIsNull || Pattern.ValueIsNull) return false;
  const std::string ValueText(TextOf(Value));
  const std::string PatternText(TextOf(Pattern));
  return LikeString(Context.LocaleID, ValueText.c_str(), PatternText.c_str(), Escape);
}

void EvaluateExtBinaryNode(TExpToken& Token, const TEvaluationContext& Context) {
  bool Result = false;
  switch (Token.TokenOperator) {
    case eoLIKE:
    case eoNOTLIKE:
      Result = EvaluateLike(Token, Context);
      if (Token.TokenOperator == eoNOTLIKE) Result = !Result;
      break;
    case eoIN:
    case eoNOTIN: {
      TExpToken& Value = Argument(Token, 1);
      Context.Evaluate(Value);
      const int Count = ArgumentCount(Token);
      if (Count < 2) return;  // nothing compared: the node keeps its data
      // The prepared set is optional: the cast gives null when the node has no aid or one of
      // another kind. Contains returns whether it could decide, and puts the answer in Result;
      // when it cannot, the items are compared one by one.
      const auto* Set = dynamic_cast<const TInListSet*>(Token.Aid.get());
      if (Set != nullptr && Set->Contains(Value, Context.LocaleID, Result)) {
        if (Token.TokenOperator == eoNOTIN) Result = !Result;
        break;
      }
      // The node itself holds each comparison's outcome. For 5 IN (3, 5, 9) the first item writes
      // 0, the second a non-zero word, and the loop ends before 9 is evaluated. Result is taken
      // from that last word.
      for (int N = 2; N <= Count; ++N) {
        TExpToken& Item = Argument(Token, N);
        Context.Evaluate(Item);
        EvaluateBinary(eoEQ, Value, Item, Token, Context.LocaleID);
        if (ReadWord(Token) != 0) break;
      }
      Result = ReadWord(Token) != 0;
      if (Token.TokenOperator == eoNOTIN) Result = !Result;
      break;
    }
    case eoSUBIN:
    case eoNOTSUBIN: {
      TExpToken& SubQuery = Argument(Token, 2);
      const TEvaluatorTableServices* Services = EvaluatorTableServices();
      // The outer value is not evaluated here; the service reads it through the node and the
      // context. If the service is not installed HasRows is false, making IN false and NOT IN
      // true.
      const bool HasRows =
          Services != nullptr && Services->SubSelectHasRows != nullptr &&
          Services->SubSelectHasRows(SubQuery.OwnerQuery, Token, Context.RecordBuffer,
                                     Context.UserData, Context.FieldCallback, Context.LocaleID);
      Result = Token.TokenOperator == eoSUBIN ? HasRows : !HasRows;
      break;
    }
    case eoBETWEEN:
    case eoNOTBETWEEN: {
      TExpToken& Value = Argument(Token, 1);
      TExpToken& Low = Argument(Token, 2);
      TExpToken& High = Argument(Token, 3);
      Context.Evaluate(Value);
      Context.Evaluate(Low);
      Context.Evaluate(High);
      // Both bounds are inclusive, and the node serves as scratch space. For 7 BETWEEN 1 AND 5 the
      // first test holds, the second then overwrites the node with 0, and the result is false; for
      // a value below Low the second test is skipped.
      EvaluateBinary(eoGE, Value, Low, Token, Context.LocaleID);
      if (ReadWord(Token) != 0) EvaluateBinary(eoLE, Value, High, Token, Context.LocaleID);
      Result = ReadWord(Token) != 0;
      if (Token.TokenOperator == eoNOTBETWEEN) Result = !Result;
      break;
    }
    default:
      // Leaves without reaching WriteBool, so an operator not listed above does not change the
      // node's data.
      return;
  }
  WriteBool(Token, Result);
}

void EvaluateFieldNode(TExpToken& Token, const TEvaluationContext& Context) {
  if (Context.FieldCallback == nullptr)
    RaiseEngineError(VORLEX_SQLPARSE, {.Message = "Internal error: Column \"" + Token.FieldName +
                                                  "\" specified illegally"});
  Context.FieldCallback(Context.UserData, Context.RecordBuffer, Token);
}

// Evaluates argument Index and assigns it to the node.
void AssignArgument(TExpToken& Token, int Index, const TEvaluationContext& Context) {
  TExpToken& Source = Argument(Token, Index);
  Context.Evaluate(Source);
  EvaluateExpression(Token, Source);
}

// Argument 1 lists the conditions and argument 2 the results, paired by index. Conditions are
// evaluated in order up to the first true one, and only its result is evaluated. One result more
// than conditions is the ELSE: with two conditions, a third result.
void EvaluateCase(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken& Options = Argument(Token, 1);
  TExpToken& Results = Argument(Token, 2);
  const int Conditions = ArgumentCount(Options);
  for (int I = 1; I <= Conditions; ++I) {
    TExpToken& Condition = Argument(Options, I);
    Context.Evaluate(Condition);
    if (ReadWord(Condition) != 0) {
      TExpToken& Result = Argument(Results, I);
      Context.Evaluate(Result);
      EvaluateExpression(Token, Result);
      return;
    }
  }
  if (ArgumentCount(Results) == Conditions + 1) {
    TExpToken& Else = Argument(Results, Conditions + 1);
    Context.Evaluate(Else);
    EvaluateExpression(Token, Else);
  }
}

void EvaluateFunctionNode(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator) {
    case eoSUM:
    case eoRUNSUM:
    case eoCOUNT:
    case eoMIN:
    case eoMAX:
    case eoAVG:
    case eoSTDDEV: {
      TExpToken& Source = Argument(Token, 1);
      Context.Evaluate(Source);
      // The node only receives this record's value of its argument; nothing is accumulated here.
      Token.CopyValue(&Source);
      return;
    }
    case eoCAST:
      AssignArgument(Token, 1, Context);
      return;
    case eoIF: {
      TExpToken& Condition = Argument(Token, 1);
      Context.Evaluate(Condition);
      // Only the chosen branch is evaluated, so an error in the other one cannot arise.
      AssignArgument(Token, ReadWord(Condition) != 0 ? 2 : 3, Context);
      return;
    }
    case eoIFNULL: {
      TExpToken& Value = Argument(Token, 1);
      Context.Evaluate(Value);
      // This form has three arguments: the tested value, the result when it is NULL and the result
      // when it is not.
      AssignArgument(Token, Value.ValueIsNull ? 2 : 3, Context);
      return;
    }
    case eoCOALESCE: {
      const int Count = ArgumentCount(Token);
      for (int N = 1; N <= Count; ++N) {
        TExpToken& Value = Argument(Token, N);
        Context.Evaluate(Value);
        if (!Value.ValueIsNull) {
          EvaluateExpression(Token, Value);
          return;
        }
      }
      SetNullZeroed(Token);
      return;
    }
    case eoNULLIF: {
      TExpToken& First = Argument(Token, 1);
      TExpToken& Second = Argument(Token, 2);
      // The third argument is a work node that takes the comparison's outcome, so the result
      // node's buffer is not overwritten by a truth value.
      TExpToken& Work = Argument(Token, 3);
      Context.Evaluate(First);
      Context.Evaluate(Second);
      // The work node does not pass through EvaluateExpressionToken, which clears this flag for
      // other nodes, so a NULL from an earlier record has to be cleared by hand.
      Work.ValueIsNull = false;
      EvaluateBinary(eoEQ, First, Second, Work, Context.LocaleID);
      if (ReadWord(Work) != 0) {
        SetNullZeroed(Token);
      } else {
        // The copy carries the first value's NULL flag: NULLIF(NULL, 1) is NULL.
        Token.ValueIsNull = false;
        Token.CopyValue(&First);
      }
      return;
    }
    case eoCASE:
      EvaluateCase(Token, Context);
      return;
    case eoCASEOPTION:
    case eoCASERESULT:
      // EvaluateCase reaches into these lists directly. When such a list is evaluated as a node of
      // its own, its items are computed but the list gets no value.
      for (TExpToken* Item : Token.Arguments)
        if (Item != nullptr) Context.Evaluate(*Item);
      return;
    case eoCUSTOMFUNC:
      EvaluateCustomFunction(Token, Context.RecordBuffer, Context.UserData, Context.FieldCallback,
                             Context.LocaleID);
      return;
    default:
      break;
  }
  // Each group answers whether it took the operator, and the first to accept ends the search. The
  // table group comes last and gives no answer, so it also receives operators that no group
  // claimed.
  if (EvaluateStringFunction(Token, Context)) return;
  if (EvaluateNumericFunction(Token, Context)) return;
  if (EvaluateDateFunction(Token, Context)) return;
  EvaluateTableFunction(Token, Context);
}

}  // namespace

void EvaluateExpressionToken(TExpToken& Token, void* RecordBuffer, std::intptr_t UserData,
                             pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  const TEvaluationContext Context{RecordBuffer, UserData, FieldCallback, LocaleID};
  Token.ValueClipped = false;
  switch (Token.TokenType) {
    // These nodes already hold their value from when the tree was built, so their NULL flag is
    // left alone.
    case etNULL:
    case etCONST:
    case etTUPLE:
      return;
    case etUNARY:
      // Here and in the cases below the flag must be cleared before the work: the same tree serves
      // many records, and EvaluateExpression only sets it, so one NULL would otherwise stick for
      // later records.
      Token.ValueIsNull = false;
      Context.Evaluate(*Token.LeftToken);
      EvaluateUnary(Token.TokenOperator, *Token.LeftToken, Token);
      return;
    case etBINARY:
      Token.ValueIsNull = false;
      EvaluateBinaryNode(Token, Context);
      return;
    case etCOMPARE:
      Token.ValueIsNull = false;
      EvaluateCompareNode(Token, Context);
      return;
    case etEXTBINARY:
      Token.ValueIsNull = false;
      EvaluateExtBinaryNode(Token, Context);
      return;
    case etFIELD:
      Token.ValueIsNull = false;
      EvaluateFieldNode(Token, Context);
      return;
    case etFUNC:
      Token.ValueIsNull = false;
      EvaluateFunctionNode(Token, Context);
      return;
  }
}

void EvaluateExpression(TExpToken& Target, const TExpToken& Source) {
  if (Source.ValueIsNull) {
    Target.ValueIsNull = true;
    // A BLOB target may have no buffer yet; one byte gives ZeroValue something to clear.
    if (Target.DataType == VORLEX_TYPE_BLOB) EnsureDataSize(Target, 1);
    ZeroValue(Target);
  } else if (Source.DataType == VORLEX_TYPE_BLOB || Target.DataType == VORLEX_TYPE_BLOB) {
    if (Target.DataType == VORLEX_TYPE_ZSTRING) {
      EnsureDataSize(Target, Target.DataSize);
      const std::int32_t Count =
          std::clamp(std::min(Source.DataSize, Target.DataSize), 0, Source.ValueBufferSize);
      if (Count > 0)
        std::memcpy(Target.ValueData, Source.ValueData, static_cast<std::size_t>(Count));
      // The last byte of the target's size is kept for the terminator. A 20-byte memo assigned to
      // a target of size 11 copies 11 bytes, then index 10 becomes zero, leaving 10 characters.
      if (Target.DataSize > 0) Target.ValueData[Target.DataSize - 1] = '\0';
    } else {
      // Here the bytes are taken unconverted and the node is sized by the source, not by its own
      // declared size.
      EnsureDataSize(Target, std::max(Source.DataSize, 0));
      const std::int32_t Count = std::min(Source.DataSize, Source.ValueBufferSize);
      if (Count > 0)
        std::memcpy(Target.ValueData, Source.ValueData, static_cast<std::size_t>(Count));
    }
  } else {
    // The whole source is converted, and the buffer holds the whole target
    // as well as the longest text a conversion writes.
    const std::int32_t SourceCount = std::clamp(Source.DataSize, 0, Source.ValueBufferSize);
    // A 20-byte source for a 30-byte target gets 513 + 1 = 514 bytes and stays on the stack; a
    // 2000-byte source needs 2001 and goes to the heap.
    const std::int32_t Room =
        std::max({ConvertWorkSize, SourceCount, Target.DataSize, std::int32_t{64}}) + 1;
    // Ordinary values convert in a buffer on the stack: filters assign for
    // every record and should not allocate for it.
    std::array<char, 1024> Local;
    std::vector<char> Large;
    char* Work = Local.data();
    if (Room > static_cast<std::int32_t>(Local.size())) {
      Large.resize(static_cast<std::size_t>(Room));
      Work = Large.data();
    }
    // The stack buffer starts uninitialised. Clearing all of Room puts a terminator after copied
    // text and keeps stray bytes out of the target.
    std::memset(Work, 0, static_cast<std::size_t>(Room));
    if (SourceCount > 0) std::memcpy(Work, Source.ValueData, static_cast<std::size_t>(SourceCount));
    // The conversion takes 16-bit sizes; longer texts (joined or repeated)
    // pass as the largest one so that a same-type copy is not cut short.
    const auto Size16 = [](std::int32_t Size) {
      // Clamping matters because a plain cast would wrap: a length of 70000 passes as 65535, not
      // as 4464.
      return static_cast<std::uint16_t>(std::clamp<std::int32_t>(Size, 0, 0xFFFF));
    };
    // The conversion rewrites Work in place, so the source node keeps its value and type for other
    // uses.
    const bool Converted =
        ConvertExpression(Source.DataType, Size16(SourceCount), Source.Scale, Target.DataType,
                          Size16(Target.DataSize), Target.Scale, Work);
    if (Converted) {
      EnsureDataSize(Target, Target.DataSize);
      const std::int32_t Count = std::min(Target.DataSize, Target.ValueBufferSize);
      if (Count > 0) std::memcpy(Target.ValueData, Work, static_cast<std::size_t>(Count));
      // Text that fills the whole target loses its last byte to the terminator, so the stored
      // string always ends inside the buffer.
      if (Target.DataType == VORLEX_TYPE_ZSTRING && Count > 0) Target.ValueData[Count - 1] = '\0';
    } else {
      SetNullZeroed(Target);
    }
  }
  // Reduces any non-zero word, such as one passed on by OR, to the form WriteBool stores. It also
  // runs after a NULL assignment, where the zeroed value stays false.
  if (Target.DataType == VORLEX_TYPE_BOOL) WriteBool(Target, ReadWord(Target) != 0);
}

}  // namespace vorlex
