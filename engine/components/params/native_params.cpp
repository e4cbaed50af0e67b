/*
 * Packs parameter values into one contiguous buffer with a definition for each, and unpacks such a
 * block into parameters again. GetNativeBuffer goes over the items twice: the first pass checks
 * types and adds up sizes, the second writes definitions and values at running offsets. The size
 * found by GetNativeDataSize must therefore match what GetNativeData writes. PutNativeBuffer runs
 * the other way, choosing a parameter type from each definition and handing the value bytes to
 * PutNativeData. BLOB bytes stay out of the buffer: they go through the registry of parameter
 * values, and the block keeps their ids until Release.
 */
#include "engine/components/params/native_params.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/components/params/vorlex_params.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/types/field_types.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// ftGuid is left out, so a GUID is written in place whatever its length, though NativeDataType
// gives it the string type too.
bool IsStringType(TFieldType Type) {
  return Type == ftString || Type == ftFixedChar || Type == ftWideString;
}

// A string that travels as a memo.
bool IsLongString(const TVORLEXParam& Param) {
  // The limit itself still goes in place: 512 bytes take 513 with the terminator, while 513 bytes
  // become a BLOB that takes 8.
  return IsStringType(Param.DataType()) && Param.AsString().size() > MaxInlineParamString;
}

// The range test depends on the order of the TFieldType enumerators. The two Oracle LOB types are
// let through because NativeDataType has a form for them.
bool IsUnsupported(TFieldType Type) {
  return Type == ftCursor ||
         (Type >= ftADT && Type <= ftIDispatch && Type != ftOraBlob && Type != ftOraClob);
}

// Being noreturn, it can end a switch case in a function that returns a value.
[[noreturn]] void TypeError(const char* Pattern, const TVORLEXParam& Param) {
  DatabaseErrorFmt(Pattern, {Param.Name()});
}

// Copies bytes instead of assigning through a cast pointer: a value follows a one-byte flag, so
// Dest may have any alignment.
template <typename T>
void Store(char* Dest, T Value) {
  std::memcpy(Dest, &Value, sizeof(T));
}

template <typename T>
T Load(const char* Source) {
  T Value;
  std::memcpy(&Value, Source, sizeof(T));
  return Value;
}

// Anything but a byte array, null included, counts as no bytes. GetNativeDataSize then gives 0 and
// GetNativeData copies nothing, so the two agree.
std::vector<std::uint8_t> BytesOf(const TVORLEXParam& Param) {
  const Variant Value = Param.Value();
  if (Value.VarType() == TVarType::varBytes) return Value.AsBytes();
  return {};
}

// The native type and subtype that the parameter travels as.
void NativeTypeOf(const TVORLEXParam& Param, std::uint8_t& DataType, std::uint8_t& SubType) {
  // Must come before the mapping by declared type, which would give the plain string type.
  // GetNativeDataSize makes the same test and reserves the 8 bytes of a BLOB.
  if (IsLongString(Param)) {
    DataType = VORLEX_TYPE_BLOB;
    SubType = VORLEX_SUBTYPE_MEMO;
    return;
  }
  DataType = NativeDataType(Param.DataType());
  SubType = NativeSubType(Param.DataType());
}

// Writes the value (not null) at Dest; a BLOB registers a copy into Ids.
void GetNativeData(const TVORLEXParam& Param, std::uint8_t DataType, char* Dest,
                   std::vector<std::uint32_t>& Ids) {
  // Tests the native type, not the parameter's, so that long strings take this path too. A
  // 600-byte string leaves 600 at Dest and its id at Dest + 4.
  if (DataType == VORLEX_TYPE_BLOB) {
    const std::string Bytes = Param.AsString();
    const std::uint32_t Id = RegisterParameterValue(Bytes);
    // Noted before later steps can fail, so that Block.Release can unregister the copy.
    Ids.push_back(Id);
    Store<std::uint32_t>(Dest, static_cast<std::uint32_t>(Bytes.size()));
    Store<std::uint32_t>(Dest + 4, Id);
    return;
  }
  switch (Param.DataType()) {
    case ftSmallint:
    case ftWord:
      // A word shares the signed 16-bit store because only the bits count: 40000 is stored as
      // -25536, and PutNativeData loads it as unsigned 40000 again.
      Store<std::int16_t>(Dest, static_cast<std::int16_t>(Param.AsInteger()));
      break;
    case ftBoolean:
      Store<std::int16_t>(Dest, Param.AsBoolean() ? 1 : 0);
      break;
    case ftInteger:
    case ftAutoInc:
      Store<std::int32_t>(Dest, Param.AsInteger());
      break;
    case ftFloat:
    case ftCurrency:
      Store<double>(Dest, Param.AsFloat());
      break;
    case ftBCD: {
      TBCD Value;
      CurrToTBCD(Param.AsBCD(), 4, Value);
      // Replaces the precision set by the conversion, so that stored values carry the same one
      // whatever their digits.
      Value.Precision = BCDWritePrecision;
      BCDToBytes(Value, Dest);
      break;
    }
    case ftDate:
      Store<std::int32_t>(Dest, DateTimeToTimeStamp(Param.AsDateTime()).Date);
      break;
    case ftTime:
      Store<std::int32_t>(Dest, DateTimeToTimeStamp(Param.AsDateTime()).Time);
      break;
    case ftDateTime:
      // Date and time together become one count of milliseconds, held in a double; the two cases
      // above keep just one half of the stamp.
      Store<double>(Dest, TimeStampToMSecs(DateTimeToTimeStamp(Param.AsDateTime())));
      break;
    case ftBytes:
    case ftVarBytes: {
      const std::vector<std::uint8_t> Bytes = BytesOf(Param);
      // An empty vector may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (!Bytes.empty()) std::memcpy(Dest, Bytes.data(), Bytes.size());
      break;
    }
    case ftLargeint:
      DatabaseError(SNoLargeIntParams);
    default: {
      const std::string Text = Param.AsString();
      // The terminator is copied too, which is the extra byte that GetNativeDataSize adds.
      std::memcpy(Dest, Text.c_str(), Text.size() + 1);
      break;
    }
  }
}

// Whether the value written for a not-null parameter counts as a value: a
// string (but a fixed-length one) loses its trailing spaces first, and an
// empty string travels as NULL.
bool TrimString(char* Value, std::uint16_t Size, std::uint8_t SubType) {
  if (SubType != VORLEX_SUBTYPE_FIXED) {
    // The search is bounded by the reserved size. With Size 5, "ab  " becomes "ab" and stays a
    // value, while four spaces shrink to nothing and answer false.
    std::size_t Length = strnlen(Value, Size);
    while (Length > 0 && Value[Length - 1] == ' ') Value[--Length] = '\0';
  }
  // Applies to fixed-length strings as well: one of two spaces is still a value there, but an
  // empty one is not.
  return Value[0] != '\0';
}

}  // namespace

// Several parameter types share one native type, so the result identifies a type only together
// with NativeSubType: ftCurrency and ftFloat both give the float type and differ in the subtype.
std::uint8_t NativeDataType(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      return VORLEX_TYPE_ZSTRING;
    case ftDate:
      return VORLEX_TYPE_DATE;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftMemo:
    case ftFmtMemo:
    case ftGraphic:
      return VORLEX_TYPE_BLOB;
    case ftBoolean:
      return VORLEX_TYPE_BOOL;
    case ftSmallint:
      return VORLEX_TYPE_INT16;
    case ftInteger:
    case ftAutoInc:
      return VORLEX_TYPE_INT32;
    case ftFloat:
    case ftCurrency:
      return VORLEX_TYPE_FLOAT;
    case ftBCD:
      return VORLEX_TYPE_BCD;
    case ftBytes:
      return VORLEX_TYPE_BYTES;
    case ftTime:
      return VORLEX_TYPE_TIME;
    case ftDateTime:
      return VORLEX_TYPE_TIMESTAMP;
    case ftWord:
      return VORLEX_TYPE_UINT16;
    case ftVarBytes:
      return VORLEX_TYPE_VARBYTES;
    case ftLargeint:
      return VORLEX_TYPE_INT64;
    default:
      return 0;
  }
}

std::uint8_t NativeSubType(TFieldType Type) {
  switch (Type) {
    case ftFixedChar:
      return VORLEX_SUBTYPE_FIXED;
    case ftWideString:
      return VORLEX_SUBTYPE_UNICODE;
    case ftGuid:
      return VORLEX_SUBTYPE_GUID;
    case ftMemo:
    case ftFmtMemo:
      return VORLEX_SUBTYPE_MEMO;
    case ftGraphic:
      return VORLEX_SUBTYPE_GRAPHIC;
    case ftAutoInc:
      return VORLEX_SUBTYPE_AUTOINC;
    case ftCurrency:
      return VORLEX_SUBTYPE_MONEY;
    default:
      return VORLEX_SUBTYPE_NONE;
  }
}

// Not an exact inverse of the two functions above: ftParadoxOle, ftDBaseOle and ftTypedBinary go
// out with the same type and subtype as ftBlob, so they cannot be told apart here.
TFieldType FieldTypeOfNative(std::uint8_t DataType, std::uint8_t SubType) {
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING:
      if (SubType == VORLEX_SUBTYPE_FIXED) return ftFixedChar;
      if (SubType == VORLEX_SUBTYPE_UNICODE) return ftWideString;
      if (SubType == VORLEX_SUBTYPE_GUID) return ftGuid;
      return ftString;
    case VORLEX_TYPE_DATE:
      return ftDate;
    case VORLEX_TYPE_BLOB:
      if (SubType == 22 || SubType == 24 || SubType == 33) return ftMemo;
      if (SubType == VORLEX_SUBTYPE_GRAPHIC) return ftGraphic;
      return ftBlob;
    case VORLEX_TYPE_BOOL:
      return ftBoolean;
    case VORLEX_TYPE_INT16:
      return ftSmallint;
    case VORLEX_TYPE_INT32:
      return SubType == VORLEX_SUBTYPE_AUTOINC ? ftAutoInc : ftInteger;
    case VORLEX_TYPE_FLOAT:
      return SubType == VORLEX_SUBTYPE_MONEY ? ftCurrency : ftFloat;
    case VORLEX_TYPE_BCD:
      return ftBCD;
    case VORLEX_TYPE_BYTES:
      return ftBytes;
    case VORLEX_TYPE_TIME:
      return ftTime;
    case VORLEX_TYPE_TIMESTAMP:
      return ftDateTime;
    case VORLEX_TYPE_UINT16:
      return ftWord;
    // NativeDataType does not produce this type, nor 19 below; both are accepted only when a block
    // is read.
    case 13:
      return ftInteger;
    case VORLEX_TYPE_VARBYTES:
      return ftVarBytes;
    case VORLEX_TYPE_INT64:
    case 19:
      return ftLargeint;
    default:
      // PutNativeData raises for this type, but a null parameter never gets there and is created
      // with it.
      return ftUnknown;
  }
}

// Gives the bytes reserved for the value without its null flag. A change to what GetNativeData
// writes for a type needs the same change here, or values would overlap the next parameter.
std::uint16_t GetNativeDataSize(const TVORLEXParam& Param) {
  const TFieldType Type = Param.DataType();
  if (IsBlobType(Type) || IsLongString(Param)) return NativeBlobSize;
  switch (Type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBCD:
      return 34;
    case ftBytes:
    case ftVarBytes: {
      const std::size_t Size = BytesOf(Param).size();
      // Keeps the cast to 16 bits exact. The largest size let through, 65534, makes 65535 with the
      // null flag, which is also the largest total that GetNativeBuffer accepts.
      if (Size >= 65535) DatabaseError(SParamsTooLarge);
      return static_cast<std::uint16_t>(Size);
    }
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftMemo:
    case ftFmtMemo: {
      const std::size_t Size = Param.AsString().size() + 1;
      if (Size >= 65535) DatabaseError(SParamsTooLarge);
      return static_cast<std::uint16_t>(Size);
    }
    case ftUnknown:
      TypeError(SFieldUnknownType, Param);
    default:
      TypeError(SFieldUnsupportedType, Param);
  }
}

// May be called repeatedly, as the destructor, a rebuild and a failed build do: clearing the ids
// keeps a copy from being unregistered twice.
void TNativeParamBlock::Release() {
  for (const std::uint32_t Id : FBlobIds) UnregisterParameterValue(Id);
  FBlobIds.clear();
  FDefinitions.clear();
  FBuffer.clear();
}

// The result points into the block's own vectors, so it must not be used after the block is
// rebuilt, released or destroyed.
TStatementParameters TNativeParamBlock::Parameters() const {
  return {Count(), FDefinitions.empty() ? nullptr : FDefinitions.data(),
          FBuffer.empty() ? nullptr : FBuffer.data(), FBuffer.size()};
}

void GetNativeBuffer(const TVORLEXParams& Params, TNativeParamBlock& Block) {
  // Comes before the checks, so an empty list or too many parameters also leave the block empty;
  // those two exits lie outside the try.
  Block.Release();
  const int Count = Params.Count();
  if (Count == 0) return;
  if (Count > MaxStatementParameters) DatabaseError(STooManyParams);
  try {
    std::vector<std::uint16_t> Sizes(static_cast<std::size_t>(Count));
    std::size_t Total = 0;
    for (int I = 0; I < Count; ++I) {
      const TVORLEXParam& Param = *Params.Items(I);
      // Refused here because GetNativeDataSize would answer 8 for it without an error.
      if (Param.DataType() == ftLargeint) DatabaseError(SNoLargeIntParams);
      if (IsUnsupported(Param.DataType())) TypeError(SFieldUnsupportedType, Param);
      Sizes[static_cast<std::size_t>(I)] = GetNativeDataSize(Param);
      // Each value takes one more byte for its null flag. An integer and the string "abc" need 4
      // bytes each, so the total is 10 and the offsets are 0 and 5.
      Total += Sizes[static_cast<std::size_t>(I)] + 1u;
      // Keeps the offsets below within the 16 bits of Definition.Offset.
      if (Total >= 65536) DatabaseError(SParamsTooLarge);
    }
    // The zero fill is what marks nulls: the second pass skips a null parameter and leaves its
    // flag at 0.
    Block.FBuffer.assign(Total, '\0');
    Block.FDefinitions.resize(static_cast<std::size_t>(Count));
    std::size_t Offset = 0;
    for (int I = 0; I < Count; ++I) {
      // The item itself names the definition; its value may be a namesake's.
      const auto* Item = static_cast<const TVORLEXParam*>(Params.TCollection::Items(I));
      const TVORLEXParam& Param = *Item->ParamRef();
      const std::uint16_t Size = Sizes[static_cast<std::size_t>(I)];
      TFieldDefinition& Definition = Block.FDefinitions[static_cast<std::size_t>(I)];
      Definition.FieldNo = static_cast<std::uint16_t>(I + 1);
      Definition.Name = Item->Name().substr(0, 60);
      // Must precede the writing of the value, which is steered by the native type and subtype set
      // here.
      NativeTypeOf(Param, Definition.DataType, Definition.SubType);
      Definition.PhysicalSize = Size;
      // The 4 decimals are those that GetNativeData asks of CurrToTBCD.
      Definition.PhysicalDecimals = Definition.DataType == VORLEX_TYPE_BCD ? 4 : 0;
      Definition.Offset = static_cast<std::uint16_t>(Offset);
      char* Flag = Block.FBuffer.data() + Offset;
      if (!Param.IsNull()) {
        GetNativeData(Param, Definition.DataType, Flag + 1, Block.FBlobIds);
        // Only strings can turn into NULL here; a byte array of length 0 is still flagged as a
        // value.
        const bool HasValue = Definition.DataType != VORLEX_TYPE_ZSTRING ||
                              TrimString(Flag + 1, Size, Definition.SubType);
        *Flag = HasValue ? 1 : 0;
      }
      // Advances by the reserved size, not by the length left after trimming, to keep to the total
      // of the first pass.
      Offset += Size + 1u;
    }
  } catch (...) {
    // Unregisters the BLOB copies made for earlier parameters before the error goes on to the
    // caller.
    Block.Release();
    throw;
  }
}

void PutNativeData(TVORLEXParam& Param, const char* Value) {
  const TFieldType Type = Param.DataType();
  if (IsBlobType(Type)) {
    const auto Length = Load<std::uint32_t>(Value);
    std::string Bytes;
    // A length of 0 skips the lookup, so the id of an empty BLOB does not matter. Otherwise the
    // registered copy must exist and hold at least Length bytes.
    if (Length > 0 &&
        (!LookupParameterValue(Load<std::uint32_t>(Value + 4), Bytes) || Bytes.size() < Length)) {
      DatabaseErrorFmt("Invalid BLOB value for parameter '%s'", {Param.Name()});
    }
    // Cuts a longer registered copy to the stated length.
    Bytes.resize(Length);
    // The type stays the definition's: a memo or graphic keeps its own.
    Param.SetValue(Variant(Bytes));
    return;
  }
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftMemo:
      Param.SetValue(Variant(std::string(Value)));
      break;
    case ftWord:
      Param.SetAsWord(Load<std::uint16_t>(Value));
      break;
    case ftSmallint:
      Param.SetAsSmallInt(Load<std::int16_t>(Value));
      break;
    case ftInteger:
    case ftAutoInc:
      Param.SetAsInteger(Load<std::int32_t>(Value));
      break;
    case ftTime:
      // Only the time of day is stored, so DateDelta fills in the day that a full stamp needs.
      Param.SetAsTime(TimeStampToDateTime({DateDelta, Load<std::int32_t>(Value)}));
      break;
    case ftDate:
      Param.SetAsDate(TimeStampToDateTime({Load<std::int32_t>(Value), 0}));
      break;
    case ftDateTime: {
      TTimeStamp Stamp;
      // A number that gives no valid stamp falls back to a default one instead of raising; the BCD
      // case below likewise falls back to 0.
      if (!TryMSecsToTimeStamp(Load<double>(Value), Stamp)) Stamp = TTimeStamp{};
      Param.SetAsDateTime(TimeStampToDateTime(Stamp));
      break;
    }
    case ftBCD: {
      TCurrency Result = 0;
      if (!TryTBCDToCurr(BCDFromBytes(Value), Result)) Result = 0;
      Param.SetAsBCD(Result);
      break;
    }
    case ftCurrency:
      // Rounds to four decimals, removing the noise of the double: 1.23456 becomes 12345.6, then
      // 12346, then 1.2346.
      Param.SetAsCurrency(std::round(Load<double>(Value) * 10000.0) / 10000.0);
      break;
    case ftFloat:
      Param.SetAsFloat(Load<double>(Value));
      break;
    case ftBoolean:
      Param.SetAsBoolean(Load<std::int16_t>(Value) != 0);
      break;
    case ftLargeint:
      DatabaseError(SNoLargeIntParams);
    case ftUnknown:
      TypeError(SFieldUnknownType, Param);
    default:
      TypeError(SFieldUnsupportedType, Param);
  }
}

// The old items are gone before the block is looked at, so an error midway leaves Params with the
// parameters created up to then.
void PutNativeBuffer(TVORLEXParams& Params, const TStatementParameters& Block) {
  Params.Clear();
  for (std::uint16_t I = 0; I < Block.Count; ++I) {
    const TFieldDefinition& Definition = Block.Definitions[I];
    TVORLEXParam* Param = Params.CreateParam(
        FieldTypeOfNative(Definition.DataType, Definition.SubType), Definition.Name);
    // A BLOB is measured by its length and id, whatever PhysicalSize says, since those 8 bytes are
    // what PutNativeData loads.
    const std::size_t ValueBytes =
        Definition.DataType == VORLEX_TYPE_BLOB ? NativeBlobSize : Definition.PhysicalSize;
    // Checked before the flag is read, and for nulls too. A 4-byte value at offset 5 needs a
    // buffer of at least 10 bytes.
    if (Block.Buffer == nullptr || Definition.Offset + 1u + ValueBytes > Block.BufferSize) {
      DatabaseErrorFmt("Parameter '%s' lies outside the parameter buffer", {Definition.Name});
    }
    const char* Flag = Block.Buffer + Definition.Offset;
    if (*Flag == 0) {
      Param->Clear();
    } else {
      PutNativeData(*Param, Flag + 1);
    }
  }
}

}  // namespace vorlex
