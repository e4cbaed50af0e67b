// Clauses the definition statements share: IF [NOT] EXISTS, column
// definitions with their attributes and literals, column names and the
// constant strings that are evaluated while the statement is read.
#include <cstring>
#include <limits>
#include <memory>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

namespace {

// Words a DEFAULT, MIN or MAX literal may be.
constexpr std::string_view kLiteralWords[] = {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                              "CURRENT_GUID", "TRUE",         "FALSE"};

// Limits a size to 0 through 65535 before narrowing. A plain cast would wrap 70000 to 4464; here
// it becomes 65535, and -1 becomes 0.
std::uint16_t ClampedSize(std::int32_t Size) {
  if (Size < 0) return 0;
  if (Size > std::numeric_limits<std::uint16_t>::max())
    return std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::uint16_t>(Size);
}

}  // namespace

bool TSqlParser::ParseIfExists() {
  if (!IsWord("IF")) return false;
  P.NextToken();
  SkipWord("EXISTS");
  return true;
}

bool TSqlParser::ParseIfNotExists() {
  if (!IsWord("IF")) return false;
  P.NextToken();
  SkipWord("NOT");
  SkipWord("EXISTS");
  return true;
}

// The caller's Tree takes ownership of the parsed node, while the name is returned as a separate
// string. No parse options are passed, so a table qualifier is not enabled here.
std::string TSqlParser::ParseColumnName(TTreePtr& Tree) {
  // A primary only: what follows a name (a type, NOT NULL, ASC) is never
  // part of it.
  Tree.reset(P.ParseExpression8(0));
  V.CheckFieldTokenType(Tree.get());
  return Tree->FieldName;
}

// Reads a column name and its data type, which may be absent when TypeRequired is false. The
// name's node is also passed to the type parser and then holds the type, so the field name is
// taken from it first.
void TSqlParser::ParseCreateColumnExpression(TCreateField& Field, bool TypeRequired) {
  const std::int32_t Start = P.TokenOffset();
  Field.FieldName = ShortString(ParseColumnName(Field.Expression));
  TExpToken* Node = Field.Expression.get();
  if (P.ParseDataTypeExpression(Node, 0, !TypeRequired)) {
    // Length and scale must be integer constants; their verification gives
    // the type node its size and scale.
    for (int Index = 1; Index <= 2; ++Index) {
      // Argument 1 is the length and argument 2 the scale; a type written without one of them has
      // no node there.
      TExpToken* Argument = Node->GetArgumentExpToken(Index);
      if (Argument == nullptr) continue;
      V.CheckConstantTokenType(Argument);
      V.VerifyNextToken(Argument, Node, false, false);
    }
    V.VerifyDataTypeToken(Node);
    Field.DataType = Node->DataType;
    Field.SubType = Node->SubType;
    switch (Node->DataType) {
      case VORLEX_TYPE_ZSTRING:
        // The stored size is one less than the node's: 21 becomes 20. A node size of 0 gives -1,
        // which ClampedSize turns into 0.
        Field.DataSize = ClampedSize(Node->DataSize - 1);
        break;
      case VORLEX_TYPE_BCD:
        Field.Scale = Node->Scale;
        break;
      case VORLEX_TYPE_BYTES:
      case VORLEX_TYPE_VARBYTES:
        Field.DataSize = ClampedSize(Node->DataSize);
        break;
      default:
        break;
    }
  }
  // Start lies before the name, so this text covers the name and any type that followed it.
  Field.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
}

// Reads the optional attributes in one fixed order, so one written too early or too late is left
// for the caller: after "DEFAULT 0 NOT NULL" the word NOT is still unread. The Given flags record
// that a clause was written, whatever value it set. Field.FieldName must be filled already,
// because a key or unique attribute copies it.
void TSqlParser::ParseCreateColumnAttributes(TCreateField& Field) {
  if (IsWord("DESCRIPTION")) {
    P.NextToken();
    Field.Description = ParseDescriptionText();
    Field.DescriptionGiven = true;
  }
  if (IsWord("NOT")) {
    P.NextToken();
    SkipWord("NULL");
    Field.Required = true;
    Field.NullabilityGiven = true;
  } else if (IsWord("NULLABLE")) {
    P.NextToken();
    Field.Required = false;
    Field.NullabilityGiven = true;
  }
  if (IsWord("PRIMARY") || IsWord("UNIQUE")) {
    // A key or unique attribute on a column becomes an index of the query with that column as its
    // single field. A UNIQUE index takes the column's name, while for PRIMARY KEY neither a name
    // nor the Unique flag is set here.
    auto Owned = std::make_unique<TCreateIndex>(&FQuery);
    TCreateIndex& Index = *Owned;
    FQuery.CreateIndexes().push_back(std::move(Owned));
    // Taken while PRIMARY or UNIQUE is still the current word, so the index remembers where its
    // clause began.
    Index.Line = P.GetCurLine();
    Index.Column = P.GetCurColumn();
    if (IsWord("PRIMARY")) {
      P.NextToken();
      SkipWord("KEY");
    } else {
      P.NextToken();
      Index.IndexName = Field.FieldName;
      Index.Unique = true;
    }
    auto Column = std::make_unique<TCreateIndexField>(&FQuery);
    Column->FieldName = Field.FieldName;
    Column->ExpressionText = Field.FieldName;
    Index.Fields.push_back(std::move(Column));
  }
  if (IsWord("DEFAULT")) {
    P.NextToken();
    ParseValidityCheck(feDefault, Field.DefaultText);
    Field.DefaultGiven = true;
  }
  if (IsWord("MIN") || IsWord("MINIMUM")) {
    P.NextToken();
    ParseValidityCheck(feMinimum, Field.MinimumText);
    Field.MinimumGiven = true;
  }
  if (IsWord("MAX") || IsWord("MAXIMUM")) {
    P.NextToken();
    ParseValidityCheck(feMaximum, Field.MaximumText);
    Field.MaximumGiven = true;
  }
  if (IsWord("CHARCASE")) {
    P.NextToken();
    if (IsWord("UPPER")) {
      Field.CharCase = 2;
    } else if (IsWord("LOWER")) {
      Field.CharCase = 1;
    } else if (IsWord("NOCHANGE")) {
      Field.CharCase = 0;
    } else {
      P.ExpectedExpressionError("UPPER, LOWER, or NOCHANGE", false);
    }
    P.NextToken();
    Field.CharCaseGiven = true;
  }
  if (IsWord("COMPRESS")) {
    P.NextToken();
    // The bound passed is 255, the largest value the byte can hold, so the cast fits the range
    // asked for.
    Field.CompressionLevel =
        static_cast<std::uint8_t>(ParseBoundedInteger(std::numeric_limits<std::uint8_t>::max()));
    Field.CompressionGiven = true;
  }
}

// Stores the literal as text without evaluating it. Type also indexes kWhat, so the order of its
// messages must match the enumeration values of default, minimum and maximum.
void TSqlParser::ParseValidityCheck(TFieldExpressionType Type, std::string& Text) {
  static const char* const kWhat[] = {"default expression", "minimum expression",
                                      "maximum expression"};
  std::string Sign;
  if (P.CheckToken('-') || P.CheckToken('+')) {
    Sign = P.TokenText();
    P.NextToken();
    // Any one token follows a sign; only the end of the text is refused.
    if (P.AtEnd()) P.ExpectedExpressionError(kWhat[Type], false);
  } else if (!IsAnyWord(kLiteralWords) && !P.TokenIsString() && P.TokenClass() != tcInteger &&
             P.TokenClass() != tcDecimal) {
    P.ExpectedExpressionError(kWhat[Type], false);
  }
  // The sign is joined directly to its token, so "- 5" is stored as "-5".
  Text = ShortString(Sign + P.TokenAsString());
  P.NextToken();
}

// Takes whatever single token comes next, quoted or not; only the end of the text is refused.
std::string TSqlParser::ParseDescriptionText() {
  if (P.AtEnd()) P.ExpectedExpressionError("String", false);
  std::string Text = ShortString(P.TokenAsString());
  P.NextToken();
  return Text;
}

// The name must be a symbol but is dropped, so nothing later can refer to it.
void TSqlParser::SkipConstraintName() {
  if (!IsWord("CONSTRAINT")) return;
  P.NextToken();
  if (!P.TokenIsSymbol()) P.ExpectedExpressionError("constraint name", false);
  P.NextToken();
}

// Returns true for descending; with no direction word it consumes nothing and returns false.
bool TSqlParser::ParseSortDirection() {
  if (IsWord("ASC") || IsWord("ASCENDING")) {
    P.NextToken();
  } else if (IsWord("DESC") || IsWord("DESCENDING")) {
    P.NextToken();
    return true;
  }
  return false;
}

// Parses a whole expression and demands that it be constant and of a string type. The value is
// read only after verification, and the result is a copy because the tree is freed on return. A
// null value gives an empty string, just as an empty one does.
std::string TSqlParser::ParseConstantString() {
  TTreePtr Tree(P.ParseExpression1(0));
  V.CheckConstantTokenType(Tree.get());
  V.VerifyExpression(Tree.get(), false, false);
  V.CheckStringTypes(Tree.get(), false);
  const TExpToken& Constant = *Tree;
  if (Constant.ValueIsNull || Constant.ValueData == nullptr || Constant.DataSize <= 0) return {};
  // DataSize bounds the search for the terminating zero: with a size of 6, "abc" followed by a
  // zero yields three characters, and data without a zero yields six.
  const std::size_t Limit = static_cast<std::size_t>(Constant.DataSize);
  return std::string(Constant.ValueData, strnlen(Constant.ValueData, Limit));
}

}  // namespace vorlex
