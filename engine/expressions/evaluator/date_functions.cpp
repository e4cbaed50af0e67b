// The date and time functions: EXTRACT, the split of a millisecond count,
// the current date, time and timestamp, and new GUIDs.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/expressions/evaluator/function_evaluation.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/expressions/values/value_readers.h"
#include "engine/foundation/literals/date_arithmetic.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/iso_calendar.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_guid.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

using namespace evaluator;

namespace {

// The parts of a date, time or timestamp value; all 0 for other types.
struct TMomentParts {
  // Separates a real date from the zero defaults. Week, day of week and day of year are calculated
  // from the day number, so without this flag a plain time would yield numbers for a day it does
  // not have.
  bool HasDate = false;
  std::int64_t DayNumber = 0;
  std::int64_t Year = 0;
  int Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// Reads the raw value bytes by type: a date is a 4-byte day number, a time is 4 bytes of
// milliseconds, and a timestamp is a double that is split into both.
TMomentParts SplitMoment(const TExpToken& Source) {
  TMomentParts Parts;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Source.ValueData);
  std::int64_t DayNumber = 0;
  std::int32_t MSecs = 0;
  bool HasDate = false, HasTime = false;
  switch (Source.DataType) {
    case VORLEX_TYPE_DATE:
      DayNumber = value_bytes::ReadSigned(Bytes, 4);
      HasDate = true;
      break;
    case VORLEX_TYPE_TIME:
      MSecs = static_cast<std::int32_t>(value_bytes::ReadSigned(Bytes, 4));
      HasTime = true;
      break;
    case VORLEX_TYPE_TIMESTAMP: {
      TTimeStamp Stamp;
      // A timestamp outside the convertible range leaves both flags unset, so every part stays 0
      // and EXTRACT answers 0 instead of raising an error.
      if (TryMSecsToTimeStamp(value_bytes::ReadDouble(Bytes), Stamp)) {
        DayNumber = Stamp.Date;
        MSecs = Stamp.Time;
        HasDate = HasTime = true;
      }
      break;
    }
    default:
      break;
  }
  if (HasDate) {
    Parts.HasDate = true;
    Parts.DayNumber = DayNumber;
    DateFromDayNumber(DayNumber, Parts.Year, Parts.Month, Parts.Day);
  }
  if (HasTime) DecodeMilliseconds(MSecs, Parts.Hour, Parts.Minute, Parts.Second, Parts.MSec);
  return Parts;
}

std::int32_t ExtractPart(TExpOperator Operator, const TMomentParts& Parts) {
  // Shifts the day number to the day count of TDateTime, which the ISO functions take. For a value
  // without a date the result has no meaning, which is why the three cases using it test HasDate
  // first.
  const TDateTime Value = static_cast<TDateTime>(Parts.DayNumber - DateDelta);
  switch (Operator) {
    case eoEXTRACTYEAR:
      return static_cast<std::int32_t>(Parts.Year);
    case eoEXTRACTMONTH:
      return Parts.Month;
    case eoEXTRACTWEEK:
      return Parts.HasDate ? ISOWeekNumber(Value) : 0;
    case eoEXTRACTDAY:
      return Parts.Day;
    case eoEXTRACTDAYOFWEEK:
      return Parts.HasDate ? ISODayOfWeek(Value) : 0;
    case eoEXTRACTDAYOFYEAR:
      return Parts.HasDate ? ISODayOfYear(Value) : 0;
    case eoEXTRACTHOUR:
      return Parts.Hour;
    case eoEXTRACTMINUTE:
      return Parts.Minute;
    case eoEXTRACTSECOND:
      return Parts.Second;
    default:
      // eoEXTRACTMSECOND, the upper end of the range EvaluateDateFunction lets through, is
      // answered here.
      return Parts.MSec;
  }
}

std::int64_t SplitMilliseconds(TExpOperator Operator, std::int64_t MSecs) {
  switch (Operator) {
    case eoMSECSYEARS:
      return GetYearsFromMilliseconds(MSecs);
    case eoMSECSDAYS:
      return GetDaysFromMilliseconds(MSecs);
    case eoMSECSHOURS:
      return GetHoursFromMilliseconds(MSecs);
    case eoMSECSMINS:
      return GetMinutesFromMilliseconds(MSecs);
    case eoMSECSSECS:
      return GetSecondsFromMilliseconds(MSecs);
    default:
      return GetMilliSecondsFromMilliseconds(MSecs);
  }
}

}  // namespace

// The part wanted comes from Result's operator, not from Source, so Result must be the EXTRACT
// node itself. Source must already be evaluated.
void EvaluateExtract(const TExpToken& Source, TExpToken& Result) {
  if (Source.ValueIsNull) {
    Result.ValueIsNull = true;
    return;
  }
  WriteInt32(Result, ExtractPart(Result.TokenOperator, SplitMoment(Source)));
}

namespace evaluator {

// Returns true when the operator belongs to this group, even if the value is NULL; false lets
// EvaluateFunctionNode offer the node to the next group.
bool EvaluateDateFunction(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpOperator Operator = Token.TokenOperator;
  // Both range tests rely on the order of TExpOperator: an operator inserted between the two ends
  // would be treated as one of the group and fall to the default of its switch.
  if (Operator >= eoEXTRACTYEAR && Operator <= eoEXTRACTMSECOND) {
    TExpToken& Source = Argument(Token, 1);
    Context.Evaluate(Source);
    EvaluateExtract(Source, Token);
    return true;
  }
  if (Operator >= eoMSECSYEARS && Operator <= eoMSECSMSECS) {
    TExpToken& Source = Argument(Token, 1);
    Context.Evaluate(Source);
    if (Source.ValueIsNull) {
      Token.ValueIsNull = true;
      return true;
    }
    // Any numeric argument type is accepted and its fraction dropped, so 1500.7 counts as 1500
    // milliseconds.
    const std::int64_t MSecs = TruncToInt64(ConvertToExtended(Source.DataType, Source.ValueData));
    // The casts through unsigned types keep the low 32 bits of a part too large for the result:
    // 4294967297 would be stored as 1.
    WriteInt32(Token, static_cast<std::int32_t>(static_cast<std::uint32_t>(
                          static_cast<std::uint64_t>(SplitMilliseconds(Operator, MSecs)))));
    return true;
  }
  switch (Operator) {
    case eoCURDATE:
    case eoCURTIME:
    case eoCURTIMESTAMP: {
      // The clock is read once, so the date and time halves of a timestamp belong to the same
      // moment even around midnight.
      const TTimeStamp Now = DateTimeToTimeStamp(OSLocalDateTime());
      if (Operator == eoCURDATE)
        WriteInt32(Token, Now.Date);
      else if (Operator == eoCURTIME)
        WriteInt32(Token, Now.Time);
      else
        WriteDouble(Token, TimeStampToMSecs(Now));
      return true;
    }
    case eoCURGUID: {
      const std::string Guid = OSCreateGUIDString();
      // The terminator is copied too. Nothing here enlarges the buffer, so the node must come with
      // room for the whole text plus one byte.
      std::memcpy(Token.ValueData, Guid.c_str(), Guid.size() + 1);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace evaluator

}  // namespace vorlex
