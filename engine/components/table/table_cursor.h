// TTableCursor: the table cursor as the table component calls it for what
// the dataset's own front (TCursorAccess) does not offer: temporary cursors
// on a table, key search, positioning on another cursor's record, locks and
// semaphores, the table's stored settings, and the whole-table operations
// (create, alter, index changes, empty, delete, rename, copy, optimise,
// verify, repair, upgrade). Like the dataset's fronts its declarations name
// no cursor type beyond the cursor itself, so that the component, which
// lives among the data-access library's names, never includes the cursor's
// headers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/create_table_options.h"
#include "engine/storage/table/table_properties.h"

namespace vorlex {

class TDataCursor;
class TDataDirectory;

// A text as the engine takes names, paths and settings: at most 255
// characters.
inline std::string ShortText(const std::string& Text) {
  return Text.substr(0, 255);
}

// Everything a table is made or restructured with.
struct TTableLayout {
  // Header settings; for a restructure LastAutoIncID -1 keeps the table's.
  TCreateTableOptions Table{};
  // Given (even empty): the full-text stop words instead of the current or
  // default ones.
  std::optional<std::vector<std::string>> StopWords{};
  // Not empty: the full-text space and word characters instead of the
  // current or default ones.
  std::string SpaceChars{};
  std::string IncludeChars{};
  std::vector<TFieldDefinition> Fields{};
  // Slot 0 the primary index (zero-filled: the automatic one on the record
  // ID), 1 to SecondaryCount the secondary indexes, 31 the full-text index.
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::uint8_t SecondaryCount = 0;
};

// The stored settings of a table, read from the open table or the closed
// table's header.
using TTableSettings = TTableProperties;

// What a repair or verification asks of the cursor.
struct TTableRepairRequest {
  bool VerifyOnly = false;
  bool ForceIndexRebuild = false;
  bool WantsProgress = false;
  bool WantsLog = false;
};

class TTableCursor {
 public:
  explicit TTableCursor(TDataCursor* Cursor) : FCursor(Cursor) {}
  TDataCursor* Cursor() const { return FCursor; }

  // A new closed cursor on Database for TableName (cut to 255 characters)
  // with the two flags; the caller frees it with Free.
  static TDataCursor* Make(TDataDirectory* Database, const std::string& TableName, bool Exclusive,
                           bool ReadOnly);
  // Whether Database is the in-memory database.
  static bool InMemory(TDataDirectory* Database);
  // Whether Database holds a table of that name.
  static bool TableExists(TDataDirectory* Database, const std::string& Name);
  // Closes (when open) and frees a cursor; null does nothing.
  static void Free(TDataCursor* Cursor);
  // Opens the cursor's table; a failure leaves it closed.
  void Open() const;
  bool IsOpen() const;
  bool ReadOnly() const;
  const std::string& TableName() const;

  // Indexes: the number of secondary indexes and a slot's definition.
  std::uint8_t SecondaryIndexCount() const;
  const TIndexDefinition* IndexDefinition(std::uint8_t Slot) const;

  // Searches the current index for Key (a key image) over FieldCount key
  // fields (0: the whole key); Nearest stands on the nearest record.
  // Answers whether the record reached matches.
  bool FindKey(const std::uint8_t* Key, std::int32_t FieldCount, bool Nearest) const;
  // Stands on Other's current record (Other is on the same table).
  void SetToCursor(TDataCursor* Other) const;
  // The directory of the cursor's database as the engine holds it, and
  // whether that database is one of files on this machine.
  std::string DirectoryPath() const;
  bool LocalFiles() const;
  // The native path of the table's data file as the storage layer finds
  // it; empty when it finds none.
  std::string ResolvedDataFile() const;

  // Locks.
  void LockTable() const;
  void UnlockTable() const;
  bool RecordIsLocked() const;
  bool TableIsLocked() const;
  bool LockSemaphore(std::int32_t Number) const;
  bool UnlockSemaphore(std::int32_t Number) const;

  // Table information (open or closed cursor).
  TTableSettings Settings() const;
  std::int32_t TotalRecordCount() const;
  std::int64_t TableSize() const;
  // Full-text parameters of the table (the cursor is opened).
  std::vector<std::string> TextStopWords() const;
  std::string TextSpaceChars() const;
  std::string TextIncludeChars() const;

  // Whole-table operations; the callbacks registered on the cursor report.
  void CreateTable(TTableLayout& Layout) const;
  void AlterTable(TTableLayout& Layout, bool NoBackup, bool WantsDataLost) const;
  void AddIndex(TIndexDefinition& Definition, bool Primary, bool WantsProgress,
                bool WantsDataLost) const;
  void DeleteIndex(const std::string& Name) const;
  void DeleteAllIndexes() const;
  void EmptyTable() const;
  void DeleteTable() const;
  // The cursor takes the new name.
  void RenameTable(const std::string& NewName) const;
  void CopyTable(const std::string& DatabaseName, const std::string& TableName) const;
  void OptimizeTable(const std::string& IndexName, bool NoBackup) const;
  bool RepairTable(const TTableRepairRequest& Request) const;
  void UpgradeTable(bool WantsProgress, bool WantsLog) const;

 private:
  TDataCursor* FCursor;
};

}  // namespace vorlex
