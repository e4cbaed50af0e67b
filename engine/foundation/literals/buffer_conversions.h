// In-place conversions of one value buffer between text and stored form, as
// expression verification (literal texts) and text import and export (user
// formats) use them. The text side is a NUL-terminated text in the buffer; the
// value side is the stored form of the type (date: 32-bit day number, time:
// 32-bit milliseconds, timestamp: 64-bit float milliseconds, float: 64-bit
// float, BCD: 34 bytes), little-endian. Types other than date, time,
// timestamp, float and BCD are left alone and reported as converted.
//
// Every function is told the buffer's size and never writes beyond it. A
// failed text-to-value conversion leaves the stored form of 0 (1899-12-30,
// midnight, 1899-12-30 00:00, 0.0, BCD 0) and answers false; a failed
// value-to-text conversion, or a text that does not fit, leaves an empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlex {

// Reads the text as a literal of the type (date, time or timestamp).
bool ConvertStringToDateTime(char* Buffer, std::size_t BufferSize, std::uint8_t DataType);
// Reads the text with the user's date format, time format or both.
bool ConvertFormatToDateTime(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                             std::string_view DateFormat, std::string_view TimeFormat);
// Writes the stored value as text: a date with the date format, a time (on
// day 1) with the time format, a timestamp (rounded to whole milliseconds)
// with the date format, one blank and the time format.
bool ConvertDateTimeToFormat(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                             std::string_view DateFormat, std::string_view TimeFormat);
// Reads a float (type 7) or a fixed-point value stored as BCD with the
// decimals (type 8) from text with the decimal character.
bool ConvertFormatToNumber(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                           std::uint8_t Decimals, char DecimalChar);
// Writes a float (type 7) or a BCD value (type 8) as text with the decimal
// character.
bool ConvertNumberToFormat(char* Buffer, std::size_t BufferSize, std::uint8_t DataType,
                           char DecimalChar);

}  // namespace vorlex
