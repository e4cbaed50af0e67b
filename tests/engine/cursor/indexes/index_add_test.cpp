// Adding indexes: the key sizes and guards, the order of the filled index
// against SQLite's ORDER BY over the same rows, progress, and what a unique
// index over duplicate values does with them: removes them when allowed,
// otherwise stops and leaves every file of the table as it was.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/cursor/indexes/index_fixture.h"

namespace vorlex::testing {
namespace {

// Seeded rows: unique IDs (some negative), names of letters and digits from
// a pool small enough to repeat, a memo on most rows and a photo on some.
std::vector<TTestRow> SeededRows(int Count, unsigned Seed, int Pool) {
  // All the randomness comes from this one generator, so a given seed and pool reproduce the same
  // rows on each run, and a failure can be repeated.
  std::mt19937 Random(Seed);
  const std::string Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::string> Names;
  for (int i = 0; i < Pool; ++i) {
    std::string Name(1 + Random() % 12, ' ');
    for (char& C : Name) C = Letters[Random() % Letters.size()];
    Names.push_back(Name);
  }
  std::vector<std::int32_t> IDs;
  // Steps of 7 keep the IDs distinct: Count = 700 gives -2100 to 2793. The shuffle then separates
  // ID order from record order, so a walk in the wrong order shows up.
  for (int i = 0; i < Count; ++i) IDs.push_back(i * 7 - Count * 3);
  std::shuffle(IDs.begin(), IDs.end(), Random);
  std::vector<TTestRow> Rows;
  // Sizes follow the position: i = 20 gets no memo and a 900-byte photo, i = 21 a memo of 61 bytes
  // and no photo. Names are drawn with repetition, so once Count exceeds Pool some name must occur
  // twice.
  for (int i = 0; i < Count; ++i)
    Rows.push_back(Row(IDs[static_cast<std::size_t>(i)], Names[Random() % Names.size()],
                       i % 4 == 0 ? 0 : 40 + i % 300, i % 5 == 0 ? 900 : 0));
  return Rows;
}

// The IDs SQLite gives for Order over the same rows, inserted in the same
// order (so rowid is the record ID).
std::vector<std::int32_t> SQLiteOrder(const std::vector<TTestRow>& Rows, const std::string& Order) {
  sqlite3* Db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
  // id is a plain column, not the primary key, so rowid stays a separate value that the insert can
  // set. name keeps SQLite's default binary collation, which compares bytes and so tells upper
  // from lower case.
  sqlite3_exec(Db, "CREATE TABLE t(id INTEGER, name TEXT)", nullptr, nullptr, nullptr);
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db, "INSERT INTO t(rowid, id, name) VALUES (?, ?, ?)", -1, &Insert, nullptr);
  int RowID = 0;
  for (const TTestRow& Row : Rows) {
    sqlite3_bind_int(Insert, 1, ++RowID);
    sqlite3_bind_int(Insert, 2, *Row.ID);
    // SQLITE_TRANSIENT has SQLite take its own copy of the text. The length of -1 reads up to the
    // terminator, which is enough because the names hold only letters and digits.
    sqlite3_bind_text(Insert, 3, Row.Name->c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(Insert), SQLITE_DONE);
    // A stepped statement refuses new bindings until it is reset. The old bindings survive the
    // reset, but the next round overwrites all three.
    sqlite3_reset(Insert);
  }
  sqlite3_finalize(Insert);
  std::vector<std::int32_t> IDs;
  sqlite3_stmt* Select = nullptr;
  // A bound parameter would be a constant value, not a column to sort by, so the order goes into
  // the query text.
  const std::string Query = "SELECT id FROM t ORDER BY " + Order;
  EXPECT_EQ(sqlite3_prepare_v2(Db, Query.c_str(), -1, &Select, nullptr), SQLITE_OK);
  while (sqlite3_step(Select) == SQLITE_ROW) IDs.push_back(sqlite3_column_int(Select, 0));
  // Both statements are finalized before the close, since sqlite3_close refuses a connection that
  // still has open ones.
  sqlite3_finalize(Select);
  sqlite3_close(Db);
  return IDs;
}

TEST_F(IndexTest, AddedIndexesWalkInSQLiteOrder) {
  const std::vector<TTestRow> Rows = SeededRows(700, 11, 180);
  MakePeople(Rows);
  TDataCursor& Cursor = OpenPeople();
  struct Case {
    TIndexDefinition Index;
    const char* Order;
  };
  // Equal names in a plain index follow the record ID, hence the closing rowid. The other orders
  // need no such tie-break because the seeded IDs are distinct, which also keeps the unique
  // indexes free of duplicates.
  const Case Cases[] = {
      {Definition("ByName", {pName}), "name, rowid"},
      {Definition("ByNameNoCase", {pName}, false, false, true), "name COLLATE NOCASE, rowid"},
      {Definition("ByNameID", {pName, pID}, true), "name, id"},
      {Definition("ByIDDown", {pID}, true, true), "id DESC"},
      {Definition("ByID", {pID}), "id"},
  };
  for (const Case& C : Cases) {
    // Adding an index fills in fields of the definition, such as KeySize, so each call gets a copy
    // of the constant case.
    TIndexDefinition Index = C.Index;
    TIndexManagement(Cursor).AddSecondaryIndex(Index, {});
  }
  EXPECT_EQ(Cursor.GetIndexCount(), std::size(Cases));
  // The walks start only after the last index is added, so they also show that a later build
  // leaves the earlier trees intact.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Index.Name);
    Cursor.SetIndexName(C.Index.Name);
    EXPECT_EQ(WalkIDs(Cursor), SQLiteOrder(Rows, C.Order));
  }

  // A real primary index takes the automatic one's place.
  TIndexDefinition Primary = Definition("", {pID});
  TIndexManagement(Cursor).AddPrimaryIndex(Primary, {});
  EXPECT_FALSE(Cursor.GetAutoPrimaryIndex());
  Cursor.SetIndexPos(PrimaryIndexSlot);
  EXPECT_EQ(WalkIDs(Cursor), SQLiteOrder(Rows, "id"));

  // All of it is in the files: another open finds the same orders.
  Cursors.clear();
  // This open is shared and sets no index before the first walk, so it also shows that a new
  // cursor starts on the primary index.
  TDataCursor& Again = OpenPeople(false);
  EXPECT_EQ(WalkIDs(Again), SQLiteOrder(Rows, "id"));
  Again.SetIndexName("ByName");
  EXPECT_EQ(WalkIDs(Again), SQLiteOrder(Rows, "name, rowid"));
}

// Runs accepted and refused definitions against one table. The accepted indexes stay, so the index
// count grows from case to case and is read anew for each.
TEST_F(IndexTest, KeySizesAndRefusedDefinitions) {
  MakePeople({Row(1, "one"), Row(2, "two")});
  TDataCursor& Cursor = OpenPeople();
  const int NameKey = 1 + 21;  // has-value byte and the 20 characters with their terminator
  struct Case {
    const char* Name;
    bool Primary;
    std::vector<std::int16_t> Fields;
    bool Unique;
    std::uint16_t Error;  // 0: accepted with KeySize and FieldCount below
    int KeySize;
    int FieldCount;
  };
  // Fifteen names need 15 * 22 = 330 bytes and fit the limit of 337 worked out below; sixteen need
  // 352 and do not.
  const std::vector<std::int16_t> FifteenNames(15, pName), SixteenNames(16, pName);
  // An integer takes 5 bytes, the has-value byte and 4 of data. A secondary index that is not
  // unique adds 4 more, so PlainID has 9 where UniqueID has 5. The primary index adds nothing even
  // when not marked unique: 5 + 22 = 27 for the last case.
  const Case Cases[] = {
      {"NoFields", false, {}, false, VORLEX_INVALIDKEY, 0, 0},
      {"UniqueID", false, {pID}, true, 0, 5, 1},
      {"PlainID", false, {pID}, false, 0, 9, 1},
      {"RecordID", false, {RecordIDKeyField}, false, 0, 9, 1},
      {"Hash", false, {RecordHashKeyField}, true, 0, 17, 1},
      {"Fifteen", false, FifteenNames, true, 0, 15 * NameKey, 15},
      // (1024 - 13) div 3 = 337 bytes at most on 1024-byte pages.
      {"Sixteen", false, SixteenNames, true, VORLEX_INVALIDKEY, 0, 0},
      {"OnMemo", false, {pMemo}, false, VORLEX_SEARCHCOLREQD, 0, 0},
      {"Unknown", false, {9}, false, VORLEX_INVALIDIDXDESC, 0, 0},
      // A primary key of no bytes would make every other record a duplicate.
      {"", true, {}, true, VORLEX_INVALIDKEY, 0, 0},
      {"", true, {pID, pName}, false, 0, 5 + NameKey, 2},
  };
  // The expected limit on the key size holds for this page size only, so another size ends the
  // test here instead of failing in single cases.
  ASSERT_EQ(Cursor.Records().GetIndexPageSize(), 1024);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Primary ? std::string("primary") : std::string(C.Name));
    const std::uint8_t Before = Cursor.GetIndexCount();
    TIndexDefinition D = Definition(C.Name, C.Fields, C.Unique);
    const auto Error = ErrorOf([&] {
      if (C.Primary)
        TIndexManagement(Cursor).AddPrimaryIndex(D, {});
      else
        TIndexManagement(Cursor).AddSecondaryIndex(D, {});
    });
    if (C.Error != 0) {
      ASSERT_TRUE(Error.has_value());
      EXPECT_EQ(Error->ErrorCode, C.Error);
      // The primary index has a blank name, so its errors carry the word Primary instead.
      EXPECT_EQ(Error->ErrorIndexName, C.Primary ? "Primary" : C.Name);
      EXPECT_EQ(Cursor.GetIndexCount(), Before);
      continue;
    }
    // The streamed error code is evaluated only when the assertion fails, and then Error does hold
    // a value.
    ASSERT_FALSE(Error.has_value()) << Error->ErrorCode;
    EXPECT_EQ(D.KeySize, C.KeySize);
    EXPECT_EQ(D.FieldCount, C.FieldCount);
    // The index count covers secondary indexes only, so adding a primary index leaves it alone.
    if (!C.Primary) {
      EXPECT_EQ(Cursor.GetIndexCount(), Before + 1);
    }
  }
}

TEST_F(IndexTest, ChangesNeedAnExclusiveWritableCursor) {
  MakePeople({Row(1, "one")});
  TIndexDefinition D = Definition("ByID", {pID});
  TDataCursor& Shared = OpenPeople(false);
  auto Error = ErrorOf([&] { TIndexManagement(Shared).AddSecondaryIndex(D, {}); });
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(Error->ErrorCode, VORLEX_NEEDEXCLACCESS);
  // The primary index is still the automatic one, so an exclusive cursor would have nothing to do
  // here. The error shows that access is checked even then.
  Error = ErrorOf([&] { TIndexManagement(Shared).DeleteIndex(""); });
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(Error->ErrorCode, VORLEX_NEEDEXCLACCESS);
  // The shared cursor has to go first, or the exclusive open below would meet a table still in
  // use.
  Cursors.clear();

  TDataCursor& ReadOnly = NewCursor("people");
  // With exclusive access granted, being read-only is the one reason left for a refusal. Both
  // flags are set before the open.
  ReadOnly.Flags().Exclusive = true;
  ReadOnly.Flags().ReadOnly = true;
  ReadOnly.OpenCursor();
  Error = ErrorOf([&] { TIndexManagement(ReadOnly).AddSecondaryIndex(D, {}); });
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(Error->ErrorCode, VORLEX_OSEACCES);
}

// Where RecordProgress stores the percentages. It is used without a null check, so it must point
// to a live vector whenever a cursor with that callback can report.
std::vector<std::uint16_t>* Reported = nullptr;
bool RecordProgress(std::intptr_t, std::uint16_t Percent) {
  Reported->push_back(Percent);
  return true;
}

TEST_F(IndexTest, ProgressComesInTheSessionsSteps) {
  struct Case {
    int Rows;
    std::vector<std::uint16_t> Expected;
  };
  const Case Cases[] = {
      {100, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      // Whole percents of 7 records: reported when 10 above the last.
      {7, {14, 28, 42, 57, 71, 85, 100}},
      {3, {33, 66, 100}},
  };
  // The expected lists below rest on this step of 10 percent.
  Session->SetProgress(10);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Rows);
    // MakePeople deletes and rewrites the table's files, so the cursor of the previous case is
    // closed first.
    Cursors.clear();
    std::vector<TTestRow> Rows;
    for (int i = 1; i <= C.Rows; ++i) Rows.push_back(Row(i, "n" + std::to_string(i % 13)));
    MakePeople(Rows);
    TDataCursor& Cursor = OpenPeople();
    std::vector<std::uint16_t> Seen;
    Reported = &Seen;
    Cursor.SetProgressCallback(0, &RecordProgress);
    TIndexDefinition D = Definition("ByName", {pName});
    TIndexManagement(Cursor).AddSecondaryIndex(D, {.WantProgress = true});
    EXPECT_EQ(Seen, C.Expected);
    // Seen ends with this round, so the pointer to it is dropped here.
    Reported = nullptr;
  }
}

// Data-lost answers: Continue for the first ContinueFor questions, then
// stop; StopAsking from the StopAskingAt-th question on (0: never).
struct TAnswers {
  // The default is over a billion, more than the questions any build here can ask, so it amounts
  // to continuing each time.
  int ContinueFor = 1 << 30;
  int StopAskingAt = 0;
  int Asked = 0;
  std::vector<std::uint8_t> Causes{};
  std::vector<std::string> Contexts{};
};

// UserData is the address of a TAnswers, which must therefore outlive the build that asks.
bool Answer(std::intptr_t UserData, std::uint8_t Cause, const std::string& Context, bool& Continue,
            bool& StopAsking) {
  auto& A = *reinterpret_cast<TAnswers*>(UserData);
  // Counting comes first, so Asked is the number of the present question: with ContinueFor = 40,
  // questions 1 to 40 continue and question 41 stops.
  ++A.Asked;
  A.Causes.push_back(Cause);
  A.Contexts.push_back(Context);
  Continue = A.Asked <= A.ContinueFor;
  if (A.StopAskingAt != 0 && A.Asked >= A.StopAskingAt) StopAsking = true;
  return true;
}

class DuplicatesTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    // Caches of a few buffers: a build over these rows cannot keep its
    // changes in them without making room.
    TDataEngine& E = Engine->Engine();
    E.MutableTableSettings().MaxTableDataBufferCount = 3;
    E.MutableTableSettings().MaxTableIndexBufferCount = 3;
    E.MutableTableSettings().MaxTableBlobBufferCount = 3;
    // At most 90 different names over 400 rows leave at least 310 duplicates, far more than the 40
    // removals after which one case below stops.
    Rows = SeededRows(400, 5, 90);
    MakePeople(Rows);
  }

  // The IDs that stay when every later duplicate of a name goes, in record
  // order (or sorted).
  std::vector<std::int32_t> FirstOfEachName(bool Sorted = false) const {
    std::set<std::string> Names;
    std::vector<std::int32_t> IDs;
    // The insertion succeeds only for a name not seen before, so the first record with a name
    // stays. Names compare by exact bytes, as in the index, which is not case-insensitive.
    for (const TTestRow& R : Rows)
      if (Names.insert(*R.Name).second) IDs.push_back(*R.ID);
    if (Sorted) std::sort(IDs.begin(), IDs.end());
    return IDs;
  }

  std::vector<TTestRow> Rows;
};

// Compares the bytes of the three files before and after a failed build, since a cursor that looks
// right could still leave removed records or new pages behind.
TEST_F(DuplicatesTest, AStoppedBuildLeavesEveryFileAsItWas) {
  struct Case {
    const char* Name;
    bool Callback;
    TAnswers Answers;
  };
  const Case Cases[] = {
      {"no one to ask", false, {}},
      {"stopped after removals", true, {.ContinueFor = 40}},
      {"stopped at the first question", true, {.ContinueFor = 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Read while no cursor is open, as After is below, so that both show the files at rest.
    const std::vector<std::string> Before = FileBytes();
    {
      TDataCursor& Cursor = OpenPeople();
      TAnswers Answers = C.Answers;
      if (C.Callback)
        Cursor.SetDataLostCallback(reinterpret_cast<std::intptr_t>(&Answers), &Answer);
      TIndexDefinition D = Definition("UniqueName", {pName}, true);
      const auto Error =
          ErrorOf([&] { TIndexManagement(Cursor).AddSecondaryIndex(D, {.WantDataLost = true}); });
      ASSERT_TRUE(Error.has_value());
      EXPECT_EQ(Error->ErrorCode, VORLEX_KEYVIOL);
      EXPECT_EQ(Error->ErrorIndexName, "UniqueName");
      if (C.Callback) {
        // The question that stops the build is counted too: 41 for ContinueFor = 40, and 1 for 0.
        EXPECT_EQ(Answers.Asked, C.Answers.ContinueFor + 1);
        EXPECT_EQ(Answers.Causes, std::vector<std::uint8_t>(Answers.Asked, DataLossKeyViolation));
        EXPECT_EQ(Answers.Contexts.back(), "UniqueName");
      }
      // The cursor sees the table as before, on its former index.
      EXPECT_EQ(Cursor.GetIndexCount(), 0);
      EXPECT_EQ(Cursor.GetIndexPos(), PrimaryIndexSlot);
      EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Rows.size()));
      EXPECT_EQ(WalkIDs(Cursor).size(), Rows.size());
      // Closing comes before the second reading, so anything written at the close is compared as
      // well.
      Cursors.clear();
    }
    const std::vector<std::string> After = FileBytes();
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(After[0] == Before[0]) << "data file changed";
    EXPECT_TRUE(After[1] == Before[1]) << "index file changed";
    EXPECT_TRUE(After[2] == Before[2]) << "BLOB file changed";
    // The backup of the index file must not be left behind either.
    EXPECT_FALSE(
        std::ifstream(FileOf(DataEngine().FileSettings().TableIndexBackupExtension)).good());
  }
}

TEST_F(DuplicatesTest, AcceptedLossesRemoveTheLaterDuplicates) {
  struct Case {
    const char* Name;
    bool Callback;
    TAnswers Answers;
    TAddIndexOptions Options;
    int Asked;  // -1: every duplicate
  };
  const int Duplicates = static_cast<int>(Rows.size() - FirstOfEachName().size());
  const Case Cases[] = {
      {"the callback continues", true, {}, {}, -1},
      {"asked once, then accepted", true, {.StopAskingAt = 1}, {}, 1},
      {"removed without asking", true, {}, {.RemoveDuplicates = true}, 0},
      {"removed, no callback", false, {}, {.RemoveDuplicates = true}, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Cursors.clear();
    // Each case removes records for good, so the table is written anew for the next one.
    MakePeople(Rows);
    TDataCursor& Cursor = OpenPeople();
    TAnswers Answers = C.Answers;
    if (C.Callback) Cursor.SetDataLostCallback(reinterpret_cast<std::intptr_t>(&Answers), &Answer);
    // Taken before the build as the upper bound for the free block number: a freed block must be
    // one the table already used.
    const std::int32_t BlocksUsed = Cursor.GetPhysicalBlocksUsed();
    TIndexDefinition D = Definition("UniqueName", {pName}, true);
    TIndexManagement(Cursor).AddSecondaryIndex(D, C.Options);
    EXPECT_EQ(Answers.Asked, C.Asked < 0 ? Duplicates : C.Asked);

    EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(FirstOfEachName().size()));
    // The cursor is still on the automatic primary index, so the survivors come in record order
    // and need no sorting.
    EXPECT_EQ(WalkIDs(Cursor), FirstOfEachName());
    Cursor.SetIndexName("UniqueName");
    EXPECT_EQ(WalkIDs(Cursor).size(), FirstOfEachName().size());
    // The removed records' slots and BLOB blocks are free for reuse.
    EXPECT_GT(Cursor.GetTable()->GetNextFreeRecordNumber(), 0);
    EXPECT_LE(Cursor.GetTable()->GetNextFreeRecordNumber(), static_cast<std::int32_t>(Rows.size()));
    EXPECT_GT(Cursor.GetTable()->GetNextFreeBlockNumber(), 0);
    EXPECT_LE(Cursor.GetTable()->GetNextFreeBlockNumber(), BlocksUsed);
  }
  // The survivors keep their values, BLOBs included.
  Cursors.clear();
  // Reads the table left by the last case through the test-only table instead of a cursor.
  TTestTable Reader(PeoplePath());
  Reader.OpenTable();
  std::map<std::int32_t, TTestRow> ByID;
  for (const TTestRow& R : Rows) ByID.emplace(*R.ID, R);
  int Live = 0;
  // Removed records keep their slots, so the loop covers all 400 record numbers and skips those
  // that are not live.
  for (std::int32_t N = 1; N <= static_cast<std::int32_t>(Rows.size()); ++N) {
    if (GetRecordStatus(Reader.RecordImage(N).data()) != RecordStatusLive) continue;
    ++Live;
    const TTestRow Read = Reader.ReadRow(N);
    EXPECT_EQ(Read, ByID.at(*Read.ID));
  }
  EXPECT_EQ(Live, static_cast<int>(FirstOfEachName().size()));
  Reader.CloseTable();
}

TEST_F(DuplicatesTest, APrimaryIndexOverDuplicatesRemovesTheirSecondaryKeys) {
  TDataCursor& Cursor = OpenPeople();
  TIndexDefinition ByID = Definition("ByID", {pID});
  TIndexManagement(Cursor).AddSecondaryIndex(ByID, {});
  // Not marked unique, yet the duplicates still go: a primary index holds each key once.
  TIndexDefinition Primary = Definition("", {pName});
  TIndexManagement(Cursor).AddPrimaryIndex(Primary, {.RemoveDuplicates = true});
  // Sorted, because the walk below follows ByID, and the IDs are distinct.
  const std::vector<std::int32_t> Kept = FirstOfEachName(true);
  EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Kept.size()));
  // The secondary index holds exactly the kept records.
  Cursor.SetIndexName("ByID");
  EXPECT_EQ(WalkIDs(Cursor), Kept);
  // Position 1 is the first secondary index. Its keys are counted in the tree itself, so one left
  // over from a removed record would raise the number.
  const TIndexSpaceStats Space = TIndexManagement(Cursor).GetIndexSpaceStats(1);
  EXPECT_EQ(Space.LeafKeys, static_cast<std::int32_t>(Kept.size()));
}

}  // namespace
}  // namespace vorlex::testing
