// The field class of each field type, each reading and writing the engine's
// stored form of its type: zero-terminated text (string, fixed-length, GUID),
// 16-bit units (wide string), 16-, 32- and 64-bit integers, a 16-bit boolean,
// a 64-bit float (float, currency), the 34-byte BCD form, a 32-bit day number
// (date), 32-bit milliseconds of the day (time), a 64-bit float of
// milliseconds (timestamp), raw bytes, and BLOBs through the dataset's BLOB
// streams. DefaultFieldClass names the class for a type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/field.h"
#include "platform/data/stream.h"

namespace vorlex {

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* Owner);
  int DataSize() const override { return Size() + 1; }
  // A fixed-length string (ftFixedChar).
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool Value);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerValue(std::int32_t Value) override { SetAsString(std::to_string(Value)); }
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t Value) override { SetAsString(std::to_string(Value)); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double Value) override;
  TCurrency GetAsCurrency() const override;
  void SetAsCurrencyValue(TCurrency Value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool Value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override { SetAsString(Value.AsString()); }

 private:
  bool FFixedChar = false;
};

// Two bytes per character in the stored form (little-endian units); texts
// of the engine's single-byte characters pass one unit per byte.
class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(TComponent* Owner);
  int DataSize() const override { return 2 * Size() + 1; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
};

// A GUID as its 38-character text "{8-4-4-4-12}".
class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* Owner);
};

// The integer classes share reading and range checks: Bytes of the stored
// form, Min and Max of the type.
class TIntegerFieldBase : public TField {
 public:
  TIntegerFieldBase(TComponent* Owner, TFieldType Type, int Bytes, bool Unsigned);
  int DataSize() const override { return FBytes; }
  std::int64_t MinValue() const;
  std::int64_t MaxValue() const;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerValue(std::int32_t Value) override { SetAsLargeIntValue(Value); }
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t Value) override;
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloatValue(double Value) override;
  TCurrency GetAsCurrency() const override;
  void SetAsCurrencyValue(TCurrency Value) override;
  bool GetAsBoolean() const override { return GetAsLargeInt() != 0; }
  void SetAsBooleanValue(bool Value) override { SetAsLargeIntValue(Value ? 1 : 0); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;

 private:
  bool ReadValue(std::int64_t& Value) const;
  int FBytes;
  bool FUnsigned;
};

class TSmallintField : public TIntegerFieldBase {
 public:
  explicit TSmallintField(TComponent* Owner) : TIntegerFieldBase(Owner, ftSmallint, 2, false) {}
};
class TWordField : public TIntegerFieldBase {
 public:
  explicit TWordField(TComponent* Owner) : TIntegerFieldBase(Owner, ftWord, 2, true) {}
};
class TIntegerField : public TIntegerFieldBase {
 public:
  explicit TIntegerField(TComponent* Owner) : TIntegerFieldBase(Owner, ftInteger, 4, false) {}
};
class TAutoIncField : public TIntegerFieldBase {
 public:
  explicit TAutoIncField(TComponent* Owner) : TIntegerFieldBase(Owner, ftAutoInc, 4, false) {}
};
class TLargeintField : public TIntegerFieldBase {
 public:
  explicit TLargeintField(TComponent* Owner) : TIntegerFieldBase(Owner, ftLargeint, 8, false) {}
};

// A 64-bit float.
class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* Owner);
  int DataSize() const override { return 8; }
  // Text and display text as money: "$" and two decimals.
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerValue(std::int32_t Value) override { SetAsFloatValue(Value); }
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double Value) override;
  TCurrency GetAsCurrency() const override;
  void SetAsCurrencyValue(TCurrency Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  std::string GetText(bool DisplayText) const override;
  void SetTextValue(const std::string& Value) override;

 private:
  bool FCurrency = false;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* Owner);
};

// The 34-byte BCD form; Size is the number of decimals. Values pass as the
// 64-bit fixed-point currency value.
class TBCDField : public TField {
 public:
  explicit TBCDField(TComponent* Owner);
  int DataSize() const override { return 34; }
  TBCD AsBCD() const;
  void SetAsBCD(const TBCD& Value);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerValue(std::int32_t Value) override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double Value) override;
  TCurrency GetAsCurrency() const override;
  void SetAsCurrencyValue(TCurrency Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
};

// A 16-bit value, 0 for false; text "True" and "False".
class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* Owner);
  int DataSize() const override { return 2; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool Value) override;
  std::int32_t GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
  void SetAsIntegerValue(std::int32_t Value) override { SetAsBooleanValue(Value != 0); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override { SetAsBooleanValue(Value.AsBoolean()); }
};

// Timestamps (a 64-bit float of milliseconds from day 1), and the date and
// time classes below with their own stored forms.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* Owner);
  int DataSize() const override { return 8; }

 protected:
  TDateTimeField(TComponent* Owner, TFieldType Type);
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double Value) override { SetAsDateTimeValue(Value); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  // Stored form to value and back; false when the value has no stored form.
  virtual TDateTime FromNative(const std::uint8_t* Data) const;
  virtual bool ToNative(TDateTime Value, std::uint8_t* Data) const;
  // The value's text.
  virtual std::string Format(TDateTime Value) const;
};

// A 32-bit day number (0001-01-01 is day 1).
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* Owner);
  int DataSize() const override { return 4; }

 protected:
  TDateTime FromNative(const std::uint8_t* Data) const override;
  bool ToNative(TDateTime Value, std::uint8_t* Data) const override;
  std::string Format(TDateTime Value) const override;
};

// 32-bit milliseconds since midnight.
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* Owner);
  int DataSize() const override { return 4; }

 protected:
  TDateTime FromNative(const std::uint8_t* Data) const override;
  bool ToNative(TDateTime Value, std::uint8_t* Data) const override;
  std::string Format(TDateTime Value) const override;
};

// Size raw bytes; the text is the bytes as characters.
class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* Owner);
  int DataSize() const override { return Size(); }

 protected:
  TBytesField(TComponent* Owner, TFieldType Type);
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* Owner);
};

// A BLOB: the record holds an 8-byte reference; the value is read and
// written through the dataset's BLOB streams.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* Owner);
  int DataSize() const override { return 8; }
  bool IsBlob() const override { return true; }
  void SetFieldType(TFieldType Value) override;
  // The whole value.
  std::vector<std::uint8_t> Bytes() const;
  int BlobSize() const;
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Dest) const;

 protected:
  TBlobField(TComponent* Owner, TFieldType Type);
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  std::string GetText(bool DisplayText) const override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* Owner);

 protected:
  std::string GetText(bool DisplayText) const override;
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* Owner);
};

// The class for a field type; none for the types without one (ftUnknown,
// ftCursor, ftADT to ftDataSet, ftVariant to ftIDispatch).
TFieldClass DefaultFieldClass(TFieldType Type);

}  // namespace vorlex
