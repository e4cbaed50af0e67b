/*
 * Maps a statement kind to its text and to the database right it demands, both read from one table
 * through FindKind. The table's order must follow the sk constants, because a kind's only link to
 * its row is its number.
 */
#include "engine/sql/model/statement_kinds.h"

#include <array>

namespace vorlex {

namespace {

struct TKindEntry {
  const char* Text;
  // Empty when the statement demands no right, as for the transaction statements.
  std::optional<TDatabaseRight> Right;
};

// Indexed by kind - 1.
const std::array<TKindEntry, 22> kKinds = {{
    {"SELECT", drRead},
    {"INSERT", drInsert},
    {"UPDATE", drUpdate},
    {"DELETE", drDelete},
    {"CREATE TABLE", drCreate},
    {"ALTER TABLE", drAlter},
    {"EMPTY TABLE", drDelete},
    {"OPTIMIZE TABLE", drMaintain},
    {"EXPORT TABLE", drRead},
    {"IMPORT TABLE", drInsert},
    {"VERIFY TABLE", drMaintain},
    {"REPAIR TABLE", drMaintain},
    {"UPGRADE TABLE", drMaintain},
    {"DROP TABLE", drDrop},
    {"RENAME TABLE", drRename},
    {"CREATE INDEX", drCreate},
    {"DROP INDEX", drDrop},
    {"START TRANSACTION", std::nullopt},
    {"ROLLBACK", std::nullopt},
    {"COMMIT", std::nullopt},
    {"BACKUP", drBackup},
    {"RESTORE", drRestore},
}};

const TKindEntry* FindKind(TStatementKind Kind) {
  // Kind 0 would index before the first row, so it is refused along with kinds above 22; kind 22
  // reads row 21.
  if (Kind < 1 || Kind > kKinds.size()) return nullptr;
  return &kKinds[Kind - 1];
}

}  // namespace

std::string InternalStatementTypeToString(TStatementKind Kind) {
  const TKindEntry* Entry = FindKind(Kind);
  return Entry != nullptr ? Entry->Text : "UNKNOWN";
}

std::optional<TDatabaseRight> StatementKindRight(TStatementKind Kind) {
  const TKindEntry* Entry = FindKind(Kind);
  return Entry != nullptr ? Entry->Right : std::nullopt;
}

}  // namespace vorlex
