// A table made and opened as a SELECT makes its private result, for tests
// of how result rows are stored: the given columns, its primary index the
// record ID alone (or the Key fields, by position, -1 the record ID), the
// result cursor's flags.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex::testing {

inline std::unique_ptr<TDataCursor> MakeResultTable(TDataDirectory& Database,
                                                    const std::string& Name,
                                                    std::vector<TFieldDefinition>& Fields,
                                                    bool Temporary,
                                                    const std::vector<std::int16_t>& Key = {-1}) {
  std::vector<TFieldDefinition*> Pointers;
  for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  Indexes[PrimaryIndexSlot].Unique = 1;
  for (std::size_t I = 0; I < Key.size(); ++I) Indexes[PrimaryIndexSlot].FieldNumbers[I] = Key[I];
  for (std::size_t I = 0; I < Indexes.size(); ++I) Slots[I] = &Indexes[I];
  auto Cursor = std::make_unique<TDataCursor>(&Database, false);
  Cursor->SetTableName(Name);
  Cursor->Flags().Exclusive = true;
  Cursor->Flags().IsTemporary = Temporary;
  Cursor->Flags().IsResultSet = true;
  Cursor->Flags().NoTriggers = true;
  TTableMaintenance(*Cursor).CreateTable({}, static_cast<std::uint16_t>(Pointers.size()),
                                         Pointers.data(), 0, Slots);
  Cursor->OpenCursor();
  return Cursor;
}

}  // namespace vorlex::testing
