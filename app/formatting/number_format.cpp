/*
 * Writes a number by a user format: the format is split into sections, the section that fits the
 * value is parsed into a layout, and the rounded digits of the magnitude are set into it with the
 * locale's separators. FormatFloat and FormatCurr share FormatWith and differ in the callback that
 * makes digits for a given count of decimals. Digits carry no sign, so FormatWith alone decides
 * about the minus. Rounding comes before the test for zero, so a tiny value can take the zero
 * section.
 */
#include "app/formatting/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/foundation/locale/locale_settings.h"

namespace vorlex {

namespace {

// One section of a format, taken apart: the text before the first digit
// placeholder, the digit layout, and the text after the last one.
struct TSection {
  std::string Prefix;
  std::string Suffix;
  int MinIntegerDigits = 0;  // "0" before the decimal point
  int MinDecimals = 0;       // "0" after it
  int MaxDecimals = 0;       // "0" and "#" after it
  bool Thousands = false;
};

// Quotes stay in the section's text, because ParseSection needs them to tell literals from
// placeholders; a semicolon inside quotes does not split. An empty format still gives one empty
// section, which FormatWith relies on when it reads Texts[0].
std::vector<std::string> SplitSections(std::string_view Format) {
  std::vector<std::string> Sections(1);
  char Quote = 0;
  for (char C : Format) {
    if (Quote != 0) {
      if (C == Quote) Quote = 0;
    } else if (C == '"' || C == '\'') {
      Quote = C;
    } else if (C == ';') {
      Sections.emplace_back();
      continue;
    }
    Sections.back() += C;
  }
  return Sections;
}

// Literal text collects in Pending: what stands there at the first placeholder becomes Prefix,
// what is left at the end Suffix. "$#,##0.00" gives Prefix "$", one required integer digit, two
// required decimals and Thousands.
TSection ParseSection(std::string_view Text) {
  TSection Section;
  bool SeenDigit = false, AfterPoint = false;
  std::string Pending;  // literal text seen since the last placeholder
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '"' || C == '\'') {
      const std::size_t End = Text.find(C, I + 1);
      const std::size_t Stop = End == std::string_view::npos ? Text.size() : End;
      Pending.append(Text.substr(I + 1, Stop - I - 1));
      I = Stop;
    } else if (C == '0' || C == '#') {
      if (!SeenDigit) Section.Prefix = Pending;
      Pending.clear();
      SeenDigit = true;
      if (AfterPoint) {
        ++Section.MaxDecimals;
        // A "0" makes the places before it required too: "0.#0" has MinDecimals 2.
        if (C == '0') Section.MinDecimals = Section.MaxDecimals;
      } else if (C == '0') {
        ++Section.MinIntegerDigits;
      }
    } else if (C == '.' && !AfterPoint) {
      if (!SeenDigit) Section.Prefix = Pending;
      Pending.clear();
      SeenDigit = true;
      AfterPoint = true;
    } else if (C == ',' && SeenDigit && !AfterPoint) {
      Section.Thousands = true;
    } else {
      Pending += C;
    }
  }
  if (SeenDigit) {
    Section.Suffix = Pending;
  } else {
    Section.Prefix = Pending;
  }
  return Section;
}

bool HasDigits(const TSection& Section, std::string_view Text) {
  return Text.find_first_of("0#.") != std::string_view::npos || Section.MinIntegerDigits > 0;
}

// Magnitude as decimal digits: Units (the whole part) and Fraction (exactly
// Decimals digits).
struct TDigits {
  std::string Units;
  std::string Fraction;
  bool IsZero() const {
    return Units.find_first_not_of('0') == std::string::npos &&
           Fraction.find_first_not_of('0') == std::string::npos;
  }
};

// A scaled magnitude (value x 10^Scale) rounded half away from zero to
// Decimals digits.
TDigits DigitsOfScaled(std::uint64_t Scaled, int Scale, int Decimals) {
  std::uint64_t Value = Scaled;
  int Have = Scale;
  while (Have > Decimals) {
    const std::uint64_t Rest = Value % 10;
    Value /= 10;
    // Only the last digit dropped may round. 12345 at scale 4 to two decimals goes 1234, then 123,
    // so 1.23; rounding at each step would give 1235, then 124.
    if (Have - 1 == Decimals && Rest >= 5) ++Value;
    --Have;
  }
  std::string Text = std::to_string(Value);
  while (Have < Decimals) {
    Text += '0';
    ++Have;
  }
  // Leaves at least one unit digit: 5 at scale 4 with four decimals becomes 00005, split into 0
  // and 0005.
  if (static_cast<int>(Text.size()) <= Decimals)
    Text.insert(0, static_cast<std::size_t>(Decimals) + 1 - Text.size(), '0');
  const std::size_t Split = Text.size() - static_cast<std::size_t>(Decimals);
  return {Text.substr(0, Split), Text.substr(Split)};
}

TDigits DigitsOfFloat(double Magnitude, int Decimals) {
  // The exact decimal expansion, rounded half away from zero by hand.
  char Buffer[400];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Magnitude,
                                    std::chars_format::fixed, Decimals + 20);
  std::string Text(Buffer, Result.ptr);
  const std::size_t Point = Text.find('.');
  std::string Units = Text.substr(0, Point);
  std::string Fraction = Text.substr(Point + 1, static_cast<std::size_t>(Decimals));
  // 2.5 without decimals becomes 3 here; to_chars asked for no decimals would round the tie to 2.
  const bool Up = Text[Point + 1 + static_cast<std::size_t>(Decimals)] >= '5';
  std::string All = Units + Fraction;
  if (Up) {
    // Carries through trailing nines: 9.996 to two decimals is 999, then 000, then 1000. The split
    // below counts from the right, so the longer text still parts into 10 and 00.
    int I = static_cast<int>(All.size()) - 1;
    while (I >= 0 && All[static_cast<std::size_t>(I)] == '9')
      All[static_cast<std::size_t>(I--)] = '0';
    if (I < 0) {
      All.insert(All.begin(), '1');
    } else {
      ++All[static_cast<std::size_t>(I)];
    }
  }
  const std::size_t Split = All.size() - static_cast<std::size_t>(Decimals);
  return {All.substr(0, Split), All.substr(Split)};
}

std::string Render(const TSection& Section, const TDigits& Digits, const TLocaleSettings& Locale) {
  std::string Units = Digits.Units;
  const std::size_t First = Units.find_first_not_of('0');
  // Leading zeros go first, so that the format alone decides about them: 0.5 under "#.00" is
  // ".50".
  Units = First == std::string::npos ? std::string() : Units.substr(First);
  if (static_cast<int>(Units.size()) < Section.MinIntegerDigits)
    Units.insert(0, static_cast<std::size_t>(Section.MinIntegerDigits) - Units.size(), '0');
  if (Section.Thousands) {
    // Working from the right keeps the positions still to come valid: 1234567 gets a separator at
    // 4, then at 1.
    for (int I = static_cast<int>(Units.size()) - 3; I > 0; I -= 3)
      Units.insert(static_cast<std::size_t>(I), 1, Locale.ThousandSeparator);
  }
  std::string Fraction = Digits.Fraction;
  while (static_cast<int>(Fraction.size()) > Section.MinDecimals && Fraction.back() == '0')
    Fraction.pop_back();
  std::string Out = Section.Prefix + Units;
  if (!Fraction.empty()) Out += Locale.DecimalSeparator + Fraction;
  return Out + Section.Suffix;
}

template <typename TMakeDigits>
std::string FormatWith(std::string_view Format, bool Negative, TMakeDigits&& MakeDigits) {
  const auto Locale = CurrentLocaleSettings();
  const std::vector<std::string> Texts = SplitSections(Format);
  const TSection Positive = ParseSection(Texts[0]);
  const TDigits PositiveDigits = MakeDigits(Positive.MaxDecimals);

  if (PositiveDigits.IsZero() && Texts.size() > 2 && !Texts[2].empty()) {
    const TSection Zero = ParseSection(Texts[2]);
    if (!HasDigits(Zero, Texts[2])) return Zero.Prefix;
    return Render(Zero, MakeDigits(Zero.MaxDecimals), *Locale);
  }
  if (Negative) {
    if (Texts.size() > 1 && !Texts[1].empty()) {
      // A negative section brings its own sign: -5 under "0;(0)" is "(5)".
      const TSection Minus = ParseSection(Texts[1]);
      if (!HasDigits(Minus, Texts[1])) return Minus.Prefix;
      return Render(Minus, MakeDigits(Minus.MaxDecimals), *Locale);
    }
    // The sign depends on the rounded digits: -0.004 under "0.00" is "0.00".
    if (!PositiveDigits.IsZero()) return "-" + Render(Positive, PositiveDigits, *Locale);
  }
  return Render(Positive, PositiveDigits, *Locale);
}

}  // namespace

std::string FormatFloat(std::string_view Format, double Value) {
  if (!std::isfinite(Value)) return FloatToText(Value, CurrentLocaleSettings()->DecimalSeparator);
  const double Magnitude = std::fabs(Value);
  return FormatWith(Format, std::signbit(Value) && Value != 0,
                    [&](int Decimals) { return DigitsOfFloat(Magnitude, Decimals); });
}

std::string FormatCurr(std::string_view Format, TCurrency Value) {
  // Adding 1 before negating keeps the lowest 64-bit value from overflowing.
  const std::uint64_t Magnitude =
      Value < 0 ? static_cast<std::uint64_t>(-(Value + 1)) + 1 : static_cast<std::uint64_t>(Value);
  return FormatWith(Format, Value < 0,
                    [&](int Decimals) { return DigitsOfScaled(Magnitude, 4, Decimals); });
}

}  // namespace vorlex
