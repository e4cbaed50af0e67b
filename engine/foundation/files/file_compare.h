// Three-way comparisons (-1, 0, 1) that keep the file registry and the lock
// tables sorted and searchable.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TBaseFile;
struct TLockRecord;

// The file's FileName against Name, both without surrounding blanks, by the
// engine's case-insensitive file-name order.
int CompareFileNames(const TBaseFile* File, const std::string& Name);

// The lock's Start against Offset, as signed numbers.
int CompareLocks(const TLockRecord* Lock, std::int64_t Offset);

// Two record IDs, for the cursor's sorted record-ID lists.
int CompareRecordIDs(std::int32_t ID1, std::int32_t ID2);

}  // namespace vorlex
