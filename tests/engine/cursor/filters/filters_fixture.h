// Filtered cursors on "Items": rows written by a test-only writer the way
// posting stores them (record, primary key, stamps, each under the table
// write lock), the IDs a cursor's set holds in its walking order, and the
// set a freshly activated cursor computes, to compare upkept sets with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

// One row of "Items" as the filter tests fill it; absent values are NULL.
struct TItem {
  std::optional<std::string> Name{};
  std::optional<std::int32_t> Count{};
  std::optional<std::int16_t> Small{};
  std::optional<double> Price{};
  std::optional<std::uint16_t> Word{};
  std::optional<std::int64_t> Big{};
  std::optional<bool> Active{};
};

class FiltersTest : public CursorTest {
 public:
  static void PutItem(TDataCursor& Writer, std::uint8_t* Bytes, const TItem& Item) {
    auto Put = [&](std::uint16_t Field, const auto& Value) {
      if (Value) {
        auto Copy = *Value;
        Writer.PutPhysicalField(Field, Bytes, &Copy, false);
      } else {
        Writer.PutPhysicalField(Field, Bytes, nullptr, false);
      }
    };
    if (Item.Name)
      Writer.PutPhysicalField(fName, Bytes, Item.Name->c_str(), false);
    else
      Writer.PutPhysicalField(fName, Bytes, nullptr, false);
    Put(fCount, Item.Count);
    Put(fSmall, Item.Small);
    Put(fPrice, Item.Price);
    Put(fWord, Item.Word);
    Put(fBig, Item.Big);
    std::optional<std::uint16_t> Flag{};
    if (Item.Active) Flag = *Item.Active ? 1 : 0;
    Put(fActive, Flag);
  }

  // Stores Item in the next free slot with its primary key; answers the slot.
  static std::int32_t InsertRow(TDataCursor& Writer, const TItem& Item) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    Writer.Records().GetNextFreeRecord(Record);
    const std::int32_t Number = Record->Number;
    Writer.Records().ClearRecord(Record->Bytes());
    Record->SetStatus(RecordStatusLive);
    Record->SetID(Writer.Records().GetNextRecordID());
    PutItem(Writer, Record->Bytes(), Item);
    std::vector<char> Key(MaxKeyBufferSize);
    Writer.InternalSetIndexPos(PrimaryIndexSlot);
    Writer.GetKeyValues(Record->Bytes(), Key.data());
    Record->SetOriginalNumber(Number);
    Writer.Records().PutRecord(Record);
    Writer.AddIndexKey(Key.data(), Number);
    Table.IncRecordCount();
    Publish(Table);
    return Number;
  }

  // New values for the record in slot Number (its ID, so its key, stays).
  static void UpdateRow(TDataCursor& Writer, std::int32_t Number, const TItem& Item) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    while (!Writer.Records().GetRecord(Number, false, 0, Record, true)) {
    }
    PutItem(Writer, Record->Bytes(), Item);
    Record->Modified = true;
    Writer.Records().PutRecord(Record);
    Publish(Table);
  }

  static void RemoveRow(TDataCursor& Writer, std::int32_t Number) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    while (!Writer.Records().GetRecord(Number, false, 0, Record, true)) {
    }
    std::vector<char> Key(MaxKeyBufferSize);
    Writer.InternalSetIndexPos(PrimaryIndexSlot);
    Writer.GetKeyValues(Record->Bytes(), Key.data());
    Writer.Records().SetNextFreeRecord(Record);
    Writer.Records().PutRecord(Record);
    Writer.RemoveIndexKey(Key.data());
    Table.DecRecordCount();
    Publish(Table);
  }

  static void Publish(TDataTable& Table) {
    Table.UpdateHeaderStamps(true, true, false);
    Table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    Table.WriteUnlockTable();
  }

 protected:
  // The record IDs of the cursor's set, walked from the start.
  static std::vector<std::int32_t> Walk(TDataCursor& Cursor) {
    std::vector<std::int32_t> IDs;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      IDs.push_back(TCursorRecords::GetRecordID(Buffer.data()));
    return IDs;
  }

  // The IDs a filter text selects through a fresh cursor in Position's
  // order.
  std::vector<std::int32_t> Select(const std::string& Text, TFilterTextOptions Options = {},
                                   std::uint8_t Position = PrimaryIndexSlot) {
    TDataCursor& Cursor = OpenItems();
    Cursor.SetIndexPos(Position);
    TFilter* Filter = Cursor.AddFilter({.Text = Text}, {}, Options);
    Cursor.ActivateFilter(Filter);
    std::vector<std::int32_t> IDs = Walk(Cursor);
    EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(IDs.size())) << Text;
    Cursor.CloseCursor(false);
    return IDs;
  }
};

}  // namespace vorlex::testing
