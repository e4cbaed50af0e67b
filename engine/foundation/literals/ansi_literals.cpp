/*
 * Writes and reads dates, times, timestamps, booleans and numbers as texts that do not depend on
 * the user's settings. Dates and times are cut at their separators here, while the ranges of the
 * parts are left to the encoding functions. The timestamp functions are built from the date and
 * time ones. The raising date, time and boolean readers wrap their Try forms, and the number
 * functions pass "." to the user-format conversions. No state is kept between calls.
 */
#include "engine/foundation/literals/ansi_literals.h"

#include "engine/foundation/literals/convert_error.h"
#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/literals/literal_text.h"
#include "engine/foundation/literals/user_number_formats.h"

namespace vorlex {

namespace {

// The cast matters where char is signed: a byte above 127 would be negative there, count as a
// control character and be trimmed.
bool IsBlankOrControl(char C) {
  return static_cast<unsigned char>(C) <= ' ';
}

}  // namespace

std::string AnsiDateToStr(TDateTime Value) {
  int Year, Month, Day;
  if (!DecodeDate(Value, Year, Month, Day)) return std::string();
  std::string Out;
  Out.reserve(10);
  AppendZeroPadded(Out, Year, 4);
  Out.push_back('-');
  AppendZeroPadded(Out, Month, 2);
  Out.push_back('-');
  AppendZeroPadded(Out, Day, 2);
  return Out;
}

std::string AnsiTimeToStr(TDateTime Value, bool Use24Hour) {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp)) return std::string();
  int Hour, Minute, Second, MSec;
  DecodeMilliseconds(Stamp.Time, Hour, Minute, Second, MSec);
  bool Afternoon = false;
  if (!Use24Hour) {
    // Hour 0 becomes 12 AM, 12 becomes 0 and then 12 PM, and 13 becomes 1 PM. Afternoon must be
    // set before the hour is reduced.
    Afternoon = Hour >= 12;
    if (Afternoon) Hour -= 12;
    if (Hour == 0) Hour = 12;
  }
  std::string Out;
  AppendZeroPadded(Out, Hour, 2);
  Out.push_back(':');
  AppendZeroPadded(Out, Minute, 2);
  if (Second != 0) {
    Out.push_back(':');
    AppendZeroPadded(Out, Second, 2);
    if (MSec != 0) {
      Out.push_back('.');
      // A width of 1 means a count: 50 milliseconds give ".50" and 5 give ".5", which
      // TryStrToAnsiTime reads back as the same counts.
      AppendZeroPadded(Out, MSec, 1);
    }
  }
  if (!Use24Hour) Out.append(Afternoon ? " PM" : " AM");
  return Out;
}

std::string AnsiDateTimeToStr(TDateTime Value, bool Use24Hour) {
  const std::string Date = AnsiDateToStr(Value);
  // Stops here so that a value without a date literal does not yield a blank and a lone time.
  if (Date.empty()) return Date;
  return Date + ' ' + AnsiTimeToStr(Value, Use24Hour);
}

bool TryStrToAnsiDate(std::string_view Text, TDateTime& Value) {
  const std::size_t First = Text.find('-');
  if (First == std::string_view::npos) return false;
  const std::string_view YearText = Text.substr(0, First);
  const std::string_view Rest = Text.substr(First + 1);
  const std::size_t Second = Rest.find('-');
  // Without a second dash this takes the whole rest, and the day text stays empty.
  const std::string_view MonthText = Rest.substr(0, Second);
  const std::string_view DayText =
      Second == std::string_view::npos ? std::string_view() : Rest.substr(Second + 1);
  std::int32_t Year, Month, Day;
  if (!TryReadInteger32(YearText, Year) || !TryReadInteger32(MonthText, Month) ||
      !TryReadInteger32(DayText, Day))
    return false;
  return TryEncodeDate(Year, Month, Day, Value);
}

bool TryStrToAnsiTime(std::string_view Text, TDateTime& Value) {
  std::string Work(Text);
  enum { kNone, kAM, kPM } Half = kNone;
  // The mark is found anywhere in the text, so it may stand before or after the digits, and "AM"
  // is looked for first. Its two characters are cut out, which can leave a blank for the trimming
  // below.
  std::size_t At = FindIgnoringCase(Work, "AM");
  if (At != std::string::npos) {
    Half = kAM;
  } else if ((At = FindIgnoringCase(Work, "PM")) != std::string::npos) {
    Half = kPM;
  }
  if (Half != kNone) Work.erase(At, 2);

  // All the parts below are views into Work, so Work must not change from here on.
  std::string_view Trimmed(Work);
  while (!Trimmed.empty() && IsBlankOrControl(Trimmed.front())) Trimmed.remove_prefix(1);
  while (!Trimmed.empty() && IsBlankOrControl(Trimmed.back())) Trimmed.remove_suffix(1);

  const std::size_t FirstColon = Trimmed.find(':');
  if (FirstColon == std::string_view::npos) return false;
  const std::string_view HourText = Trimmed.substr(0, FirstColon);
  std::string_view Rest = Trimmed.substr(FirstColon + 1);
  std::string_view MinuteText = Rest;
  std::string_view SecondText;
  std::string_view MSecText;
  bool HasMSec = false;
  const std::size_t SecondColon = Rest.find(':');
  if (SecondColon != std::string_view::npos) {
    MinuteText = Rest.substr(0, SecondColon);
    SecondText = Rest.substr(SecondColon + 1);
    // The point is looked for only after a second colon; in "10:20.5" the minute text is "20.5".
    const std::size_t Dot = SecondText.find('.');
    if (Dot != std::string_view::npos) {
      HasMSec = true;
      MSecText = SecondText.substr(Dot + 1);
      SecondText = SecondText.substr(0, Dot);
    }
  }
  std::int32_t Hour, Minute, Second = 0, MSec = 0;
  if (!TryReadInteger32(HourText, Hour) || !TryReadInteger32(MinuteText, Minute)) return false;
  if (SecondColon != std::string_view::npos) {
    if (!TryReadInteger32(SecondText, Second)) return false;
    if (HasMSec && !TryReadInteger32(MSecText, MSec)) return false;
  }
  // Widened to 64 bits so that adding 12 cannot overflow for a huge hour. "12:30 AM" gives hour 0,
  // "12:30 PM" stays 12 and "1:05 PM" gives 13.
  std::int64_t H = Hour;
  if (Half == kAM && H == 12) H = 0;
  if (Half == kPM && H != 12) H += 12;
  return TryEncodeTime(H, Minute, Second, MSec, Value);
}

bool TryStrToAnsiDateTime(std::string_view Text, TDateTime& Value) {
  // Only the first blank splits, so "2007-01-05 10:20 PM" keeps "10:20 PM" whole as its time part.
  const std::size_t Blank = Text.find(' ');
  if (Blank != std::string_view::npos) {
    TDateTime Date, Time;
    if (!TryStrToAnsiDate(Text.substr(0, Blank), Date) ||
        !TryStrToAnsiTime(Text.substr(Blank + 1), Time))
      return false;
    // Value is assigned only after both parts have been read, so a failure in either leaves it as
    // it was.
    Value = CombineDateAndTime(Date, Time);
    return true;
  }
  if (Text.find(':') != std::string_view::npos) return TryStrToAnsiTime(Text, Value);
  return TryStrToAnsiDate(Text, Value);
}

TDateTime StrToAnsiDate(std::string_view Text) {
  TDateTime Value;
  // RaiseConvertError does not return, so Value has been set by the reader whenever the return
  // below is reached.
  if (!TryStrToAnsiDate(Text, Value)) RaiseConvertError(SInvalidDate, Text);
  return Value;
}

TDateTime StrToAnsiTime(std::string_view Text) {
  TDateTime Value;
  if (!TryStrToAnsiTime(Text, Value)) RaiseConvertError(SInvalidTime, Text);
  return Value;
}

TDateTime StrToAnsiDateTime(std::string_view Text) {
  TDateTime Value;
  if (!TryStrToAnsiDateTime(Text, Value)) RaiseConvertError(SInvalidDateTime, Text);
  return Value;
}

std::string AnsiBooleanToStr(bool Value) {
  return Value ? "True" : "False";
}

bool TryStrToAnsiBoolean(std::string_view Text, bool& Value) {
  if (EqualsIgnoringCase(Text, "TRUE")) {
    Value = true;
    return true;
  }
  if (EqualsIgnoringCase(Text, "FALSE")) {
    Value = false;
    return true;
  }
  return false;
}

bool StrToAnsiBoolean(std::string_view Text) {
  bool Value = false;
  if (!TryStrToAnsiBoolean(Text, Value)) RaiseConvertError(SInvalidBoolean, Text);
  return Value;
}

// The literal forms of numbers are the user forms with "." as the decimal
// character.
std::string AnsiFloatToStr(long double Value) {
  return FloatToFormatStr(Value, '.');
}

bool TryStrToAnsiFloat(std::string_view Text, double& Value) {
  return TryFormatStrToFloat(Text, '.', Value);
}

double StrToAnsiFloat(std::string_view Text) {
  return FormatStrToFloat(Text, '.');
}

std::string AnsiCurrToStr(TCurrency Value) {
  return CurrToFormatStr(Value, '.');
}

bool TryStrToAnsiCurr(std::string_view Text, TCurrency& Value) {
  return TryFormatStrToCurr(Text, '.', Value);
}

TCurrency StrToAnsiCurr(std::string_view Text) {
  return FormatStrToCurr(Text, '.');
}

}  // namespace vorlex
