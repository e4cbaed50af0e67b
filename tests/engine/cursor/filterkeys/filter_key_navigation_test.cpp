// Navigation through the sorted filter keys must be navigation through the
// filter bitmap, only shorter. One scripted session runs twice on identical
// tables: with the threshold at 0 no filter keys are ever built and every
// move walks the index testing the bitmap; at 100 every filtered set keeps
// filter keys and the moves go through them. Both runs must see the same
// records, record numbers and crack flags for every move, find, bookmark,
// and after inserts, modifications and deletions by the filtered cursor and
// by another cursor, also between single steps. A third run keeps filter keys with an index cache
// of a few pages, so that walks through the keys read leaves and records ahead of their steps.
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

TStockRow RandomRow(std::mt19937& Random) {
  auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
  static const char* Names[] = {"a", "ab", "A", "b", "Ab", "ba", "B"};
  TStockRow Row;
  if (Pick(6) != 0) Row.Name = Names[Pick(7)];
  if (Pick(8) != 0) Row.Qty = Pick(10);
  if (Pick(5) != 0) Row.Small = static_cast<std::int16_t>(Pick(4) - 1);
  if (Pick(5) != 0) Row.Big = (Pick(3) - 1) * 5;
  return Row;
}

// The fixture's row writer, for the session below.
struct TRows : OptimizerTest {
  using OptimizerTest::Append;
};

// One scripted session and what it saw.
class TSession {
 public:
  TSession(TDataCursor& AOwn, TDataCursor& AOther)
      : Own(AOwn), Other(AOther), Buffer(AOwn.GetRecordSize()) {}

  std::vector<std::string> Trace;
  // Per checkpoint: whether the filtered cursor positioned through filter
  // keys at that moment.
  std::vector<bool> KeysServed;
  std::mt19937 Random{20261213u};

  int Pick(int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); }

  // Where the cursor stands: the answer of a current-record read, the
  // record's ID and its record number.
  std::string Where(TDataCursor& Cursor) {
    const std::uint16_t Code = Cursor.GetCurrentRecord(Buffer.data());
    std::ostringstream Out;
    Out << Code << ' ' << TCursorRecords::GetRecordID(Buffer.data()) << " #"
        << Cursor.GetRecordNumber() << (Cursor.GetAtBOF() ? " bof" : "")
        << (Cursor.GetAtEOF() ? " eof" : "");
    return Out.str();
  }

  void Note(const std::string& What) { Trace.push_back(What + ": " + Where(Own)); }

  void Checkpoint() { KeysServed.push_back(Own.FilterKeys().Serves()); }

  void Walks() {
    Own.SetToBegin();
    Note("begin");
    std::ostringstream Forward;
    while (Own.GetNextRecord(Buffer.data()) == 0)
      Forward << TCursorRecords::GetRecordID(Buffer.data()) << '#' << Own.GetRecordNumber() << ' ';
    Trace.push_back("forward " + Forward.str() + "count " + std::to_string(Own.GetRecordCount()));
    Note("after forward");
    Own.SetToEnd();
    std::ostringstream Backward;
    while (Own.GetPriorRecord(Buffer.data()) == 0)
      Backward << TCursorRecords::GetRecordID(Buffer.data()) << '#' << Own.GetRecordNumber() << ' ';
    Trace.push_back("backward " + Backward.str());
    Note("after backward");
  }

  void RecordNumbers(std::int32_t Highest) {
    for (std::int32_t N = -1; N <= Highest + 2; N += 1 + Pick(9)) {
      const bool Reached = Own.SetToRecordNumber(N);
      Note("goto " + std::to_string(N) + (Reached ? " reached" : " missed"));
    }
  }

  void Steps() {
    for (int Jump = 0; Jump < 12; ++Jump) {
      Own.SetToRecordNumber(1 + Pick(260));
      std::ostringstream Line;
      for (int Step = 0; Step < 6; ++Step) {
        const bool Forward = Pick(3) != 0;
        const std::uint16_t Code =
            Forward ? Own.GetNextRecord(Buffer.data()) : Own.GetPriorRecord(Buffer.data());
        Line << (Forward ? '+' : '-') << Code << ':' << TCursorRecords::GetRecordID(Buffer.data())
             << ' ';
      }
      Trace.push_back("steps " + Line.str());
      Note("after steps");
    }
  }

  // Single steps of the filtered cursor, each after another cursor changed
  // a record: keys move in the index, on the leaf the cursor stands on as
  // well, between the steps.
  void StepsAmongOtherEdits() {
    Own.SetToRecordNumber(1 + Pick(200));
    std::ostringstream Line;
    for (int Step = 0; Step < 10; ++Step) {
      Other.SetToRecordNumber(1 + Pick(240));
      ModifyCurrent(Other);
      const bool Forward = Pick(4) != 0;
      const std::uint16_t Code =
          Forward ? Own.GetNextRecord(Buffer.data()) : Own.GetPriorRecord(Buffer.data());
      Line << (Forward ? '+' : '-') << Code << ':' << TCursorRecords::GetRecordID(Buffer.data())
           << '#' << Own.GetRecordNumber() << ' ';
    }
    Trace.push_back("steps among edits " + Line.str());
    Note("after steps among edits");
  }

  // Finds of random values in the current index, whose first field is
  // Field, exact and nearest.
  void Finds(std::uint16_t Field) {
    for (int i = 0; i < 10; ++i) {
      const TStockRow Row = RandomRow(Random);
      std::vector<std::uint8_t> Search(Own.GetRecordSize(), 0);
      Own.InitRecord(Search.data());
      if (Field == sQty && Row.Qty) Own.PutField(sQty, Search.data(), &*Row.Qty, false, false);
      if (Field == sName && Row.Name)
        Own.PutField(sName, Search.data(), Row.Name->c_str(), false, false);
      if (Field == sSmall && Row.Small)
        Own.PutField(sSmall, Search.data(), &*Row.Small, false, false);
      const TFindMode Mode = i % 2 == 0 ? TFindMode::Exact : TFindMode::Nearest;
      const bool Found = Own.Find(TSearchData::Record, Search.data(), 1, Mode, 0, nullptr);
      Note(std::string("find ") + (Found ? "hit" : "miss"));
    }
  }

  void Bookmarks() {
    for (int i = 0; i < 5; ++i) {
      Own.SetToRecordNumber(1 + Pick(240));
      std::vector<char> Mark(Own.GetBookmarkSize() + 1u);
      Own.GetBookmark(Mark.data());
      Own.SetToRecordNumber(1 + Pick(240));
      const bool Same = Own.SetToBookmark(Mark.data(), {});
      Note(std::string("bookmark ") + (Same ? "same" : "moved"));
    }
  }

  // Qty of the current record of Cursor becomes a random value.
  void ModifyCurrent(TDataCursor& Cursor) {
    const std::int32_t Qty = Pick(10);
    // The edit begins with the record as last read.
    if (Cursor.GetCurrentRecord(Buffer.data()) != 0) return;
    if (Cursor.GetCurrentRecord(Buffer.data(), true) != 0) return;
    Cursor.PutField(sQty, Buffer.data(), &Qty, false, false);
    Trace.push_back("modify " + Outcome([&] { Cursor.ModifyRecord(Buffer.data()); }));
  }

  void DeleteCurrent(TDataCursor& Cursor) {
    if (Cursor.GetCurrentRecord(Buffer.data()) != 0) return;
    Trace.push_back("delete " + Outcome([&] { Cursor.DeleteRecord(Buffer.data()); }));
  }

  // "done", or the engine error Body raised.
  static std::string Outcome(const std::function<void()>& Body) {
    const std::optional<EVORLEXEngineError> Error = ErrorOf(Body);
    return Error ? std::to_string(Error->ErrorCode) : std::string("done");
  }

  void OwnEdits() {
    for (int i = 0; i < 3; ++i) {
      TRows::Append(Own, RandomRow(Random));
      Note("own append");
      Checkpoint();
    }
    for (int i = 0; i < 4; ++i) {
      Own.SetToRecordNumber(1 + Pick(240));
      ModifyCurrent(Own);
      Note("own modify");
      Checkpoint();
    }
    for (int i = 0; i < 3; ++i) {
      Own.SetToRecordNumber(1 + Pick(240));
      DeleteCurrent(Own);
      Note("own delete");
      Checkpoint();
    }
    Walks();
  }

  void OtherEdits() {
    TRows::Append(Other, RandomRow(Random));
    Note("other append");
    for (int i = 0; i < 3; ++i) {
      Other.SetToRecordNumber(1 + Pick(240));
      ModifyCurrent(Other);
      Note("other modify");
    }
    Other.SetToRecordNumber(1 + Pick(240));
    DeleteCurrent(Other);
    Note("other delete");
    Checkpoint();
    Walks();
  }

 private:
  TDataCursor& Own;
  TDataCursor& Other;
  std::vector<std::uint8_t> Buffer;
};

class FilterKeyNavigationTest : public OptimizerTest {
 protected:
  struct TRun {
    std::vector<std::string> Trace;
    std::vector<bool> KeysServed;
  };

  TRun Run(const std::string& Table, std::uint8_t Threshold, std::int32_t IndexCache = 0) {
    const TThresholdScope Scope(Threshold);
    const TIndexCacheScope Cache(IndexCache);
    MakeStock(Table, true);
    TDataCursor& Own = Open(Table);
    TDataCursor& Other = Open(Table);
    TSession Script(Own, Other);
    for (int i = 0; i < 240; ++i) Append(Other, RandomRow(Script.Random));
    struct TStep {
      std::uint8_t Slot;
      std::uint16_t FindField;  // the index's first field, 0: no finds
      const char* Filter;
    };
    const TStep Steps[] = {
        {PrimaryIndexSlot, 0, "Qty < 2"},
        {ByQtySlot, sQty, "Qty >= 3 AND Qty <= 5"},
        {ByQtyDownSlot, sQty, "Small = 1 OR Name = 'ab'"},
        {ByNameNoCaseSlot, 0, "Name LIKE 'a%' AND Qty <> 4"},
        {BySmallNameSlot, sSmall, "Big > 0"},
        {ByNameSlot, sName, "Qty = 7"},
    };
    for (const TStep& Step : Steps) {
      Script.Trace.push_back(std::string("filter ") + Step.Filter);
      Own.SetIndexPos(Step.Slot);
      TFilter* Filter = Own.AddFilter({.Text = Step.Filter});
      Own.ActivateFilter(Filter);
      Script.Checkpoint();
      Script.Walks();
      Script.RecordNumbers(Own.GetTotalRecordCount());
      Script.Steps();
      Script.StepsAmongOtherEdits();
      if (Step.FindField != 0) Script.Finds(Step.FindField);
      Script.Bookmarks();
      Script.Checkpoint();
      Script.OwnEdits();
      Script.OtherEdits();
      Own.DropFilter(Filter);
      Script.Note("dropped");
      // Without filters no keys are kept.
      EXPECT_FALSE(Own.FilterKeys().GetBuilt());
    }
    Own.CloseCursor(false);
    Other.CloseCursor(false);
    return {Script.Trace, Script.KeysServed};
  }
};

TEST_F(FilterKeyNavigationTest, FilterKeysNavigateAsTheBitmapDoes) {
  const TRun Walked = Run("Walked", 0);
  // Ten 1 KiB pages: far fewer than the indexes hold.
  for (const std::int32_t IndexCache : {0, 12 * 1024}) {
    SCOPED_TRACE("index cache " + std::to_string(IndexCache));
    const TRun Keyed = Run("Keyed" + std::to_string(IndexCache), 100, IndexCache);
    // The runs did what they are for: one never kept filter keys, the
    // other kept them at every checkpoint, edits included.
    ASSERT_EQ(Walked.KeysServed.size(), Keyed.KeysServed.size());
    for (std::size_t i = 0; i < Walked.KeysServed.size(); ++i) {
      EXPECT_FALSE(Walked.KeysServed[i]) << "checkpoint " << i;
      EXPECT_TRUE(Keyed.KeysServed[i]) << "checkpoint " << i;
    }
    ASSERT_EQ(Walked.Trace.size(), Keyed.Trace.size());
    for (std::size_t i = 0; i < Walked.Trace.size(); ++i) {
      ASSERT_EQ(Walked.Trace[i], Keyed.Trace[i])
          << "line " << i << " after " << (i > 0 ? Walked.Trace[i - 1] : std::string("start"));
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
