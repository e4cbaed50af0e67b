// The table-level check every table structure passes before a table is
// created or restructured: the table settings, then each field, then each
// index (field_rules.h, index_rules.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor/structure/field_rules.h"

namespace vorlex {

// Table settings of a structure. The callers round IndexPageSize and
// BlobBlockSize up to multiples of 8 first.
struct TTableSettings {
  std::int32_t LocaleID = 0;  // 0 the default byte-order locale
  bool Encrypted = false;
  std::string Password{};  // read only when Encrypted
  std::int32_t IndexPageSize = 0;
  std::int32_t BlobBlockSize = 0;
  std::int32_t LastAutoIncID = 0;  // not examined
};

// Checks in this order and raises the first failure:
// 1. encrypted: the password trimmed of blanks is 1 to 128 characters, else
//    10015;
// 2. a LocaleID other than 0 is a known locale, else 15878;
// 3. 1 to 1024 fields, else 9492;
// 4. a page size of 1024 to 16384, else 9487;
// 5. at most 30 secondary indexes, else 9487;
// 6. a BLOB block size of 64 to 65536, else 9498;
// 7. VerifyFieldInformation with offsets set;
// 8. VerifyIndexInformation.
// No field or index definition is read before step 7.
void VerifyStructureInformation(const TTableErrorNames& Names, const TTableSettings& Settings,
                                TFieldList Fields, std::uint8_t IndexCount, TIndexSlots Indexes,
                                TCalculatedFields Calculated);

}  // namespace vorlex
