#include "engine/foundation/literals/ansi_literals.h"

#include <charconv>

#include "engine/foundation/literals/convert_error.h"
#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/locale/locale_settings.h"

namespace vorlex {

namespace {

void AppendPadded(std::string& Out, int Value, int Width) {
  char Buffer[16];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  const auto Length = static_cast<int>(Result.ptr - Buffer);
  if (Length < Width) Out.append(static_cast<std::size_t>(Width - Length), '0');
  Out.append(Buffer, Result.ptr);
}

char CurrentDecimalSeparator() {
  return CurrentLocaleSettings()->DecimalSeparator;
}

// The text with every "." replaced by the decimal separator.
std::string WithSeparator(std::string_view Text, char Separator) {
  std::string Result(Text);
  for (char& C : Result)
    if (C == '.') C = Separator;
  return Result;
}

bool IsBlankOrControl(char C) {
  return static_cast<unsigned char>(C) <= ' ';
}

char UpperAscii(char C) {
  return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

bool EqualsIgnoringCase(std::string_view Text, std::string_view Upper) {
  if (Text.size() != Upper.size()) return false;
  for (std::size_t I = 0; I < Text.size(); ++I)
    if (UpperAscii(Text[I]) != Upper[I]) return false;
  return true;
}

// Position of Upper (upper-case letters) in Text compared without case.
std::size_t FindIgnoringCase(std::string_view Text, std::string_view Upper) {
  if (Upper.size() > Text.size()) return std::string_view::npos;
  for (std::size_t I = 0; I + Upper.size() <= Text.size(); ++I)
    if (EqualsIgnoringCase(Text.substr(I, Upper.size()), Upper)) return I;
  return std::string_view::npos;
}

}  // namespace

std::string AnsiDateToStr(TDateTime Value) {
  int Year, Month, Day;
  if (!DecodeDate(Value, Year, Month, Day)) return std::string();
  std::string Out;
  Out.reserve(10);
  AppendPadded(Out, Year, 4);
  Out.push_back('-');
  AppendPadded(Out, Month, 2);
  Out.push_back('-');
  AppendPadded(Out, Day, 2);
  return Out;
}

std::string AnsiTimeToStr(TDateTime Value, bool Use24Hour) {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp)) return std::string();
  int Hour, Minute, Second, MSec;
  DecodeMilliseconds(Stamp.Time, Hour, Minute, Second, MSec);
  bool Afternoon = false;
  if (!Use24Hour) {
    Afternoon = Hour >= 12;
    if (Afternoon) Hour -= 12;
    if (Hour == 0) Hour = 12;
  }
  std::string Out;
  AppendPadded(Out, Hour, 2);
  Out.push_back(':');
  AppendPadded(Out, Minute, 2);
  if (Second != 0) {
    Out.push_back(':');
    AppendPadded(Out, Second, 2);
    if (MSec != 0) {
      Out.push_back('.');
      AppendPadded(Out, MSec, 1);
    }
  }
  if (!Use24Hour) Out.append(Afternoon ? " PM" : " AM");
  return Out;
}

std::string AnsiDateTimeToStr(TDateTime Value, bool Use24Hour) {
  const std::string Date = AnsiDateToStr(Value);
  if (Date.empty()) return Date;
  return Date + ' ' + AnsiTimeToStr(Value, Use24Hour);
}

bool TryStrToAnsiDate(std::string_view Text, TDateTime& Value) {
  const std::size_t First = Text.find('-');
  if (First == std::string_view::npos) return false;
  const std::string_view YearText = Text.substr(0, First);
  const std::string_view Rest = Text.substr(First + 1);
  const std::size_t Second = Rest.find('-');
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
  std::size_t At = FindIgnoringCase(Work, "AM");
  if (At != std::string::npos) {
    Half = kAM;
  } else if ((At = FindIgnoringCase(Work, "PM")) != std::string::npos) {
    Half = kPM;
  }
  if (Half != kNone) Work.erase(At, 2);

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
  std::int64_t H = Hour;
  if (Half == kAM && H == 12) H = 0;
  if (Half == kPM && H != 12) H += 12;
  return TryEncodeTime(H, Minute, Second, MSec, Value);
}

bool TryStrToAnsiDateTime(std::string_view Text, TDateTime& Value) {
  const std::size_t Blank = Text.find(' ');
  if (Blank != std::string_view::npos) {
    TDateTime Date, Time;
    if (!TryStrToAnsiDate(Text.substr(0, Blank), Date) ||
        !TryStrToAnsiTime(Text.substr(Blank + 1), Time))
      return false;
    Value = CombineDateAndTime(Date, Time);
    return true;
  }
  if (Text.find(':') != std::string_view::npos) return TryStrToAnsiTime(Text, Value);
  return TryStrToAnsiDate(Text, Value);
}

TDateTime StrToAnsiDate(std::string_view Text) {
  TDateTime Value;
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

std::string AnsiFloatToStr(long double Value) {
  return FloatToText(Value, '.');
}

bool TryStrToAnsiFloat(std::string_view Text, double& Value) {
  const char Separator = CurrentDecimalSeparator();
  return TryTextToFloat(WithSeparator(Text, Separator), Separator, Value);
}

double StrToAnsiFloat(std::string_view Text) {
  const char Separator = CurrentDecimalSeparator();
  const std::string Work = WithSeparator(Text, Separator);
  double Value = 0;
  if (!TryTextToFloat(Work, Separator, Value)) RaiseConvertError(SInvalidFloat, Work);
  return Value;
}

std::string AnsiCurrToStr(TCurrency Value) {
  return CurrToText(Value, '.');
}

bool TryStrToAnsiCurr(std::string_view Text, TCurrency& Value) {
  const char Separator = CurrentDecimalSeparator();
  return TryTextToCurr(WithSeparator(Text, Separator), Separator, Value);
}

TCurrency StrToAnsiCurr(std::string_view Text) {
  const char Separator = CurrentDecimalSeparator();
  const std::string Work = WithSeparator(Text, Separator);
  TCurrency Value = 0;
  if (!TryTextToCurr(Work, Separator, Value)) RaiseConvertError(SInvalidFloat, Work);
  return Value;
}

}  // namespace vorlex
