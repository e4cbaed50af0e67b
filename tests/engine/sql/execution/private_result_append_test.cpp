// A private result's rows stored past the post sequence (each in a cache
// slot, or in runs written to the file at once) must be the rows the post
// stores: the same bytes in the same slots (record IDs, hashes, values),
// the cursor and the caller's row left as the post leaves them, and a table
// that reads back whole once its keys are filled.
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/execution/private_result_append.h"
#include "engine/sql/execution/result_row_run.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/sql/execution/result_table_fixture.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

class PrivateResultAppendTest : public SqlTest {
 protected:
  // A table made and opened as a SELECT makes its private result: an
  // integer, a text (of TextSize bytes) and a nullable integer (or a BLOB),
  // its primary index the record ID alone.
  std::unique_ptr<TDataCursor> MakeResult(const std::string& Name, bool WithBlob = false,
                                          std::uint16_t TextSize = 12) {
    std::vector<TFieldDefinition> Fields(3);
    const char* Names[] = {"v", "s", "n"};
    for (std::size_t I = 0; I < Fields.size(); ++I) {
      Fields[I].FieldNo = static_cast<std::uint16_t>(I + 1);
      Fields[I].Name = Names[I];
      Fields[I].DataType = VORLEX_TYPE_INT32;
    }
    Fields[1].DataType = VORLEX_TYPE_ZSTRING;
    Fields[1].Size = TextSize;
    if (WithBlob) Fields[2].DataType = VORLEX_TYPE_BLOB;
    return MakeResultTable(*Database, Name, Fields, true);
  }

  // Row I: I * 7, a text of I, and NULL for every third row.
  static std::vector<std::uint8_t> RowOf(TDataCursor& Result, std::int32_t I) {
    std::vector<std::uint8_t> Row(Result.GetRecordSize());
    Result.InitRecord(Row.data());
    const std::int32_t V = I * 7;
    const std::string S = "r" + std::to_string(I);
    Result.PutField(1, Row.data(), &V, false, false);
    Result.PutField(2, Row.data(), S.c_str(), false, false);
    if (I % 3 != 0) Result.PutField(3, Row.data(), &I, false, false);
    return Row;
  }

  // Fills the primary index as the end of a run does and reads every
  // record back, whole (header, record ID and hash included), in key order.
  static std::vector<std::vector<std::uint8_t>> FillAndRead(TDataCursor& Result) {
    Result.Locks().InternalWriteLockTable();
    Result.Indexes().FillIndexInKeyOrder(PrimaryIndexSlot);
    Result.Locks().FlushBuffers({.DataChanged = true, .IndexChanged = true});
    Result.Locks().InternalWriteUnlockTable();
    Result.ForceRefresh();
    Result.SetToBegin();
    std::vector<std::vector<std::uint8_t>> Rows;
    std::vector<std::uint8_t> Row(Result.GetRecordSize());
    while (Result.GetNextRecord(Row.data()) == 0) Rows.push_back(Row);
    return Rows;
  }
};

TEST_F(PrivateResultAppendTest, StoresWhatThePostStores) {
  // Each row in a cache slot of its own, and in runs written to the file
  // several rows at a time (the last run short, written before the fill);
  // a run of 50 rows grows its area while it fills. A run digests its rows
  // in groups: runs that end inside a group, one that holds every row, and
  // records whose hashed bytes take several blocks.
  struct TWay {
    const char* Name;
    std::int32_t RunRows;  // 0: a cache slot for each row
    std::uint16_t TextSize = 12;
    std::int32_t StandEvery = 5;  // rows between two StandOnLast (0: never)
  };
  for (const TWay Way : {TWay{"slots", 0}, TWay{"runs", 7}, TWay{"single", 1}, TWay{"growing", 50},
                         TWay{"whole", 1000, 12, 97}, TWay{"wide", 37, 150, 0}}) {
    SCOPED_TRACE(Way.Name);
    auto Posted = MakeResult(std::string("posted_") + Way.Name, false, Way.TextSize);
    auto Private = MakeResult(std::string("private_") + Way.Name, false, Way.TextSize);
    ASSERT_TRUE(AppendsPrivately(*Private));
    ASSERT_TRUE(TResultRowRun::Fits(*Private));
    const std::size_t RecordBytes = Private->GetTable()->GetDataFile()->GetIOBlockSize();
    TResultRowRun Run(*Private, static_cast<std::size_t>(Way.RunRows) * RecordBytes);
    const TAppendOptions Options = {
        .Reposition = false, .NoUniqueCheck = true, .NoPostUndo = true, .NoIndexKeys = true};
    const std::size_t Size = Posted->GetRecordSize();
    const auto CurrentOf = [Size](TDataCursor& Cursor) {
      const std::uint8_t* Bytes = Cursor.Records().GetCurrentRecord()->Bytes();
      return std::vector<std::uint8_t>(Bytes, Bytes + Size);
    };
    constexpr std::int32_t Rows = 300;
    for (std::int32_t I = 1; I <= Rows; ++I) {
      SCOPED_TRACE(I);
      std::vector<std::uint8_t> A = RowOf(*Posted, I);
      std::vector<std::uint8_t> B = RowOf(*Private, I);
      Posted->AppendRecord(A.data(), Options);
      // The caller's row carries the new slot.
      if (Way.RunRows == 0) {
        AppendPrivateResultRow(*Private, B.data());
        ASSERT_EQ(A, B);
        ASSERT_EQ(CurrentOf(*Posted), CurrentOf(*Private));
        continue;
      }
      const std::uint8_t* Image = Run.Append(B.data());
      ASSERT_EQ(A, B);
      ASSERT_EQ(TCursorRecords::GetRecordNo(B.data()), I);
      // The run's image is the stored record: the posted cursor's current
      // one but for the slot number, which a stored header leaves 0, and
      // the record hash, which the run writes for a group of rows at once.
      ASSERT_NE(Image, nullptr);
      std::vector<std::uint8_t> Stored = CurrentOf(*Posted);
      TCursorRecords::PutRecordNo(0, Stored.data());
      const std::size_t Physical = Private->Records().GetPhysicalRecordSize();
      std::vector<std::uint8_t> Answer(Image, Image + Physical);
      TCursorRecords::PutRecordHash({}, Answer.data());
      TCursorRecords::PutRecordHash({}, Stored.data());
      ASSERT_EQ(Answer, std::vector<std::uint8_t>(Stored.begin(), Stored.begin() + Physical));
      // The cursor is moved onto the last row when asked, wherever the
      // run stands (a run of 7 is written on the 8th row).
      if (Way.StandEvery > 0 && I % Way.StandEvery == 0) {
        Run.StandOnLast();
        ASSERT_EQ(CurrentOf(*Posted), CurrentOf(*Private));
      }
    }
    Run.Write();
    // The write leaves the cursor on the last row.
    EXPECT_EQ(CurrentOf(*Posted), CurrentOf(*Private));
    // Rows written in runs pass the cache: they are read back from the file.
    if (Way.RunRows > 0) {
      EXPECT_EQ(Private->GetTable()->GetDataFile()->CacheCount(), 0);
    }
    EXPECT_EQ(Private->GetTable()->GetRecordCount(), Rows);
    EXPECT_EQ(Private->GetTable()->GetPhysicalRecordsUsed(), Rows);
    EXPECT_EQ(Private->GetTotalRecordCount(), Posted->GetTotalRecordCount());
    const auto Expected = FillAndRead(*Posted);
    const auto Got = FillAndRead(*Private);
    ASSERT_EQ(Got.size(), static_cast<std::size_t>(Rows));
    EXPECT_EQ(Got, Expected);
    // The record IDs run 1, 2, ... in append order.
    for (std::int32_t I = 0; I < Rows; ++I) {
      EXPECT_EQ(TCursorRecords::GetRecordID(Got[static_cast<std::size_t>(I)].data()), I + 1);
    }
    Posted->CloseCursor(false);
    Private->CloseCursor(false);
  }
}

TEST_F(PrivateResultAppendTest, OnlyAPrivateTableWithNothingElseToPostQualifies) {
  struct TCase {
    const char* Name;
    void (*Change)(TCursorFlags&);
  };
  const TCase Cases[] = {
      {"shared", [](TCursorFlags& F) { F.Exclusive = false; }},
      {"kept", [](TCursorFlags& F) { F.IsTemporary = false; }},
      {"triggers", [](TCursorFlags& F) { F.NoTriggers = false; }},
      {"record IDs kept", [](TCursorFlags& F) { F.KeepRecordIDs = true; }},
      {"cached updates", [](TCursorFlags& F) { F.IsCacheTable = true; }},
      {"read-only", [](TCursorFlags& F) { F.ReadOnly = true; }},
  };
  auto Result = MakeResult("flags");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TCursorFlags Before = Result->Flags();
    Case.Change(Result->Flags());
    EXPECT_FALSE(AppendsPrivately(*Result));
    Result->Flags() = Before;
  }
  EXPECT_TRUE(AppendsPrivately(*Result));
  Result->CloseCursor(false);
  auto Blob = MakeResult("blob", true);
  EXPECT_FALSE(AppendsPrivately(*Blob));
  Blob->CloseCursor(false);
}

}  // namespace
}  // namespace vorlex::testing
