// Find on whole, leading-field and prefix keys, ExactFind and CompareFind,
// on a small hand-made table whose answers are plain, and on seeded rows
// whose answers SQLite gives.
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/cursor/find/find_fixture.h"

namespace vorlex::testing {
namespace {

// Checks searches by key in two ways: on seven rows whose answers can be worked out by hand, and
// on 600 seeded rows where SQL queries on the same data give the expected answer. A typical test
// fills "People", opens a cursor on one index, encodes the wanted fields into a record buffer,
// searches, and then compares both the returned flag and the record the cursor stands on. The
// position matters on a miss too, because some searches move to the next key and others leave the
// cursor where it was. A cursor keeps its position between searches, so cases that share one
// cursor can depend on their order.
class FindTest : public PeopleTest {};

// A single cursor runs the cases in order. A miss on a leading field moves to the next key: "bonn"
// sorts after bobby and lands on carl (4). An Exact miss on the whole key does not move, so
// bob/Quito still shows the 4 left by the case before it.
TEST_F(FindTest, LeadingFieldsPrefixesAndWholeKeys) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople(iByNameCity);
  struct TCase {
    const char* What;
    TPerson Search;
    // 1 searches by name alone, so the city "zzz" plays no part and bob/Lima (3) is found. With 0
    // and no Partial the whole key is searched, just as with 2.
    std::int32_t FieldCount;
    // Nearest turns a whole-key miss into a move: bob/Quito falls between bob/Paris and
    // bobby/Cairo, so the cursor goes to 5.
    TFindMode Mode;
    // Counts the leading characters compared. With 3, "bobXYZ" is cut to "bob". With 2, "Bo" finds
    // Bob (7), since upper case sorts before lower case here.
    std::uint16_t Partial;
    bool Found;
    std::int32_t ID;  // the record the cursor then stands on
  };
  // ByNameCity order: Bob/Oslo(7) amy/Rome(2) bob/Lima(3) bob/Paris(1)
  // bobby/Cairo(5) carl/Oslo(4) dora/Rome(6).
  const TCase Cases[] = {
      {"first field: the first of its city order", {"bob", "zzz"}, 1, TFindMode::Exact, 0, true, 3},
      {"first field, absent", {"bonn", ""}, 1, TFindMode::Exact, 0, false, 4},
      {"three characters of the first field", {"bobXYZ", "Rome"}, 0, TFindMode::Exact, 3, true, 3},
      {"prefix wider than the name", {"bobb", ""}, 0, TFindMode::Exact, 4, true, 5},
      {"prefix, case counts", {"Bo", ""}, 0, TFindMode::Exact, 2, true, 7},
      {"whole key", {"bob", "Paris"}, 2, TFindMode::Exact, 0, true, 1},
      {"whole key, field count 0", {"carl", "Oslo"}, 0, TFindMode::Exact, 0, true, 4},
      {"whole key absent stays", {"bob", "Quito"}, 0, TFindMode::Exact, 0, false, 4},
      {"whole key absent, nearest: the next key",
       {"bob", "Quito"},
       0,
       TFindMode::Nearest,
       0,
       false,
       5},
      {"nearest past the last key: the last record",
       {"zed", "Rome"},
       0,
       TFindMode::Nearest,
       0,
       false,
       6},
      {"nearest before the first key", {"", ""}, 0, TFindMode::Nearest, 0, false, 7},
  };
  // The "stays" case begins on carl/Oslo.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::vector<std::uint8_t> Search = Record(Cursor, C.Search);
    // The filler is no valid record ID, so the check below cannot pass unless Find has written the
    // buffer.
    std::vector<std::uint8_t> Result(Cursor.GetRecordSize(), 0xAA);
    EXPECT_EQ(Cursor.Find(TSearchData::Record, Search.data(), C.FieldCount, C.Mode, C.Partial,
                          Result.data()),
              C.Found);
    EXPECT_EQ(CurrentID(Cursor), C.ID);
    // Checked for misses as well: even when Find answers false, it hands back the record on which
    // the cursor stands.
    EXPECT_EQ(TCursorRecords::GetRecordID(Result.data()), C.ID) << "the result is the record";
    // Holds past the last key too, where the cursor stands on dora (6) and not behind her.
    EXPECT_FALSE(Cursor.GetAtBOF());
    EXPECT_FALSE(Cursor.GetAtEOF());
  }
}

// Keys of a non-unique index end with the record ID, so the three people aged 30 are ordered 1, 3,
// 5. A search on the key fields must ignore that suffix to reach the first of them.
TEST_F(FindTest, NonUniqueIndexFindsTheFirstDuplicate) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople(iByAge);
  // Three people are 30 (IDs 1, 3, 5): a record buffer of the last of them
  // still finds the first, whatever record ID the buffer carries.
  std::vector<std::uint8_t> Search = Record(Cursor, {"x", "y", 30});
  TCursorRecords::PutRecordID(5, Search.data());
  EXPECT_TRUE(Cursor.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, nullptr));
  EXPECT_EQ(CurrentID(Cursor), 1);
  EXPECT_EQ(Cursor.GetRecordNumber(), 3) << "ages 19 and 25 come first";
  // A key image of the index works the same.
  std::vector<char> Key(MaxKeyBufferSize);
  Cursor.GetKeyValues(Search.data(), Key.data());
  // The cursor already stands on record 1. Moving it away first means the key search has to bring
  // it back.
  Cursor.SetToEnd();
  EXPECT_TRUE(Cursor.Find(TSearchData::Key, Key.data(), 0, TFindMode::Exact, 0, nullptr));
  EXPECT_EQ(CurrentID(Cursor), 1);
  // An absent age answers false and stands on the next one.
  Search = Record(Cursor, {"x", "y", 40});
  // In this index a miss moves even in Exact mode: 40 lies between 30 and 41, so the cursor goes
  // to amy (2). On the unique index a whole-key miss stays put.
  EXPECT_FALSE(Cursor.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, nullptr));
  EXPECT_EQ(CurrentID(Cursor), 2);
}

TEST_F(FindTest, MissingDataAndEmptyTablesAnswerFalse) {
  MakePeople();
  TDataCursor& Empty = OpenPeople(iByNameCity);
  const std::vector<std::uint8_t> Search = Record(Empty, {"bob", "Paris", 30});
  EXPECT_FALSE(Empty.Find(TSearchData::Record, Search.data(), 1, TFindMode::Nearest, 0, nullptr));
  // With no records, the beginning and the end are the same place, so both flags hold at once.
  EXPECT_TRUE(Empty.GetAtBOF() && Empty.GetAtEOF());
  EXPECT_FALSE(Empty.ExactFind(Search.data(), nullptr));
  EXPECT_FALSE(Empty.CompareFind(Search.data(), 1));

  TDataCursor& Writer = OpenPeople();
  for (const TPerson& P : SmallPeople()) Insert(Writer, P);
  TDataCursor& Cursor = OpenPeople(iByNameCity);
  // Fourth in name order is bob/Paris, away from both ends, so a jump to either end would change
  // the current ID.
  ASSERT_TRUE(Cursor.SetToRecordNumber(4));
  const std::int32_t Before = CurrentID(Cursor);
  EXPECT_FALSE(Cursor.Find(TSearchData::Record, nullptr, 1, TFindMode::Exact, 0, nullptr));
  EXPECT_FALSE(Cursor.ExactFind(nullptr, nullptr));
  EXPECT_FALSE(Cursor.CompareFind(nullptr, 1));
  EXPECT_EQ(CurrentID(Cursor), Before) << "no move without search data";
  // Physical order has no key to search.
  TDataCursor& Physical = OpenPeople(PhysicalOrderPosition);
  EXPECT_FALSE(Physical.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, nullptr));
}

// The two calls differ on a miss. ExactFind leaves the cursor alone, while CompareFind moves to
// the first key at or above the one searched, or to the last key if there is none.
TEST_F(FindTest, ExactFindAndCompareFind) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople(iByAge);
  // ExactFind needs the key fields only, not the buffer's record ID.
  std::vector<std::uint8_t> Search = Record(Cursor, {"", "", 52});
  std::vector<std::uint8_t> Result(Cursor.GetRecordSize(), 0);
  EXPECT_TRUE(Cursor.ExactFind(Search.data(), Result.data()));
  EXPECT_EQ(TCursorRecords::GetRecordID(Result.data()), 6);
  EXPECT_EQ(CurrentID(Cursor), 6);
  Search = Record(Cursor, {"", "", 53});
  EXPECT_FALSE(Cursor.ExactFind(Search.data(), Result.data()));
  EXPECT_EQ(CurrentID(Cursor), 6) << "not found: the cursor stays";

  TDataCursor& ByName = OpenPeople(iByNameCity);
  struct TCase {
    const char* What;
    TPerson Search;
    std::int32_t FieldCount;
    // True when the key the cursor lands on is at or below the search key in the compared fields.
    // "c" lands on carl, which is above it, so the answer is false; "zz" lands on dora, which is
    // below it, so the answer is true.
    bool Found;
    std::int32_t ID;
  };
  const TCase Cases[] = {
      {"leading field present", {"carl", "Athens"}, 1, true, 4},
      {"leading field absent: the next key", {"c", ""}, 1, false, 4},
      {"whole key present", {"dora", "Rome"}, 0, true, 6},
      {"whole key absent: the next key", {"bob", "Nice"}, 2, false, 1},
      // The last key lies below the search key: at or below counts.
      {"past the end: the last key", {"zz", ""}, 1, true, 6},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Search = Record(ByName, C.Search);
    EXPECT_EQ(ByName.CompareFind(Search.data(), C.FieldCount), C.Found);
    EXPECT_EQ(CurrentID(ByName), C.ID);
  }
}

TEST_F(FindTest, CompareCurrentRecordToKey) {
  FillPeople(SmallPeople());
  TDataCursor& Cursor = OpenPeople(iByNameCity);
  const std::vector<std::uint8_t> Search = Record(Cursor, {"bob", "Paris"});
  ASSERT_TRUE(Cursor.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, nullptr));
  std::vector<char> Key(MaxKeyBufferSize);
  // The key differs from the current record, bob/Paris, only in its city, so the length compared
  // decides the answer.
  Cursor.GetKeyValues(Record(Cursor, {"bob", "Rome"}).data(), Key.data());
  // One leading byte and 20 bytes of text make 21, which ends the comparison before the city.
  const std::uint16_t NameLength = 1 + NameSize;
  EXPECT_TRUE(Cursor.CompareCurrentRecordToKey(Key.data(), NameLength));
  // At full length the comparison reaches the cities, and Paris is not Rome.
  EXPECT_FALSE(Cursor.CompareCurrentRecordToKey(Key.data(), Cursor.GetKeyLength()));
}

// SetLowBytes and SetHighBytes fill a key from a position to its end with the bytes that sort
// first or last in the index. In a descending part the two values swap, so the fill has to look up
// the part each byte belongs to.
TEST_F(FindTest, KeyFillsFollowTheIndexOrder) {
  FillPeople(SmallPeople());
  // Position counts from the key's end when FromEnd (the record-ID suffix).
  struct TCase {
    std::uint8_t Index;
    std::uint16_t Position;
    bool FromEnd;
    std::uint8_t DataType;
    // Belongs to the key part, not to the whole index. In "ByCityDown" the byte 5 from the end is
    // the last of the city and descending, while the byte 4 from the end starts the record ID and
    // is ascending. A low fill therefore changes from 0xFF to 0x00 between them.
    bool Descending;
    std::uint8_t Low, High;
  };
  const TCase Cases[] = {
      {iByNameCity, 0, false, VORLEX_TYPE_ZSTRING, false, 0x00, 0xFF},
      {iByNameCity, 1, true, VORLEX_TYPE_ZSTRING, false, 0x00, 0xFF},  // city, last byte
      {iByAge, 0, false, VORLEX_TYPE_INT32, false, 0x00, 0xFF},
      {iByAge, 4, true, VORLEX_TYPE_INT32, false, 0x00, 0xFF},  // the record ID
      {iByCityDown, 3, false, VORLEX_TYPE_ZSTRING, true, 0xFF, 0x00},
      {iByCityDown, 5, true, VORLEX_TYPE_ZSTRING, true, 0xFF, 0x00},  // city, last byte
      {iByCityDown, 4, true, VORLEX_TYPE_INT32, false, 0x00, 0xFF},
      {FullTextIndexSlot, 1, false, VORLEX_TYPE_UINT16, false, 0x00, 0xFF},
      {FullTextIndexSlot, 10, false, VORLEX_TYPE_ZSTRING, false, 0x00, 0xFF},
      {FullTextIndexSlot, 2, true, VORLEX_TYPE_INT32, false, 0x00, 0xFF},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << int(C.Index) << " @" << C.Position << (C.FromEnd ? " from the end" : ""));
    TDataCursor& Cursor = NewCursor("People");
    Cursor.OpenCursor();
    Cursor.InternalSetIndexPos(C.Index);
    // The key length depends on the index, so a position counted from the end can be worked out
    // only after the index is set.
    const auto Position =
        static_cast<std::uint16_t>(C.FromEnd ? Cursor.GetKeyLength() - C.Position : C.Position);
    EXPECT_EQ(Cursor.GetIndexFieldDataType(Position), C.DataType);
    EXPECT_EQ(Cursor.GetIndexFieldDescending(Position), C.Descending);
    // 0x55 is neither of the fill values, so a byte that still holds it was not touched.
    std::vector<char> Key(MaxKeyBufferSize, 0x55);
    Cursor.SetLowBytes(Key.data(), Position);
    EXPECT_EQ(static_cast<std::uint8_t>(Key[Position]), C.Low);
    EXPECT_EQ(Key[Cursor.GetKeyLength()], 0x55) << "nothing past the key";
    if (Position > 0) {
      EXPECT_EQ(Key[Position - 1u], 0x55) << "nothing before From";
    }
    // Every byte from Position to the key's end takes the low byte of its
    // own part, across the parts that follow (this locale's strings are
    // lowest at 0 and highest at 0xFF, as ascending bytes are).
    const auto Lowest = [&](std::uint16_t At) -> std::uint8_t {
      return Cursor.GetIndexFieldDescending(At) ? 0xFF : 0x00;
    };
    for (std::uint16_t At = Position; At < Cursor.GetKeyLength(); ++At)
      ASSERT_EQ(static_cast<std::uint8_t>(Key[At]), Lowest(At)) << "low byte " << At;
    // Runs over the low fill in the same buffer, so each byte from Position on must flip: 0x00
    // becomes 0xFF and 0xFF becomes 0x00.
    Cursor.SetHighBytes(Key.data(), Position);
    EXPECT_EQ(static_cast<std::uint8_t>(Key[Position]), C.High);
    for (std::uint16_t At = Position; At < Cursor.GetKeyLength(); ++At)
      ASSERT_EQ(static_cast<std::uint8_t>(Key[At]), 0xFF - Lowest(At)) << "high byte " << At;
    EXPECT_EQ(Key[Cursor.GetKeyLength()], 0x55) << "nothing past the key";
  }
}

// --- Against SQLite ----------------------------------------------------------------

class FindPeerTest : public PeopleTest {
 protected:
  // Both stores get the same rows in the same order, with IDs 1 to 600, so an ID from a query can
  // be compared directly with one from a cursor. The fixed seed gives the same rows on each run.
  void SetUp() override {
    PeopleTest::SetUp();
    Rows = SeededPeople(600, 7);
    FillPeople(Rows, Lite.Db);
  }
  TLite Lite;
  // Rows[i] has the record ID i + 1.
  std::vector<TPerson> Rows;
};

TEST_F(FindPeerTest, FindAnswersAsSelect) {
  TDataCursor& ByName = OpenPeople(iByNameCity);
  TDataCursor& ByAge = OpenPeople(iByAge);
  TDataCursor& NoCase = OpenPeople(iByNameNoCase);
  std::vector<std::string> Names;
  // Takes every seventh row, up to index 413, so these names are certain to exist.
  for (int i = 0; i < 60; ++i) Names.push_back(Rows[static_cast<std::size_t>(i * 7)].Name);
  // Generated names have at least four letters, so "zz", "aa" and "m" must miss. "Alal" and "kaka"
  // are names the generator can form, so SQLite decides whether they are present.
  Names.insert(Names.end(), {"zz", "Alal", "aa", "kaka", "m"});
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    const std::vector<std::uint8_t> Search = Record(ByName, {Name, "", 0});
    // Many people can share a name. Ordering by city as well picks the same first record as the
    // index does.
    const std::vector<std::int32_t> Want =
        Ints(Lite.Db, "SELECT id FROM people WHERE name = ?1 ORDER BY name, city LIMIT 1", {Name});
    const bool Found =
        ByName.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, nullptr);
    EXPECT_EQ(Found, !Want.empty());
    // Compared only on a hit: after a miss the cursor stands on a neighbouring key and the query
    // has no row.
    if (Found) {
      EXPECT_EQ(CurrentID(ByName), Want[0]);
    }
    // Two characters of the name: the first name with that prefix.
    const std::string Prefix = Name.substr(0, 2);
    // For "m" the prefix is one character long, while substr gives two for a stored name. The
    // query finds nothing, and Find must miss as well.
    const std::vector<std::int32_t> WantPrefix = Ints(
        Lite.Db, "SELECT id FROM people WHERE substr(name, 1, 2) = ?1 ORDER BY name, city LIMIT 1",
        {Prefix});
    const bool FoundPrefix =
        ByName.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 2, nullptr);
    EXPECT_EQ(FoundPrefix, !WantPrefix.empty());
    if (FoundPrefix) {
      EXPECT_EQ(CurrentID(ByName), WantPrefix[0]);
    }
    // The case-insensitive index finds the first of any case.
    const std::vector<std::int32_t> WantNoCase = Ints(
        Lite.Db, "SELECT id FROM people WHERE upper(name) = upper(?1) ORDER BY id LIMIT 1", {Name});
    // A buffer made through another cursor serves here because both are open on the same table.
    // The key holds the name alone, and equal names follow in ID order, hence ORDER BY id in the
    // query.
    EXPECT_EQ(NoCase.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, nullptr),
              !WantNoCase.empty());
    if (!WantNoCase.empty()) {
      EXPECT_EQ(CurrentID(NoCase), WantNoCase[0]);
    }
  }
  // Runs from 10 to 82, while seeded ages lie between 18 and 77, so there are misses at both ends.
  for (std::int32_t Age = 10; Age < 85; Age += 3) {
    SCOPED_TRACE(Age);
    const std::vector<std::uint8_t> Search = Record(ByAge, {"", "", Age});
    const std::vector<std::int32_t> Want =
        Ints(Lite.Db,
             "SELECT id FROM people WHERE age = " + std::to_string(Age) + " ORDER BY id LIMIT 1");
    const bool Found =
        ByAge.Find(TSearchData::Record, Search.data(), 0, TFindMode::Exact, 0, nullptr);
    EXPECT_EQ(Found, !Want.empty());
    if (!Found) continue;
    EXPECT_EQ(CurrentID(ByAge), Want[0]);
    // Its record number is its place in the index order.
    const std::vector<std::int32_t> Place =
        Ints(Lite.Db, "SELECT count(*) FROM people WHERE age < " + std::to_string(Age));
    // The first record of an age comes right after everyone younger: with 40 younger people its
    // number is 41.
    EXPECT_EQ(ByAge.GetRecordNumber(), Place[0] + 1);
  }
}

// Walks whole indexes, so one misplaced key anywhere shows up. The id in the ORDER BY texts stands
// for the record ID that ends a non-unique key; it ascends even where the city descends. Name and
// city are unique and need no tie-break.
TEST_F(FindPeerTest, IndexOrderIsOrderBy) {
  const struct {
    std::uint8_t Index;
    const char* OrderBy;
  } Orders[] = {{PrimaryIndexSlot, "id"},
                {iByNameCity, "name, city"},
                {iByAge, "age, id"},
                {iByCityDown, "city DESC, id"},
                {iByNameNoCase, "upper(name), id"},
                {iByAgeNoCounts, "age, id"}};
  for (const auto& O : Orders) {
    SCOPED_TRACE(O.OrderBy);
    TDataCursor& Cursor = OpenPeople(O.Index);
    EXPECT_EQ(Walk(Cursor),
              Ints(Lite.Db, std::string("SELECT id FROM people ORDER BY ") + O.OrderBy));
    // Must also hold for "ByAgeNoCounts", whose branches carry no key counts to add up.
    EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Rows.size()));
  }
}

}  // namespace
}  // namespace vorlex::testing
