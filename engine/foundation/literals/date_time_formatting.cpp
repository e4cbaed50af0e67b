/*
 * Expands a user format in one left-to-right scan. The entry functions check the stamp's range,
 * decode it once into calendar and clock fields, fetch the current locale settings and hand both
 * to a writer that appends to a single buffer. Formats taken from the settings go through the same
 * scan one level deeper, into the same buffer. The caller's text is replaced only after the scan
 * has finished, so a false result leaves it as it was.
 */
#include "engine/foundation/literals/date_time_formatting.h"

#include "engine/foundation/literals/literal_text.h"
#include "engine/foundation/locale/locale_settings.h"

namespace vorlex {

namespace {

// Inserted formats ("ddddd", "t", "c") are read by the same rules, down to
// this depth counting the caller's format as the first level.
constexpr int kMaxFormatDepth = 2;

// The decoded fields, fixed for the whole scan. Month and DayOfWeek count from 1 and are used less
// one as indexes into the name arrays, so they must be in range before the writer sees them.
struct TMoment {
  int Year, Month, Day, DayOfWeek;  // DayOfWeek 1 Sunday to 7 Saturday
  int Hour, Minute, Second, MSec;
  bool Midnight;
};

// Keeps references to the moment and the settings, so both must outlive the writer.
class TDateTimeWriter {
 public:
  TDateTimeWriter(const TMoment& Moment, const TLocaleSettings& Settings)
      : FMoment(Moment), FSettings(Settings) {}

  void Append(std::string_view Format, int Depth) {
    // Ends the recursion: the caller's format runs at depth 1 and a format from the settings at
    // depth 2, so a "c", "t" or "ddddd" inside the latter adds no further format. Without this, a
    // short date format holding "ddddd" would call itself forever.
    if (Depth > kMaxFormatDepth) return;
    // The last unquoted letter specifier, which separators and quoted text leave alone; each
    // inserted format starts afresh with a blank.
    char LastToken = ' ';
    std::size_t I = 0;
    while (I < Format.size()) {
      const char C = Format[I];
      char Token = UpperAscii(C);
      if (Token >= 'A' && Token <= 'Z') {
        // An "m" run right after an hour means minutes. Because the changed token is what
        // LastToken keeps, only the first such run is affected: "hh:mm mm" gives the minutes and
        // then the month.
        if (Token == 'M' && LastToken == 'H') Token = 'N';
        LastToken = Token;
      }
      const std::size_t Count = RunLength(Format, I);
      switch (Token) {
        case 'Y':
          if (Count <= 2)
            AppendNumber(FMoment.Year % 100, 2);
          else
            AppendNumber(FMoment.Year, 4);
          I += Count;
          break;
        case 'E':
          // The run length is only a minimum width: year 2024 under "e" is still written in full,
          // and year 5 under "eee" gives 005.
          AppendNumber(FMoment.Year, static_cast<int>(Count));
          I += Count;
          break;
        case 'G':
          FText.append("A.D.");
          I += Count;
          break;
        case 'M':
          if (Count <= 2)
            AppendNumber(FMoment.Month, static_cast<int>(Count));
          else if (Count == 3)
            FText.append(FSettings.ShortMonthNames[FMoment.Month - 1]);
          else
            FText.append(FSettings.LongMonthNames[FMoment.Month - 1]);
          I += Count;
          break;
        case 'D':
          if (Count <= 2)
            AppendNumber(FMoment.Day, static_cast<int>(Count));
          else if (Count == 3)
            FText.append(FSettings.ShortDayNames[FMoment.DayOfWeek - 1]);
          else if (Count == 4)
            FText.append(FSettings.LongDayNames[FMoment.DayOfWeek - 1]);
          else if (Count == 5)
            Append(FSettings.ShortDateFormat, Depth + 1);
          else
            Append(FSettings.LongDateFormat, Depth + 1);
          I += Count;
          break;
        case 'H': {
          int Hour = FMoment.Hour;
          // The search starts behind this run, so each hour is judged by the marker that follows
          // it. In 12-hour form 0 becomes 12, 13 becomes 1, and 12 stays.
          if (TwelveHourFollows(Format, I + Count)) {
            if (Hour == 0)
              Hour = 12;
            else if (Hour > 12)
              Hour -= 12;
          }
          AppendNumber(Hour, Count > 2 ? 2 : static_cast<int>(Count));
          I += Count;
          break;
        }
        case 'N':
          AppendNumber(FMoment.Minute, Count > 2 ? 2 : static_cast<int>(Count));
          I += Count;
          break;
        case 'S':
          AppendNumber(FMoment.Second, Count > 2 ? 2 : static_cast<int>(Count));
          I += Count;
          break;
        case 'Z':
          // The digits are the plain millisecond number, not a decimal fraction: 7 milliseconds
          // give "7", "07" or "007" for one, two or three letters.
          AppendNumber(FMoment.MSec, Count > 3 ? 3 : static_cast<int>(Count));
          I += Count;
          break;
        case 'T':
          Append(Count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, Depth + 1);
          I += Count;
          break;
        // At midnight the date stands alone, without blank or time. Only one character is
        // consumed, so a run of "c" is written once per letter, unlike the other runs.
        case 'C':
          Append(FSettings.ShortDateFormat, Depth + 1);
          if (!FMoment.Midnight) {
            FText.push_back(' ');
            Append(FSettings.LongTimeFormat, Depth + 1);
          }
          I += 1;
          break;
        case 'A':
          I += AppendHalfOfDayOrName(Format, I);
          break;
        case '/':
          FText.push_back(FSettings.DateSeparator);
          ++I;
          break;
        case ':':
          FText.push_back(FSettings.TimeSeparator);
          ++I;
          break;
        case '"':
        case '\'': {
          // Only the same kind of quote closes the text, so the other kind may stand inside it. An
          // unclosed quote copies everything to the end of the format.
          const std::size_t End = Format.find(C, I + 1);
          const std::size_t Stop = End == std::string_view::npos ? Format.size() : End;
          FText.append(Format.substr(I + 1, Stop - I - 1));
          I = End == std::string_view::npos ? Format.size() : End + 1;
          break;
        }
        default:
          // Letters without a meaning are copied in their own case, but they have already replaced
          // LastToken: in "h x mm" the "mm" is the month, while in "h 'x' mm" it is the minutes.
          FText.push_back(C);
          ++I;
          break;
      }
    }
  }

  std::string& Text() { return FText; }

 private:
  // Letters of the same kind (either case) from I on.
  static std::size_t RunLength(std::string_view Format, std::size_t I) {
    // Counting starts behind the first letter, so the result is at least 1 and the scan in Append
    // moves forward.
    std::size_t J = I + 1;
    while (J < Format.size() && UpperAscii(Format[J]) == UpperAscii(Format[I])) ++J;
    return J - I;
  }

  // Whether an "am/pm", "a/p" or "ampm" follows, outside quotes, before the
  // next "h".
  static bool TwelveHourFollows(std::string_view Format, std::size_t From) {
    char Quote = 0;
    for (std::size_t P = From; P < Format.size(); ++P) {
      const char C = Format[P];
      if (Quote != 0) {
        if (C == Quote) Quote = 0;
        continue;
      }
      if (C == '"' || C == '\'') {
        Quote = C;
      } else if (C == 'h' || C == 'H') {
        // A marker behind the next hour belongs to that hour, so "hh hh am/pm" writes the first
        // hour in 24-hour form.
        return false;
      } else if ((C == 'a' || C == 'A') && (StartsWithIgnoringCase(Format, P, "AM/PM") ||
                                            StartsWithIgnoringCase(Format, P, "A/P") ||
                                            StartsWithIgnoringCase(Format, P, "AMPM"))) {
        return true;
      }
    }
    return false;
  }

  // Writes what an "a" starts; returns the characters used.
  std::size_t AppendHalfOfDayOrName(std::string_view Format, std::size_t I) {
    const bool Afternoon = FMoment.Hour >= 12;
    if (StartsWithIgnoringCase(Format, I, "AM/PM")) {
      // The letters come from the format itself, which keeps the user's case: "Am/Pm" gives "Am"
      // or "Pm". "AMPM" below takes its text from the settings instead.
      FText.append(Format.substr(Afternoon ? I + 3 : I, 2));
      return 5;
    }
    if (StartsWithIgnoringCase(Format, I, "A/P")) {
      FText.push_back(Format[Afternoon ? I + 2 : I]);
      return 3;
    }
    if (StartsWithIgnoringCase(Format, I, "AMPM")) {
      FText.append(Afternoon ? FSettings.TimePMString : FSettings.TimeAMString);
      return 4;
    }
    // Four letters are tested before three; the other way round the long name could not be
    // reached.
    if (StartsWithIgnoringCase(Format, I, "AAAA")) {
      FText.append(FSettings.LongDayNames[FMoment.DayOfWeek - 1]);
      return 4;
    }
    if (StartsWithIgnoringCase(Format, I, "AAA")) {
      FText.append(FSettings.ShortDayNames[FMoment.DayOfWeek - 1]);
      return 3;
    }
    FText.push_back(Format[I]);
    return 1;
  }

  void AppendNumber(int Value, int Digits) { AppendZeroPadded(FText, Value, Digits); }

  const TMoment& FMoment;
  const TLocaleSettings& FSettings;
  std::string FText;
};

}  // namespace

bool TryFormatTimeStamp(std::string_view Format, const TTimeStamp& Stamp, std::string& Text) {
  // This check protects the array indexes and the narrowing of the year to int below.
  if (Stamp.Date < MinDayNumber || Stamp.Date > MaxDayNumber || Stamp.Time < 0 ||
      Stamp.Time >= MSecsPerDay)
    return false;
  TMoment Moment{};
  std::int64_t Year;
  DateFromDayNumber(Stamp.Date, Year, Moment.Month, Moment.Day);
  Moment.Year = static_cast<int>(Year);
  Moment.DayOfWeek = DayOfWeekFromDayNumber(Stamp.Date);
  DecodeMilliseconds(Stamp.Time, Moment.Hour, Moment.Minute, Moment.Second, Moment.MSec);
  Moment.Midnight = Stamp.Time == 0;
  // Settings must stay alive until the writer is done, since the writer refers to the object
  // behind it.
  const auto Settings = CurrentLocaleSettings();
  TDateTimeWriter Writer(Moment, *Settings);
  Writer.Append(Format, 1);
  Text = std::move(Writer.Text());
  return true;
}

bool TryFormatDateTime(std::string_view Format, TDateTime Value, std::string& Text) {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp)) return false;
  return TryFormatTimeStamp(Format, Stamp, Text);
}

}  // namespace vorlex
