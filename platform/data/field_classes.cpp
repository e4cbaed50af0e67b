/*
 * Converts field values between the native byte form that a dataset stores and the text, numbers,
 * dates and Variants that callers use. A getter has GetData fill a local buffer and decodes it; a
 * setter checks or converts its argument, encodes it into such a buffer and hands it to SetData.
 * Within a class, the remaining accessors mostly funnel into one central pair, so range checks and
 * null handling sit in few places. BLOB fields differ: their content travels through streams the
 * dataset creates. DefaultFieldClass maps a field type to the function that makes a matching
 * field.
 */
#include "platform/data/field_classes.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/os/convert_error.h"
#include "platform/data/data_errors.h"
#include "platform/data/dataset.h"
#include "platform/data/field_text.h"

namespace vorlex {

namespace {

// Copies the bytes instead of casting the pointer, because a byte buffer promises neither the
// alignment nor the type of T. Data must hold at least sizeof(T) bytes, which are taken in the
// machine's own byte order.
template <class T>
T ReadScalar(const std::uint8_t* Data) {
  T Value;
  std::memcpy(&Value, Data, sizeof(T));
  return Value;
}

// Callers name T explicitly because it fixes how many bytes are written. Left to deduction, an int
// argument such as 1 would make T an int and write four bytes where the native form has two.
template <class T>
void WriteScalar(std::uint8_t* Data, T Value) {
  std::memcpy(Data, &Value, sizeof(T));
}

}  // namespace

// ---- strings ----

TStringField::TStringField(TComponent* Owner) : TField(Owner) {
  SetFieldType(ftString);
  // Default length, in force until a field definition sets another one.
  TField::SetSize(20);
}

// Changes the flag and the data type together, so that DataType() keeps telling fixed from
// ordinary strings.
void TStringField::SetFixedChar(bool Value) {
  FFixedChar = Value;
  SetFieldType(Value ? ftFixedChar : ftString);
}

// Null and empty text both come back as ""; a caller that must tell them apart asks IsNull, as
// GetAsVariant does.
std::string TStringField::GetAsString() const {
  // Read on every row of a scan: a short value goes through the stack.
  constexpr std::size_t StackSize = 256;
  const auto Size = static_cast<std::size_t>(DataSize());
  std::array<std::uint8_t, StackSize> Stack;
  std::vector<std::uint8_t> Heap;
  std::uint8_t* Data = Stack.data();
  // One byte beyond DataSize() is reserved, so a DataSize() of 255 is the largest that still fits
  // the stack buffer; 256 needs 257 bytes and goes to the heap.
  if (Size + 1 > StackSize) {
    Heap.resize(Size + 1);
    Data = Heap.data();
  }
  // The stack array starts uninitialized, so the part in use is cleared; bytes the dataset does
  // not fill then read as terminators.
  std::memset(Data, 0, Size + 1);
  if (!GetData(Data)) return std::string();
  const auto* Text = reinterpret_cast<const char*>(Data);
  // The length is bounded by Size, so a text that fills the whole buffer without a terminator is
  // still read correctly.
  return std::string(Text, strnlen(Text, Size));
}

// Text longer than Size() is cut without an error: with a size of 20, a 25-byte value keeps its
// first 20 bytes. Empty text is stored as a zeroed buffer, not as NULL, unlike in the numeric,
// boolean and date fields, where it clears the value. DataSize() must be at least Size() for the
// copy to fit.
void TStringField::SetAsStringValue(const std::string& Value) {
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(DataSize()), 0);
  const std::size_t N = std::min<std::size_t>(Value.size(), static_cast<std::size_t>(Size()));
  std::memcpy(Data.data(), Value.data(), N);
  SetData(Data.data());
}

// Parses as 64 bits first and then checks the narrower range, so "3000000000" raises the
// conversion error instead of wrapping to a negative number.
std::int32_t TStringField::GetAsInteger() const {
  const std::int64_t V = GetAsLargeInt();
  if (V < std::numeric_limits<std::int32_t>::min() || V > std::numeric_limits<std::int32_t>::max())
    ConvertErrorFmt("'%s' is not a valid integer value", {GetAsString()});
  return static_cast<std::int32_t>(V);
}

std::int64_t TStringField::GetAsLargeInt() const {
  const std::string Text = GetAsString();
  // Covers both a null value and an empty text; without it the empty text would be passed to the
  // parser. The other typed getters of this class do the same.
  if (Text.empty()) return 0;
  std::int64_t V = 0;
  if (!TryTextToInteger(Text, V)) ConvertErrorFmt("'%s' is not a valid integer value", {Text});
  return V;
}

double TStringField::GetAsFloat() const {
  const std::string Text = GetAsString();
  if (Text.empty()) return 0;
  return TextToFloatValue(Text);
}

// Goes through SetAsString, which dispatches to the virtual SetAsStringValue, so a derived class
// such as TWideStringField stores the text in its own form. The other typed setters here take the
// same route.
void TStringField::SetAsFloatValue(double Value) {
  SetAsString(FloatToFieldText(Value));
}

TCurrency TStringField::GetAsCurrency() const {
  const std::string Text = GetAsString();
  if (Text.empty()) return 0;
  return TextToCurrencyValue(Text);
}

void TStringField::SetAsCurrencyValue(TCurrency Value) {
  SetAsString(CurrToText(Value, '.'));
}

bool TStringField::GetAsBoolean() const {
  const std::string Text = GetAsString();
  if (Text.empty()) return false;
  return TextToBooleanValue(Text);
}

void TStringField::SetAsBooleanValue(bool Value) {
  SetAsString(AnsiBooleanToStr(Value));
}

TDateTime TStringField::GetAsDateTime() const {
  const std::string Text = GetAsString();
  if (Text.empty()) return 0;
  return TextToDateTimeValue(Text);
}

void TStringField::SetAsDateTimeValue(TDateTime Value) {
  SetAsString(DateTimeToFieldText(Value));
}

Variant TStringField::GetAsVariant() const {
  // Tested separately because GetAsString returns "" for null as well; an empty but present text
  // must stay a string Variant.
  if (IsNull()) return Variant::Null();
  return Variant(GetAsString());
}

TWideStringField::TWideStringField(TComponent* Owner) : TStringField(Owner) {
  // Replaces the ftString that the base constructor has just set; the default size of 20 is kept.
  SetFieldType(ftWideString);
}

// Decodes 16-bit units stored low byte first, up to the first zero unit. A unit below 256 becomes
// one byte and a larger one becomes "?": the bytes 41 00 give "A", while AC 20 (unit 0x20AC) gives
// "?".
std::string TWideStringField::GetAsString() const {
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(DataSize()) + 1, 0);
  if (!GetData(Data.data())) return std::string();
  std::string Text;
  for (std::size_t I = 0; I + 1 < Data.size(); I += 2) {
    const std::uint16_t Unit = static_cast<std::uint16_t>(Data[I] | (Data[I + 1] << 8));
    if (Unit == 0) break;
    Text.push_back(Unit < 256 ? static_cast<char>(Unit) : '?');
  }
  return Text;
}

// Widens each byte to a unit by filling the low byte and leaving the high one zero, which is what
// GetAsString reverses. Size() counts characters here, so DataSize() must be at least twice that.
// Longer text is cut at Size().
void TWideStringField::SetAsStringValue(const std::string& Value) {
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(DataSize()), 0);
  const std::size_t N = std::min<std::size_t>(Value.size(), static_cast<std::size_t>(Size()));
  for (std::size_t I = 0; I < N; ++I) Data[2 * I] = static_cast<std::uint8_t>(Value[I]);
  SetData(Data.data());
}

TGuidField::TGuidField(TComponent* Owner) : TStringField(Owner) {
  SetFieldType(ftGuid);
  TField::SetSize(38);
}

// ---- integers ----

TIntegerFieldBase::TIntegerFieldBase(TComponent* Owner, TFieldType Type, int Bytes, bool Unsigned)
    : TField(Owner), FBytes(Bytes), FUnsigned(Unsigned) {
  SetFieldType(Type);
}

// Widths 2 and 4 are matched explicitly and any other width counts as 8 bytes, the same rule
// ReadValue and SetAsLargeIntValue follow. A new width has to be added in all of these together.
std::int64_t TIntegerFieldBase::MinValue() const {
  if (FUnsigned) return 0;
  if (FBytes == 2) return std::numeric_limits<std::int16_t>::min();
  if (FBytes == 4) return std::numeric_limits<std::int32_t>::min();
  return std::numeric_limits<std::int64_t>::min();
}

std::int64_t TIntegerFieldBase::MaxValue() const {
  // Being unsigned raises the upper bound for two-byte fields alone; the wider ones keep the
  // signed maximum.
  if (FBytes == 2) return FUnsigned ? 65535 : 32767;
  if (FBytes == 4) return std::numeric_limits<std::int32_t>::max();
  return std::numeric_limits<std::int64_t>::max();
}

// Returns false for null and leaves Value untouched, so callers preset it. The signedness decides
// how two bytes widen: FF FF reads as 65535 when unsigned and as -1 when signed.
bool TIntegerFieldBase::ReadValue(std::int64_t& Value) const {
  std::uint8_t Data[8] = {};
  if (!GetData(Data)) return false;
  if (FBytes == 2)
    Value = FUnsigned ? ReadScalar<std::uint16_t>(Data) : ReadScalar<std::int16_t>(Data);
  else if (FBytes == 4)
    Value = ReadScalar<std::int32_t>(Data);
  else
    Value = ReadScalar<std::int64_t>(Data);
  return true;
}

std::string TIntegerFieldBase::GetAsString() const {
  std::int64_t V = 0;
  return ReadValue(V) ? std::to_string(V) : std::string();
}

void TIntegerFieldBase::SetAsStringValue(const std::string& Value) {
  // Empty text means NULL for a number, not zero and not a conversion error.
  if (Value.empty()) {
    Clear();
    return;
  }
  std::int64_t V = 0;
  if (!TryTextToInteger(Value, V)) ConvertErrorFmt("'%s' is not a valid integer value", {Value});
  SetAsLargeIntValue(V);
}

// An 8-byte field can hold more than the result type, so a value outside 32 bits raises an access
// error instead of being truncated.
std::int32_t TIntegerFieldBase::GetAsInteger() const {
  const std::int64_t V = GetAsLargeInt();
  if (V < std::numeric_limits<std::int32_t>::min() || V > std::numeric_limits<std::int32_t>::max())
    AccessError("Integer");
  return static_cast<std::int32_t>(V);
}

std::int64_t TIntegerFieldBase::GetAsLargeInt() const {
  std::int64_t V = 0;
  return ReadValue(V) ? V : 0;
}

void TIntegerFieldBase::SetAsLargeIntValue(std::int64_t Value) {
  // The check must precede the narrowing casts below, which would otherwise drop high bits
  // silently. For a signed two-byte field 40000 is refused, while an unsigned one accepts it.
  if (Value < MinValue() || Value > MaxValue())
    RangeError(std::to_string(Value), std::to_string(MinValue()), std::to_string(MaxValue()));
  std::uint8_t Data[8] = {};
  if (FBytes == 2)
    WriteScalar<std::uint16_t>(Data, static_cast<std::uint16_t>(Value));
  else if (FBytes == 4)
    WriteScalar<std::int32_t>(Data, static_cast<std::int32_t>(Value));
  else
    WriteScalar<std::int64_t>(Data, Value);
  SetData(Data);
}

void TIntegerFieldBase::SetAsFloatValue(double Value) {
  // Rounds before the range check, halves going to the even neighbour in the default rounding
  // mode: 2.5 gives 2 and 3.5 gives 4. On a signed two-byte field 32767.4 is therefore accepted as
  // 32767, while 32767.6 becomes 32768 and is refused.
  const double R = std::nearbyint(Value);
  // The finiteness test is needed for NaN, for which both comparisons are false.
  if (!std::isfinite(R) || R < static_cast<double>(MinValue()) ||
      R > static_cast<double>(MaxValue()))
    RangeError(FloatToFieldText(Value), std::to_string(MinValue()), std::to_string(MaxValue()));
  SetAsLargeIntValue(static_cast<std::int64_t>(R));
}

TCurrency TIntegerFieldBase::GetAsCurrency() const {
  return Variant(GetAsLargeInt()).AsCurrency();
}

void TIntegerFieldBase::SetAsCurrencyValue(TCurrency Value) {
  SetAsLargeIntValue(Variant::FromCurrency(Value).AsInt64());
}

Variant TIntegerFieldBase::GetAsVariant() const {
  std::int64_t V = 0;
  if (!ReadValue(V)) return Variant::Null();
  // Only the 8-byte width needs a 64-bit Variant; narrower values fit an int.
  if (FBytes == 8) return Variant(V);
  return Variant(static_cast<int>(V));
}

// Picks the route by the Variant's type: strings are parsed, so an empty one clears the field, and
// doubles and dates get the rounding and range check of SetAsFloatValue.
void TIntegerFieldBase::SetVarValue(const Variant& Value) {
  if (Value.VarType() == TVarType::varString)
    SetAsStringValue(Value.AsString());
  else if (Value.VarType() == TVarType::varDouble || Value.VarType() == TVarType::varDate)
    SetAsFloatValue(Value.AsDouble());
  else
    SetAsLargeIntValue(Value.AsInt64());
}

// ---- floats ----

TFloatField::TFloatField(TComponent* Owner) : TField(Owner) {
  SetFieldType(ftFloat);
}

double TFloatField::GetAsFloat() const {
  std::uint8_t Data[8] = {};
  return GetData(Data) ? ReadScalar<double>(Data) : 0.0;
}

void TFloatField::SetAsFloatValue(double Value) {
  // Infinities and NaN are turned away before anything is stored. The two bounds are message text;
  // no comparison is made with them.
  if (!std::isfinite(Value)) RangeError(FloatToFieldText(Value), "-1.7E308", "1.7E308");
  std::uint8_t Data[8] = {};
  WriteScalar<double>(Data, Value);
  SetData(Data);
}

std::string TFloatField::GetAsString() const {
  // Needed because GetAsFloat returns 0.0 for null, which would otherwise be shown as a zero.
  if (IsNull()) return std::string();
  return FloatToFieldText(GetAsFloat());
}

void TFloatField::SetAsStringValue(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  // A currency field parses its text as TCurrency, an integer scaled by CurrencyScale, and divides
  // to get the stored double: "$12.50" is stored as 12.5.
  SetAsFloatValue(FCurrency ? static_cast<double>(TextToCurrencyValue(Value)) / CurrencyScale
                            : TextToFloatValue(Value));
}

std::int32_t TFloatField::GetAsInteger() const {
  return Variant(GetAsFloat()).AsInteger();
}

std::int64_t TFloatField::GetAsLargeInt() const {
  return Variant(GetAsFloat()).AsInt64();
}

void TFloatField::SetAsLargeIntValue(std::int64_t Value) {
  // A double holds integers exactly up to 2^53, so larger ones may be rounded: 9007199254740993 is
  // stored as 9007199254740992.
  SetAsFloatValue(static_cast<double>(Value));
}

TCurrency TFloatField::GetAsCurrency() const {
  try {
    return Variant(GetAsFloat()).AsCurrency();
  } catch (const EVariantError&) {
    // Turns the Variant's error into one that names the field. AccessError does not return, which
    // is why no value follows the handler.
    AccessError("Currency");
  }
}

void TFloatField::SetAsCurrencyValue(TCurrency Value) {
  SetAsFloatValue(static_cast<double>(Value) / CurrencyScale);
}

Variant TFloatField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsFloat());
}

void TFloatField::SetVarValue(const Variant& Value) {
  if (Value.VarType() == TVarType::varString)
    SetAsStringValue(Value.AsString());
  else
    SetAsFloatValue(Value.AsDouble());
}

// Edit text and display text are the same here. They differ from AsString for currency fields:
// 12.5 is "$12.50" as text, while AsString gives the plain number.
std::string TFloatField::GetText(bool DisplayText) const {
  (void)DisplayText;
  if (IsNull()) return std::string();
  if (FCurrency) return CurrencyToFieldText(GetAsFloat());
  return FloatToFieldText(GetAsFloat());
}

void TFloatField::SetTextValue(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  if (FCurrency)
    SetAsFloatValue(static_cast<double>(TextToCurrencyValue(Value)) / CurrencyScale);
  else
    SetAsFloatValue(TextToFloatValue(Value));
}

TCurrencyField::TCurrencyField(TComponent* Owner) : TFloatField(Owner) {
  SetFieldType(ftCurrency);
  SetCurrency(true);
}

// ---- BCD ----

TBCDField::TBCDField(TComponent* Owner) : TField(Owner) {
  SetFieldType(ftBCD);
  TField::SetSize(4);
}

// Null yields a default TBCD, so a caller that must distinguish it asks IsNull first.
TBCD TBCDField::AsBCD() const {
  std::uint8_t Data[34] = {};
  if (!GetData(Data)) return TBCD{};
  return BCDFromBytes(Data);
}

// Stores the value without passing through TCurrency, so it is not narrowed to that type's range
// or precision.
void TBCDField::SetAsBCD(const TBCD& Value) {
  std::uint8_t Data[34] = {};
  BCDToBytes(Value, Data);
  SetData(Data);
}

// The text, integer, float and Variant getters of this class all go through here, so a stored
// number that does not convert to TCurrency raises an access error in them; AsBCD still reads it.
TCurrency TBCDField::GetAsCurrency() const {
  TCurrency C = 0;
  if (!TryTBCDToCurr(AsBCD(), C)) AccessError("Currency");
  return C;
}

void TBCDField::SetAsCurrencyValue(TCurrency Value) {
  TBCD B;
  // Size() is clamped before the cast to one byte: -1 becomes 0 and 40 becomes 32, whereas a bare
  // cast would turn -1 into 255.
  if (!CurrToTBCD(Value, static_cast<std::uint8_t>(std::clamp(Size(), 0, 32)), B))
    RangeError(CurrToText(Value, '.'), "", "");
  SetAsBCD(B);
}

std::string TBCDField::GetAsString() const {
  if (IsNull()) return std::string();
  return CurrToText(GetAsCurrency(), '.');
}

void TBCDField::SetAsStringValue(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsCurrencyValue(TextToCurrencyValue(Value));
}

std::int32_t TBCDField::GetAsInteger() const {
  return Variant::FromCurrency(GetAsCurrency()).AsInteger();
}

void TBCDField::SetAsIntegerValue(std::int32_t Value) {
  // The cast comes before the multiplication, so the product is formed from a TCurrency operand
  // and not from a 32-bit one.
  SetAsCurrencyValue(static_cast<TCurrency>(Value) * CurrencyScale);
}

std::int64_t TBCDField::GetAsLargeInt() const {
  return Variant::FromCurrency(GetAsCurrency()).AsInt64();
}

void TBCDField::SetAsLargeIntValue(std::int64_t Value) {
  SetAsCurrencyValue(Variant(Value).AsCurrency());
}

double TBCDField::GetAsFloat() const {
  return static_cast<double>(GetAsCurrency()) / CurrencyScale;
}

void TBCDField::SetAsFloatValue(double Value) {
  try {
    SetAsCurrencyValue(Variant(Value).AsCurrency());
  } catch (const EVariantError&) {
    // Only the Variant's conversion error is translated; errors raised by SetAsCurrencyValue
    // itself pass through unchanged.
    RangeError(FloatToFieldText(Value), "", "");
  }
}

Variant TBCDField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::FromCurrency(GetAsCurrency());
}

void TBCDField::SetVarValue(const Variant& Value) {
  if (Value.VarType() == TVarType::varString)
    SetAsStringValue(Value.AsString());
  else
    SetAsCurrencyValue(Value.AsCurrency());
}

// ---- boolean ----

TBooleanField::TBooleanField(TComponent* Owner) : TField(Owner) {
  SetFieldType(ftBoolean);
}

bool TBooleanField::GetAsBoolean() const {
  std::uint8_t Data[2] = {};
  // Any nonzero stored value counts as True, and null reads as False.
  return GetData(Data) && ReadScalar<std::uint16_t>(Data) != 0;
}

void TBooleanField::SetAsBooleanValue(bool Value) {
  std::uint8_t Data[2] = {};
  WriteScalar<std::uint16_t>(Data, Value ? 1 : 0);
  SetData(Data);
}

std::string TBooleanField::GetAsString() const {
  // Keeps null apart from False, which GetAsBoolean alone cannot do.
  if (IsNull()) return std::string();
  return AnsiBooleanToStr(GetAsBoolean());
}

void TBooleanField::SetAsStringValue(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsBooleanValue(TextToBooleanValue(Value));
}

Variant TBooleanField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsBoolean());
}

// ---- dates and times ----

TDateTimeField::TDateTimeField(TComponent* Owner) : TField(Owner) {
  SetFieldType(ftDateTime);
}

TDateTimeField::TDateTimeField(TComponent* Owner, TFieldType Type) : TField(Owner) {
  SetFieldType(Type);
}

// The accessors here are shared by the date and time fields, which replace only FromNative,
// ToNative and Format. The 8-byte buffer holds the double of a date-time as well as the 4-byte
// integers of the other two.
TDateTime TDateTimeField::GetAsDateTime() const {
  std::uint8_t Data[8] = {};
  if (!GetData(Data)) return 0;
  return FromNative(Data);
}

void TDateTimeField::SetAsDateTimeValue(TDateTime Value) {
  std::uint8_t Data[8] = {};
  // Conversion happens before SetData, so a value that cannot be represented raises an error and
  // leaves the stored one alone.
  if (!ToNative(Value, Data)) DatabaseErrorFmt("Invalid value for field '%s'", {DisplayName()});
  SetData(Data);
}

std::string TDateTimeField::GetAsString() const {
  if (IsNull()) return std::string();
  return Format(GetAsDateTime());
}

void TDateTimeField::SetAsStringValue(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsDateTimeValue(TextToDateTimeValue(Value));
}

Variant TDateTimeField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::FromDateTime(GetAsDateTime());
}

void TDateTimeField::SetVarValue(const Variant& Value) {
  if (Value.VarType() == TVarType::varString)
    SetAsStringValue(Value.AsString());
  else
    SetAsDateTimeValue(Value.AsDateTime());
}

// The native form is a double counting milliseconds. A number that does not convert to a time
// stamp reads as 0, the same result as null.
TDateTime TDateTimeField::FromNative(const std::uint8_t* Data) const {
  TTimeStamp Stamp;
  if (!TryMSecsToTimeStamp(ReadScalar<double>(Data), Stamp)) return 0;
  return TimeStampToDateTime(Stamp);
}

bool TDateTimeField::ToNative(TDateTime Value, std::uint8_t* Data) const {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp)) return false;
  WriteScalar<double>(Data, TimeStampToMSecs(Stamp));
  return true;
}

std::string TDateTimeField::Format(TDateTime Value) const {
  return DateTimeToFieldText(Value);
}

TDateField::TDateField(TComponent* Owner) : TDateTimeField(Owner, ftDate) {}

// Stored days count from a different origin than TDateTime, and DateDelta is the distance between
// the two: a stored DateDelta + 2 reads as 2.0.
TDateTime TDateField::FromNative(const std::uint8_t* Data) const {
  return static_cast<TDateTime>(ReadScalar<std::int32_t>(Data)) - DateDelta;
}

bool TDateField::ToNative(TDateTime Value, std::uint8_t* Data) const {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp)) return false;
  // Only the day is written, so the time of day is lost: 2.75 comes back as 2.0.
  WriteScalar<std::int32_t>(Data, Stamp.Date);
  return true;
}

std::string TDateField::Format(TDateTime Value) const {
  return AnsiDateToStr(Value);
}

TTimeField::TTimeField(TComponent* Owner) : TDateTimeField(Owner, ftTime) {}

TDateTime TTimeField::FromNative(const std::uint8_t* Data) const {
  // The cast to TDateTime comes first so that the division keeps its fraction; 43200000
  // milliseconds, half a day, read as 0.5.
  return static_cast<TDateTime>(ReadScalar<std::int32_t>(Data)) / MSecsPerDay;
}

bool TTimeField::ToNative(TDateTime Value, std::uint8_t* Data) const {
  TTimeStamp Stamp;
  if (!TryDateTimeToTimeStamp(Value, Stamp)) return false;
  // Only the milliseconds within the day are written: 2.75 is stored as 64800000 and comes back as
  // 0.75, without its day.
  WriteScalar<std::int32_t>(Data, Stamp.Time);
  return true;
}

std::string TTimeField::Format(TDateTime Value) const {
  return AnsiTimeToStr(Value, true);
}

// ---- bytes ----

TBytesField::TBytesField(TComponent* Owner) : TField(Owner) {
  SetFieldType(ftBytes);
  TField::SetSize(16);
}

TBytesField::TBytesField(TComponent* Owner, TFieldType Type) : TField(Owner) {
  SetFieldType(Type);
  TField::SetSize(16);
}

// Returns all DataSize() bytes, including zeros, as the string merely carries the bytes. The
// buffer is at least one byte long so that GetData receives a real pointer; a null pointer would
// only ask whether there is a value.
std::string TBytesField::GetAsString() const {
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(std::max(DataSize(), 1)), 0);
  if (!GetData(Data.data())) return std::string();
  return std::string(Data.begin(), Data.begin() + DataSize());
}

// A short value is padded with zeros and a long one is cut: with 16 bytes, a 3-byte value is
// followed by 13 zeros. Empty input stores zeros, not NULL.
void TBytesField::SetAsStringValue(const std::string& Value) {
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(std::max(DataSize(), 1)), 0);
  std::memcpy(Data.data(), Value.data(), std::min<std::size_t>(Value.size(), Data.size()));
  SetData(Data.data());
}

Variant TBytesField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  const std::string Text = GetAsString();
  return Variant::FromBytes(std::vector<std::uint8_t>(Text.begin(), Text.end()));
}

void TBytesField::SetVarValue(const Variant& Value) {
  const std::vector<std::uint8_t> Bytes = Value.AsBytes();
  SetAsStringValue(std::string(Bytes.begin(), Bytes.end()));
}

TVarBytesField::TVarBytesField(TComponent* Owner) : TBytesField(Owner, ftVarBytes) {}

// ---- BLOBs ----

TBlobField::TBlobField(TComponent* Owner) : TField(Owner) {
  SetFieldType(ftBlob);
}

TBlobField::TBlobField(TComponent* Owner, TFieldType Type) : TField(Owner) {
  SetFieldType(Type);
}

// Types that are not BLOB types fall back to ftBlob, so DataType() of such a field stays within
// the BLOB family. The constructors rely on this check too.
void TBlobField::SetFieldType(TFieldType Value) {
  TField::SetFieldType(IsBlobType(Value) ? Value : ftBlob);
}

// Loads the whole value into memory on each call. An empty result can mean an empty BLOB, a field
// without a dataset or no stream from the dataset. The const_cast is there because
// CreateBlobStream takes a non-const field; the stream is opened for reading.
std::vector<std::uint8_t> TBlobField::Bytes() const {
  if (DataSet() == nullptr) return {};
  std::unique_ptr<TStream> Stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  if (!Stream) return {};
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(Stream->Size()));
  // Reading has to start at the first byte, wherever the new stream is positioned.
  Stream->SetPosition(0);
  if (!Data.empty()) Stream->ReadBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  return Data;
}

int TBlobField::BlobSize() const {
  // Reads the complete BLOB just to count its bytes, so a caller that also needs the content
  // should call Bytes() once.
  return static_cast<int>(Bytes().size());
}

void TBlobField::LoadFromStream(TStream& Source) {
  std::unique_ptr<TStream> Stream = DataSet()->CreateBlobStream(this, bmWrite);
  if (!Stream) AccessError("Blob");
  // The copy starts at the beginning of Source, whatever position the caller left it at.
  Source.SetPosition(0);
  Stream->CopyFrom(Source, 0);
}

// Dest is not repositioned, so the caller chooses where the bytes go; an empty BLOB writes
// nothing.
void TBlobField::SaveToStream(TStream& Dest) const {
  const std::vector<std::uint8_t> Data = Bytes();
  if (!Data.empty()) Dest.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
}

std::string TBlobField::GetAsString() const {
  const std::vector<std::uint8_t> Data = Bytes();
  return std::string(Data.begin(), Data.end());
}

void TBlobField::SetAsStringValue(const std::string& Value) {
  // A missing dataset is mapped to an empty pointer, so it and a refused stream end in the same
  // access error.
  std::unique_ptr<TStream> Stream =
      DataSet() ? DataSet()->CreateBlobStream(this, bmWrite) : std::unique_ptr<TStream>();
  if (!Stream) AccessError("Blob");
  if (!Value.empty()) Stream->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
}

Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsString());
}

void TBlobField::SetVarValue(const Variant& Value) {
  const std::vector<std::uint8_t> Bytes = Value.AsBytes();
  SetAsStringValue(std::string(Bytes.begin(), Bytes.end()));
}

// Gives the type name in parentheses as a placeholder, without loading the content.
std::string TBlobField::GetText(bool) const {
  return "(" + FieldTypeName(DataType()) + ")";
}

TMemoField::TMemoField(TComponent* Owner) : TBlobField(Owner, ftMemo) {}

// Display text stays the cheap placeholder, while the edit text loads the whole memo.
std::string TMemoField::GetText(bool DisplayText) const {
  return DisplayText ? TBlobField::GetText(true) : GetAsString();
}

TGraphicField::TGraphicField(TComponent* Owner) : TBlobField(Owner, ftGraphic) {}

// Returns the maker function, not a field; the caller supplies the owner. Where several types
// share a class, the new field starts with its constructor's type, so an ftFixedChar field begins
// as ftString until SetFieldType is called.
TFieldClass DefaultFieldClass(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
      return &MakeField<TStringField>;
    case ftWideString:
      return &MakeField<TWideStringField>;
    case ftGuid:
      return &MakeField<TGuidField>;
    case ftSmallint:
      return &MakeField<TSmallintField>;
    case ftInteger:
      return &MakeField<TIntegerField>;
    case ftWord:
      return &MakeField<TWordField>;
    case ftAutoInc:
      return &MakeField<TAutoIncField>;
    case ftLargeint:
      return &MakeField<TLargeintField>;
    case ftBoolean:
      return &MakeField<TBooleanField>;
    case ftFloat:
      return &MakeField<TFloatField>;
    case ftCurrency:
      return &MakeField<TCurrencyField>;
    case ftBCD:
      return &MakeField<TBCDField>;
    case ftDate:
      return &MakeField<TDateField>;
    case ftTime:
      return &MakeField<TTimeField>;
    case ftDateTime:
      return &MakeField<TDateTimeField>;
    case ftBytes:
      return &MakeField<TBytesField>;
    case ftVarBytes:
      return &MakeField<TVarBytesField>;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return &MakeField<TBlobField>;
    case ftMemo:
    case ftFmtMemo:
      return &MakeField<TMemoField>;
    case ftGraphic:
      return &MakeField<TGraphicField>;
    // Types without a field class, ftUnknown among them, give a null pointer, which callers must
    // test before calling through it.
    default:
      return nullptr;
  }
}

}  // namespace vorlex
