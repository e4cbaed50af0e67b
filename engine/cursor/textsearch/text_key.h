// The 68-byte key of the full-text index (slot 31), persistent: [1][the
// field number, 2 order-preserving bytes][the word upper-cased with the
// table's locale, zero-padded to 61 bytes][the record ID, 4 order-preserving
// bytes]. The index compares the first 3 bytes raw, the word by the locale
// and the record ID raw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlex {

inline constexpr int TextKeyFieldOffset = 1;
inline constexpr int TextKeyWordOffset = 3;
inline constexpr int TextKeyWordSize = 61;
inline constexpr int TextKeyRecordIDOffset = 64;
inline constexpr int TextKeySize = 68;
inline constexpr char TextKeyMark = 1;

// The key of Word (at most 61 characters are kept) in field KeyField.
std::string MakeTextKey(std::int32_t LocaleID, std::uint16_t KeyField, std::string_view Word,
                        std::int32_t RecordID);

// The word a key holds, without its padding.
std::string TextKeyWord(const char* Key);

}  // namespace vorlex
