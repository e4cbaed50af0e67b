/*
 * Builds the fixed-size index key of one word in one record, and reads the word back out of such a
 * key.
 */
#include "engine/cursor/textsearch/text_key.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/index_keys.h"

namespace vorlex {

std::string MakeTextKey(std::int32_t LocaleID, std::uint16_t KeyField, std::string_view Word,
                        std::int32_t RecordID) {
  std::string Key(TextKeySize, '\0');
  Key[0] = TextKeyMark;
  FlipWordBits(KeyField, Key.data() + TextKeyFieldOffset);
  std::string Upper(Word.substr(0, TextKeyWordSize));
  OSUpperString(LocaleID, Upper);
  // Upper-casing may change the length in bytes, so the copy is bounded again; the zeros the key
  // was filled with pad a shorter word.
  std::memcpy(Key.data() + TextKeyWordOffset, Upper.data(),
              std::min<std::size_t>(Upper.size(), TextKeyWordSize));
  FlipIntegerBits(RecordID, Key.data() + TextKeyRecordIDOffset);
  return Key;
}

std::string TextKeyWord(const char* Key) {
  const char* Word = Key + TextKeyWordOffset;
  return std::string(Word, ::strnlen(Word, TextKeyWordSize));
}

}  // namespace vorlex
