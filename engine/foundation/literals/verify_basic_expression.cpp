/*
 * Sends a text to the check for its data type, after accepting an empty text for every type. A
 * type without a case of its own is accepted unchecked, so a new type is restricted only once it
 * gets a case here.
 */
#include "engine/foundation/literals/verify_basic_expression.h"

#include "engine/foundation/literals/validators.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// Compares under locale 0 ignoring case, so "current_date" matches.
bool IsWord(const std::string& Text, const char* Word) {
  return OSCompareStrings(0, std::string_view(Text), std::string_view(Word), 0, true) == 0;
}

}  // namespace

bool VerifyBasicExpression(const std::string& Text, std::uint16_t DataType) {
  if (Text.empty()) return true;
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING:
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return true;
    case VORLEX_TYPE_DATE:
      return IsWord(Text, "CURRENT_DATE") || IsADate(Text);
    case VORLEX_TYPE_BLOB:
      // Only a non-empty text gets this far, so a BLOB still accepts an empty one.
      return false;
    case VORLEX_TYPE_BOOL:
      return IsABoolean(Text);
    case VORLEX_TYPE_INT16:
      return IsASmallInt(Text);
    case VORLEX_TYPE_INT32:
      return IsAnInteger(Text);
    case VORLEX_TYPE_FLOAT:
      return IsAFloat(Text);
    case VORLEX_TYPE_BCD:
      return IsABCD(Text);
    case VORLEX_TYPE_UINT16:
      return IsAWord(Text);
    case VORLEX_TYPE_INT64:
      return IsALargeInt(Text);
    case VORLEX_TYPE_TIME:
      return IsWord(Text, "CURRENT_TIME") || IsATime(Text);
    case VORLEX_TYPE_TIMESTAMP:
      // A date or a time alone is enough for a timestamp, so each word and literal form is tried
      // until one fits.
      return IsWord(Text, "CURRENT_TIMESTAMP") || IsWord(Text, "CURRENT_DATE") ||
             IsWord(Text, "CURRENT_TIME") || IsADate(Text) || IsADateTime(Text) || IsATime(Text);
    default:
      return true;
  }
}

}  // namespace vorlex
