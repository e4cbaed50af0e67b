// Tables for the filter optimiser's tests: "Stock" with secondary indexes
// (a case-sensitive and a case-insensitive one on Name, an ascending and a
// descending one on Qty, a two-field one on Small and Name, one on Big, and
// a longer one leading with Qty) and "Bare" with the same fields and no
// index but the automatic primary one. Rows go into both through cursors,
// so every filter can be answered through the indexes and by reading
// records, and the two answers compared.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/index_rules.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

enum StockField : std::uint16_t { sName = 1, sQty, sSmall, sBig, sNote };

inline constexpr std::uint8_t ByNameSlot = 1;
inline constexpr std::uint8_t ByNameNoCaseSlot = 2;
inline constexpr std::uint8_t ByQtySlot = 3;
inline constexpr std::uint8_t ByQtyDownSlot = 4;
inline constexpr std::uint8_t BySmallNameSlot = 5;
inline constexpr std::uint8_t ByBigSlot = 6;
inline constexpr std::uint8_t ByQtyNoteSlot = 7;

// One row; absent values are NULL.
struct TStockRow {
  std::optional<std::string> Name{};
  std::optional<std::int32_t> Qty{};
  std::optional<std::int16_t> Small{};
  std::optional<std::int64_t> Big{};
  std::optional<std::string> Note{};
};

using TIDs = std::vector<std::int32_t>;

class OptimizerTest : public CursorTest {
 protected:
  static std::vector<TFieldDefinition> StockFields() {
    auto Field = [](const char* Name, std::uint8_t Type, std::uint16_t Size = 0) {
      TFieldDefinition F;
      F.Name = Name;
      F.DataType = Type;
      F.Size = Size;
      return F;
    };
    return {Field("Name", VORLEX_TYPE_ZSTRING, 12), Field("Qty", VORLEX_TYPE_INT32),
            Field("Small", VORLEX_TYPE_INT16), Field("Big", VORLEX_TYPE_INT64),
            Field("Note", VORLEX_TYPE_ZSTRING, 40)};
  }

  // Creates Table (closed again) under Locale, with the secondary indexes
  // and a full-text index over Note when Indexed.
  void MakeStock(const std::string& Table, bool Indexed, std::int32_t Locale = 0) {
    std::vector<TFieldDefinition> Fields = StockFields();
    std::vector<TFieldDefinition*> Pointers;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      Fields[i].FieldNo = static_cast<std::uint16_t>(i + 1);
      Pointers.push_back(&Fields[i]);
    }
    const TTableErrorNames Names{"Test", Table};
    VerifyFieldInformation(Names, TFieldOffsets::Set, Pointers, TCalculatedFields::Refuse);
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    std::uint8_t Count = 0;
    auto Index = [&](std::uint8_t Slot, const char* Name, std::vector<std::int16_t> Numbers,
                     bool Descending = false, bool NoCase = false) {
      TIndexDefinition& D = Indexes[Slot];
      D.Name = Name;
      D.CaseInsensitive = NoCase ? 1 : 0;
      D.Descending = Descending ? 1 : 0;
      for (std::size_t i = 0; i < Numbers.size(); ++i) {
        D.FieldNumbers[i] = Numbers[i];
        D.DescendingFields[i] = D.Descending;
      }
      Count = std::max(Count, Slot);
    };
    if (Indexed) {
      Index(ByNameSlot, "ByName", {sName});
      Index(ByNameNoCaseSlot, "ByNameNoCase", {sName}, false, true);
      Index(ByQtySlot, "ByQty", {sQty});
      Index(ByQtyDownSlot, "ByQtyDown", {sQty}, true);
      Index(BySmallNameSlot, "BySmallName", {sSmall, sName});
      Index(ByBigSlot, "ByBig", {sBig});
      Index(ByQtyNoteSlot, "ByQtyNote", {sQty, sNote});
      Indexes[FullTextIndexSlot] = MakeFullTextIndex();
      Indexes[FullTextIndexSlot].FieldCount = 1;
      Indexes[FullTextIndexSlot].FieldNumbers[0] = sNote;
    }
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    for (int i = 0; i <= Count; ++i) Slots[static_cast<std::size_t>(i)] = &Indexes[i];
    Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
    VerifyIndexInformation(Names, 1024, Pointers, Count, Slots);
    const std::vector<const TFieldDefinition*> Stored(Pointers.begin(), Pointers.end());
    TDataTable* Made = Database->CreateDataTable(Table, {.LocaleID = Locale, .IndexPageSize = 1024},
                                                 static_cast<std::uint16_t>(Stored.size()),
                                                 Stored.data(), Count, Indexes.data());
    Database->CloseDataTable(Made);
  }

  TDataCursor& Open(const std::string& Table) {
    TDataCursor& Cursor = NewCursor(Table);
    Cursor.OpenCursor();
    return Cursor;
  }

  static void Append(TDataCursor& Cursor, const TStockRow& Row) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.InitRecord(Buffer.data());
    if (Row.Name) Cursor.PutField(sName, Buffer.data(), Row.Name->c_str(), false, false);
    if (Row.Qty) Cursor.PutField(sQty, Buffer.data(), &*Row.Qty, false, false);
    if (Row.Small) Cursor.PutField(sSmall, Buffer.data(), &*Row.Small, false, false);
    if (Row.Big) Cursor.PutField(sBig, Buffer.data(), &*Row.Big, false, false);
    if (Row.Note) Cursor.PutField(sNote, Buffer.data(), Row.Note->c_str(), false, false);
    Cursor.AppendRecord(Buffer.data());
  }

  // Deletes the record whose ID is ID (walking the primary index).
  static void Remove(TDataCursor& Cursor, std::int32_t ID) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      if (TCursorRecords::GetRecordID(Buffer.data()) != ID) continue;
      Cursor.DeleteRecord(Buffer.data());
      return;
    }
    ADD_FAILURE() << "no record " << ID;
  }

  // The record IDs of the cursor's set, walked from the start.
  static TIDs Walk(TDataCursor& Cursor) {
    TIDs IDs;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      IDs.push_back(TCursorRecords::GetRecordID(Buffer.data()));
    return IDs;
  }

  static TIDs Sorted(TIDs IDs) {
    std::sort(IDs.begin(), IDs.end());
    return IDs;
  }
};

}  // namespace vorlex::testing
