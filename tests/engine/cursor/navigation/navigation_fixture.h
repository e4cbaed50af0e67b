// Tables for the navigation tests: "Items" (automatic primary index) filled
// by a test-only writer that stores records and their primary keys the way
// posting will, each write under the table write lock and announced
// through the header stamps; and a model of which slots hold which record
// IDs, so that every walk can be checked against it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

// The live records as the model sees them: slot number to record ID.
using TModel = std::map<std::int32_t, std::int32_t>;

class NavigationTest : public CursorTest {
 protected:
  // Stores a live record with Count = Value in the next free slot and adds
  // its primary key; answers the slot.
  static std::int32_t Insert(TDataCursor& Writer, std::int32_t Value) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    Writer.Records().GetNextFreeRecord(Record);
    const std::int32_t Number = Record->Number;
    Writer.Records().ClearRecord(Record->Bytes());
    Record->SetStatus(RecordStatusLive);
    Record->SetID(Writer.Records().GetNextRecordID());
    Writer.PutPhysicalField(fCount, Record->Bytes(), &Value, false);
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

  static void Remove(TDataCursor& Writer, std::int32_t Number) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    ASSERT_TRUE(Writer.Records().GetRecord(Number, false, 0, Record, true));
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

  // Random inserts and deletions through Writer; the model follows.
  static TModel Fill(TDataCursor& Writer, int Operations, unsigned Seed) {
    TModel Model;
    std::uint32_t State = Seed;
    auto Next = [&] {
      State = State * 1103515245u + 12345u;
      return (State >> 8) & 0xffffff;
    };
    for (int i = 0; i < Operations; ++i) {
      if (!Model.empty() && Next() % 3 == 0) {
        auto At = Model.begin();
        std::advance(At, static_cast<long>(Next() % Model.size()));
        Remove(Writer, At->first);
        Model.erase(At);
      } else {
        const std::int32_t Number = Insert(Writer, static_cast<std::int32_t>(i));
        Model[Number] = Writer.Records().GetLastRecordID();
      }
    }
    return Model;
  }

  // The record IDs in the order a cursor on Position walks them.
  static std::vector<std::int32_t> Order(const TModel& Model, std::uint8_t Position) {
    std::vector<std::int32_t> IDs;
    for (const auto& [Slot, ID] : Model) IDs.push_back(ID);
    if (Position != PhysicalOrderPosition) std::sort(IDs.begin(), IDs.end());
    return IDs;
  }

  static std::int32_t CurrentID(TDataCursor& Cursor) {
    return TCursorRecords::GetRecordID(Cursor.GetCurrentRecordBuffer());
  }
};

}  // namespace vorlex::testing
