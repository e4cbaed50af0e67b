/*
 * Scrambles a buffer in place by XOR with two running keys; the same key sequence applied twice
 * cancels out, so decrypting runs the encryption again from the same starting keys.
 */
#include "engine/foundation/strings/legacy_scrambler.h"

namespace vorlex {

void V123EncryptBuffer(char* Buffer, std::int32_t Length, std::uint8_t Key1, std::uint8_t Key2) {
  if ((static_cast<std::uint32_t>(Length) & 0xFFFF) == 0 || Length < 0) return;
  for (std::int32_t i = 0; i < Length; ++i) {
    Buffer[i] = static_cast<char>(static_cast<std::uint8_t>(Buffer[i]) ^ Key1 ^ Key2);
    ++Key1;
    --Key2;
  }
}

void V123DecryptBuffer(char* Buffer, std::int32_t Length, std::uint8_t Key1, std::uint8_t Key2) {
  V123EncryptBuffer(Buffer, Length, Key1, Key2);
}

}  // namespace vorlex
