// Locate by field values: the choice of an index that leads with the
// searched fields, the search through it, the cursor left in its own
// order, and the filter form for fields no index leads with.
#include <string>
#include <vector>

#include "tests/engine/cursor/find/find_fixture.h"

namespace vorlex::testing {
namespace {

// Checks how a search by field values picks an index, finds the record through it and then places
// the cursor on that record in the cursor's own order. Field lists are zero-filled arrays whose
// order matters: name then city leads an index, city then name does not. The hand-made rows cover
// the choice of index, hits, misses, prefixes, ranges and the filter form. The last test repeats
// the search on 600 seeded rows and takes the expected IDs and positions from SQL.
TLocateFields Fields(std::initializer_list<std::uint16_t> Numbers) {
  TLocateFields F{};
  std::size_t i = 0;
  for (std::uint16_t N : Numbers) F[i++] = N;
  return F;
}

class LocateTest : public PeopleTest {};

TEST_F(LocateTest, IndexDefinitionsMatchByLeadingFields) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople();
  const TPeopleDefinitions D;
  struct TCase {
    const char* What;
    TLocateFields Numbers;
    // Only this many entries of Numbers are searched; 0 matches no index.
    std::uint16_t Count;
    // Matters for text only. It moves name from "ByNameCity" to "ByNameNoCase", while age is
    // served by "ByAge" although that index is not case-insensitive.
    TCaseMatch Case;
    // The only index that leads with city is descending, so city finds it when direction is
    // ignored and finds nothing when direction counts.
    bool CompareDescending;
    bool Available;
    // Where two indexes fit, the lower slot is expected: age leads both "ByAge" and
    // "ByAgeNoCounts", and slot 2 wins over slot 5.
    std::uint8_t Slot;
  };
  const TCase Cases[] = {
      {"name and city", Fields({pName, pCity}), 2, TCaseMatch::Sensitive, false, true, iByNameCity},
      {"name alone leads ByNameCity", Fields({pName}), 1, TCaseMatch::Sensitive, false, true,
       iByNameCity},
      {"name ignoring case", Fields({pName}), 1, TCaseMatch::Insensitive, false, true,
       iByNameNoCase},
      {"age: case does not matter", Fields({pAge}), 1, TCaseMatch::Insensitive, false, true,
       iByAge},
      {"city, descending not compared", Fields({pCity}), 1, TCaseMatch::Sensitive, false, true,
       iByCityDown},
      {"city, descending compared", Fields({pCity}), 1, TCaseMatch::Sensitive, true, false, 0},
      {"city and name: no index", Fields({pCity, pName}), 2, TCaseMatch::Sensitive, false, false,
       0},
      {"name, city, age: longer than any", Fields({pName, pCity, pAge}), 3, TCaseMatch::Sensitive,
       false, false, 0},
      {"a field number past the fields", Fields({9}), 1, TCaseMatch::Sensitive, false, false, 0},
      {"no fields", Fields({}), 0, TCaseMatch::Sensitive, false, false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // No index of "People" has slot 99, so a match that failed to set Slot would show.
    std::uint8_t Slot = 99;
    EXPECT_EQ(Cursor.IndexAvailableForFields(C.Count, C.Numbers, C.Case,
                                             {.CompareDescending = C.CompareDescending}, Slot),
              C.Available);
    // After a failed match the slot is not checked; the 0 in those cases is only a filler.
    if (C.Available) {
      EXPECT_EQ(Slot, C.Slot);
    }
  }
  // Whole definitions: the field count counts unless ignored.
  TIndexDefinition Wanted = D.Indexes[iByNameCity];
  // Cuts the wanted definition down to name alone. It then differs from "ByNameCity" in field
  // count but still agrees with its leading field, so IgnoreFieldCount decides the answer.
  Wanted.FieldCount = 1;
  Wanted.FieldNumbers[1] = 0;
  EXPECT_FALSE(Cursor.CompareIndexDefinitions(Wanted, D.Indexes[iByNameCity], {}));
  EXPECT_TRUE(
      Cursor.CompareIndexDefinitions(Wanted, D.Indexes[iByNameCity], {.IgnoreFieldCount = true}));
  EXPECT_TRUE(Cursor.CompareIndexDefinitions(D.Indexes[iByCityDown], D.Indexes[iByCityDown],
                                             {.CompareDescending = true}));
}

TEST_F(LocateTest, LocatesThroughAnIndexAndStandsInTheCursorsOrder) {
  FillPeople(SmallPeople());
  struct TCase {
    const char* What;
    std::uint8_t Own;  // the cursor's index
    TLocateFields Numbers;
    std::uint16_t Count;
    TPerson Search;
    TCaseMatch Case;
    // Shortens only the last searched field: with name and city and a value of 2, "bob" must match
    // whole and "Pa" is enough to find Paris.
    std::uint16_t Partial;
    bool Found;
    std::int32_t ID;      // the record then current
    // Depends on Own, not on the index that served the search. Record 1 is first in primary order
    // but third by age, after 19 and 25. It is also third by descending city, after the two people
    // in Rome. In physical order the number is 0.
    std::int32_t Number;  // its record number in the cursor's order
  };
  const TCase Cases[] = {
      {"name and city, primary order",
       PrimaryIndexSlot,
       Fields({pName, pCity}),
       2,
       {"bob", "Lima", 0},
       TCaseMatch::Sensitive,
       0,
       true,
       3,
       3},
      {"age: the first of its duplicates",
       PrimaryIndexSlot,
       Fields({pAge}),
       1,
       {"", "", 30},
       TCaseMatch::Sensitive,
       0,
       true,
       1,
       1},
      {"age, in the age order itself",
       iByAge,
       Fields({pAge}),
       1,
       {"", "", 30},
       TCaseMatch::Sensitive,
       0,
       true,
       1,
       3},
      {"name ignoring case, by city order",
       iByCityDown,
       Fields({pName}),
       1,
       {"BOB", "", 0},
       TCaseMatch::Insensitive,
       0,
       true,
       1,
       3},
      {"name prefix",
       PrimaryIndexSlot,
       Fields({pName}),
       1,
       {"bobXX", "", 0},
       TCaseMatch::Sensitive,
       3,
       true,
       3,
       3},
      {"name and city prefix",
       iByAge,
       Fields({pName, pCity}),
       2,
       {"bob", "Pa", 0},
       TCaseMatch::Sensitive,
       2,
       true,
       1,
       3},
      {"prefix ignoring case",
       PrimaryIndexSlot,
       Fields({pName}),
       1,
       {"BOBB", "", 0},
       TCaseMatch::Insensitive,
       4,
       true,
       5,
       5},
      {"absent: the cursor stays",
       iByNameCity,
       Fields({pAge}),
       1,
       {"", "", 99},
       TCaseMatch::Sensitive,
       0,
       false,
       4,
       6},
      {"absent in its own index: the cursor stays",
       iByNameCity,
       Fields({pName, pCity}),
       2,
       {"bob", "Nice", 0},
       TCaseMatch::Sensitive,
       0,
       false,
       4,
       6},
      {"physical order",
       PhysicalOrderPosition,
       Fields({pName, pCity}),
       2,
       {"dora", "Rome", 0},
       TCaseMatch::Sensitive,
       0,
       true,
       6,
       0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Each case gets a new cursor, so neither its index nor its position comes from the case
    // before.
    Cursors.clear();
    TDataCursor& Cursor = OpenPeople(C.Own);
    // The two cases that expect a miss use this index. They need a known starting place to show
    // that the cursor did not move.
    if (C.Own == iByNameCity) {
      // Start on carl/Oslo (ID 4), the sixth in name order.
      ASSERT_TRUE(Cursor.SetToRecordNumber(6));
      ASSERT_EQ(CurrentID(Cursor), 4);
    }
    const std::vector<std::uint8_t> Search = Record(Cursor, C.Search);
    std::vector<std::uint8_t> Result(Cursor.GetRecordSize(), 0);
    EXPECT_EQ(Cursor.Locate(C.Count, C.Numbers, Search.data(), C.Case, C.Partial, Result.data()),
              C.Found);
    EXPECT_EQ(CurrentID(Cursor), C.ID);
    EXPECT_EQ(Cursor.GetRecordNumber(), C.Number);
    EXPECT_EQ(Cursor.GetIndexPos(), C.Own) << "the cursor keeps its index";
    // On a miss the buffer keeps its zeros. Find differs here, as it returns the record it stands
    // on even when it answers false.
    EXPECT_EQ(TCursorRecords::GetRecordID(Result.data()), C.Found ? C.ID : 0);
    EXPECT_FALSE(Cursor.GetAtBOF() || Cursor.GetAtEOF());
  }
}

TEST_F(LocateTest, WithoutAnIndexTheRecordsAreJudgedByFilter) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople(iByNameCity);
  ASSERT_TRUE(Cursor.SetToRecordNumber(6));
  ASSERT_EQ(CurrentID(Cursor), 4);
  // City and name lead no index: the filter form finds Paris's bob.
  const std::vector<std::uint8_t> Search = Record(Cursor, {"bob", "Paris", 30});
  std::vector<std::uint8_t> Result(Cursor.GetRecordSize(), 0);
  EXPECT_TRUE(Cursor.Locate(2, Fields({pCity, pName}), Search.data(), TCaseMatch::Sensitive, 0,
                            Result.data()));
  EXPECT_EQ(CurrentID(Cursor), 1);
  EXPECT_EQ(TCursorRecords::GetRecordID(Result.data()), 1);
  // The search must not leave the cursor on another index, whichever way the record was found.
  EXPECT_EQ(Cursor.GetIndexPos(), iByNameCity) << "the cursor keeps its index";
  // Nobody called bob lives in Rome: the cursor stays where it stood.
  const std::vector<std::uint8_t> Missing = Record(Cursor, {"bob", "Rome", 30});
  EXPECT_FALSE(
      Cursor.Locate(2, Fields({pCity, pName}), Missing.data(), TCaseMatch::Sensitive, 0, nullptr));
  EXPECT_EQ(CurrentID(Cursor), 1);
  // A range on another index than the one that serves: the filter form
  // searches inside the range only (nobody is 20).
  TDataCursor& Ranged = OpenPeople(iByAge);
  const std::vector<std::uint8_t> Low = Record(Ranged, {"", "", 20});
  // Both ends are age 20, so the range is empty. The table does have people called bob, but all of
  // them lie outside it.
  Ranged.SetRange(TSearchData::Record, Low.data(), 0, Low.data(), 0);
  EXPECT_FALSE(Ranged.Locate(1, Fields({pName}), Search.data(), TCaseMatch::Sensitive, 0, nullptr));
  // A range on the serving index itself: found inside it.
  const std::vector<std::uint8_t> High = Record(Ranged, {"", "", 30});
  // Replaces the empty range with ages 20 to 30, which holds carl (25) and the three people aged
  // 30. Search carries age 30, so the first of those, record 1, is expected.
  Ranged.SetRange(TSearchData::Record, Low.data(), 0, High.data(), 0);
  EXPECT_TRUE(Ranged.Locate(1, Fields({pAge}), Search.data(), TCaseMatch::Sensitive, 0, nullptr));
  EXPECT_EQ(CurrentID(Ranged), 1);
}

// --- Against SQLite ----------------------------------------------------------------

TEST_F(LocateTest, LocateAnswersAsSelect) {
  TLite Lite;
  const std::vector<TPerson> Rows = SeededPeople(600, 3);
  FillPeople(Rows, Lite.Db);
  TDataCursor& Cursor = OpenPeople();
  // A second cursor in another order, so the same rows also test the step from the serving index
  // to the cursor's own.
  TDataCursor& ByCity = OpenPeople(iByCityDown);
  // Takes 27 rows, from index 0 to 598, spread over the whole table.
  for (std::size_t i = 0; i < Rows.size(); i += 23) {
    const TPerson& P = Rows[i];
    SCOPED_TRACE(P.Name + "/" + P.City);
    const std::vector<std::uint8_t> Search = Record(Cursor, P);
    // Name and city are unique: their record, at its place in ID order.
    ASSERT_TRUE(
        Cursor.Locate(2, Fields({pName, pCity}), Search.data(), TCaseMatch::Sensitive, 0, nullptr));
    EXPECT_EQ(CurrentID(Cursor), static_cast<std::int32_t>(i + 1));
    // IDs run from 1 without gaps, so in primary order a record's number equals its ID.
    EXPECT_EQ(Cursor.GetRecordNumber(), static_cast<std::int32_t>(i + 1));
    // Age: the lowest ID of that age.
    ASSERT_TRUE(Cursor.Locate(1, Fields({pAge}), Search.data(), TCaseMatch::Sensitive, 0, nullptr));
    // Equal ages are ordered by record ID in the index, so the first match is the lowest ID.
    EXPECT_EQ(CurrentID(Cursor),
              Ints(Lite.Db, "SELECT min(id) FROM people WHERE age = " + std::to_string(P.Age))[0]);
    // Name ignoring case, in city order: the first of that name, where the
    // city order puts it.
    ASSERT_TRUE(
        ByCity.Locate(1, Fields({pName}), Search.data(), TCaseMatch::Insensitive, 0, nullptr));
    const std::int32_t ID =
        Ints(Lite.Db, "SELECT min(id) FROM people WHERE upper(name) = upper(?1)", {P.Name})[0];
    EXPECT_EQ(CurrentID(ByCity), ID);
    // Counts the records up to and including the found one in descending city order: those in a
    // later city, then those in the same city with an ID no higher. In the small table, record 1
    // in Paris would give two from Rome plus itself, 3. The ID is bound as text, and SQLite
    // converts it for the comparison because the column is an integer.
    EXPECT_EQ(ByCity.GetRecordNumber(),
              Ints(Lite.Db,
                   "SELECT count(*) FROM people p, people q WHERE q.id = ?1 AND "
                   "(p.city > q.city OR (p.city = q.city AND p.id <= q.id))",
                   {std::to_string(ID)})[0]);
  }
}

}  // namespace
}  // namespace vorlex::testing
