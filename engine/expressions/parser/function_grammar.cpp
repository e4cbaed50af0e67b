// Function calls of the expression grammar: the built-in functions with their
// written forms, CASE, and the engine's custom functions.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/parser/node_holder.h"
#include "engine/expressions/parser/parse_options.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/identifier_compare.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// How the arguments of a built-in are written after its name.
enum class TCallForm : std::uint8_t {
  // In these forms eN is the grammar level of that number: e1 is a full OR expression, e5 a sum
  // and e8 a primary. Square brackets mark an optional part, braces a repeated one, and a word
  // beside "," means that either is accepted.
  Aggregate,    // "(" e5 ")", aggregates only
  One,          // "(" e5 ")"
  KeywordPair,  // "(" e5 KW|"," e5 ")"
  CommaPair,    // "(" e5 "," e5 ")"
  Substring,    // "(" e5 FROM|"," e5 [FOR|"," e5] ")"
  Replace,      // "(" e5 WITH|"," e5 IN|"," e5 ")"
  Cast,         // "(" e1 AS|"," type-name ")"
  Trim,         // "(" LEADING|TRAILING|BOTH e8 FROM|"," e5 ")"
  BlankTrim,    // "(" e5 ")" after a made one-blank argument
  Extract,      // "(" part FROM|"," e5 ")"
  RoundTo,      // "(" e5 [TO|"," e8] ")"
  NoArguments,  // [ "(" ")" ]
  Rand,         // [ "(" [ RANGE e5 | e5 ] ")" ]
  If,           // "(" e1 THEN|"," e1 ELSE|"," e1 ")"
  NullIf,       // "(" e1 "," e1 ")"
  Coalesce,     // "(" e1 { "," e1 } ")"
  SearchIn,     // "(" e5 IN|"," e8 ")"
  OneName,      // "(" e8 ")"
  // Has no bracketed argument list, so it is sent to ParseCase before any bracket is looked for.
  Case
};

// One row of the table that drives ParseFunction. Several names may share an operator, as LOWER
// and LCASE do, and then give the same kind of node.
struct TBuiltIn {
  std::string_view Name;
  // For the Trim and Extract forms this is only a starting value, replaced once the word inside
  // the brackets is read.
  TExpOperator Operator;
  TCallForm Form;
  std::uint8_t DataType = 0;      // 0: left to the verifier
  std::int32_t DataSize = 0;      // 0: not set here
  const char* Keyword = nullptr;  // the word of a KeywordPair
};

constexpr std::uint8_t kString = VORLEX_TYPE_ZSTRING;
constexpr std::uint8_t kInt32 = VORLEX_TYPE_INT32;
constexpr std::uint8_t kFloat = VORLEX_TYPE_FLOAT;

// In the order names are tried; the first match wins.
constexpr TBuiltIn kBuiltIns[] = {
    {"SUM", eoSUM, TCallForm::Aggregate},
    {"RUNSUM", eoRUNSUM, TCallForm::Aggregate},
    {"AVG", eoAVG, TCallForm::Aggregate},
    {"STDDEV", eoSTDDEV, TCallForm::Aggregate},
    {"MIN", eoMIN, TCallForm::Aggregate},
    {"MAX", eoMAX, TCallForm::Aggregate},
    {"COUNT", eoCOUNT, TCallForm::Aggregate},
    {"LOWER", eoLOWER, TCallForm::One, kString},
    {"LCASE", eoLOWER, TCallForm::One, kString},
    {"UPPER", eoUPPER, TCallForm::One, kString},
    {"UCASE", eoUPPER, TCallForm::One, kString},
    {"LEFT", eoLEFT, TCallForm::KeywordPair, kString, 0, "FOR"},
    {"RIGHT", eoRIGHT, TCallForm::KeywordPair, kString, 0, "FOR"},
    {"REPEAT", eoREPEAT, TCallForm::KeywordPair, kString, 0, "FOR"},
    {"CONCAT", eoCONCAT, TCallForm::KeywordPair, kString, 0, "WITH"},
    {"LENGTH", eoLENGTH, TCallForm::One, kInt32, 4},
    {"SUBSTRING", eoSUBSTRING, TCallForm::Substring, kString},
    {"REPLACE", eoREPLACE, TCallForm::Replace, kString},
    {"POS", eoPOS, TCallForm::KeywordPair, kInt32, 4, "IN"},
    {"POSITION", eoPOS, TCallForm::KeywordPair, kInt32, 4, "IN"},
    {"OCCURS", eoOCCURS, TCallForm::KeywordPair, kInt32, 4, "IN"},
    {"CAST", eoCAST, TCallForm::Cast},
    {"TRIM", eoTRIMBOTH, TCallForm::Trim, kString},
    {"LTRIM", eoTRIMLEADING, TCallForm::BlankTrim, kString},
    {"RTRIM", eoTRIMTRAILING, TCallForm::BlankTrim, kString},
    {"ALLTRIM", eoTRIMBOTH, TCallForm::BlankTrim, kString},
    {"EXTRACT", eoEXTRACTYEAR, TCallForm::Extract, kInt32, 4},
    {"YEARSFROMMSECS", eoMSECSYEARS, TCallForm::One, kInt32, 4},
    {"DAYSFROMMSECS", eoMSECSDAYS, TCallForm::One, kInt32, 4},
    {"HOURSFROMMSECS", eoMSECSHOURS, TCallForm::One, kInt32, 4},
    {"MINSFROMMSECS", eoMSECSMINS, TCallForm::One, kInt32, 4},
    {"SECSFROMMSECS", eoMSECSSECS, TCallForm::One, kInt32, 4},
    {"MSECSFROMMSECS", eoMSECSMSECS, TCallForm::One, kInt32, 4},
    {"ABS", eoABS, TCallForm::One},
    {"ROUND", eoROUND, TCallForm::RoundTo},
    {"TRUNCATE", eoTRUNCATE, TCallForm::RoundTo},
    {"TRUNC", eoTRUNCATE, TCallForm::RoundTo},
    {"MOD", eoMOD, TCallForm::CommaPair},
    {"ACOS", eoACOS, TCallForm::One, kFloat, 8},
    {"ASIN", eoASIN, TCallForm::One, kFloat, 8},
    {"ATAN", eoATAN, TCallForm::One, kFloat, 8},
    {"COS", eoCOS, TCallForm::One, kFloat, 8},
    {"COT", eoCOT, TCallForm::One, kFloat, 8},
    {"DEGREES", eoDEGREES, TCallForm::One, kFloat, 8},
    {"EXP", eoEXP, TCallForm::One, kFloat, 8},
    {"LOG", eoLOG, TCallForm::One, kFloat, 8},
    {"LOG10", eoLOG10, TCallForm::One, kFloat, 8},
    {"RADIANS", eoRADIANS, TCallForm::One, kFloat, 8},
    {"SIN", eoSIN, TCallForm::One, kFloat, 8},
    {"SQRT", eoSQRT, TCallForm::One, kFloat, 8},
    {"TAN", eoTAN, TCallForm::One, kFloat, 8},
    {"ATAN2", eoATAN2, TCallForm::CommaPair, kFloat, 8},
    {"CEILING", eoCEILING, TCallForm::One, VORLEX_TYPE_INT64, 8},
    {"CEIL", eoCEILING, TCallForm::One, VORLEX_TYPE_INT64, 8},
    {"FLOOR", eoFLOOR, TCallForm::One, VORLEX_TYPE_INT64, 8},
    {"SIGN", eoSIGN, TCallForm::One, kInt32, 4},
    {"PI", eoPI, TCallForm::NoArguments, kFloat, 8},
    {"POWER", eoPOWER, TCallForm::KeywordPair, kFloat, 8, "TO"},
    {"RAND", eoRAND, TCallForm::Rand, kFloat, 8},
    {"IF", eoIF, TCallForm::If},
    {"IFNULL", eoIFNULL, TCallForm::If},
    {"NULLIF", eoNULLIF, TCallForm::NullIf},
    {"CASE", eoCASE, TCallForm::Case},
    {"COALESCE", eoCOALESCE, TCallForm::Coalesce},
    {"TEXTSEARCH", eoTEXTSEARCH, TCallForm::SearchIn, VORLEX_TYPE_BOOL},
    {"TEXTOCCURS", eoTEXTOCCURS, TCallForm::SearchIn, VORLEX_TYPE_UINT16},
    {"LASTAUTOINC", eoLASTAUTOINC, TCallForm::OneName, kInt32, 4},
    {"IDENT_CURRENT", eoIDENTCURRENT, TCallForm::OneName, kInt32, 4},
    {"CURRENT_DATE", eoCURDATE, TCallForm::NoArguments, VORLEX_TYPE_DATE, 4},
    {"CURRENT_TIME", eoCURTIME, TCallForm::NoArguments, VORLEX_TYPE_TIME, 4},
    {"CURRENT_TIMESTAMP", eoCURTIMESTAMP, TCallForm::NoArguments, VORLEX_TYPE_TIMESTAMP, 8},
    {"CURRENT_GUID", eoCURGUID, TCallForm::NoArguments, kString, 39},
};

// The order must match the run of operators that starts at eoEXTRACTYEAR, because the index found
// here is added to that operator. A part added or moved here needs the same change there.
constexpr std::string_view kExtractParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                              "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

// Tries the rows in order and returns a pointer into the constant table, which stays valid while
// the parser moves on to later tokens. Null means that the name is not a built-in.
const TBuiltIn* FindBuiltIn(const std::string& Name) {
  for (const TBuiltIn& BuiltIn : kBuiltIns) {
    if (SameIdentifier(BuiltIn.Name, Name)) return &BuiltIn;
  }
  return nullptr;
}

}  // namespace

// Looks the current name up among the built-ins first, so a custom function with the same name as
// a built-in is never reached. The form in the table row then decides which levels read the
// arguments and which separators stand between them. The arguments are appended in the order they
// are written.
TExpToken* TExpressionGrammar::ParseFunction(TParseOptions Options) {
  const TBuiltIn* BuiltIn = FindBuiltIn(TokenAsString());
  if (BuiltIn == nullptr) return ParseCustomFunction(Options);
  if (BuiltIn->Form == TCallForm::Case) return ParseCase(Options);
  // Checked before a node is made or a token consumed, so the error is raised while the parser
  // still stands on the aggregate's name.
  if (BuiltIn->Form == TCallForm::Aggregate && !Allows(Options, pmAllowAggregates)) {
    InvalidExpressionError(false);
  }
  // The holder owns the node until Release hands it to the caller. An error raised in between
  // therefore leaves no partial tree behind.
  TNodeHolder Node(NewNode(etFUNC, BuiltIn->Operator));
  if (BuiltIn->DataType != 0) Node->DataType = BuiltIn->DataType;
  if (BuiltIn->DataSize != 0) Node->SetDataSize(BuiltIn->DataSize);
  NextToken();

  // Arguments lose the caller's permission for "*", so that a "*" allowed in the surrounding
  // expression does not carry over into a call.
  const TParseOptions Argument = WithoutAllFields(Options);
  auto Add = [&Node](TExpToken* Child) { AppendArgument(Node.Get(), Child); };

  switch (BuiltIn->Form) {
    case TCallForm::NoArguments:
      // The brackets are optional, but an opened one must be closed at once: PI and PI() pass,
      // PI(1) raises.
      if (SkipToken('(')) ErrorIfNotSkipToken(')');
      return Node.Release();
    case TCallForm::Rand:
      // Accepts RAND, RAND(), RAND(10) and RAND(RANGE 10). The last two give the same tree, since
      // the word RANGE is stepped over and not recorded.
      if (SkipToken('(')) {
        if (!CheckToken(')')) {
          if (CheckTokenSymbol("RANGE")) NextToken();
          Add(ParseSum(Argument));
        }
        ErrorIfNotSkipToken(')');
      }
      return Node.Release();
    default:
      break;
  }

  ErrorIfNotSkipToken('(');
  switch (BuiltIn->Form) {
    case TCallForm::Aggregate:
      // COUNT(*) counts rows; no other aggregate takes "*".
      Add(ParseSum(BuiltIn->Operator == eoCOUNT ? WithModifier(Argument, pmAllowAllFields)
                                                : Argument));
      break;
    case TCallForm::One:
      Add(ParseSum(Argument));
      break;
    // The arguments are read at the sum level, which lies below predicates. In POS('b' IN Name)
    // the first argument therefore ends before IN, which is left to act as the separator; a full
    // OR expression would try to read it as an IN predicate.
    case TCallForm::KeywordPair: {
      // Builds the text for the error, such as "FOR or ,". The string must outlive the call that
      // receives its c_str pointer.
      std::string What = BuiltIn->Keyword;
      What.append(" or ,");
      Add(ParseSum(Argument));
      SkipKeywordOrComma(BuiltIn->Keyword, What.c_str());
      Add(ParseSum(Argument));
      break;
    }
    case TCallForm::CommaPair:
      Add(ParseSum(Argument));
      ErrorIfNotSkipToken(',');
      Add(ParseSum(Argument));
      break;
    case TCallForm::Substring:
      Add(ParseSum(Argument));
      SkipKeywordOrComma("FROM", "FROM or ,");
      Add(ParseSum(Argument));
      // The third argument is optional, and nothing is added in its place when it is missing.
      // Later code can tell the two shapes apart by the argument count, two or three.
      if (CheckTokenSymbol("FOR") || CheckToken(',')) {
        NextToken();
        Add(ParseSum(Argument));
      }
      break;
    case TCallForm::Replace:
      Add(ParseSum(Argument));
      SkipKeywordOrComma("WITH", "WITH or ,");
      Add(ParseSum(Argument));
      SkipKeywordOrComma("IN", "IN or ,");
      Add(ParseSum(Argument));
      break;
    case TCallForm::Cast:
      Add(ParseOr(Argument));
      SkipKeywordOrComma("AS", "AS or ,");
      // The type is written into the CAST node itself, with length, precision and scale as
      // arguments 1 and 2. The value must therefore already be in place as argument 0. An unknown
      // type name raises, because Optional is false.
      ParseDataType(Node.Get(), Argument, false);
      break;
    case TCallForm::Trim:
      if (CheckTokenSymbol("LEADING")) {
        Node->TokenOperator = eoTRIMLEADING;
      } else if (CheckTokenSymbol("TRAILING")) {
        Node->TokenOperator = eoTRIMTRAILING;
      } else if (CheckTokenSymbol("BOTH")) {
        Node->TokenOperator = eoTRIMBOTH;
      } else {
        // Raises, so the NextToken below only ever steps over one of the three words.
        ExpectedExpressionError("LEADING, TRAILING, or BOTH", false);
      }
      NextToken();
      Add(ParsePrimary(Argument));
      SkipKeywordOrComma("FROM", "FROM or ,");
      Add(ParseSum(Argument));
      break;
    case TCallForm::BlankTrim: {
      // The trimmed character is a blank, made here as the first argument.
      TExpToken* Blank = GetNewExpToken();
      Add(Blank);
      Blank->TokenType = etCONST;
      Blank->TokenOperator = eoCONST;
      Blank->TokenText = std::string(1, ' ');
      Blank->DataType = VORLEX_TYPE_ZSTRING;
      // One byte for the blank and one for the terminating zero.
      Blank->SetDataSize(2);
      Blank->ValueData[0] = ' ';
      Blank->ValueData[1] = '\0';
      Add(ParseSum(Argument));
      break;
    }
    case TCallForm::Extract: {
      std::size_t Unit = 0;
      while (Unit < std::size(kExtractParts) &&
             !CheckTokenSymbol(std::string(kExtractParts[Unit]))) {
        ++Unit;
      }
      if (Unit == std::size(kExtractParts)) {
        ExpectedExpressionError(
            "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND",
            false);
      }
      // For EXTRACT(MONTH FROM D) the loop stops at index 1, so the operator becomes eoEXTRACTYEAR
      // + 1.
      Node->TokenOperator = static_cast<TExpOperator>(eoEXTRACTYEAR + Unit);
      NextToken();
      SkipKeywordOrComma("FROM", "FROM or ,");
      Add(ParseSum(Argument));
      break;
    }
    case TCallForm::RoundTo:
      Add(ParseSum(Argument));
      // Without a second argument the node keeps just one. When present it is read as a primary,
      // so a computed value needs its own brackets, as in ROUND(X, (N + 1)).
      if (CheckTokenSymbol("TO") || CheckToken(',')) {
        NextToken();
        Add(ParsePrimary(Argument));
      }
      break;
    case TCallForm::If: {
      // IF's branches may hold predicates whatever the caller allows.
      const TParseOptions Branch =
          BuiltIn->Operator == eoIF ? WithModifier(Options, pmAllowExtPredicates) : Argument;
      // The same modifiers serve the condition and both results.
      Add(ParseOr(Branch));
      SkipKeywordOrComma("THEN", "THEN or ,");
      Add(ParseOr(Branch));
      SkipKeywordOrComma("ELSE", "ELSE or ,");
      Add(ParseOr(Branch));
      break;
    }
    case TCallForm::NullIf:
      Add(ParseOr(Argument));
      ErrorIfNotSkipToken(',');
      Add(ParseOr(Argument));
      break;
    case TCallForm::Coalesce:
      // At least one argument is required; the loop takes further ones for as long as a comma
      // follows.
      Add(ParseOr(Argument));
      while (SkipToken(',')) Add(ParseOr(Argument));
      break;
    case TCallForm::SearchIn:
      // Read at the sum level so that IN stays the separator, as in the KeywordPair form.
      Add(ParseSum(Argument));
      SkipKeywordOrComma("IN", "IN or ,");
      Add(ParsePrimary(Argument));
      break;
    case TCallForm::OneName:
      Add(ParsePrimary(Argument));
      break;
    // The forms without required brackets have already returned above.
    default:
      break;
  }
  ErrorIfNotSkipToken(')');
  return Node.Release();
}

// Returns null with nothing consumed when the engine does not know the name, so the caller can
// still read the identifier as something else. Otherwise the node takes its result type from the
// definition at once.
TExpToken* TExpressionGrammar::ParseCustomFunction(TParseOptions Options) {
  const TFunctionDefinition* Definition = DataEngine().GetFunctionDefinitionByName(TokenAsString());
  if (Definition == nullptr) return nullptr;
  TNodeHolder Node(NewNode(etFUNC, eoCUSTOMFUNC));
  Node->DataType = Definition->ResultType;
  Node->SubType = Definition->ResultSubType;
  Node->SetDataSize(GetDefaultDataSize(Definition->ResultType, Definition->ResultSubType));
  NextToken();
  ErrorIfNotSkipToken('(');
  // Exactly the declared number of arguments.
  for (int Index = 0; Index < Definition->ParamCount; ++Index) {
    // With two declared parameters, F(A) fails here for lack of a comma, and F(A, B, C) fails at
    // the closing bracket. A function without parameters still needs its empty brackets.
    if (Index > 0) ErrorIfNotSkipToken(',');
    AppendArgument(Node.Get(), ParseOr(WithoutAllFields(Options)));
  }
  ErrorIfNotSkipToken(')');
  return Node.Release();
}

// Builds a node with two lists, conditions as argument 0 and results as argument 1, paired by
// position. The results hold one entry more than the conditions, the ELSE value. CASE X WHEN 1
// THEN 'a' WHEN 2 THEN 'b' END gives the conditions X=1 and X=2 and the results 'a', 'b' and NULL.
TExpToken* TExpressionGrammar::ParseCase(TParseOptions Options) {
  const TParseOptions Inner = WithoutAllFields(Options);
  TNodeHolder Node(NewNode(etFUNC, eoCASE));
  NextToken();
  // CASE value WHEN ... compares the value with each WHEN; the bare form
  // takes each WHEN as a condition.
  TNodeHolder Operand;
  if (!CheckTokenSymbol("WHEN")) Operand.Reset(ParseOr(Inner));
  TExpToken* OptionNode = NewNode(etFUNC, eoCASEOPTION);
  // Both lists are attached while still empty, so that the holder of the CASE node also covers
  // whatever is added to them if a later parse raises.
  PlaceArgument(Node.Get(), 0, OptionNode);
  TExpToken* Results = NewNode(etFUNC, eoCASERESULT);
  PlaceArgument(Node.Get(), 1, Results);
  // Requires at least one WHEN; the loop below would otherwise accept none.
  if (!CheckTokenSymbol("WHEN")) ExpectedExpressionError("WHEN", false);
  while (CheckTokenSymbol("WHEN")) {
    NextToken();
    if (Operand.Get() != nullptr) {
      TExpToken* Equal = NewNode(etBINARY, eoEQ);
      AppendArgument(OptionNode, Equal);
      Equal->TokenText = std::string(1, '=');
      // Every comparison gets its own copy of the operand, because a node in the tree belongs to a
      // single parent.
      Equal->LeftToken = CopyExpressionTokens(Operand.Get());
      Equal->RightToken = ParseOr(Inner);
    } else {
      AppendArgument(OptionNode, ParseOr(Inner));
    }
    if (!CheckTokenSymbol("THEN")) ExpectedExpressionError("THEN", false);
    NextToken();
    AppendArgument(Results, ParseOr(Inner));
  }
  if (CheckTokenSymbol("ELSE")) {
    NextToken();
    AppendArgument(Results, ParseOr(Inner));
  } else {
    // A CASE without ELSE yields NULL when no condition holds. Adding it explicitly keeps the last
    // result the fallback in both spellings.
    TExpToken* Null = NewNode(etCONST, eoCONST);
    AppendArgument(Results, Null);
    Null->TokenText = std::string("NULL");
    Null->ValueIsNull = true;
  }
  if (!CheckTokenSymbol("END")) ExpectedExpressionError("END", false);
  NextToken();
  return Node.Release();
}

}  // namespace vorlex
