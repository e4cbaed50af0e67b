/*
 * Converts one value in place between its text and its stored bytes. Each conversion first lets
 * types it does not handle pass and checks that the buffer can hold the stored form. It then takes
 * the input out of the buffer, works on local values and overwrites the buffer as its last step.
 * Date and time texts go through TextToDateTime, which differs between callers only in the reader
 * it is given, and conversions to text end in PutText.
 */
#include "engine/foundation/literals/buffer_conversions.h"

#include <bit>
#include <cstring>
#include <exception>
#include <string>

#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/literals/user_date_reading.h"
#include "engine/foundation/literals/user_number_formats.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// The search stops at the buffer's end, so a text that fills the buffer without a NUL is taken at
// full length.
std::string_view BufferText(const char* Buffer, std::size_t BufferSize) {
  const void* End = std::memchr(Buffer, 0, BufferSize);
  const std::size_t Length = End == nullptr
                                 ? BufferSize
                                 : static_cast<std::size_t>(static_cast<const char*>(End) - Buffer);
  return std::string_view(Buffer, Length);
}

void PutLittleEndian(char* Dest, std::uint64_t Value, int Bytes) {
  for (int K = 0; K < Bytes; ++K) Dest[K] = static_cast<char>((Value >> (8 * K)) & 0xFF);
}

std::uint64_t GetLittleEndian(const char* Source, int Bytes) {
  std::uint64_t Value = 0;
  // The inner cast prevents sign extension: a byte such as 0xFF would otherwise set all the higher
  // bits of the result as well.
  for (int K = 0; K < Bytes; ++K)
    Value |= static_cast<std::uint64_t>(static_cast<unsigned char>(Source[K])) << (8 * K);
  return Value;
}

bool IsDateTimeType(std::uint8_t DataType) {
  return DataType == VORLEX_TYPE_DATE || DataType == VORLEX_TYPE_TIME ||
         DataType == VORLEX_TYPE_TIMESTAMP;
}

// Every type not listed gets the BCD size, so callers must sort out unsupported types before
// asking.
std::size_t StoredSize(std::uint8_t DataType) {
  switch (DataType) {
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIME:
      return 4;
    case VORLEX_TYPE_TIMESTAMP:
    case VORLEX_TYPE_FLOAT:
      return 8;
    default:
      return static_cast<std::size_t>(VORLEX_BCD_SIZE);
  }
}

// Writes the stored form of a date-time value of the type.
void PutDateTime(char* Buffer, std::uint8_t DataType, TDateTime Value) {
  TTimeStamp Stamp;
  // A value that has no time stamp is stored as a default TTimeStamp, and the caller is not told.
  if (!TryDateTimeToTimeStamp(Value, Stamp)) Stamp = TTimeStamp{};
  switch (DataType) {
    case VORLEX_TYPE_DATE:
      PutLittleEndian(Buffer, static_cast<std::uint32_t>(Stamp.Date), 4);
      break;
    case VORLEX_TYPE_TIME:
      PutLittleEndian(Buffer, static_cast<std::uint32_t>(Stamp.Time), 4);
      break;
    default:
      // The milliseconds are stored as the bit pattern of a 64-bit float, not as an integer;
      // ConvertDateTimeToFormat reads them back the same way.
      PutLittleEndian(Buffer, std::bit_cast<std::uint64_t>(TimeStampToMSecs(Stamp)), 8);
      break;
  }
}

// Reads a date-time text with Read (a function of the text giving success and
// the value) and writes its stored form over the buffer.
template <typename TReader>
bool TextToDateTime(char* Buffer, std::size_t BufferSize, std::uint8_t DataType, TReader Read) {
  if (!IsDateTimeType(DataType)) return true;
  if (BufferSize < StoredSize(DataType)) return false;
  // Copied because the buffer that holds the text also receives the result.
  const std::string Text(BufferText(Buffer, BufferSize));
  TDateTime Value = 0;
  bool Converted = false;
  // A reader that throws counts as one that answers false, so the stored form of 0 is still
  // written and no standard exception gets out to the caller.
  try {
    Converted = Read(Text, Value);
  } catch (const std::exception&) {
    Converted = false;
  }
  // The fallback is the date-time value 0 sent through the normal encoding, not a buffer filled
  // with zero bytes.
  PutDateTime(Buffer, DataType, Converted ? Value : 0.0);
  return Converted;
}

// Writes Text over the buffer; an empty text when it does not fit.
bool PutText(char* Buffer, std::size_t BufferSize, const std::string& Text, bool Converted) {
  // Without a single byte not even the empty text can be written, so the buffer must not be
  // touched.
  if (BufferSize == 0) return false;
  // The extra byte is for the NUL: "2007-01-05" has 10 characters and needs 11 bytes.
  if (!Converted || Text.size() + 1 > BufferSize) {
    Buffer[0] = '\0';
    return false;
  }
  std::memcpy(Buffer, Text.c_str(), Text.size() + 1);
  return true;
}

}  // namespace

bool ConvertStringToDateTime(char* Buffer, std::size_t BufferSize, std::uint8_t DataType) {
  return TextToDateTime(Buffer, BufferSize, DataType,
                        [DataType](const std::string& Text, TDateTime& Value) {
                          switch (DataType) {
                            case VORLEX_TYPE_DATE:
                              return TryStrToAnsiDate(Text, Value);
                            case VORLEX_TYPE_TIME:
                              return TryStrToAnsiTime(Text, Value);
                            // Only timestamps arrive here, since TextToDateTime has already turned
                            // away types that are not dates or times.
                            default:
                              return TryStrToAnsiDateTime(Text, Value);
                          }
                        });
}

bool ConvertFormatToDateTime(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                             std::string_view DateFormat, std::string_view TimeFormat) {
  return TextToDateTime(Buffer, BufferSize, DataType,
                        [&](const std::string& Text, TDateTime& Value) {
                          switch (DataType) {
                            case VORLEX_TYPE_DATE:
                              return TryFormatStrToDate(Text, DateFormat, Value);
                            case VORLEX_TYPE_TIME:
                              return TryFormatStrToTime(Text, TimeFormat, Value);
                            default:
                              return TryFormatStrToDateTime(Text, DateFormat, TimeFormat, Value);
                          }
                        });
}

bool ConvertDateTimeToFormat(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                             std::string_view DateFormat, std::string_view TimeFormat) {
  if (!IsDateTimeType(DataType)) return true;
  // The buffer is too small to hold a stored value, so nothing is read from it and it only
  // receives the empty text.
  if (BufferSize < StoredSize(DataType)) return PutText(Buffer, BufferSize, std::string(), false);
  std::string Text;
  bool Converted = false;
  TTimeStamp Stamp;
  switch (DataType) {
    case VORLEX_TYPE_DATE:
      Stamp.Date = static_cast<std::int32_t>(GetLittleEndian(Buffer, 4));
      Stamp.Time = 0;
      Converted = TryFormatTimeStamp(DateFormat, Stamp, Text);
      break;
    case VORLEX_TYPE_TIME:
      Stamp.Date = 1;
      Stamp.Time = static_cast<std::int32_t>(GetLittleEndian(Buffer, 4));
      Converted = TryFormatTimeStamp(TimeFormat, Stamp, Text);
      break;
    default: {
      const double MSecs = std::bit_cast<double>(GetLittleEndian(Buffer, 8));
      std::string TimeText;
      // The steps run in this order and stop at the first failure: Stamp must be filled before it
      // is formatted. After a failure the blank is still appended below, but PutText drops the
      // text because Converted is false.
      Converted = TryMSecsToTimeStamp(MSecs, Stamp) &&
                  TryFormatTimeStamp(DateFormat, Stamp, Text) &&
                  TryFormatTimeStamp(TimeFormat, Stamp, TimeText);
      Text += ' ';
      Text += TimeText;
      break;
    }
  }
  return PutText(Buffer, BufferSize, Text, Converted);
}

bool ConvertFormatToNumber(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                           std::uint8_t Decimals, char DecimalChar) {
  if (DataType != VORLEX_TYPE_FLOAT && DataType != VORLEX_TYPE_BCD) return true;
  if (BufferSize < StoredSize(DataType)) return false;
  const std::string Text(BufferText(Buffer, BufferSize));
  if (DataType == VORLEX_TYPE_FLOAT) {
    double Value = 0;
    const bool Converted = TryFormatStrToFloat(Text, DecimalChar, Value);
    // A failed reading writes 0.0 over the text, so no text bytes are left where a float is
    // expected.
    PutLittleEndian(Buffer, std::bit_cast<std::uint64_t>(Converted ? Value : 0.0), 8);
    return Converted;
  }
  TCurrency Value = 0;
  TBCD BCD;
  // Either step can fail: the text may not be a number, or its digits may not fit the BCD form
  // with these decimals.
  const bool Converted =
      TryFormatStrToCurr(Text, DecimalChar, Value) && CurrToTBCD(Value, Decimals, BCD);
  // The default TBCD has precision 0, which TryTBCDToCurr reads as the value 0.
  if (!Converted) BCD = TBCD{};
  BCDToBytes(BCD, Buffer);
  return Converted;
}

bool ConvertNumberToFormat(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                           char DecimalChar) {
  if (DataType != VORLEX_TYPE_FLOAT && DataType != VORLEX_TYPE_BCD) return true;
  if (BufferSize < StoredSize(DataType)) return PutText(Buffer, BufferSize, std::string(), false);
  if (DataType == VORLEX_TYPE_FLOAT) {
    const double Value = std::bit_cast<double>(GetLittleEndian(Buffer, 8));
    return PutText(Buffer, BufferSize, FloatToFormatStr(Value, DecimalChar), true);
  }
  TCurrency Value = 0;
  // The bytes are copied out and decoded before PutText writes over them. A damaged form or a
  // value out of range ends as an empty text and false.
  const bool Converted = TryTBCDToCurr(BCDFromBytes(Buffer), Value);
  return PutText(Buffer, BufferSize, Converted ? CurrToFormatStr(Value, DecimalChar) : "",
                 Converted);
}

}  // namespace vorlex
