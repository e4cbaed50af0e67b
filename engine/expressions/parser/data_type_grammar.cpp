// SQL type names, as CAST and the column definitions of SQL statements write them.
#include <cstdint>
#include <string_view>

#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/parser/node_holder.h"
#include "engine/expressions/parser/parse_options.h"
#include "engine/expressions/tree/identifier_compare.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// What may follow a type name.
enum class TTypeSuffix : std::uint8_t {
  None,
  Identity,       // optional IDENTITY (auto-increment)
  PrecisionPair,  // optional "(" precision "," scale ")"
  Length          // required "(" length ")"
};

// One accepted spelling of a type, with the type and subtype it stores in the node and what the
// parser looks for after the name.
struct TTypeName {
  std::string_view Name;
  std::uint8_t DataType;
  std::uint8_t SubType;
  TTypeSuffix Suffix = TTypeSuffix::None;
};

// Searched from the top, and the first match wins. Synonyms are separate rows, so a change to
// DECIMAL has to be repeated for NUMERIC.
constexpr TTypeName kTypeNames[] = {
    {"SMALLINT", VORLEX_TYPE_INT16, 0},
    {"WORD", VORLEX_TYPE_UINT16, 0},
    {"INTEGER", VORLEX_TYPE_INT32, 0, TTypeSuffix::Identity},
    {"INT", VORLEX_TYPE_INT32, 0, TTypeSuffix::Identity},
    {"LARGEINT", VORLEX_TYPE_INT64, 0},
    {"AUTOINC", VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC},
    {"DECIMAL", VORLEX_TYPE_BCD, 0, TTypeSuffix::PrecisionPair},
    {"NUMERIC", VORLEX_TYPE_BCD, 0, TTypeSuffix::PrecisionPair},
    {"FLOAT", VORLEX_TYPE_FLOAT, 0, TTypeSuffix::PrecisionPair},
    {"MONEY", VORLEX_TYPE_FLOAT, VORLEX_SUBTYPE_MONEY},
    {"CHARACTER", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_FIXED, TTypeSuffix::Length},
    {"CHAR", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_FIXED, TTypeSuffix::Length},
    {"VARCHAR", VORLEX_TYPE_ZSTRING, 0, TTypeSuffix::Length},
    {"WIDECHAR", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_UNICODE, TTypeSuffix::Length},
    {"GUID", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_GUID},
    {"BYTES", VORLEX_TYPE_BYTES, 0, TTypeSuffix::Length},
    {"BINARY", VORLEX_TYPE_BYTES, 0, TTypeSuffix::Length},
    {"VARBYTES", VORLEX_TYPE_VARBYTES, 0, TTypeSuffix::Length},
    {"VARBINARY", VORLEX_TYPE_VARBYTES, 0, TTypeSuffix::Length},
    {"DATE", VORLEX_TYPE_DATE, 0},
    {"TIME", VORLEX_TYPE_TIME, 0},
    {"TIMESTAMP", VORLEX_TYPE_TIMESTAMP, 0},
    {"BOOLEAN", VORLEX_TYPE_BOOL, 0},
    {"BOOL", VORLEX_TYPE_BOOL, 0},
    {"BIT", VORLEX_TYPE_BOOL, 0},
    {"BLOB", VORLEX_TYPE_BLOB, 0},
    {"LONGVARBINARY", VORLEX_TYPE_BLOB, 0},
    {"LONGVARCHAR", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO},
    {"MEMO", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO},
    {"GRAPHIC", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_GRAPHIC},
};

}  // namespace

bool TExpressionGrammar::ParseDataType(TExpToken* Node, TParseOptions Options, bool Optional) {
  const TTypeName* Type = nullptr;
  if (CheckToken(static_cast<char>(tcIdentifier))) {
    const std::string Name = TokenAsString();
    for (const TTypeName& Candidate : kTypeNames) {
      if (SameIdentifier(Candidate.Name, Name)) {
        Type = &Candidate;
        break;
      }
    }
  }
  // No token has been consumed yet, so an optional type that is absent leaves the parser where it
  // was. The error call does not return; Type is read right after it.
  if (Type == nullptr) {
    if (Optional) return false;
    ExpectedExpressionError("SQL data type", false);
  }
  Node->DataType = Type->DataType;
  Node->SubType = Type->SubType;
  NextToken();
  // Sizes are read as primaries, so a bare sign is refused, and "*" cannot stand for a size.
  const TParseOptions Size = WithoutAllFields(Options);
  switch (Type->Suffix) {
    case TTypeSuffix::None:
      break;
    case TTypeSuffix::Identity:
      if (CheckTokenSymbol("IDENTITY")) {
        // INTEGER IDENTITY ends with the same type and subtype as AUTOINC.
        Node->SubType = VORLEX_SUBTYPE_AUTOINC;
        NextToken();
      }
      break;
    case TTypeSuffix::PrecisionPair:
      // The whole pair may be missing, but once the bracket is open both numbers are required:
      // DECIMAL and DECIMAL(10,2) parse, DECIMAL(10) is an error.
      if (SkipToken('(')) {
        // Sizes go to argument 1 and, for a scale, argument 2. Argument 0 is not touched here, so
        // whatever the caller keeps there stays.
        PlaceArgument(Node, 1, ParsePrimary(Size));
        ErrorIfNotSkipToken(',');
        PlaceArgument(Node, 2, ParsePrimary(Size));
        ErrorIfNotSkipToken(')');
      }
      break;
    case TTypeSuffix::Length:
      // Unlike the precision pair, the length has no default: VARCHAR without brackets is an
      // error.
      ErrorIfNotSkipToken('(');
      PlaceArgument(Node, 1, ParsePrimary(Size));
      ErrorIfNotSkipToken(')');
      break;
  }
  return true;
}

}  // namespace vorlex
