// A writer of table files in the layouts of the older file-format versions
// (0 to 5), for the upgrade tests: a fixed "Old" structure (a string, an
// integer, an autoincrement field, a BCD field, a memo, a field named
// RecordID, a date with a default, a float) whose records, indexes, BLOB
// chains and (version 5) full-text parameter pages are laid out as those
// versions wrote them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/literals/number_text.h"

namespace vorlex::testing {

// Field numbers of "Old".
enum OldField : std::uint16_t {
  oName = 1,  // string of 10
  oCount,     // 32-bit integer
  oSerial,    // autoincrement
  oAmount,    // BCD with 2 decimals
  oNotes,     // memo BLOB
  oRecordID,  // 32-bit integer with the reserved name "RecordID"
  oBorn,      // date, default "date" (up to version 4) or "CURRENT_DATE"
  oPrice,     // float, default "1.5"
  OldFieldCount = oPrice,
};

struct TOldRecord {
  bool Deleted = false;
  std::int32_t ID = 0;
  std::string Name{};
  std::int32_t Count = 0;
  std::int32_t Serial = 0;
  std::optional<TCurrency> Amount{};  // four implied decimals; none: null
  std::string Notes{};                // empty: no BLOB
  std::int32_t RecordIDField = 0;
  double Price = 0;
};

struct TOldTable {
  std::uint8_t Version = 5;
  std::int32_t BlobBlockSize = 104;
  // Version 3 and up: the primary index is the automatic one; else the
  // primary index is over Count.
  bool AutoPrimary = false;
  bool WithIndexFile = true;
  // Version 5: the full-text index over Name with this many stop words in
  // its parameter pages (two pages from about 500 on), chained from the
  // later page to the earlier one.
  int StopWords = 0;
  // Not empty: the table is encrypted under this password, its header's
  // texts and its contents scrambled as those versions did.
  std::string Password{};
  std::vector<TOldRecord> Records{};
};

// The records most tests use: live ones with and without BLOBs (one
// spanning several blocks), BCD values and a null one, and a deleted slot.
std::vector<TOldRecord> SampleOldRecords();

// Writes Root + ".dat", ".idx" (unless WithIndexFile is off) and ".blb".
void WriteOldTable(const std::string& Root, const TOldTable& Table);

// The stop word i of the parameter pages.
std::string OldStopWord(int i);

}  // namespace vorlex::testing
