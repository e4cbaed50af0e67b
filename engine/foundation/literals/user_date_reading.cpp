/*
 * Reads dates and times from text in two ways. With a format given by the caller, ScanDateFormat
 * or ScanTimeFormat reduces it to field order, separator and 12-hour flag, NextPart cuts the text,
 * and the numbers go by position to TryEncodeDate or TryEncodeTime. The NonAnsi functions take
 * order, separators and AM/PM texts from the current locale settings instead and check the number
 * of parts. Failures come back as false, except from the FormatStr functions, which raise a
 * conversion error. Short years also depend on the clock, through GetCurrentYear.
 */
#include "engine/foundation/literals/user_date_reading.h"

#include <string>
#include <utility>

#include "engine/foundation/literals/convert_error.h"
#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/literals/literal_text.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/os_clock.h"

namespace vorlex {

namespace {

// The order of a format's fields and its separator.
struct TFieldLayout {
  // Upper-case letters in format order; only the first Count entries are set.
  char Fields[4] = {};
  int Count = 0;
  char Separator = 0;
  bool HasSeparator = false;
  bool TwelveHour = false;

  // The first field letter opens field 1; a letter other than the current
  // field's opens the next one, up to MaxFields; repeats are ignored.
  void AddField(char Letter, int MaxFields) {
    // "dd/mm/yyyy" gives D, M, Y. Letters past MaxFields are dropped, which keeps the index inside
    // Fields.
    if (Count == 0 || (Fields[Count - 1] != Letter && Count < MaxFields)) Fields[Count++] = Letter;
  }
  void SetSeparator(char C) {
    // The first separator wins: "hh:mm:ss.zzz" keeps the colon, and the point is left to the
    // fallback in NextPart.
    if (!HasSeparator) {
      Separator = C;
      HasSeparator = true;
    }
  }
};

TFieldLayout ScanDateFormat(std::string_view Format) {
  TFieldLayout Layout;
  for (char C : Format) {
    if (C == ' ') continue;
    const char U = UpperAscii(C);
    if (U == 'D' || U == 'M' || U == 'Y')
      Layout.AddField(U, 3);
    else
      Layout.SetSeparator(C);
  }
  return Layout;
}

TFieldLayout ScanTimeFormat(std::string_view Format) {
  TFieldLayout Layout;
  for (std::size_t I = 0; I < Format.size(); ++I) {
    const char C = Format[I];
    const char U = UpperAscii(C);
    // Tested before the field letters, or the "M" of "AM" would open a field. In "h:mm am/pm" the
    // slash has no effect, because the colon came first.
    if ((U == 'A' || U == 'P') && I + 1 < Format.size() && UpperAscii(Format[I + 1]) == 'M') {
      Layout.TwelveHour = true;
      ++I;  // the "M" of "AM" or "PM" is no field
      continue;
    }
    if (C == ' ') continue;
    if (U == 'H' || U == 'M' || U == 'S' || U == 'Z')
      Layout.AddField(U, 4);
    else if (U != 'A' && U != 'P')
      Layout.SetSeparator(C);
  }
  return Layout;
}

// Cuts the next part off Rest: at the separator, else (for times) at ".",
// else the whole rest.
std::string_view NextPart(std::string_view& Rest, const TFieldLayout& Layout, bool DotFallback) {
  // With a colon as separator, "10:20:30.5" is cut at the colons first; "30.5" has none left, so
  // it is cut at the point and "5" remains for the milliseconds.
  std::size_t At = Layout.HasSeparator ? Rest.find(Layout.Separator) : std::string_view::npos;
  if (At == std::string_view::npos && DotFallback) At = Rest.find('.');
  if (At == std::string_view::npos) {
    std::string_view Part = Rest;
    // Later calls then return empty parts instead of the same text again.
    Rest = std::string_view();
    return Part;
  }
  std::string_view Part = Rest.substr(0, At);
  Rest.remove_prefix(At + 1);
  return Part;
}

// A year written with at most two characters, moved into the 100 years that
// start 50 years before the current one.
std::int64_t ApplyCentury(std::int64_t Year) {
  // If the current year is 2025, the threshold is 1975: 80 becomes 1980, while 30 first becomes
  // 1930, lies below the threshold and moves on to 2030.
  const std::int64_t Threshold = static_cast<std::int64_t>(GetCurrentYear()) - 50;
  Year += (Threshold / 100) * 100;
  if (Year < Threshold) Year += 100;
  return Year;
}

void TrimBlanks(std::string& Text) {
  const std::size_t First = Text.find_first_not_of(' ');
  if (First == std::string::npos) {
    Text.clear();
    return;
  }
  Text.erase(0, First);
  Text.erase(Text.find_last_not_of(' ') + 1);
}

// Removes the first "AM" or "PM" of Text (any case); 1 for AM, 2 for PM, 0 for none.
int TakeHalfOfDay(std::string& Text, std::string_view AM, std::string_view PM) {
  // An empty word is never found, so an empty AM or PM text in the settings matches nothing.
  std::size_t At = FindIgnoringCase(Text, AM);
  if (At != std::string::npos) {
    Text.erase(At, AM.size());
    return 1;
  }
  At = FindIgnoringCase(Text, PM);
  if (At != std::string::npos) {
    Text.erase(At, PM.size());
    return 2;
  }
  return 0;
}

// Cuts a date and time text at its first blank; false when the date part,
// the date format, the time part or the time format is empty.
bool SplitDateAndTime(std::string_view Text, std::string_view DateFormat,
                      std::string_view TimeFormat, std::string_view& DatePart,
                      std::string_view& TimePart) {
  // The text is not trimmed: a leading blank leaves the date part empty and the split fails, while
  // further blanks stay in the time part.
  const std::size_t Blank = Text.find(' ');
  DatePart = Text.substr(0, Blank);
  TimePart = Blank == std::string_view::npos ? std::string_view() : Text.substr(Blank + 1);
  return !DatePart.empty() && !DateFormat.empty() && !TimePart.empty() && !TimeFormat.empty();
}

// Hour of a 12-hour clock: 12 AM is 0, PM adds 12 except to 12.
std::int64_t TwelveHourRule(std::int64_t Hour, int Half) {
  if (Half == 1 && Hour == 12) return 0;
  if (Half == 2 && Hour != 12) return Hour + 12;
  return Hour;
}

}  // namespace

std::uint16_t GetCurrentYear() {
  int Year = 0, Month = 0, Day = 0;
  if (!DecodeDate(OSLocalDateTime(), Year, Month, Day)) return 0;
  return static_cast<std::uint16_t>(Year);
}

bool TryFormatStrToDate(std::string_view Text, std::string_view DateFormat, TDateTime& Value) {
  const TFieldLayout Layout = ScanDateFormat(DateFormat);
  // A field the format does not name stays 0 and is passed on as 0.
  std::int64_t Year = 0, Month = 0, Day = 0;
  std::string_view Rest = Text;
  for (int Position = 0; Position < 3; ++Position) {
    // The last position takes the whole rest, so a surplus separator is not lost: "1/2/3/4" hands
    // "3/4" to the integer reader.
    const std::string_view Part =
        Position == 2 ? std::exchange(Rest, std::string_view()) : NextPart(Rest, Layout, false);
    // The part is cut off but not read, so text beyond the format's fields is ignored.
    if (Position >= Layout.Count) continue;
    std::int32_t Number;
    if (!TryReadInteger32(Part, Number)) return false;
    switch (Layout.Fields[Position]) {
      case 'D':
        Day = Number;
        break;
      case 'M':
        Month = Number;
        break;
      default:
        // The written length decides, not the value: "05" is moved into the 100-year window,
        // "0005" stays year 5.
        Year = Part.size() <= 2 ? ApplyCentury(Number) : Number;
        break;
    }
  }
  return TryEncodeDate(Year, Month, Day, Value);
}

bool TryFormatStrToTime(std::string_view Text, std::string_view TimeFormat, TDateTime& Value) {
  const TFieldLayout Layout = ScanTimeFormat(TimeFormat);
  std::int64_t Parts[4] = {0, 0, 0, 0};  // hours, minutes, seconds, milliseconds
  int Half = 0;
  std::string_view Rest = Text;
  for (int Position = 0; Position < 4; ++Position) {
    // A copy, because TakeHalfOfDay erases the mark from the text it is given.
    std::string Part(Position == 3 ? std::exchange(Rest, std::string_view())
                                   : NextPart(Rest, Layout, true));
    // Runs before the field count is checked, so a mark is found in front of the hour, after the
    // last number or in a part beyond the last field.
    if (Layout.TwelveHour) {
      const int Found = TakeHalfOfDay(Part, "AM", "PM");
      if (Found != 0) {
        Half = Found;
        TrimBlanks(Part);
      }
    }
    if (Position >= Layout.Count) continue;
    std::int32_t Number;
    if (!TryReadInteger32(Part, Number)) return false;
    const char Field = Layout.Fields[Position];
    // Each number goes to a fixed slot, whatever order the format has.
    Parts[Field == 'H' ? 0 : Field == 'M' ? 1 : Field == 'S' ? 2 : 3] = Number;
  }
  std::int64_t Hour = Parts[0];
  // Without a mark a 12-hour format counts as AM: "12:30" becomes 0:30 and "9:30" is unchanged.
  if (Layout.TwelveHour) Hour = TwelveHourRule(Hour, Half == 0 ? 1 : Half);
  return TryEncodeTime(Hour, Parts[1], Parts[2], Parts[3], Value);
}

TDateTime FormatStrToDate(std::string_view Text, std::string_view DateFormat) {
  TDateTime Value;
  if (!TryFormatStrToDate(Text, DateFormat, Value)) RaiseConvertError(SInvalidDate, Text);
  return Value;
}

TDateTime FormatStrToTime(std::string_view Text, std::string_view TimeFormat) {
  TDateTime Value;
  if (!TryFormatStrToTime(Text, TimeFormat, Value)) RaiseConvertError(SInvalidTime, Text);
  return Value;
}

TDateTime FormatStrToDateTime(std::string_view Text, std::string_view DateFormat,
                              std::string_view TimeFormat) {
  std::string_view DatePart, TimePart;
  if (!SplitDateAndTime(Text, DateFormat, TimeFormat, DatePart, TimePart))
    RaiseConvertError(SInvalidDateTime, Text);
  // A statement of its own, so that the date is reported when both parts are bad.
  const TDateTime Date = FormatStrToDate(DatePart, DateFormat);
  return CombineDateAndTime(Date, FormatStrToTime(TimePart, TimeFormat));
}

bool TryFormatStrToDateTime(std::string_view Text, std::string_view DateFormat,
                            std::string_view TimeFormat, TDateTime& Value) {
  std::string_view DatePart, TimePart;
  TDateTime Date, Time;
  if (!SplitDateAndTime(Text, DateFormat, TimeFormat, DatePart, TimePart) ||
      !TryFormatStrToDate(DatePart, DateFormat, Date) ||
      !TryFormatStrToTime(TimePart, TimeFormat, Time))
    return false;
  // Written only here, so a failure in either part leaves the caller's value alone.
  Value = CombineDateAndTime(Date, Time);
  return true;
}

bool TryStrToDateNonAnsi(std::string_view Text, TDateTime& Value) {
  const auto Settings = CurrentLocaleSettings();
  const TFieldLayout Layout = ScanDateFormat(Settings->ShortDateFormat);
  if (Layout.Count != 3) return false;
  std::string Work(Text);
  TrimBlanks(Work);
  // These are views into Work, which must stay alive and unchanged while they are used.
  std::string_view Parts[3];
  int Count = 0;
  std::string_view Rest = Work;
  while (true) {
    const std::size_t At = Rest.find(Settings->DateSeparator);
    // Checked before storing, since a fourth part would run past the array.
    if (Count == 3) return false;
    Parts[Count++] = Rest.substr(0, At);
    if (At == std::string_view::npos) break;
    Rest.remove_prefix(At + 1);
  }
  if (Count < 2) return false;
  std::int64_t Year = GetCurrentYear(), Month = 0, Day = 0;
  int Part = 0;
  for (int Position = 0; Position < 3; ++Position) {
    const char Field = Layout.Fields[Position];
    // Part does not advance here, so the two numbers fill day and month in format order: "5/7"
    // under D, M, Y is 5 July.
    if (Count == 2 && Field == 'Y') continue;  // two numbers: the current year
    std::int32_t Number;
    if (!TryReadInteger32(Parts[Part], Number)) return false;
    if (Field == 'D')
      Day = Number;
    else if (Field == 'M')
      Month = Number;
    else
      Year = Parts[Part].size() <= 2 ? ApplyCentury(Number) : Number;
    ++Part;
  }
  return TryEncodeDate(Year, Month, Day, Value);
}

bool TryStrToTimeNonAnsi(std::string_view Text, TDateTime& Value) {
  const auto Settings = CurrentLocaleSettings();
  std::string Work(Text);
  // The mark is taken out before the split, so it never reaches the integer reader. The settings'
  // own texts go first, then plain "AM" and "PM".
  int Half = TakeHalfOfDay(Work, Settings->TimeAMString, Settings->TimePMString);
  if (Half == 0) Half = TakeHalfOfDay(Work, "AM", "PM");
  TrimBlanks(Work);
  std::string_view Parts[3];
  int Count = 0;
  std::string_view Rest = Work;
  while (true) {
    const std::size_t At = Rest.find(Settings->TimeSeparator);
    if (Count == 3) return false;
    Parts[Count++] = Rest.substr(0, At);
    if (At == std::string_view::npos) break;
    Rest.remove_prefix(At + 1);
  }
  // A bare number is not taken as a time: "3 PM" is read, "3" is not.
  if (Count == 1 && Half == 0) return false;
  std::int64_t Numbers[4] = {0, 0, 0, 0};
  for (int K = 0; K < Count; ++K) {
    std::string_view Part = Parts[K];
    // Only the seconds may carry a fraction, and its digits are a whole count of milliseconds:
    // with a point as decimal separator, "30.5" is 30 seconds and 5 milliseconds.
    if (K == 2) {
      const std::size_t Dot = Part.find(Settings->DecimalSeparator);
      if (Dot != std::string_view::npos) {
        std::int32_t MSec;
        if (!TryReadInteger32(Part.substr(Dot + 1), MSec)) return false;
        Numbers[3] = MSec;
        Part = Part.substr(0, Dot);
      }
    }
    std::int32_t Number;
    if (!TryReadInteger32(Part, Number)) return false;
    Numbers[K] = Number;
  }
  std::int64_t Hour = Numbers[0];
  if (Half != 0) {
    // With a mark, 13 is refused here; the PM rule would otherwise make it 25.
    if (Hour > 12) return false;
    Hour = TwelveHourRule(Hour, Half);
  }
  return TryEncodeTime(Hour, Numbers[1], Numbers[2], Numbers[3], Value);
}

bool TryStrToDateTimeNonAnsi(std::string_view Text, TDateTime& Value) {
  std::string Work(Text);
  TrimBlanks(Work);
  const std::size_t Blank = Work.find(' ');
  TDateTime Date;
  if (TryStrToDateNonAnsi(std::string_view(Work).substr(0, Blank), Date)) {
    // Stays 0 when the text is a date alone.
    TDateTime Time = 0;
    if (Blank == std::string::npos ||
        TryStrToTimeNonAnsi(std::string_view(Work).substr(Blank + 1), Time)) {
      Value = CombineDateAndTime(Date, Time);
      return true;
    }
  }
  // Also reached when a date was found but the rest is no time. "3 PM" comes here because "3"
  // alone is no date.
  return TryStrToTimeNonAnsi(Work, Value);
}

}  // namespace vorlex
