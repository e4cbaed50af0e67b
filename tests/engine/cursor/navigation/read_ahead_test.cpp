// The data file's cache reads ahead as far as the cursor says the following
// records belong to its set: a walk over a cold cache reads many records per
// read of the file, in either direction and in either order, and still
// delivers exactly the records of the set.
#include <algorithm>
#include <thread>

#include "engine/cursor/navigation/scan_read_ahead.h"
#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/navigation/navigation_fixture.h"

namespace vorlex::testing {
namespace {

class ReadAheadTest : public NavigationTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(ReadAheadTest, ColdWalksReadManyRecordsPerFileRead) {
  MakeItems();
  TModel Model;
  {
    TDataCursor& Writer = OpenItems();
    // Slots in insertion order, with every seventh record gone: the index
    // order follows the slots, and the gaps must be skipped or bridged.
    for (int i = 0; i < 400; ++i) {
      const std::int32_t Slot = Insert(Writer, i);
      Model[Slot] = Writer.Records().GetLastRecordID();
    }
    for (auto At = Model.begin(); At != Model.end();) {
      if (At->first % 7 == 3) {
        Remove(Writer, At->first);
        At = Model.erase(At);
      } else {
        ++At;
      }
    }
    Cursors.clear();
  }
  TDataCursor& Cursor = OpenItems();
  Cursor.SetIndexPos(GetParam());
  TDataFile& File = *Cursor.GetTable()->GetDataFile();
  ASSERT_GT(File.ReadAheadCapacity(), 8);
  const std::vector<std::int32_t> Forward = Order(Model, GetParam());
  const std::vector<std::int32_t> Backward(Forward.rbegin(), Forward.rend());

  for (bool Back : {false, true}) {
    SCOPED_TRACE(Back);
    File.FreeBuffers();
    const std::uint32_t ReadsBefore = File.Statistics().Reads;
    const std::int64_t QuestionsBefore = Cursor.Navigation().GetReadAheadQuestions();
    std::vector<std::int32_t> Seen;
    if (Back) {
      Cursor.SetToEnd();
      while (Cursor.GetPriorRecord(nullptr) == 0) Seen.push_back(CurrentID(Cursor));
    } else {
      Cursor.SetToBegin();
      while (Cursor.GetNextRecord(nullptr) == 0) Seen.push_back(CurrentID(Cursor));
    }
    EXPECT_EQ(Seen, Back ? Backward : Forward);
    const std::uint32_t Reads = File.Statistics().Reads - ReadsBefore;
    // One read per record without read-ahead; runs of six live slots
    // between the gaps at least.
    EXPECT_GT(Reads, 0u);
    EXPECT_LE(Reads * 5, Seen.size());
    EXPECT_GT(Cursor.Navigation().GetReadAheadQuestions(), QuestionsBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(ByIndexAndPhysically, ReadAheadTest,
                         ::testing::Values(PrimaryIndexSlot, PhysicalOrderPosition));

TEST_F(NavigationTest, ReadAheadCountsTheCursorsFollowingRecords) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  for (int i = 0; i < 40; ++i) Insert(Cursor, i);
  Remove(Cursor, 12);
  Cursor.SetIndexPos(PhysicalOrderPosition);
  Cursor.SetToBegin();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Cursor.GetNextRecord(nullptr), 0);
  ASSERT_EQ(Cursor.GetPhysicalRecordNumber(), 10);
  // From slot 10 forward: 11, the bridged gap at 12, then 13 onwards; the
  // count never exceeds what is asked, and stops at the end of the table.
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(5, TReadDirection::Forward), 5);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(100, TReadDirection::Forward), 30);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(100, TReadDirection::Backward), 9);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(1, TReadDirection::Forward), 1);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(100, TReadDirection::None), 1);
  // The data file asks through the counter the cursor installed, bounded
  // by its own limit; a read without a cursor takes one record.
  TDataFile& File = *Cursor.GetTable()->GetDataFile();
  EXPECT_EQ(File.GetReadAheadBuffers(&Cursor, ReadForward), std::min(30, File.ReadAheadCapacity()));
  EXPECT_EQ(File.GetReadAheadBuffers(&Cursor, ReadBackward), 9);
  EXPECT_EQ(File.GetReadAheadBuffers(nullptr, ReadForward), 1);
  EXPECT_EQ(File.GetReadAheadBuffers(&Cursor, ReadNoDirection), 1);
}

// In index order under filters, a read ahead follows the set, not just the
// run of consecutive record numbers on the leaf: rejected records are read
// across a short gap only, and no ask, however large, bridges a long one (a
// large cache would otherwise read a sparse set's whole table per record).
TEST_F(NavigationTest, FilteredReadAheadEndsWhereTheSetThinsOut) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  for (int i = 0; i < 100; ++i) Insert(Cursor, i);
  Cursor.SetIndexPos(PrimaryIndexSlot);
  struct TCase {
    const char* Filter;
    std::int32_t Ask;
    std::int32_t Expected;
  };
  // The cursor stands on Count = 5, the sixth record of 100.
  const TCase Cases[] = {
      {"\"Count\" <> 20", 100, 95},                     // a gap of one is bridged
      {"\"Count\" < 10 OR \"Count\" >= 90", 100, 5},    // a gap of 80 ends the run
      {"\"Count\" < 10 OR \"Count\" >= 50", 1000, 5},   // even when the ask is large
      {"\"Count\" < 10 OR \"Count\" >= 20", 1000, 95},  // a gap of ten is bridged
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Filter);
    TFilter* Filter = Cursor.AddFilter({.Text = Case.Filter});
    Cursor.ActivateFilter(Filter);
    Cursor.SetToBegin();
    for (int i = 0; i < 6; ++i) ASSERT_EQ(Cursor.GetNextRecord(nullptr), 0);
    ASSERT_EQ(CurrentID(Cursor), 6);
    EXPECT_EQ(Cursor.GetNumReadAheadRecords(Case.Ask, TReadDirection::Forward), Case.Expected);
    Cursor.DropFilter(Filter);
  }
}

// A read under filters keeps only the records of the set, so it may pass
// over more records than it keeps: it ends at the Count-th record of the
// set or Span records on, whichever comes first. The data file asks with
// its read-ahead limit as Count and the records its cache's bytes hold as
// Span, so a cold walk through a thin set reads several times fewer than
// a read bounded by the records it keeps would, and still keeps none of the
// records it passes over.
TEST_F(NavigationTest, FilteredReadSpansMoreRecordsThanItKeeps) {
  MakeItems();
  // A cache of a few dozen records, so that a read's limit binds.
  const TCacheLimitScope SmallCache(&TEngineTableSettings::MaxTableDataBufferSize, 4096);
  TDataCursor& Cursor = OpenItems();
  // Slot N holds Count = N when N % 3 == 1 (the set: 1, 4, 7, ...), else -1.
  constexpr std::int32_t Slots = 300;
  const auto InSet = [](std::int32_t Slot) { return Slot % 3 == 1; };
  for (std::int32_t Slot = 1; Slot <= Slots; ++Slot) Insert(Cursor, InSet(Slot) ? Slot : -1);
  Cursor.SetIndexPos(PrimaryIndexSlot);
  TFilter* Filter = Cursor.AddFilter({.Text = "\"Count\" >= 0"});
  Cursor.ActivateFilter(Filter);
  Cursor.SetToBegin();
  ASSERT_EQ(Cursor.GetNextRecord(nullptr), 0);
  ASSERT_EQ(Cursor.GetPhysicalRecordNumber(), 1);
  struct TCase {
    std::int32_t Count;
    std::int32_t Span;
    std::int32_t Expected;
  };
  const TCase Cases[] = {
      {10, 0, 10},    // no span: bounded by Count, as before
      {10, 10, 10},   // a span no larger than Count changes nothing
      {10, 100, 28},  // the tenth record of the set (slot 28) ends it
      {3, 100, 7},    // the third (slot 7)
      {20, 50, 50},   // the span ends it between two records of the set
      {20, 5, 20},    // a span below Count is Count
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Cursor.GetNumReadAheadRecords(Case.Count, TReadDirection::Forward, Case.Span),
              Case.Expected)
        << Case.Count << " kept, " << Case.Span << " spanned";
  }

  TDataFile& File = *Cursor.GetTable()->GetDataFile();
  const std::int32_t Limit = File.ReadAheadCapacity();
  const std::int32_t Span = File.GetReadAheadSpan();
  ASSERT_GT(Limit, 2);
  ASSERT_GE(Span, 3 * Limit) << "the test needs a span that outreaches the kept records";
  // From slot 1 the file's read takes Limit records of the set.
  const std::int32_t Asked = File.GetReadAheadBuffers(&Cursor, ReadForward);
  EXPECT_EQ(Asked, 3 * (Limit - 1) + 1);

  File.FreeBuffers();
  const std::uint32_t ReadsBefore = File.Statistics().Reads;
  std::vector<std::int32_t> Seen;
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(nullptr) == 0) Seen.push_back(Cursor.GetPhysicalRecordNumber());
  const std::uint32_t Reads = File.Statistics().Reads - ReadsBefore;
  std::vector<std::int32_t> Expected;
  for (std::int32_t Slot = 1; Slot <= Slots; ++Slot)
    if (InSet(Slot)) Expected.push_back(Slot);
  EXPECT_EQ(Seen, Expected);
  // Each read keeps up to Limit of the 100 records; a leaf's edge may end
  // one early.
  const auto Set = static_cast<std::uint32_t>(Expected.size());
  EXPECT_LE(Reads, (Set + Limit - 1) / Limit + 3);
  for (std::int32_t Slot = 1; Slot <= Slots; ++Slot)
    if (!InSet(Slot)) {
      EXPECT_EQ(File.FindBuffer(Slot), nullptr) << Slot;
    }
  Cursor.DropFilter(Filter);
}

// A step that has to read the neighbouring leaf from the file reads the
// few leaves after it as well, under the same hold of the table read lock:
// a walk over a cold index meets a leaf that is not cached only every few
// leaves, in either direction, and still delivers every record in order.
TEST_F(NavigationTest, AColdWalkReadsTheLeafLevelAFewLeavesAtATime) {
  MakeItems();
  TModel Model;
  {
    TDataCursor& Writer = OpenItems();
    for (int i = 0; i < 3000; ++i) {
      const std::int32_t Slot = Insert(Writer, i);
      Model[Slot] = Writer.Records().GetLastRecordID();
    }
    Cursors.clear();
  }
  TDataCursor& Cursor = OpenItems();
  Cursor.SetIndexPos(PrimaryIndexSlot);
  TBufferedFile& Pages = *Cursor.GetTable()->GetIndexFile();
  const std::vector<std::int32_t> Forward = Order(Model, PrimaryIndexSlot);
  const std::vector<std::int32_t> Backward(Forward.rbegin(), Forward.rend());
  for (bool Back : {false, true}) {
    SCOPED_TRACE(Back);
    Pages.FreeBuffers();
    std::vector<std::int32_t> Seen;
    std::int32_t Leaves = 0;
    std::int32_t ColdSteps = 0;
    std::int32_t Page = 0;
    if (Back)
      Cursor.SetToEnd();
    else
      Cursor.SetToBegin();
    for (;;) {
      // Whether the leaf a step onto the next one meets is cached.
      const TPage* Leaf = Cursor.Tree().GetPositionPage();
      const std::int32_t Next =
          Leaf == nullptr ? 0 : (Back ? Leaf->GetLeftNumber() : Leaf->GetRightNumber());
      const bool NextCached = Next == 0 || Pages.FindBuffer(Next) != nullptr;
      if ((Back ? Cursor.GetPriorRecord(nullptr) : Cursor.GetNextRecord(nullptr)) != 0) break;
      Seen.push_back(CurrentID(Cursor));
      const std::int32_t Now = Cursor.Tree().GetPositionPage()->Number;
      if (Now != Page) {
        ++Leaves;
        if (Now == Next && !NextCached) ++ColdSteps;
        Page = Now;
      }
    }
    EXPECT_EQ(Seen, Back ? Backward : Forward);
    ASSERT_GT(Leaves, 10) << "the test needs a long leaf level";
    // One cold leaf in five at most (the first is found by descent).
    EXPECT_GT(ColdSteps, 0);
    EXPECT_LE(ColdSteps * 5, Leaves + 4);
  }
}

// The records a read ahead bridges are read but not kept: a walk through a
// filter (in index order, in physical order, and in a record scan) leaves
// only records of the set in the cold cache, still reading several per read
// of the file, while a walk without one keeps what it reads.
TEST_F(NavigationTest, ReadAheadKeepsOnlyTheRecordsTheWalkVisits) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  // Slot N holds Count = N - 1, but every third record is rejected.
  const auto InSet = [](std::int32_t Slot) { return (Slot - 1) % 3 != 1; };
  for (std::int32_t Slot = 1; Slot <= 120; ++Slot) Insert(Cursor, InSet(Slot) ? Slot - 1 : -1);
  TDataFile& File = *Cursor.GetTable()->GetDataFile();
  ASSERT_GT(File.ReadAheadCapacity(), 8);
  const auto CachedOutsideSet = [&] {
    std::vector<std::int32_t> Found;
    for (std::int32_t Slot = 1; Slot <= 120; ++Slot)
      if (!InSet(Slot) && File.FindBuffer(Slot) != nullptr) Found.push_back(Slot);
    return Found;
  };
  for (const std::uint8_t Order :
       {std::uint8_t{PrimaryIndexSlot}, std::uint8_t{PhysicalOrderPosition}}) {
    SCOPED_TRACE(static_cast<int>(Order));
    Cursor.SetIndexPos(Order);
    TFilter* Filter = Cursor.AddFilter({.Text = "\"Count\" >= 0"});
    Cursor.ActivateFilter(Filter);
    for (bool Back : {false, true}) {
      SCOPED_TRACE(Back);
      File.FreeBuffers();
      const std::uint32_t ReadsBefore = File.Statistics().Reads;
      std::int32_t Seen = 0;
      if (Back) {
        Cursor.SetToEnd();
        while (Cursor.GetPriorRecord(nullptr) == 0) Seen += InSet(Cursor.GetPhysicalRecordNumber());
      } else {
        Cursor.SetToBegin();
        while (Cursor.GetNextRecord(nullptr) == 0) Seen += InSet(Cursor.GetPhysicalRecordNumber());
      }
      EXPECT_EQ(Seen, 80);
      EXPECT_EQ(CachedOutsideSet(), std::vector<std::int32_t>{});
      EXPECT_LE((File.Statistics().Reads - ReadsBefore) * 5, 80u);
    }
    // A scan of the filter's set keeps its candidates only.
    File.FreeBuffers();
    {
      TScanReadAhead Scan(Cursor.Navigation(), Filter->Bitmap());
      TRecord* Record = nullptr;
      for (std::int32_t Slot = 1; Slot <= 120; ++Slot) {
        if (!InSet(Slot)) continue;
        Scan.At(Slot);
        ASSERT_TRUE(Cursor.Records().GetRecord(
            Slot, true, static_cast<std::uint8_t>(TReadDirection::Forward), Record, false));
        Cursor.Records().PutRecord(Record);
      }
      Cursor.GetTable()->ReadUnlockTable();
    }
    EXPECT_EQ(CachedOutsideSet(), std::vector<std::int32_t>{});
    Cursor.DropFilter(Filter);
  }
  // Unfiltered, in index order, the bridged records are the walk's own.
  Cursor.SetIndexPos(PrimaryIndexSlot);
  File.FreeBuffers();
  Cursor.SetToBegin();
  ASSERT_EQ(Cursor.GetNextRecord(nullptr), 0);
  EXPECT_NE(File.FindBuffer(2), nullptr);
}

// A record scan's hints belong to its cursor: another cursor on the same
// thread keeps counting from its own position, a nested scan hides the outer
// one only while it lives, and the hints follow the cursor to another thread.
TEST_F(NavigationTest, ScanHintsBelongToTheScanningCursor) {
  MakeItems();
  TDataCursor& Scanning = OpenItems();
  for (int i = 0; i < 40; ++i) Insert(Scanning, i);
  TDataCursor& Other = OpenItems();
  for (TDataCursor* Cursor : {&Scanning, &Other}) {
    Cursor->SetIndexPos(PhysicalOrderPosition);
    Cursor->SetToBegin();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Cursor->GetNextRecord(nullptr), 0);
  }
  // Outer scan: records 1 ... 10; inner scan: 20 ... 40.
  TRecordsBitmap Low, High;
  Low.SetNumOfBits(40);
  High.SetNumOfBits(40);
  for (std::int32_t N = 1; N <= 10; ++N) Low.SetBit(N);
  for (std::int32_t N = 20; N <= 40; ++N) High.SetBit(N);
  const auto Hint = [](TDataCursor& Cursor) {
    return Cursor.GetNumReadAheadRecords(100, TReadDirection::Forward);
  };
  EXPECT_EQ(Hint(Scanning), 10) << "without a scan: from the position (30) to the end";
  {
    TScanReadAhead Outer(Scanning.Navigation(), Low);
    Outer.At(3);
    EXPECT_EQ(Hint(Scanning), 8);
    EXPECT_EQ(Hint(Other), 10) << "another cursor keeps its own hints";
    {
      TScanReadAhead Inner(Scanning.Navigation(), High);
      Inner.At(25);
      EXPECT_EQ(Hint(Scanning), 16);
      std::int32_t FromThread = 0;
      std::thread([&] { FromThread = Hint(Scanning); }).join();
      EXPECT_EQ(FromThread, 16) << "the hints follow the cursor, not the thread";
    }
    EXPECT_EQ(Hint(Scanning), 8) << "the outer scan is back";
  }
  EXPECT_EQ(Hint(Scanning), 10);
}

// The count a scan's hint gives, walked record by record: from From on in
// Direction up to the last set record reached across gaps of at most
// min(Count / 4 + 2, 32) clear ones, 1 ... Count.
std::int32_t WalkedHint(const TRecordsBitmap& Set, std::int32_t From, std::int32_t Count,
                        TReadDirection Direction) {
  const std::int32_t Step = Direction == TReadDirection::Backward ? -1 : 1;
  const std::int32_t MaxGap = std::min(Count / 4 + 2, 32);
  std::int32_t Result = 0;
  std::int32_t Gap = 0;
  for (std::int32_t N = From; Result < Count && N >= 1 && N <= Set.GetNumOfBits(); N += Step) {
    if (Set.IsBitSet(N)) {
      Result += Gap + 1;
      Gap = 0;
    } else if (++Gap > MaxGap) {
      break;
    }
  }
  return std::clamp(Result, 1, Count);
}

// A scan's hint searches its set a word at a time: it must count exactly as
// the walk record by record does, at word edges, at both ends of the set and
// in both directions, for sets dense, sparse and in between.
TEST_F(NavigationTest, ScanHintsCountAsTheRecordByRecordWalk) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  constexpr std::int32_t Bits = 300;
  struct TPattern {
    const char* Name;
    bool (*Set)(std::int32_t N);
  };
  const TPattern Patterns[] = {
      {"every record", [](std::int32_t) { return true; }},
      {"none", [](std::int32_t) { return false; }},
      {"every 7th", [](std::int32_t N) { return N % 7 == 0; }},
      {"every 33rd", [](std::int32_t N) { return N % 33 == 1; }},
      {"word edges", [](std::int32_t N) { return N % 32 == 0 || N % 32 == 1; }},
      {"runs and long gaps", [](std::int32_t N) { return N % 100 < 20 || N == 299; }},
      {"first and last", [](std::int32_t N) { return N == 1 || N == Bits; }},
  };
  for (const TPattern& Pattern : Patterns) {
    SCOPED_TRACE(Pattern.Name);
    TRecordsBitmap Set;
    Set.SetNumOfBits(Bits);
    for (std::int32_t N = 1; N <= Bits; ++N)
      if (Pattern.Set(N)) Set.SetBit(N);
    for (const TReadDirection Direction : {TReadDirection::Forward, TReadDirection::Backward}) {
      TScanReadAhead Scan(Cursor.Navigation(), Set, Direction);
      for (const std::int32_t Count : {2, 9, 40, 128, 1000}) {
        for (std::int32_t From = 0; From <= Bits + 1; ++From) {
          Scan.At(From);
          ASSERT_EQ(Cursor.GetNumReadAheadRecords(Count, Direction),
                    WalkedHint(Set, From, Count, Direction))
              << "from " << From << ", count " << Count << ", backward "
              << (Direction == TReadDirection::Backward);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
