// Filling indexes once from records appended without keys: the trees built
// bottom-up (and key by key, when the keys are too many to sort) walk in
// key order both ways with their logical positions, and take inserts and
// deletes afterwards.
#include <algorithm>
#include <random>

#include "engine/cursor/core/data_cursor.h"
#include "tests/engine/cursor/indexes/index_fixture.h"

namespace vorlex::testing {
namespace {

struct TPerson {
  std::int32_t ID;
  std::string Name;
};

// Appends a person without any index key.
void AppendWithoutKeys(TDataCursor& Cursor, const TPerson& Person) {
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.InitRecord(Buffer.data());
  Cursor.PutField(pID, Buffer.data(), &Person.ID, false, false);
  Cursor.PutField(pName, Buffer.data(), Person.Name.c_str(), false, false);
  Cursor.AppendRecord(Buffer.data(), {.Reposition = false, .NoIndexKeys = true});
}

void Fill(TDataCursor& Cursor, std::uint8_t Position, std::size_t SortBytes) {
  Cursor.Locks().InternalWriteLockTable();
  Cursor.Indexes().FillIndexInKeyOrder(Position, SortBytes);
  Cursor.Locks().FlushBuffers(false, false, false, true, false);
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

  for (const std::size_t SortBytes : {TCursorIndexes::DefaultSortBytes, std::size_t{0}}) {
    SCOPED_TRACE(SortBytes);
    MakePeople({});
    TDataCursor& Cursor = OpenPeople();
    TIndexDefinition Names = Definition("ByName", {pName});
    Cursor.AddSecondaryIndex(Names, {});
    for (const TPerson& Person : People) AppendWithoutKeys(Cursor, Person);
    Fill(Cursor, 0, SortBytes);
    Fill(Cursor, 1, SortBytes);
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
