// The string functions: case mapping, SUBSTRING, REPLACE, POS, OCCURS, the
// trims, LENGTH, LEFT, RIGHT, REPEAT and CONCAT. They never fail; a result
// that comes out empty is NULL except for UPPER, LOWER and CONCAT.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/expressions/evaluator/function_evaluation.h"
#include "engine/expressions/operators/evaluate_operators.h"
#include "engine/expressions/values/value_readers.h"
#include "engine/expressions/verifier/string_result_limit.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/strings/c_strings.h"

namespace vorlex::evaluator {

namespace {

std::int32_t IntegerOf(const TExpToken& Token) {
  return ConvertToInteger(Token.DataType, Token.ValueData);
}

// A NUL-terminated copy of a value's text.
std::string TextCopy(const TExpToken& Token) {
  return std::string(TextOf(Token));
}

// Gives the node Size bytes and writes Text (at most Size - 1 characters)
// with its terminator; an empty result makes the node NULL.
void SetTextResult(TExpToken& Token, std::int64_t Size, std::string_view Text,
                   bool EmptyIsNull = true) {
  if (Size > std::numeric_limits<std::int32_t>::max())
    throw std::length_error("string function result too long");
  EnsureDataSize(Token, static_cast<std::int32_t>(std::max<std::int64_t>(Size, 1)));
  const std::size_t Count = std::min(Text.size(), static_cast<std::size_t>(Token.DataSize - 1));
  if (Count > 0) std::memcpy(Token.ValueData, Text.data(), Count);
  std::memset(Token.ValueData + Count, 0, static_cast<std::size_t>(Token.DataSize) - Count);
  if (EmptyIsNull && Count == 0) Token.ValueIsNull = true;
}

// A string function may not build a text longer than the bound unless its
// source was already that long (REPLACE on a long memo).
void CheckResultLength(std::int64_t Length, std::size_t SourceLength) {
  if (Length >
      std::max<std::int64_t>(MaxStringFunctionResult, static_cast<std::int64_t>(SourceLength)))
    throw std::length_error("string function result too long");
}

void EvaluateAll(TExpToken& Token, const TEvaluationContext& Context) {
  for (TExpToken* Item : Token.Arguments)
    if (Item != nullptr) Context.Evaluate(*Item);
}

void Substring(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken& Source = Argument(Token, 1);
  TExpToken& StartArg = Argument(Token, 2);
  Context.Evaluate(Source);
  Context.Evaluate(StartArg);
  const std::string_view Text = TextOf(Source);
  const std::int64_t Start = std::max<std::int64_t>(IntegerOf(StartArg), 1);
  std::int64_t Count = static_cast<std::int64_t>(Text.size()) - Start + 1;
  if (ArgumentCount(Token) >= 3) {
    TExpToken& LengthArg = Argument(Token, 3);
    Context.Evaluate(LengthArg);
    Count = std::min<std::int64_t>(Count, IntegerOf(LengthArg));
  }
  Count = std::max<std::int64_t>(Count, 0);
  const std::string_view Part = Count == 0 ? std::string_view()
                                           : Text.substr(static_cast<std::size_t>(Start - 1),
                                                         static_cast<std::size_t>(Count));
  SetTextResult(Token, Count + 1, Part);
}

void Replace(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken& SearchFor = Argument(Token, 1);
  TExpToken& Replacement = Argument(Token, 2);
  TExpToken& Searched = Argument(Token, 3);
  Context.Evaluate(Searched);
  Context.Evaluate(Replacement);
  Context.Evaluate(SearchFor);
  const std::string SearchText = TextCopy(SearchFor);
  const std::string ReplaceText = TextCopy(Replacement);
  const std::string Text = TextCopy(Searched);
  // The length in 64 bits: a long text with many long replacements must not
  // wrap into a short buffer.
  std::int64_t Length = static_cast<std::int64_t>(Text.size());
  if (!SearchText.empty() && SearchText != ReplaceText)
    Length += static_cast<std::int64_t>(OccursString(SearchText.c_str(), Text.c_str())) *
              (static_cast<std::int64_t>(ReplaceText.size()) -
               static_cast<std::int64_t>(SearchText.size()));
  CheckResultLength(Length, Text.size());
  std::string Result(static_cast<std::size_t>(Length) + 1, '\0');
  ReplaceString(SearchText.c_str(), ReplaceText.c_str(), Text.c_str(), Result.data());
  SetTextResult(Token, Length + 1, std::string_view(Result.c_str()));
}

void PosOrOccurs(TExpToken& Token, const TEvaluationContext& Context) {
  EvaluateAll(Token, Context);
  const TExpToken& SearchFor = Argument(Token, 1);
  const TExpToken& Searched = Argument(Token, 2);
  std::int32_t Result = 0;
  if (!Searched.ValueIsNull) {
    const std::string SearchText = SearchFor.ValueIsNull ? std::string() : TextCopy(SearchFor);
    const std::string Text = TextCopy(Searched);
    Result = Token.TokenOperator == eoPOS ? PosString(SearchText.c_str(), Text.c_str())
                                          : OccursString(SearchText.c_str(), Text.c_str());
  }
  WriteInt32(Token, Result);
}

void Trim(TExpToken& Token, const TEvaluationContext& Context) {
  const char Character = Argument(Token, 1).ValueData[0];
  TExpToken& Source = Argument(Token, 2);
  Context.Evaluate(Source);
  Token.CopyValue(&Source);
  TerminateText(Token);
  switch (Token.TokenOperator) {
    case eoTRIMLEADING:
      LeftTrimString(Token.ValueData, Character);
      break;
    case eoTRIMTRAILING:
      RightTrimString(Token.ValueData, Character);
      break;
    default:
      TrimString(Token.ValueData, Character);
      break;
  }
  if (Token.ValueData[0] == '\0') Token.ValueIsNull = true;
}

void LeftOrRight(TExpToken& Token, const TEvaluationContext& Context) {
  EvaluateAll(Token, Context);
  const std::string_view Text = TextOf(Argument(Token, 1));
  const std::int64_t N = std::max<std::int64_t>(IntegerOf(Argument(Token, 2)), 0);
  const std::size_t Count = std::min(static_cast<std::size_t>(N), Text.size());
  const std::string_view Part =
      Token.TokenOperator == eoLEFT ? Text.substr(0, Count) : Text.substr(Text.size() - Count);
  // The size follows the count, but never beyond what the text can fill: a
  // huge count must not allocate room that stays empty.
  SetTextResult(Token, static_cast<std::int64_t>(Count) + 1, Part);
}

void Repeat(TExpToken& Token, const TEvaluationContext& Context) {
  EvaluateAll(Token, Context);
  const std::string_view Text = TextOf(Argument(Token, 1));
  const std::int64_t N = std::max<std::int64_t>(IntegerOf(Argument(Token, 2)), 0);
  // Sized by the text actually repeated (a short value in a wide column
  // needs no room for the rest); nothing to repeat is the empty result
  // whatever the count.
  const std::int64_t Length = Text.empty() ? 0 : N * static_cast<std::int64_t>(Text.size());
  CheckResultLength(Length, Text.size());
  std::string Result;
  Result.reserve(static_cast<std::size_t>(Length));
  for (std::int64_t K = 0; K < N && !Text.empty(); ++K) Result.append(Text);
  SetTextResult(Token, Length + 1, Result);
}

}  // namespace

bool EvaluateStringFunction(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator) {
    case eoUPPER:
    case eoLOWER: {
      TExpToken& Source = Argument(Token, 1);
      Context.Evaluate(Source);
      Token.CopyValue(&Source);
      std::string Text(TextOf(Token));
      if (Token.TokenOperator == eoUPPER)
        OSUpperString(Context.LocaleID, Text);
      else
        OSLowerString(Context.LocaleID, Text);
      std::memcpy(Token.ValueData, Text.data(), Text.size());
      return true;
    }
    case eoSUBSTRING:
      Substring(Token, Context);
      return true;
    case eoREPLACE:
      Replace(Token, Context);
      return true;
    case eoPOS:
    case eoOCCURS:
      PosOrOccurs(Token, Context);
      return true;
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
      Trim(Token, Context);
      return true;
    case eoLENGTH: {
      TExpToken& Source = Argument(Token, 1);
      Context.Evaluate(Source);
      WriteInt32(Token, Source.ValueIsNull ? 0 : static_cast<std::int32_t>(TextOf(Source).size()));
      return true;
    }
    case eoLEFT:
    case eoRIGHT:
      LeftOrRight(Token, Context);
      return true;
    case eoREPEAT:
      Repeat(Token, Context);
      return true;
    case eoCONCAT: {
      EvaluateAll(Token, Context);
      const TExpToken& First = Argument(Token, 1);
      const TExpToken& Second = Argument(Token, 2);
      EnsureDataSize(Token, JoinedSize(First, Second));
      Token.Scale = 0;
      EvaluateBinary(eoADD, First, Second, Token, Context.LocaleID);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorlex::evaluator
