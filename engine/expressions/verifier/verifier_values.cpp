/*
 * Reads and rewrites the raw bytes and the size fields of expression nodes for the verifier. The
 * functions share no state. Numbers are copied out with memcpy, so ValueData needs no alignment.
 */
#include "engine/expressions/verifier/verifier_values.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/literals/buffer_conversions.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

// Size arrives in 64 bits so that callers can add or multiply without wrapping: 3000000000 is
// stored as 2147483647 and -1 as 0.
void SetVerifiedSize(TExpToken* Node, std::int64_t Size, std::uint8_t Scale) {
  const std::int64_t Limit = std::numeric_limits<std::int32_t>::max();
  Node->SetDataSize(static_cast<std::int32_t>(std::clamp<std::int64_t>(Size, 0, Limit)));
  Node->Scale = Scale;
}

std::int64_t ConstantInteger(const TExpToken* Node) {
  if (Node->TokenType != etCONST || Node->ValueIsNull || Node->ValueData == nullptr) return 0;
  const char* Data = Node->ValueData;
  switch (Node->DataType) {
    case VORLEX_TYPE_INT16: {
      std::int16_t Value;
      std::memcpy(&Value, Data, sizeof Value);
      return Value;
    }
    // A boolean takes two bytes, like UINT16, so both are read the same way.
    case VORLEX_TYPE_BOOL:
    case VORLEX_TYPE_UINT16: {
      std::uint16_t Value;
      std::memcpy(&Value, Data, sizeof Value);
      return Value;
    }
    case VORLEX_TYPE_INT32: {
      std::int32_t Value;
      std::memcpy(&Value, Data, sizeof Value);
      return Value;
    }
    case VORLEX_TYPE_INT64: {
      std::int64_t Value;
      std::memcpy(&Value, Data, sizeof Value);
      return Value;
    }
    default:
      return 0;
  }
}

bool ConvertConstantToDateTime(TExpToken* Node, std::uint8_t DataType) {
  if (Node->ValueData == nullptr) return false;
  const std::string Text(Node->ValueData);
  // Room for the text and for the stored form, whichever is longer.
  std::vector<char> Buffer(std::max<std::size_t>(Text.size() + 1, 64), '\0');
  std::memcpy(Buffer.data(), Text.c_str(), Text.size() + 1);
  // The conversion overwrites the copy, not the node. The node changes only after it succeeds, so
  // a caller can try another type on the same text.
  if (!ConvertStringToDateTime(Buffer.data(), Buffer.size(), DataType)) return false;
  const std::int32_t Size = DataType == VORLEX_TYPE_TIMESTAMP ? 8 : 4;
  Node->DataType = DataType;
  Node->SubType = VORLEX_SUBTYPE_NONE;
  Node->SetDataSize(Size);
  Node->Scale = 0;
  std::memcpy(Node->ValueData, Buffer.data(), static_cast<std::size_t>(Size));
  return true;
}

}  // namespace vorlex
