// The index header and the 32 definition slots as an index file holds them
// in memory, with the rules for adding, replacing, removing and finding
// index definitions. The rules report a refusal as an error code with the
// index and field names; the index file raises it with its table's names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/indexfile/index_key_fields.h"

namespace vorlex {

// The name errors about the primary index carry.
inline constexpr const char* PrimaryIndexErrorName = "Primary";

struct TIndexRuleError {
  std::uint16_t Code = 0;  // 0 when the change was made
  std::string IndexName;
  std::string FieldName;
};

using TIndexDefinitions = std::array<TIndexDefinition, IndexSlotCount>;

class TIndexCatalog {
 public:
  // Root and data-root pages of a slot (0 ... 31); setters mark the header
  // modified only when the value changes. Other slots read as 0.
  std::int32_t GetRootPageNumber(int Slot) const;
  void SetRootPageNumber(int Slot, std::int32_t Value);
  std::int32_t GetDataRootPageNumber(int Slot) const;
  void SetDataRootPageNumber(int Slot, std::int32_t Value);
  // The head of the free-page chain, else the page after the last.
  std::int32_t GetNextFreePageNumber() const;
  void SetNextFreePageNumber(std::int32_t Value);
  std::uint8_t GetIndexCount() const { return Header.SecondaryIndexCount; }
  void SetIndexCount(std::uint8_t Value);

  // The slot's definition; null outside 0 ... 31.
  TIndexDefinition* GetIndexDefinition(int Slot);
  // Stores a definition in a slot and empties the slot's index.
  void SetIndexDefinition(int Slot, const TIndexDefinition& Definition);
  // Takes only the name, the field numbers and the descending flags.
  void UpdateIndexDefinition(int Slot, const TIndexDefinition& Definition);
  // Slot 0's definition is the automatic primary index.
  bool GetAutoPrimaryIndex() const { return IsAutoPrimaryIndex(Definitions[PrimaryIndexSlot]); }

  // 9993 when a primary index is defined, 9487 above 128 fields, 12292 for a
  // BLOB key field.
  TIndexRuleError TryAddPrimaryIndex(const TIndexDefinition& Definition,
                                     const TIndexTableInfo& Table);
  // 9487 for a 31st index or above 128 fields, 10010 without a name, 10022
  // for a name that does not start with a letter, 10027 for a name in use,
  // 12292 for a BLOB key field.
  TIndexRuleError TryAddSecondaryIndex(const TIndexDefinition& Definition,
                                       const TIndexTableInfo& Table);
  // Remove and a secondary slot: the later slots move down with their
  // pages. Otherwise the index is emptied and slot 0 returns to the
  // automatic primary index.
  void DeleteIndex(int Slot, bool Remove);
  // Slot 0 ... the secondary count has this name, ignoring case.
  bool IndexExists(const std::string& Name) const;
  // Pages in the file: the next page number - 1.
  std::int32_t GetPagesInUse() const;
  // 0, or a page between 1 and the pages in use.
  bool CheckPageNumber(std::int32_t Number) const;

  void MarkHeaderModified() { Header.HeaderModified = 1; }
  bool IsHeaderModified() const { return Header.HeaderModified != 0; }

  TIndexHeader Header;
  TIndexDefinitions Definitions{};
  bool IndexesModified = false;

 private:
  void StoreDefinition(int Slot, const TIndexDefinition& Definition);
  TIndexRuleError FindBlobKeyField(const TIndexDefinition& Definition, const TIndexTableInfo& Table,
                                   const std::string& IndexName) const;
};

// Whether a trimmed index name starts the way index names must.
bool IndexNameStartsWell(const std::string& TrimmedName);

}  // namespace vorlex
