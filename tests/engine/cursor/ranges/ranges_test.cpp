// Ranges of an index: their keys filled low and high, their positions and
// counts, the moves inside them, and the counts and orders SQLite gives for
// BETWEEN over seeded rows, also after other users' inserts.
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/cursor/find/find_fixture.h"

namespace vorlex::testing {
namespace {

// Range bounds are given to a cursor as records or key images, and what the cursor then reports is
// compared with an independent answer. The RangeTest cases use seven people and ID lists written
// out by hand. The RangePeerTest cases load the same seeded rows into the table and into SQLite,
// then compare counts and walks with SQL queries. In both, a bound is first built as a record for
// a cursor, SetRange applies it, and the count, the walk and the record numbers are read under
// that range.
class RangeTest : public PeopleTest {};

TEST_F(RangeTest, BoundsFilledByTheIndexOrder) {
  FillPeople(SmallPeople());
  // An absent Start or End becomes a null pointer in SetRange and leaves that side open. IDs
  // supplies three expectations: the count, the walk, and the record found last.
  struct TCase {
    const char* What;
    std::uint8_t Index;
    std::optional<TPerson> Start;
    // Zero takes the whole key and 1 only the leading field. With 1, ("bob", "zzz") to ("bob", "")
    // still finds IDs 3 and 1; as whole keys that start would sort after its end and the range
    // would be empty.
    std::int32_t StartFields;
    std::optional<TPerson> End;
    std::int32_t EndFields;
    std::vector<std::int32_t> IDs;  // in index order
  };
  // Start is the bound met first in index order, not the smaller value. On the descending city
  // index Rome to Oslo is therefore a filled range and Oslo to Rome an empty one.
  const TCase Cases[] = {
      {"ages 25 to 30, duplicates whole",
       iByAge,
       TPerson{"", "", 25},
       0,
       TPerson{"", "", 30},
       0,
       {4, 1, 3, 5}},
      {"reversed range is empty", iByAge, TPerson{"", "", 50}, 0, TPerson{"", "", 20}, 0, {}},
      {"no key inside", iByAge, TPerson{"", "", 31}, 0, TPerson{"", "", 40}, 0, {}},
      {"no start and no end: the whole index",
       iByAge,
       std::nullopt,
       0,
       std::nullopt,
       0,
       {7, 4, 1, 3, 5, 2, 6}},
      {"start only", iByAge, TPerson{"", "", 41}, 0, std::nullopt, 0, {2, 6}},
      {"end only", iByAge, std::nullopt, 0, TPerson{"", "", 25}, 0, {7, 4}},
      {"a range of one key", iByAge, TPerson{"", "", 52}, 0, TPerson{"", "", 52}, 0, {6}},
      {"leading field at both ends",
       iByNameCity,
       TPerson{"bob", "zzz"},
       1,
       TPerson{"bob", ""},
       1,
       {3, 1}},
      {"whole keys of a unique index",
       iByNameCity,
       TPerson{"amy", "Rome"},
       0,
       TPerson{"bob", "Lima"},
       0,
       {2, 3}},
      {"descending: the higher city first",
       iByCityDown,
       TPerson{"", "Rome"},
       0,
       TPerson{"", "Oslo"},
       0,
       {2, 6, 1, 4, 7}},
      {"descending, open ends",
       iByCityDown,
       std::nullopt,
       0,
       std::nullopt,
       0,
       {2, 6, 1, 4, 7, 3, 5}},
      {"descending, reversed", iByCityDown, TPerson{"", "Oslo"}, 0, TPerson{"", "Rome"}, 0, {}},
      {"case-insensitive",
       iByNameNoCase,
       TPerson{"BOB", "", 0},
       0,
       TPerson{"bobby", "", 0},
       0,
       {1, 3, 7, 5}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Cursors.clear();
    TDataCursor& Cursor = OpenPeople(C.Index);
    // Declared outside the conditions so that the bytes are still alive when SetRange receives
    // pointers to them.
    std::vector<std::uint8_t> Start;
    std::vector<std::uint8_t> End;
    if (C.Start) Start = Record(Cursor, *C.Start);
    if (C.End) End = Record(Cursor, *C.End);
    Cursor.SetRange(TSearchData::Record, C.Start ? Start.data() : nullptr, C.StartFields,
                    C.End ? End.data() : nullptr, C.EndFields);
    EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(C.IDs.size()));
    EXPECT_EQ(Walk(Cursor), C.IDs);
    // The walk has moved the cursor, so it is put back first. An empty range must then report both
    // ends at once, which a range with records must not.
    Cursor.SetToBegin();
    EXPECT_EQ(Cursor.GetAtBOF() && Cursor.GetAtEOF(), C.IDs.empty()) << "both cracks when empty";
    if (C.IDs.empty()) continue;
    // Record numbers count from the range's first key, both ways.
    ASSERT_TRUE(Cursor.SetToRecordNumber(static_cast<std::int32_t>(C.IDs.size())));
    EXPECT_EQ(CurrentID(Cursor), C.IDs.back());
    EXPECT_EQ(Cursor.GetRecordNumber(), static_cast<std::int32_t>(C.IDs.size()));
    // From behind the last key, one step back must land on the range's last record, not on the
    // last one of the index.
    Cursor.SetToEnd();
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    EXPECT_EQ(Cursor.GetPriorRecord(Buffer.data()), 0);
    EXPECT_EQ(TCursorRecords::GetRecordID(Buffer.data()), C.IDs.back());
  }
}

TEST_F(RangeTest, KeyImagesResetCancelAndIndexChange) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople(iByAge);
  // Key images given as they stand: a whole key with its record ID.
  std::vector<std::uint8_t> Low = Record(Cursor, {"", "", 30});
  // The same age as Low; only the record IDs set below, 3 and 5, tell the two keys apart. Three
  // people are aged 30: IDs 1, 3 and 5.
  std::vector<std::uint8_t> High = Record(Cursor, {"", "", 30});
  TCursorRecords::PutRecordID(3, Low.data());
  TCursorRecords::PutRecordID(5, High.data());
  std::vector<char> LowKey(MaxKeyBufferSize);
  std::vector<char> HighKey(MaxKeyBufferSize);
  Cursor.GetKeyValues(Low.data(), LowKey.data());
  Cursor.GetKeyValues(High.data(), HighKey.data());
  // With a field count the ID bytes are filled: all three of age 30.
  Cursor.SetRange(TSearchData::Key, LowKey.data(), 1, HighKey.data(), 1);
  EXPECT_EQ(Walk(Cursor), (std::vector<std::int32_t>{1, 3, 5}));

  // The bounds can be set piece by piece.
  Cursor.SetBeginIndexRange(LowKey.data());
  Cursor.SetEndIndexRange(HighKey.data());
  Cursor.ActivateRange();
  Cursor.UpdateRange();
  // These bounds keep their record IDs, so ID 1 sorts before the low key (30, 3) and two of the
  // three remain. It also shows that the SetRange above left the caller's key images unchanged.
  EXPECT_EQ(Cursor.GetRecordCount(), 2);
  EXPECT_EQ(Walk(Cursor), (std::vector<std::int32_t>{3, 5}));

  // Second in the range 3, 5 is ID 5. In the whole index, 7, 4, 1, 3, 5, 2, 6, the same record is
  // number 5, as the checks after the reset expect.
  ASSERT_TRUE(Cursor.SetToRecordNumber(2));
  Cursor.ResetRange();
  EXPECT_EQ(Cursor.GetRecordCount(), 7);
  EXPECT_EQ(CurrentID(Cursor), 5) << "the current record is kept";
  EXPECT_EQ(Cursor.GetRecordNumber(), 5);

  // Low and High still carry record IDs 3 and 5, yet all three people aged 30 are counted: bounds
  // given as records do not narrow the range by their IDs.
  Cursor.SetRange(TSearchData::Record, Low.data(), 0, High.data(), 0);
  EXPECT_EQ(Cursor.GetRecordCount(), 3);
  Cursor.CancelRange();
  EXPECT_FALSE(Cursor.Tree().Range().Active);
  EXPECT_EQ(Cursor.GetRecordCount(), 7);

  Cursor.SetRange(TSearchData::Record, Low.data(), 0, High.data(), 0);
  Cursor.SetIndexPos(iByNameCity);
  EXPECT_FALSE(Cursor.Tree().Range().Active) << "another index ends the range";
  EXPECT_EQ(Cursor.GetRecordCount(), 7);
}

TEST_F(RangeTest, FindStaysInsideTheRange) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople(iByAge);
  const std::vector<std::uint8_t> Low = Record(Cursor, {"", "", 25});
  const std::vector<std::uint8_t> High = Record(Cursor, {"", "", 30});
  Cursor.SetRange(TSearchData::Record, Low.data(), 0, High.data(), 0);
  const std::vector<std::uint8_t> Inside = Record(Cursor, {"", "", 30});
  EXPECT_TRUE(Cursor.Find(TSearchData::Record, Inside.data(), 0, TFindMode::Exact, 0, nullptr));
  // The range holds 4, 1, 3, 5. An exact find on age 30 stops at the first of the duplicates, ID
  // 1, which is number 2 counted from the range's start.
  EXPECT_EQ(CurrentID(Cursor), 1);
  EXPECT_EQ(Cursor.GetRecordNumber(), 2);
  // Age 52 exists in the table as ID 6 but lies beyond the high bound, so the find must fail
  // although the index has the key.
  const std::vector<std::uint8_t> Outside = Record(Cursor, {"", "", 52});
  EXPECT_FALSE(Cursor.Find(TSearchData::Record, Outside.data(), 0, TFindMode::Exact, 0, nullptr));
  EXPECT_EQ(CurrentID(Cursor), 5) << "past the range: its last record";
}

// --- Against SQLite ----------------------------------------------------------------

class RangePeerTest : public PeopleTest {
 protected:
  // Both stores must hold the same rows, or the SQL answers would prove nothing. Rows is kept so
  // that tests can pick names that exist and can tell where additional rows begin.
  void SetUp() override {
    PeopleTest::SetUp();
    Rows = SeededPeople(1500, 11);
    FillPeople(Rows, Lite.Db);
  }
  // A linear congruential generator on wrapping unsigned arithmetic; the low eight bits are
  // dropped because they repeat with short periods. From the fixed start of 5 the first two draws
  // are 4775864 and 10553626, the same on each run.
  std::uint32_t Next() {
    State = State * 1103515245u + 12345u;
    return (State >> 8) & 0xffffff;
  }
  TLite Lite;
  std::vector<TPerson> Rows;
  std::uint32_t State = 5;
};

TEST_F(RangePeerTest, RangesAnswerAsBetween) {
  TDataCursor& ByAge = OpenPeople(iByAge);
  TDataCursor& NoCounts = OpenPeople(iByAgeNoCounts);
  TDataCursor& ByName = OpenPeople(iByNameCity);
  for (int i = 0; i < 40; ++i) {
    // Ages fall between 15 and 84, and A may exceed B. The first pair is 59 to 21, where BETWEEN
    // and the reversed range must both select nothing.
    const auto A = static_cast<std::int32_t>(15 + Next() % 70);
    const auto B = static_cast<std::int32_t>(15 + Next() % 70);
    SCOPED_TRACE(::testing::Message() << "ages " << A << " to " << B);
    const std::vector<std::uint8_t> Start = Record(ByAge, {"", "", A});
    const std::vector<std::uint8_t> End = Record(ByAge, {"", "", B});
    ByAge.SetRange(TSearchData::Record, Start.data(), 0, End.data(), 0);
    const std::string Between =
        " FROM people WHERE age BETWEEN " + std::to_string(A) + " AND " + std::to_string(B);
    const std::int32_t Count = Ints(Lite.Db, "SELECT count(*)" + Between)[0];
    EXPECT_EQ(ByAge.GetRecordCount(), Count);
    // Without key counts the keys inside are counted.
    NoCounts.SetRange(TSearchData::Record, Start.data(), 0, End.data(), 0);
    EXPECT_EQ(NoCounts.GetRecordCount(), Count);
    // Counts are compared in all forty rounds, but the full walk only in rounds 0, 8, 16, 24 and
    // 32, which limits the reading.
    if (i % 8 == 0) {
      // Equal ages stand in record ID order in the index, so the query needs id as its second sort
      // column to be comparable.
      const std::vector<std::int32_t> Order =
          Ints(Lite.Db, "SELECT id" + Between + " ORDER BY age, id");
      EXPECT_EQ(Walk(ByAge), Order);
      EXPECT_EQ(Walk(NoCounts), Order);
    }
  }
  for (int i = 0; i < 40; ++i) {
    const TPerson& P = Rows[Next() % Rows.size()];
    const TPerson& Q = Rows[Next() % Rows.size()];
    SCOPED_TRACE(P.Name + " to " + Q.Name);
    const std::vector<std::uint8_t> Start = Record(ByName, P);
    const std::vector<std::uint8_t> End = Record(ByName, Q);
    // Only the name bounds the range, as in the SQL. Whole keys would also cut off cities before
    // P's within the first name and after Q's within the last.
    ByName.SetRange(TSearchData::Record, Start.data(), 1, End.data(), 1);
    const std::vector<std::string> Names = {P.Name, Q.Name};
    EXPECT_EQ(ByName.GetRecordCount(),
              Ints(Lite.Db, "SELECT count(*) FROM people WHERE name BETWEEN ?1 AND ?2", Names)[0]);
    if (i % 8 == 0) {
      EXPECT_EQ(
          Walk(ByName),
          Ints(Lite.Db, "SELECT id FROM people WHERE name BETWEEN ?1 AND ?2 ORDER BY name, city",
               Names));
    }
  }
}

TEST_F(RangePeerTest, RangeFollowsOtherUsersInserts) {
  TDataCursor& Cursor = OpenPeople(iByAge);
  const std::vector<std::uint8_t> Start = Record(Cursor, {"", "", 30});
  const std::vector<std::uint8_t> End = Record(Cursor, {"", "", 40});
  Cursor.SetRange(TSearchData::Record, Start.data(), 0, End.data(), 0);
  TDataCursor& Whole = OpenPeople(iByNameCity);
  TDataCursor& Writer = OpenPeople();
  // Same seed as Rows but 1800 people; the loop inserts only entries 1500 to 1799. The range was
  // set before these inserts and is not set again.
  std::vector<TPerson> More = SeededPeople(1800, 11);
  sqlite3_stmt* Add = nullptr;
  sqlite3_prepare_v2(Lite.Db, "INSERT INTO people VALUES(?, ?, ?, ?)", -1, &Add, nullptr);
  for (std::size_t i = Rows.size(); i < More.size(); ++i) {
    // SQLite gets the ID the table assigned, since the final comparison is between lists of IDs.
    const std::int32_t ID = Insert(Writer, More[i]);
    sqlite3_bind_int(Add, 1, ID);
    sqlite3_bind_text(Add, 2, More[i].Name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(Add, 3, More[i].City.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(Add, 4, More[i].Age);
    sqlite3_step(Add);
    // A stepped statement must be reset before new values can be bound to it in the next round.
    sqlite3_reset(Add);
    // Checks run at 1500, 1600 and 1700. At 1500 one row has been added, so the whole index must
    // count 1501.
    if (i % 100 != 0) continue;
    // A read detects the change; the counts follow it.
    Cursor.SetToBegin();
    Whole.SetToBegin();
    EXPECT_EQ(Cursor.GetRecordCount(),
              Ints(Lite.Db, "SELECT count(*) FROM people WHERE age BETWEEN 30 AND 40")[0]);
    EXPECT_EQ(Whole.GetRecordCount(), static_cast<std::int32_t>(i + 1));
  }
  sqlite3_finalize(Add);
  // Covers the rows inserted after the last check too, and compares their order as well as their
  // number.
  EXPECT_EQ(Walk(Cursor),
            Ints(Lite.Db, "SELECT id FROM people WHERE age BETWEEN 30 AND 40 ORDER BY age, id"));
}

}  // namespace
}  // namespace vorlex::testing
