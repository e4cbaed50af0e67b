// Cached updates: changes made in the private cache reach the source when
// applied; failures go to the error handler with their cause, and its
// answers decide what happens next; the cache table's index rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/cachedupdates/cache_indexes.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/engine/cursor/streams/notes_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

// One question the handler was asked.
struct TQuestion {
  // The tests expect the number of the source record a change is for, and 0 when the failed change
  // is a row added in the cache.
  std::int32_t RecordNumber = 0;
  // The engine's error code, or -1 when the failure is some other kind of exception.
  int Code = 0;
  // As the expectations below show, 0 stands for an added row, 1 for a modified one and 2 for a
  // deleted one.
  int Cause = 0;
  bool Retrying = false;
  bool operator==(const TQuestion&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints it when two lists of questions
// differ.
void PrintTo(const TQuestion& Q, std::ostream* Out) {
  *Out << "{" << Q.RecordNumber << ", " << Q.Code << ", cause " << Q.Cause
       << (Q.Retrying ? ", retry}" : "}");
}

// The error callback is a static function, so it reaches the running test through Current. A test
// queues Answers, sets the handler with Watch, applies the cache and then compares Questions with
// what it expects.
class CachedUpdatesTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    // The cache's private session is an engine session.
    InstallDataSessionHooks();
    MakeNotes();
    // Must be set before a cursor can call the handler, which dereferences Current unchecked.
    Current = this;
  }
  void TearDown() override {
    Current = nullptr;
    NotesTest::TearDown();
  }

  // Posts Rows in the given order and leaves the cursor open, so it can serve both as source of
  // the cache and as target of the apply.
  TDataCursor& Source(const std::vector<TNote>& Rows) {
    TDataCursor& Cursor = Open();
    for (const TNote& Row : Rows) Append(Cursor, Row);
    return Cursor;
  }

  // Finds the row with Code in Cursor and reads it with its edit begun.
  static std::vector<std::uint8_t> EditCode(TDataCursor& Cursor, std::int16_t Code) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      if (Read(Cursor, Buffer.data()).Code == Code) {
        // The scan only finds the row; this second read begins the edit. The caller therefore has
        // to end it, as Rename does with ModifyRecord and Delete with CancelRecord.
        EXPECT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
        return Buffer;
      }
    }
    // A non-fatal failure: the caller still gets a buffer and carries on, though no edit was
    // begun.
    ADD_FAILURE() << "no row " << Code;
    return Buffer;
  }
  static void Rename(TDataCursor& Cursor, std::int16_t Code, const std::string& Name) {
    std::vector<std::uint8_t> Buffer = EditCode(Cursor, Code);
    Cursor.PutField(nName, Buffer.data(), Name.c_str(), false, false);
    Cursor.ModifyRecord(Buffer.data());
  }
  static void Delete(TDataCursor& Cursor, std::int16_t Code) {
    std::vector<std::uint8_t> Buffer = EditCode(Cursor, Code);
    // Ends the edit that EditCode began. The buffer keeps the record's image, which DeleteRecord
    // then takes.
    Cursor.CancelRecord();
    Cursor.DeleteRecord(Buffer.data());
  }

  // The handler records each question and answers from Answers (then 0);
  // Fix runs before it answers.
  void Watch(TDataCursor& Target) { Target.CacheState().SetCacheErrorCallback(42, &OnCacheError); }
  std::vector<TQuestion> Questions;
  std::vector<std::uint8_t> Answers;
  // Gets the record being applied and the current record of the source, and may change the first
  // before a retry. Empty means nothing is run.
  std::function<void(std::uint8_t* Record, std::uint8_t* CurrentRecord)> Fix;

 private:
  static inline CachedUpdatesTest* Current = nullptr;
  static bool OnCacheError(std::intptr_t UserData, std::int32_t RecordNumber, std::uint16_t,
                           std::uint8_t* Record, std::uint8_t* CurrentRecord,
                           const std::exception& Failure, std::uint8_t Cause, bool Retrying,
                           std::uint8_t& Action) {
    EXPECT_EQ(UserData, 42);
    // The failure arrives as a plain std::exception, so the cast tells engine errors, which carry
    // a code, from others.
    const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&Failure);
    Current->Questions.push_back(
        {RecordNumber, Engine != nullptr ? Engine->ErrorCode : -1, Cause, Retrying});
    if (Current->Fix) Current->Fix(Record, CurrentRecord);
    // Answers are used up from the front, one per question. Once they run out, Action keeps the
    // value the caller passed in.
    if (!Current->Answers.empty()) {
      Action = Current->Answers.front();
      Current->Answers.erase(Current->Answers.begin());
    }
    // True whatever the answer, so the tests steer the outcome through Action alone.
    return true;
  }
};

TEST_F(CachedUpdatesTest, ChangesInTheCacheReachTheSourceWhenApplied) {
  TDataCursor& Table = Source({{1, "one", "m1"}, {2, "two", std::nullopt}, {3, "three", "m3"}});
  TDataCursor& Cache = TCachedUpdates(Table).GetCachedUpdatesCursor();
  EXPECT_TRUE(Cache.Flags().IsCacheTable);
  EXPECT_EQ(Rows(Cache), Rows(Table));

  Rename(Cache, 1, "uno");
  Delete(Cache, 2);
  Append(Cache, {4, "four", "m4"});
  // Added and deleted again: never sent.
  Append(Cache, {5, "five", std::nullopt});
  Delete(Cache, 5);
  // The source is untouched until the changes are applied.
  EXPECT_EQ(Rows(Table).size(), 3u);
  // The call is made on the cache and takes the source as its target; until then the source still
  // has its three original rows.
  TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Table);
  EXPECT_EQ(Rows(Table),
            (std::vector<TNote>{{1, "uno", "m1"}, {3, "three", "m3"}, {4, "four", "m4"}}));

  // The next call discards the cache's changes and refills it.
  Rename(Cache, 3, "zzz");
  TDataCursor& Again = TCachedUpdates(Table).GetCachedUpdatesCursor();
  // The same cursor object is refilled, so a reference to the cache stays good across repeated
  // calls.
  EXPECT_EQ(&Again, &Cache);
  EXPECT_EQ(Rows(Again), Rows(Table));
  // The discarded rename left nothing pending, so this apply has no change to send.
  TCachedUpdates(Again).ApplyCachedUpdatesToCursor(Table);
  EXPECT_EQ(Rows(Table).size(), 3u);

  // Applying from a cursor that is no cache does nothing.
  TCachedUpdates(Table).ApplyCachedUpdatesToCursor(Cache);
  EXPECT_EQ(Rows(Cache), Rows(Table));
}

// The cache fills in the source's index order and has no gaps: its slots
// are not the source's record numbers, and the changes still reach the
// right records.
TEST_F(CachedUpdatesTest, ChangesFindTheirSourceRecordsWhateverTheCacheOrder) {
  TDataCursor& Table = Source({{1, "b", std::nullopt},
                               {2, "a", std::nullopt},
                               {3, "c", std::nullopt},
                               {4, "d", std::nullopt}});
  // Leaves the first slot of the source empty. By name the rest are a, c, d, so codes 2, 3 and 4
  // fill cache slots 1, 2 and 3 while their source records are 2, 3 and 4. Using the cache slot of
  // code 3 as a source number would hit code 2 instead.
  Delete(Table, 1);
  Table.SetIndexName("ByName");
  TDataCursor& Cache = TCachedUpdates(Table).GetCachedUpdatesCursor();
  // The cache takes over the index that was active on the source when it was made.
  EXPECT_EQ(Cache.Tree().GetIndexName(), "ByName");
  Rename(Cache, 3, "cc");
  Delete(Cache, 2);
  TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Table);
  EXPECT_EQ(Rows(Table), (std::vector<TNote>{{3, "cc", std::nullopt}, {4, "d", std::nullopt}}));
}

// Each case gives record 2 one name in the cache and another in the source, then checks the
// exception raised, the questions asked and the names left in the source.
TEST_F(CachedUpdatesTest, AConcurrentChangeReachesTheHandlerAndItsAnswersDecide) {
  struct TCase {
    const char* What;
    std::vector<std::uint8_t> Answers;
    bool WithHandler;
    const char* Raised;  // "engine", "abort" or "" for none
    // The name of record 2 in the source afterwards: "other" if the concurrent change stands,
    // "cache" if the cached one was written.
    std::string NameOfTwo;
    std::vector<TQuestion> Questions;
  };
  const TQuestion First{2, VORLEX_KEYORRECDELETED, 1, false};
  // Answer 2 alone does not cure the conflict. With the hash replaced by Fix the retry passes
  // after one question; without it the same failure is asked about again, now with Retrying set,
  // and the next answer, 3, skips the record.
  const TCase Cases[] = {
      {"no handler: raised", {}, false, "engine", "other", {}},
      {"answer 0: raised", {0}, true, "engine", "other", {First}},
      {"answer 1: ended silently", {1}, true, "abort", "other", {First}},
      {"answer 3: skipped", {3}, true, "", "other", {First}},
      {"answer 2: retried with the current hash", {2}, true, "", "cache", {First}},
      {"answer 2, then 3: retried once, then skipped",
       {2, 3},
       true,
       "",
       "other",
       {First, {2, VORLEX_KEYORRECDELETED, 1, true}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // The cases share one fixture, so the questions, answers, Fix and cursors of the previous case
    // are cleared here before the table is emptied and filled again.
    Questions.clear();
    Answers = Case.Answers;
    Fix = nullptr;
    Cursors.clear();
    TDataCursor& Wipe = Open("Notes", true);
    TTableMaintenance(Wipe).EmptyTable();
    Wipe.CloseCursor(false);
    TDataCursor& Table =
        Source({{1, "one", std::nullopt}, {2, "two", std::nullopt}, {3, "three", std::nullopt}});
    // The handler is set on the source cursor, which is the target of the apply, and not on the
    // cache.
    if (Case.WithHandler) Watch(Table);
    TDataCursor& Cache = TCachedUpdates(Table).GetCachedUpdatesCursor();
    Rename(Cache, 2, "cache");
    Rename(Cache, 3, "later");
    // Another cursor changes record 2 behind the cache's back.
    TDataCursor& Other = Open();
    Rename(Other, 2, "other");
    // The case is recognised by its label: the words "current hash" in What are what install Fix.
    // Without it the retry would fail and the source would keep "other".
    if (std::string(Case.What).find("current hash") != std::string::npos) {
      // The handler takes the current record's hash, so the retry passes.
      Fix = [&](std::uint8_t* Record, std::uint8_t* CurrentRecord) {
        std::memcpy(Record + RecordHeaderOffset::RecordHash,
                    CurrentRecord + RecordHeaderOffset::RecordHash, 16);
      };
    }
    std::string Raised;
    try {
      TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Table);
    } catch (const EVORLEXEngineError& E) {
      Raised = "engine";
      EXPECT_EQ(E.ErrorCode, VORLEX_KEYORRECDELETED);
    } catch (const EAbort&) {
      Raised = "abort";
    }
    EXPECT_EQ(Raised, Case.Raised);
    EXPECT_EQ(Questions, Case.Questions);
    const std::vector<TNote> After = Rows(Table);
    // Fatal, because the lines below index into After.
    ASSERT_EQ(After.size(), 3u);
    EXPECT_EQ(After[1].Name, Case.NameOfTwo);
    // Record 3 comes after 2: applied unless the apply stopped at 2.
    EXPECT_EQ(After[2].Name, std::string(Case.Raised).empty() ? "later" : "three");
  }
}

// Identity here rests on the record ID: slot number and hash both match, yet the pending delete
// and rename must be refused.
TEST_F(CachedUpdatesTest, ASlotReusedByAnEqualRecordIsNotTouched) {
  TDataCursor& Table = Source({{1, "one", std::nullopt}, {2, "two", std::nullopt}});
  Watch(Table);
  TDataCursor& Cache = TCachedUpdates(Table).GetCachedUpdatesCursor();
  Delete(Cache, 1);
  Rename(Cache, 2, "cache");
  // Both records are deleted and their slots taken by records with equal
  // values, so equal hashes: only their record IDs tell them apart.
  TDataCursor& Other = Open();
  // Each delete is followed at once by the append of the same values, so the new record lands in
  // the slot just freed and the pairs match up.
  Delete(Other, 2);
  Append(Other, {2, "two", std::nullopt});
  Delete(Other, 1);
  Append(Other, {1, "one", std::nullopt});
  Answers = {3, 3};
  TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Table);
  EXPECT_EQ(Questions, (std::vector<TQuestion>{{1, VORLEX_KEYORRECDELETED, 2, false},
                                               {2, VORLEX_KEYORRECDELETED, 1, false}}));
  // Both replacements survive. Code 2 is listed first because it was added again first.
  EXPECT_EQ(Rows(Table), (std::vector<TNote>{{2, "two", std::nullopt}, {1, "one", std::nullopt}}));
}

// Codes in order, whatever order the cursor shows them in.
std::vector<TNote> ByCode(std::vector<TNote> Rows) {
  // Sorts the by-value copy. Codes are unique in these tables, so the result does not depend on
  // how equal elements are ordered.
  std::sort(Rows.begin(), Rows.end(),
            [](const TNote& A, const TNote& B) { return A.Code < B.Code; });
  return Rows;
}

TEST_F(CachedUpdatesTest, ARefreshShowsOtherCursorsChangesUnderThePendingOnes) {
  // One row per situation: 1 and 3 are renamed in the cache, 2 is deleted there, 4 stays untouched
  // and 5 is renamed by the other cursor, which also deletes 3. Codes 6 and 7 are added later, by
  // the cache and by the other cursor.
  TDataCursor& Table = Source({{1, "one", "m1"},
                               {2, "two", std::nullopt},
                               {3, "three", "m3"},
                               {4, "four", std::nullopt},
                               {5, "five", std::nullopt}});
  Watch(Table);
  TDataCursor& Cache = TCachedUpdates(Table).GetCachedUpdatesCursor();
  // Done by hand because Rename sets just the name, while this change also replaces the memo. The
  // BLOBs are freed after ModifyRecord has posted the record.
  std::vector<std::uint8_t> Buffer = EditCode(Cache, 1);
  PutNote(Cache, Buffer.data(), {1, "uno", "new memo"});
  Cache.ModifyRecord(Buffer.data());
  Cache.FreeAllBlobs(TBlobsToFree::All);
  Delete(Cache, 2);
  Rename(Cache, 3, "mine");
  Append(Cache, {6, "six", "m6"});
  // Another cursor renames a record, deletes the one renamed in the cache
  // and adds one.
  TDataCursor& Other = Open();
  Rename(Other, 5, "their");
  Delete(Other, 3);
  Append(Other, {7, "seven", std::nullopt});

  // The source cursor is refreshed first, since the cache is then rebuilt from what that cursor
  // shows.
  Table.Refresh();
  TCachedUpdates(Table).RefreshCachedUpdates();
  // Row 3 is still shown with its cached name and its memo m3, although the source no longer has
  // it. Row 2 stays hidden by the pending delete.
  EXPECT_EQ(ByCode(Rows(Cache)), (std::vector<TNote>{{1, "uno", "new memo"},
                                                     {3, "mine", "m3"},
                                                     {4, "four", std::nullopt},
                                                     {5, "their", std::nullopt},
                                                     {6, "six", "m6"},
                                                     {7, "seven", std::nullopt}}));
  // The rename of the record deleted meanwhile still fails when applied,
  // as it would have before the refresh; the rest is written.
  Answers = {3};
  TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Table);
  EXPECT_EQ(Questions, (std::vector<TQuestion>{{3, VORLEX_KEYORRECDELETED, 1, false}}));
  EXPECT_EQ(ByCode(Rows(Table)), (std::vector<TNote>{{1, "uno", "new memo"},
                                                     {4, "four", std::nullopt},
                                                     {5, "their", std::nullopt},
                                                     {6, "six", "m6"},
                                                     {7, "seven", std::nullopt}}));
}

TEST_F(CachedUpdatesTest, ARefreshThatCannotKeepAPendingChangeRaisesAndKeepsThemAll) {
  TDataCursor& Table = Source({{1, "one", std::nullopt}, {2, "two", std::nullopt}});
  Watch(Table);
  TDataCursor& Cache = TCachedUpdates(Table).GetCachedUpdatesCursor();
  Rename(Cache, 1, "uno");
  Append(Cache, {3, "mine", std::nullopt});
  // Another cursor takes the unique code the cache added.
  TDataCursor& Other = Open();
  Append(Other, {3, "their", std::nullopt});

  Table.Refresh();
  // The cache would need both "mine" and "their" under code 3, which its unique index forbids. The
  // refresh raises without asking the handler: the one question found below comes from the apply.
  EXPECT_EQ(ErrorCodeOf([&] { TCachedUpdates(Table).RefreshCachedUpdates(); }), VORLEX_KEYVIOL);
  // Row 2 had no pending change and is missing from the cache after the failed refresh. That does
  // not count as a deletion: the apply below leaves it in the source.
  EXPECT_EQ(ByCode(Rows(Cache)),
            (std::vector<TNote>{{1, "uno", std::nullopt}, {3, "mine", std::nullopt}}));
  Answers = {3};
  TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Table);
  // The rename of row 1 goes through without a question. The added row fails on the taken code,
  // reported with record number 0 and cause 0, and answer 3 skips it.
  EXPECT_EQ(Questions, (std::vector<TQuestion>{{0, VORLEX_KEYVIOL, 0, false}}));
  EXPECT_EQ(ByCode(Rows(Table)),
            (std::vector<TNote>{
                {1, "uno", std::nullopt}, {2, "two", std::nullopt}, {3, "their", std::nullopt}}));
}

TEST_F(CachedUpdatesTest, FreeingAndClosingLetTheCacheGo) {
  TDataCursor& Table = Source({{1, "one", std::nullopt}});
  TDataCursor& Cache = TCachedUpdates(Table).GetCachedUpdatesCursor();
  const std::string CacheName = Cache.GetTableName();
  EXPECT_FALSE(CacheName.empty());
  // Cache must not be used from here on; the next request makes a new one.
  Table.CacheState().FreeCachedUpdates();
  Table.CacheState().FreeCachedUpdates();  // nothing left to free
  TDataCursor& Second = TCachedUpdates(Table).GetCachedUpdatesCursor();
  EXPECT_EQ(Rows(Second).size(), 1u);
  // Closes the source while a cache still hangs on it. After reopening, a fresh cache is asked for
  // rather than Second being used again.
  Table.CloseCursor(false);
  Table.OpenCursor();
  EXPECT_EQ(Rows(TCachedUpdates(Table).GetCachedUpdatesCursor()).size(), 1u);
}

TEST(CacheIndexRule, OnlyTheSourcePrimaryOrAUniqueSecondaryBecomesPrimary) {
  auto Index = [](const char* Name, std::int16_t Field, bool Unique) {
    TIndexDefinition D;
    D.Name = Name;
    D.Unique = Unique ? 1 : 0;
    D.FieldCount = 1;
    D.FieldNumbers[0] = Field;
    return D;
  };
  const TIndexDefinition Primary = Index("", 3, true);  // on field 3
  const TIndexDefinition Plain = Index("Plain", 1, false);
  const TIndexDefinition Unique = Index("Unique", 2, true);
  const TIndexDefinition Auto = MakeAutoPrimaryIndex();
  struct TCase {
    const char* What;
    std::vector<const TIndexDefinition*> Source;
    // Indexed by source field number minus one: the field's new number, or 0 if it is left out.
    // {1, 0, 2} drops field 2 and turns field 3 into field 2.
    std::vector<std::uint16_t> NewPosition;
    std::vector<std::string> Slots;  // names of slot 0, 1, ...; "*" the automatic primary
  };
  // Slot 0 holds the primary. When field 3 goes, the source primary goes with it; Unique then
  // takes slot 0 under the empty name, and with no unique index at hand the automatic primary
  // fills it.
  const TCase Cases[] = {
      {"all fields kept", {&Primary, &Plain, &Unique}, {1, 2, 3}, {"", "Plain", "Unique"}},
      {"primary lost: the unique one moves up",
       {&Primary, &Plain, &Unique},
       {1, 2, 0},
       {"", "Plain"}},
      {"primary lost, no unique one", {&Primary, &Plain}, {1, 2, 0}, {"*", "Plain"}},
      {"an index on a left-out field is dropped", {&Auto, &Unique}, {1, 0, 2}, {"*"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    std::array<TIndexDefinition, IndexSlotCount> Slots{};
    const std::uint8_t Count = MapSourceIndexes(Case.Source, Case.NewPosition, nullptr, Slots);
    std::vector<std::string> Names;
    // Count is the number of the last slot in use and leaves out slot 0, hence the inclusive
    // bound: a Count of 0 still yields one name.
    for (int i = 0; i <= Count; ++i)
      Names.push_back(IsAutoPrimaryIndex(Slots[static_cast<std::size_t>(i)])
                          ? "*"
                          : Slots[static_cast<std::size_t>(i)].Name);
    EXPECT_EQ(Names, Case.Slots);
  }
  // Key fields follow their fields to their new places.
  std::array<TIndexDefinition, IndexSlotCount> Slots{};
  ASSERT_EQ(MapSourceIndexes({&Auto, &Primary}, {1, 0, 2}, nullptr, Slots), 1);
  // Primary was on source field 3, which is now field 2.
  EXPECT_EQ(Slots[1].FieldNumbers[0], 2);
  // The second argument says whether the index is the source's primary. That alone is enough, even
  // for an index that is not unique; otherwise it has to be unique.
  EXPECT_TRUE(IndexCanBecomePrimary(Plain, true));
  EXPECT_FALSE(IndexCanBecomePrimary(Plain, false));
  EXPECT_TRUE(IndexCanBecomePrimary(Unique, false));
}

}  // namespace
}  // namespace vorlex::testing
