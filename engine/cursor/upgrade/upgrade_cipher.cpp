/*
 * Turns one unit's bytes from the old files' scrambling to the new files' cipher, in place in the
 * caller's buffer; a Count of zero or less changes nothing.
 */
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/cursor/upgrade/upgrade_context.h"
#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/strings/legacy_scrambler.h"

namespace vorlex {

void TUpgradeCipher::Unscramble(std::uint8_t* Bytes, int Count) const {
  if (Encrypted && Count > 0)
    V123DecryptBuffer(reinterpret_cast<char*>(Bytes), Count, LegacyContentKey1, LegacyContentKey2);
}

void TUpgradeCipher::Encipher(std::uint8_t* Bytes, int Count) const {
  if (Encrypted && Cipher != nullptr && Count > 0)
    Encrypt(Cipher, reinterpret_cast<char*>(Bytes), Count);
}

}  // namespace vorlex
