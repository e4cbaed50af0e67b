// Variant: a value of one of the kinds fields and parameters exchange, or
// Unassigned (never given) or Null (given as no value) — the two stay apart.
// Conversions between kinds follow the library's locale-free text rule:
// numbers with "." as the decimal separator, dates as the engine's ANSI
// literals. A conversion that has no answer raises EVariantError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// "Could not convert variant of type (%s) into type (%s)" and array misuse.
class EVariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TVarType {
  varEmpty,
  varNull,
  varBoolean,
  varInteger,
  varInt64,
  varDouble,
  varCurrency,
  varDate,
  varString,
  varBytes,
  varArray
};

class Variant {
 public:
  // Unassigned.
  Variant() = default;
  Variant(bool Value) : FValue(Value) {}
  Variant(int Value) : FValue(static_cast<std::int32_t>(Value)) {}
  Variant(std::int64_t Value) : FValue(Value) {}
  Variant(double Value) : FValue(Value) {}
  Variant(std::string Value) : FValue(std::move(Value)) {}
  Variant(const char* Value) : FValue(std::string(Value)) {}

  static Variant Unassigned() { return Variant(); }
  static Variant Null();
  static Variant FromCurrency(TCurrency Value);
  static Variant FromDateTime(TDateTime Value);
  static Variant FromBytes(std::vector<std::uint8_t> Value);
  static Variant ArrayOf(std::vector<Variant> Items);

  TVarType VarType() const;
  bool IsEmpty() const { return VarType() == TVarType::varEmpty; }
  bool IsNull() const { return VarType() == TVarType::varNull; }
  // Unassigned or Null.
  bool IsClear() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return VarType() == TVarType::varArray; }
  bool IsNumeric() const;

  // Conversions: Unassigned gives 0, False or ""; Null raises.
  bool AsBoolean() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  TCurrency AsCurrency() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;
  std::vector<std::uint8_t> AsBytes() const;

  // Items of an array; EVariantError for any other kind.
  int ArrayCount() const;
  const Variant& ArrayItem(int Index) const;

  // Same kind and value (arrays item by item).
  bool operator==(const Variant& Other) const;

  // The kind's name in messages ("Null", "Integer", "String", ...).
  static std::string TypeName(TVarType Type);

 private:
  struct TNull {
    bool operator==(const TNull&) const = default;
  };
  struct TCurrencyValue {
    TCurrency Value;
    bool operator==(const TCurrencyValue&) const = default;
  };
  struct TDateValue {
    TDateTime Value;
    bool operator==(const TDateValue&) const = default;
  };
  struct TBytes {
    std::vector<std::uint8_t> Value;
    bool operator==(const TBytes&) const = default;
  };
  struct TArray {
    std::vector<Variant> Items;
    bool operator==(const TArray&) const = default;
  };
  [[noreturn]] void CastError(TVarType Into) const;

  std::variant<std::monostate, TNull, bool, std::int32_t, std::int64_t, double, TCurrencyValue,
               TDateValue, std::string, TBytes, TArray>
      FValue;
};

// Variant::ArrayOf.
Variant VarArrayOf(std::vector<Variant> Items);

}  // namespace vorlex
