// Filling indexes once from records appended without keys: the trees built
// bottom-up (and key by key, when the keys are too many to sort; from keys
// taken as the records were stored, unless they miss a record) walk in key
// order both ways with their logical positions, and take inserts and
// deletes afterwards.
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/cursor/indexes/index_fixture.h"

namespace vorlex::testing {
namespace {

struct TPerson {
  std::int32_t ID;
  std::string Name;
};

// How an index is filled: from the records, keys sorted in memory or added
// one by one; from the keys taken as the records were stored; from keys
// that miss the last record, which must be set aside for the records.
enum class TFillFrom { Records, RecordsKeyByKey, StoredKeys, TooFewKeys };

// The keys of the two indexes taken as each record is stored.
struct TStoredKeys {
  std::array<std::vector<char>, 2> Keys;
  std::vector<std::int32_t> Numbers;
};

// Appends a person without any index key, taking its keys into Stored.
void AppendWithoutKeys(TDataCursor& Cursor, const TPerson& Person, TStoredKeys& Stored) {
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.InitRecord(Buffer.data());
  Cursor.PutField(pID, Buffer.data(), &Person.ID, false, false);
  Cursor.PutField(pName, Buffer.data(), Person.Name.c_str(), false, false);
  Cursor.AppendRecord(Buffer.data(), {.Reposition = false, .NoIndexKeys = true});
  const std::uint8_t* Record = Cursor.Records().GetCurrentRecord()->Bytes();
  const std::uint8_t Former = Cursor.GetIndexPos();
  for (std::uint8_t Position = 0; Position < 2; ++Position) {
    Cursor.Tree().InternalSetIndexPos(Position);
    std::vector<char>& Keys = Stored.Keys[Position];
    const std::size_t At = Keys.size();
    Keys.resize(At + Cursor.GetKeyLength());
    Cursor.GetKeyValues(Record, Keys.data() + At);
  }
  Cursor.Tree().InternalSetIndexPos(Former);
  Stored.Numbers.push_back(TCursorRecords::GetRecordNo(Record));
}

void Fill(TDataCursor& Cursor, std::uint8_t Position, TFillFrom From, TStoredKeys Stored) {
  Cursor.Locks().InternalWriteLockTable();
  if (From == TFillFrom::Records || From == TFillFrom::RecordsKeyByKey) {
    Cursor.Indexes().FillIndexInKeyOrder(
        Position, From == TFillFrom::Records ? TCursorIndexes::DefaultSortBytes : 0);
  } else {
    std::vector<char>& Keys = Stored.Keys[Position];
    if (From == TFillFrom::TooFewKeys) {
      Stored.Numbers.pop_back();
      Keys.resize(Keys.size() / (Stored.Numbers.size() + 1) * Stored.Numbers.size());
    }
    Cursor.Indexes().FillIndexFromKeys(Position, Keys, Stored.Numbers);
  }
  Cursor.Locks().FlushBuffers({.IndexChanged = true});
  Cursor.Locks().InternalWriteUnlockTable();
}

// The IDs walked forwards, checking each logical position, and backwards.
std::vector<std::int32_t> WalkBothWays(TDataCursor& Cursor) {
  std::vector<std::int32_t> Forward;
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Buffer.data()) == 0) {
    std::int32_t ID = 0;
    bool IsNull = true;
    Cursor.GetField(pID, Buffer.data(), &ID, IsNull);
    Forward.push_back(ID);
    EXPECT_EQ(Cursor.GetRecordNumber(), static_cast<std::int32_t>(Forward.size()));
  }
  std::vector<std::int32_t> Backward;
  Cursor.SetToEnd();
  while (Cursor.GetPriorRecord(Buffer.data()) == 0) {
    std::int32_t ID = 0;
    bool IsNull = true;
    Cursor.GetField(pID, Buffer.data(), &ID, IsNull);
    Backward.push_back(ID);
  }
  EXPECT_EQ(std::vector<std::int32_t>(Backward.rbegin(), Backward.rend()), Forward);
  EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Forward.size()));
  return Forward;
}

TEST_F(IndexTest, IndexesFilledOnceWalkInKeyOrderAndTakeChanges) {
  // Names of 20 letters sharing short prefixes, some repeated, so that the
  // name index has several levels and ties broken by record ID.
  std::mt19937 Random(3001);
  std::vector<TPerson> People;
  for (int I = 0; I < 2500; ++I) {
    std::string Name;
    for (int C = 0; C < 19; ++C) Name += static_cast<char>('a' + Random() % (C < 3 ? 3 : 26));
    People.push_back({static_cast<std::int32_t>(Random() % 100000), Name});
    if (I % 10 == 0) People.push_back({I, Name});
  }
  std::vector<std::size_t> ByName(People.size());
  for (std::size_t I = 0; I < ByName.size(); ++I) ByName[I] = I;
  std::stable_sort(ByName.begin(), ByName.end(),
                   [&](std::size_t A, std::size_t B) { return People[A].Name < People[B].Name; });

  for (const TFillFrom From : {TFillFrom::Records, TFillFrom::RecordsKeyByKey,
                               TFillFrom::StoredKeys, TFillFrom::TooFewKeys}) {
    SCOPED_TRACE(static_cast<int>(From));
    MakePeople({});
    TDataCursor& Cursor = OpenPeople();
    TIndexDefinition Names = Definition("ByName", {pName});
    TIndexManagement(Cursor).AddSecondaryIndex(Names, {});
    TStoredKeys Stored;
    for (const TPerson& Person : People) AppendWithoutKeys(Cursor, Person, Stored);
    Fill(Cursor, 0, From, Stored);
    Fill(Cursor, 1, From, Stored);
    Cursor.ForceRefresh();

    std::vector<std::int32_t> InRecordOrder;
    for (const TPerson& Person : People) InRecordOrder.push_back(Person.ID);
    std::vector<std::int32_t> InNameOrder;
    for (const std::size_t I : ByName) InNameOrder.push_back(People[I].ID);
    Cursor.SetIndexPos(0);
    EXPECT_EQ(WalkBothWays(Cursor), InRecordOrder);
    Cursor.SetIndexName("ByName");
    EXPECT_EQ(WalkBothWays(Cursor), InNameOrder);

    // Rows deleted from both ends of the name order, and new rows keyed as
    // usual, go through the filled trees.
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    std::vector<bool> Deleted(People.size(), false);
    for (int I = 0; I < 300; ++I) {
      Cursor.SetToBegin();
      ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
      Cursor.DeleteRecord(Buffer.data());
      Cursor.SetToEnd();
      ASSERT_EQ(Cursor.GetPriorRecord(Buffer.data()), 0);
      Cursor.DeleteRecord(Buffer.data());
      Deleted[ByName[static_cast<std::size_t>(I)]] = true;
      Deleted[ByName[ByName.size() - 1 - static_cast<std::size_t>(I)]] = true;
    }
    std::vector<TPerson> Now;
    for (std::size_t I = 0; I < People.size(); ++I) {
      if (!Deleted[I]) Now.push_back(People[I]);
    }
    for (int I = 0; I < 300; ++I) {
      TPerson Person{200000 + I, People[Random() % People.size()].Name};
      Cursor.InitRecord(Buffer.data());
      Cursor.PutField(pID, Buffer.data(), &Person.ID, false, false);
      Cursor.PutField(pName, Buffer.data(), Person.Name.c_str(), false, false);
      Cursor.AppendRecord(Buffer.data());
      Now.push_back(Person);
    }
    std::stable_sort(Now.begin(), Now.end(),
                     [](const TPerson& A, const TPerson& B) { return A.Name < B.Name; });
    std::vector<std::int32_t> Expected;
    for (const TPerson& Person : Now) Expected.push_back(Person.ID);
    EXPECT_EQ(WalkBothWays(Cursor), Expected);
    Cursor.CloseCursor(false);
  }
}

}  // namespace
}  // namespace vorlex::testing
