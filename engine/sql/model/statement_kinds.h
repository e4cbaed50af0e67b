// The kinds of SQL statement, their texts and the database right each one
// demands. A kind is one byte in the prepare reply to remote clients, so the
// numbers are persistent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/sql/model/sql_enums.h"

namespace vorlex {

using TStatementKind = std::uint8_t;

inline constexpr TStatementKind skNone = 0;
inline constexpr TStatementKind skSelect = 1;
inline constexpr TStatementKind skInsert = 2;
inline constexpr TStatementKind skUpdate = 3;
inline constexpr TStatementKind skDelete = 4;
inline constexpr TStatementKind skCreateTable = 5;
inline constexpr TStatementKind skAlterTable = 6;
inline constexpr TStatementKind skEmptyTable = 7;
inline constexpr TStatementKind skOptimizeTable = 8;
inline constexpr TStatementKind skExportTable = 9;
inline constexpr TStatementKind skImportTable = 10;
inline constexpr TStatementKind skVerifyTable = 11;
inline constexpr TStatementKind skRepairTable = 12;
inline constexpr TStatementKind skUpgradeTable = 13;
inline constexpr TStatementKind skDropTable = 14;
inline constexpr TStatementKind skRenameTable = 15;
inline constexpr TStatementKind skCreateIndex = 16;
inline constexpr TStatementKind skDropIndex = 17;
inline constexpr TStatementKind skStartTransaction = 18;
inline constexpr TStatementKind skRollback = 19;
inline constexpr TStatementKind skCommit = 20;
// Never produced by the parser; they exist for the texts and the rights.
inline constexpr TStatementKind skBackup = 21;
inline constexpr TStatementKind skRestore = 22;

// "SELECT", "CREATE TABLE", ...; "UNKNOWN" outside 1 to 22.
std::string InternalStatementTypeToString(TStatementKind Kind);

// The right a statement of this kind demands; none for the transaction
// statements and for unknown kinds.
std::optional<TDatabaseRight> StatementKindRight(TStatementKind Kind);

}  // namespace vorlex
