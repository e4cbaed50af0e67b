/*
 * Builds tagged values and converts them between kinds. The factories wrap currency, dates, bytes
 * and arrays in structs of their own, so that each kind is a separate alternative of FValue. A
 * conversion switches on VarType, takes the payload with std::get, and raises through CastError
 * where the pair of kinds has no answer. AsInteger narrows the result of AsInt64, while AsBoolean,
 * AsCurrency and AsDateTime fall back on AsDouble for kinds they do not handle themselves.
 */
#include "platform/data/variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/foundation/literals/ansi_literals.h"

namespace vorlex {

namespace {

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

// Accepts a whole number with blanks around it and a plus sign, neither of which from_chars takes
// by itself: " +42 " gives 42. A number out of the 64-bit range fails through Error.
bool TryTextToInt64(std::string_view Text, std::int64_t& Value) {
  Text = Trimmed(Text);
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty()) return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The parse must reach the end of the text, otherwise "12x" would pass as 12.
  return Error == std::errc() && End == Text.data() + Text.size();
}

// Tells whether a cast to int64 is defined. The lower bound, -2^63, is itself an int64, but 2^63
// is one above the largest, so the upper comparison is strict. NaN and infinities fail.
bool FitsInt64(double Value) {
  return std::isfinite(Value) && Value >= -9223372036854775808.0 && Value < 9223372036854775808.0;
}

}  // namespace

Variant Variant::Null() {
  Variant V;
  V.FValue = TNull{};
  return V;
}

// Value is the amount already multiplied by CurrencyScale, as AsCurrency returns it; AsInt64 and
// AsDouble divide by that scale.
Variant Variant::FromCurrency(TCurrency Value) {
  Variant V;
  V.FValue = TCurrencyValue{Value};
  return V;
}

Variant Variant::FromDateTime(TDateTime Value) {
  Variant V;
  V.FValue = TDateValue{Value};
  return V;
}

Variant Variant::FromBytes(std::vector<std::uint8_t> Value) {
  Variant V;
  V.FValue = TBytes{std::move(Value)};
  return V;
}

Variant Variant::ArrayOf(std::vector<Variant> Items) {
  Variant V;
  V.FValue = TArray{std::move(Items)};
  return V;
}

Variant VarArrayOf(std::vector<Variant> Items) {
  return Variant::ArrayOf(std::move(Items));
}

TVarType Variant::VarType() const {
  // The alternatives of FValue must stand in the same order as TVarType: TCurrencyValue has index
  // 6 and varCurrency is 6. A kind added to one must go at the same place in the other.
  return static_cast<TVarType>(FValue.index());
}

// Dates and Booleans do not count as numeric, although AsDouble converts both.
bool Variant::IsNumeric() const {
  switch (VarType()) {
    case TVarType::varInteger:
    case TVarType::varInt64:
    case TVarType::varDouble:
    case TVarType::varCurrency:
      return true;
    default:
      return false;
  }
}

std::string Variant::TypeName(TVarType Type) {
  // Indexed by the enum's value, so the names must follow the order of TVarType.
  static const char* const Names[] = {"Empty",    "Null", "Boolean", "Integer", "Int64", "Double",
                                      "Currency", "Date", "String",  "Bytes",   "Array"};
  return Names[static_cast<int>(Type)];
}

// Never returns, which is why the switch branches that end in it need neither a break nor a return
// value.
void Variant::CastError(TVarType Into) const {
  throw EVariantError("Could not convert variant of type (" + TypeName(VarType()) +
                      ") into type (" + TypeName(Into) + ")");
}

bool Variant::AsBoolean() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return false;
    case TVarType::varBoolean:
      return std::get<bool>(FValue);
    case TVarType::varString: {
      bool B = false;
      // A Boolean literal is tried first, then a number, so the text "2.5" gives true.
      if (TryStrToAnsiBoolean(Trimmed(std::get<std::string>(FValue)), B)) return B;
      double D = 0;
      if (TryTextToFloat(std::get<std::string>(FValue), '.', D)) return D != 0;
      CastError(TVarType::varBoolean);
    }
    case TVarType::varInteger:
    case TVarType::varInt64:
    case TVarType::varDouble:
    case TVarType::varCurrency:
    case TVarType::varDate:
      // Anything but zero is true; a date is false only at day 0, midnight.
      return AsDouble() != 0;
    default:
      CastError(TVarType::varBoolean);
  }
}

std::int64_t Variant::AsInt64() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return 0;
    case TVarType::varBoolean:
      // True counts as -1, not 1, and AsDouble answers the same.
      return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::varInteger:
      return std::get<std::int32_t>(FValue);
    case TVarType::varInt64:
      return std::get<std::int64_t>(FValue);
    case TVarType::varCurrency: {
      const TCurrency C = std::get<TCurrencyValue>(FValue).Value;
      // Halves go to the even neighbour under the default rounding mode: an amount of 2.5 gives 2
      // and 3.5 gives 4.
      const double D = std::nearbyint(static_cast<double>(C) / CurrencyScale);
      return static_cast<std::int64_t>(D);
    }
    case TVarType::varDouble:
    case TVarType::varDate: {
      const double D = std::nearbyint(AsDouble());
      // The check has to precede the cast, since casting an out-of-range double or a NaN is
      // undefined.
      if (!FitsInt64(D)) CastError(TVarType::varInt64);
      return static_cast<std::int64_t>(D);
    }
    case TVarType::varString: {
      std::int64_t I = 0;
      // Text is not rounded as a Double is: the value 12.4 gives 12, but the text "12.4" raises.
      if (TryTextToInt64(std::get<std::string>(FValue), I)) return I;
      CastError(TVarType::varInt64);
    }
    default:
      CastError(TVarType::varInt64);
  }
}

std::int32_t Variant::AsInteger() const {
  const std::int64_t I = AsInt64();
  // A value such as 2147483648 raises instead of wrapping to a negative number.
  if (I < std::numeric_limits<std::int32_t>::min() || I > std::numeric_limits<std::int32_t>::max())
    CastError(TVarType::varInteger);
  return static_cast<std::int32_t>(I);
}

double Variant::AsDouble() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return 0;
    case TVarType::varBoolean:
      return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::varInteger:
      return std::get<std::int32_t>(FValue);
    case TVarType::varInt64:
      // Beyond 2^53 a double no longer holds every integer: 9007199254740993 becomes
      // 9007199254740992.
      return static_cast<double>(std::get<std::int64_t>(FValue));
    case TVarType::varDouble:
      return std::get<double>(FValue);
    case TVarType::varCurrency:
      return static_cast<double>(std::get<TCurrencyValue>(FValue).Value) / CurrencyScale;
    case TVarType::varDate:
      return std::get<TDateValue>(FValue).Value;
    case TVarType::varString: {
      double D = 0;
      if (TryTextToFloat(std::get<std::string>(FValue), '.', D)) return D;
      CastError(TVarType::varDouble);
    }
    default:
      CastError(TVarType::varDouble);
  }
}

// Currency and integer values stay in integer arithmetic and so keep every digit; only the default
// branch goes through a double.
TCurrency Variant::AsCurrency() const {
  switch (VarType()) {
    case TVarType::varCurrency:
      return std::get<TCurrencyValue>(FValue).Value;
    case TVarType::varString: {
      TCurrency C = 0;
      if (TryTextToCurr(std::get<std::string>(FValue), '.', C)) return C;
      CastError(TVarType::varCurrency);
    }
    case TVarType::varInteger:
    case TVarType::varInt64: {
      const std::int64_t I = AsInt64();
      if (I > std::numeric_limits<std::int64_t>::max() / CurrencyScale ||
          I < std::numeric_limits<std::int64_t>::min() / CurrencyScale)
        CastError(TVarType::varCurrency);
      return I * CurrencyScale;
    }
    default: {
      // Rounds to the nearest currency unit that can be stored. Null, bytes and arrays already
      // raise inside AsDouble, so their message names Double as the target.
      const double D = std::nearbyint(AsDouble() * CurrencyScale);
      if (!FitsInt64(D)) CastError(TVarType::varCurrency);
      return static_cast<TCurrency>(D);
    }
  }
}

TDateTime Variant::AsDateTime() const {
  if (VarType() == TVarType::varString) {
    const std::string& S = std::get<std::string>(FValue);
    TDateTime D = 0;
    // The forms are tried in turn, date with time, date alone, time alone, and the first that
    // parses wins.
    if (TryStrToAnsiDateTime(S, D) || TryStrToAnsiDate(S, D) || TryStrToAnsiTime(S, D)) return D;
    CastError(TVarType::varDate);
  }
  // Refused here because AsDouble would turn True into -1, a valid date one day before day 0.
  if (VarType() == TVarType::varBoolean) CastError(TVarType::varDate);
  return AsDouble();
}

std::string Variant::AsString() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return std::string();
    case TVarType::varString:
      return std::get<std::string>(FValue);
    case TVarType::varBoolean:
      return AnsiBooleanToStr(std::get<bool>(FValue));
    case TVarType::varInteger:
    case TVarType::varInt64:
      return std::to_string(AsInt64());
    case TVarType::varDouble:
      return FloatToText(std::get<double>(FValue), '.');
    case TVarType::varCurrency:
      return CurrToText(std::get<TCurrencyValue>(FValue).Value, '.');
    case TVarType::varDate: {
      const TDateTime D = std::get<TDateValue>(FValue).Value;
      // A value without a fraction is written as a date alone, so a timestamp at exact midnight
      // shows no time: 45000.0 gives a date, 45000.5 a date and time.
      if (D == std::trunc(D)) return AnsiDateToStr(D);
      return AnsiDateTimeToStr(D, true);
    }
    case TVarType::varBytes: {
      const auto& B = std::get<TBytes>(FValue).Value;
      // Bytes are copied one for one with no check of their encoding; AsBytes does the reverse.
      return std::string(B.begin(), B.end());
    }
    default:
      CastError(TVarType::varString);
  }
}

std::vector<std::uint8_t> Variant::AsBytes() const {
  switch (VarType()) {
    case TVarType::varEmpty:
      return {};
    case TVarType::varBytes:
      return std::get<TBytes>(FValue).Value;
    case TVarType::varString: {
      const std::string& S = std::get<std::string>(FValue);
      return std::vector<std::uint8_t>(S.begin(), S.end());
    }
    default:
      CastError(TVarType::varBytes);
  }
}

int Variant::ArrayCount() const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  return static_cast<int>(std::get<TArray>(FValue).Items.size());
}

// The reference points into this Variant's own storage and ends when the Variant is assigned or
// destroyed.
const Variant& Variant::ArrayItem(int Index) const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  const auto& Items = std::get<TArray>(FValue).Items;
  if (Index < 0 || Index >= static_cast<int>(Items.size()))
    throw EVariantError("Variant array index out of bounds");
  return Items[static_cast<std::size_t>(Index)];
}

bool Variant::operator==(const Variant& Other) const {
  // The kinds are compared first, so Integer 1 and Int64 1 are not equal. Two Nulls are equal.
  return FValue == Other.FValue;
}

}  // namespace vorlex
