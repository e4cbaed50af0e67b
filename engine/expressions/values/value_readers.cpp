/*
 * Reads numbers straight out of the little-endian bytes of a value buffer, the type code alone
 * picking width and signedness, so that the buffer must hold that type's full stored form and a
 * type without a case reads as 0, just like a stored zero.
 */
#include "engine/expressions/values/value_readers.h"

#include "engine/expressions/values/convert_expression.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/foundation/literals/bcd.h"

namespace vorlex {

using namespace value_bytes;

long double ConvertToExtended(std::uint8_t DataType, const void* Buffer) {
  const auto* Bytes = static_cast<const unsigned char*>(Buffer);
  switch (DataType) {
    case VORLEX_TYPE_INT16:
      return static_cast<long double>(ReadSigned(Bytes, 2));
    case VORLEX_TYPE_INT32:
      return static_cast<long double>(ReadSigned(Bytes, 4));
    case VORLEX_TYPE_UINT16:
      return static_cast<long double>(ReadUnsigned(Bytes, 2));
    case VORLEX_TYPE_INT64:
      return static_cast<long double>(ReadSigned(Bytes, 8));
    case VORLEX_TYPE_FLOAT:
      return ReadDouble(Bytes);
    case VORLEX_TYPE_BCD: {
      TCurrency Value = 0;
      if (!TryTBCDToCurr(BCDFromBytes(Bytes), Value)) return 0;
      // Value counts ten-thousandths: 12.5 arrives as 125000 and leaves as 12.5.
      return static_cast<long double>(Value) / CurrencyScale;
    }
    default:
      return 0;
  }
}

std::int32_t ConvertToInteger(std::uint8_t DataType, const void* Buffer) {
  const auto* Bytes = static_cast<const unsigned char*>(Buffer);
  switch (DataType) {
    case VORLEX_TYPE_INT16:
      return static_cast<std::int32_t>(ReadSigned(Bytes, 2));
    case VORLEX_TYPE_UINT16:
      return static_cast<std::int32_t>(ReadUnsigned(Bytes, 2));
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_INT64:  // the low 32 bits
      // Little-endian order puts the low half first, so four bytes suffice: 4294967301, which is
      // 2^32 + 5, reads as 5.
      return static_cast<std::int32_t>(ReadSigned(Bytes, 4));
    default:
      return 0;
  }
}

std::int32_t VerifyCompareResult(std::int32_t Value) {
  return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

}  // namespace vorlex
