/*
 * Each check runs the matching reader and keeps only whether it succeeded, dropping the value. The
 * narrow integer checks share one range test over a 32-bit read, while the 32-bit and 64-bit ones
 * rely on the reader alone. Dates and times go to the ANSI or the NonAnsi readers, so a caller
 * must pick the set that fits how the text was written.
 */
#include "engine/foundation/literals/validators.h"

#include <cstdint>

#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/literals/user_date_reading.h"

namespace vorlex {

namespace {

// The read must come first: Value has no initial value, and && skips the range tests when reading
// fails. Both bounds belong to the range, so for IsAByte "255" passes and "256" fails.
bool IsIntegerWithin(std::string_view Text, std::int32_t Low, std::int32_t High) {
  std::int32_t Value;
  return TryReadInteger32(Text, Value) && Value >= Low && Value <= High;
}

}  // namespace

// The range is symmetric, so "-128" is refused.
bool IsAChar(std::string_view Text) {
  return IsIntegerWithin(Text, -127, 127);
}
bool IsAByte(std::string_view Text) {
  return IsIntegerWithin(Text, 0, 255);
}
bool IsASmallInt(std::string_view Text) {
  return IsIntegerWithin(Text, -32768, 32767);
}
bool IsAWord(std::string_view Text) {
  return IsIntegerWithin(Text, 0, 65535);
}

bool IsAnInteger(std::string_view Text) {
  std::int32_t Value;
  return TryReadInteger32(Text, Value);
}

bool IsALargeInt(std::string_view Text) {
  std::int64_t Value;
  return TryReadInteger64(Text, Value);
}

bool IsABoolean(std::string_view Text) {
  bool Value;
  return TryStrToAnsiBoolean(Text, Value);
}

bool IsAFloat(std::string_view Text) {
  double Value;
  return TryStrToAnsiFloat(Text, Value);
}

bool IsABCD(std::string_view Text) {
  TCurrency Value;
  return TryStrToAnsiCurr(Text, Value);
}

bool IsADate(std::string_view Text) {
  TDateTime Value;
  return TryStrToAnsiDate(Text, Value);
}

bool IsATime(std::string_view Text) {
  TDateTime Value;
  return TryStrToAnsiTime(Text, Value);
}

bool IsADateTime(std::string_view Text) {
  TDateTime Value;
  return TryStrToAnsiDateTime(Text, Value);
}

bool IsADateNonAnsi(std::string_view Text) {
  TDateTime Value;
  return TryStrToDateNonAnsi(Text, Value);
}

bool IsATimeNonAnsi(std::string_view Text) {
  TDateTime Value;
  return TryStrToTimeNonAnsi(Text, Value);
}

bool IsADateTimeNonAnsi(std::string_view Text) {
  TDateTime Value;
  return TryStrToDateTimeNonAnsi(Text, Value);
}

}  // namespace vorlex
