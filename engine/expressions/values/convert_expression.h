// The engine's one converter of a value from one data type and size into
// another, in place in a caller's buffer. CAST and every typed assignment of
// an expression result go through it, as do text import and export, table
// stream loading, field conversion when a table's structure changes and the
// SQL engine's value assignment.
//
// Type codes and stored forms: 1 string (NUL-terminated; a size counts the
// terminator), 2 date (32-bit day number, 0001-01-01 = 1), 3 BLOB, 4 boolean
// (16-bit, non-zero is true), 5 16-bit integer, 6 32-bit integer, 7 64-bit
// float, 8 BCD (34 bytes), 9 bytes, 10 time (32-bit milliseconds of the day),
// 11 timestamp (64-bit float milliseconds), 12 unsigned 16-bit integer,
// 15 variable bytes, 18 64-bit integer. All little-endian.
#pragma once

#include <cstdint>

#include "engine/foundation/types/field_types.h"

namespace vorlex {

// Converts the source value in Buffer (SourceSize bytes; a string source is
// the NUL-terminated text) into the destination type (DestSize bytes; a BCD
// destination gets DestScale decimals). SourceScale is not read: a BCD
// source carries its scale in its own encoding.
//
// False when the pair of types cannot convert (the first DestSize bytes are
// then zeroed) or the source text or number cannot be read (the destination
// then holds the failure value of its rule); true otherwise. A source type
// without conversions (BLOB and the codes 0, 13, 14, 16, 17) leaves the
// buffer as it is and answers true.
//
// A text destination is written in full with its terminating NUL whatever
// DestSize is; the caller's buffer must hold the longest text (64 bytes are
// always enough) as well as max(SourceSize, DestSize) bytes.
bool ConvertExpression(std::uint8_t SourceType, std::uint16_t SourceSize, std::uint8_t SourceScale,
                       std::uint8_t DestType, std::uint16_t DestSize, std::uint8_t DestScale,
                       void* Buffer);

}  // namespace vorlex
