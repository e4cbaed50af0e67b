// A step through the filter keys stands on the next key without reading the
// index while the table is as the keys were read. Between single steps of a
// filtered cursor, another cursor or another process moves records of the
// set past the cursor, removes the next one, adds one just ahead and moves
// the very record the cursor stands on. The steps through the filter keys
// (threshold 100) must see exactly what the walk through the index and the
// filter bitmap sees (threshold 0): a position on a key that the change
// moved or removed must never be used.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/lockfile/lock_retry.h"
#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

// Rows with Qty = 10 x i (so that new values fit between) and Small = 1 on
// every 25th: the set of "Small = 1" holds 12 of 300 rows.
constexpr int RowCount = 300;
constexpr int SetEvery = 25;

// The fixture's row writer, for the changes below.
struct TRows : OptimizerTest {
  using OptimizerTest::Append;
};

// One change to the table, made through Cursor (on the index by Qty).
using TChange = std::function<void(TDataCursor& Cursor)>;

// Positions Cursor on the record with Qty; false when there is none.
bool FindQty(TDataCursor& Cursor, std::int32_t Qty, std::vector<std::uint8_t>& Buffer) {
  std::vector<std::uint8_t> Search(Cursor.GetRecordSize(), 0);
  Cursor.InitRecord(Search.data());
  Cursor.PutField(sQty, Search.data(), &Qty, false, false);
  return Cursor.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, Buffer.data());
}

TChange MoveQty(std::int32_t From, std::int32_t To) {
  return [From, To](TDataCursor& Cursor) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    ASSERT_TRUE(FindQty(Cursor, From, Buffer)) << From;
    ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
    Cursor.PutField(sQty, Buffer.data(), &To, false, false);
    Cursor.ModifyRecord(Buffer.data());
  };
}

TChange DeleteQty(std::int32_t Qty) {
  return [Qty](TDataCursor& Cursor) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    ASSERT_TRUE(FindQty(Cursor, Qty, Buffer)) << Qty;
    Cursor.DeleteRecord(Buffer.data());
  };
}

TChange AddInSet(std::int32_t Qty) {
  return [Qty](TDataCursor& Cursor) {
    TRows::Append(Cursor,
                  {.Name = "new", .Qty = Qty, .Small = std::int16_t{1}, .Big = {}, .Note = {}});
  };
}

class DeferredPositionTest : public OptimizerTest {
 protected:
  struct TMode {
    const char* Name;
    bool ChangeDetectionOff;  // of the filtered cursor
    bool OtherProcess;        // changes made by another process, else another cursor
    bool Strict;              // the session's strict change detection
  };

  // Makes Change in a process of its own, with an engine, session and
  // database of its own on the same files.
  void ChangeElsewhere(const std::string& Table, const TChange& Change) {
    const std::string Where = Path();
    SecondProcess Child([&](SecondProcess&) {
      TScopedDataEngine Other;
      PrepareEngine(Other.Engine());
      SetLockPauseFunction(&NoPause);
      TDataSession OtherSession(&Other.Engine());
      TDataDirectory OtherDatabase(&OtherSession, "Other", Where);
      TDataCursor Theirs(&OtherDatabase, false);
      Theirs.SetTableName(Table);
      Theirs.OpenCursor();
      Theirs.SetIndexPos(ByQtySlot);
      Change(Theirs);
      Theirs.CloseCursor(false);
      return !::testing::Test::HasFailure();
    });
    ASSERT_EQ(Child.Finish(), 0);
  }

  // What the filtered cursor saw, one line per move.
  std::vector<std::string> Run(const TMode& Mode, std::uint8_t Threshold) {
    const TThresholdScope Scope(Threshold);
    Session->SetStrictChangeDetection(Mode.Strict);
    const std::string Table = std::string("T") + std::to_string(Threshold) +
                              (Mode.OtherProcess ? "p" : "c") +
                              (Mode.ChangeDetectionOff ? "o" : "") + (Mode.Strict ? "s" : "");
    MakeStock(Table, true);
    TDataCursor& Own = Open(Table);
    TDataCursor& Other = Open(Table);
    Other.SetIndexPos(ByQtySlot);
    for (int i = 0; i < RowCount; ++i)
      Append(Other, {.Name = "r" + std::to_string(i),
                     .Qty = 10 * i,
                     .Small = static_cast<std::int16_t>(i % SetEvery == 0 ? 1 : 0),
                     .Big = {},
                     .Note = {}});
    Own.SetIndexPos(ByQtySlot);
    TFilter* Filter = Own.AddFilter({.Text = "Small = 1"});
    Own.ActivateFilter(Filter);
    Own.Flags().ChangeDetectionOff = Mode.ChangeDetectionOff;

    std::vector<std::string> Trace;
    std::vector<std::uint8_t> Buffer(Own.GetRecordSize());
    const auto Move = [&](bool Forward) {
      const std::uint16_t Code =
          Forward ? Own.GetNextRecord(Buffer.data()) : Own.GetPriorRecord(Buffer.data());
      std::ostringstream Line;
      Line << (Forward ? "next " : "prior ") << Code << ' '
           << TCursorRecords::GetRecordID(Buffer.data()) << (Own.GetAtBOF() ? " bof" : "")
           << (Own.GetAtEOF() ? " eof" : "");
      Trace.push_back(Line.str());
    };
    const auto Change = [&](const TChange& What) {
      if (Mode.OtherProcess)
        ChangeElsewhere(Table, What);
      else
        What(Other);
    };

    Own.SetToBegin();
    Move(true);
    Move(true);
    // The run does what it is for: the keyed cursor stands on a key it has
    // not looked up in the index.
    EXPECT_EQ(Own.Tree().GetPositionDeferred(), Threshold == 100);
    // The next record of the set moves past the two after it.
    Change(MoveQty(500, 1130));
    for (int i = 0; i < 4; ++i) Move(true);
    // The next record of the set goes.
    Change(DeleteQty(1500));
    Move(true);
    // A record of the set comes just after the current one.
    Change(AddInSet(1760));
    Move(true);
    Move(true);
    // The next record of the set moves behind the cursor.
    Change(MoveQty(2250, 100));
    for (int i = 0; i < 3; ++i) Move(true);
    for (int i = 0; i < 4; ++i) Move(false);
    // The record the cursor stands on moves far ahead.
    std::int32_t Current = 0;
    bool Blank = false;
    if (Own.GetCurrentRecord(Buffer.data()) == 0) {
      Own.GetField(sQty, Buffer.data(), &Current, Blank);
      Change(MoveQty(Current, 2600));
    }
    Move(true);
    Move(false);
    Move(false);
    Trace.push_back("record number " + std::to_string(Own.GetRecordNumber()));
    Own.Flags().ChangeDetectionOff = false;
    Own.DropFilter(Filter);
    Own.CloseCursor(false);
    Other.CloseCursor(false);
    return Trace;
  }
};

TEST_F(DeferredPositionTest, StepsAmongChangesSeeWhatTheWalkSees) {
  const TMode Modes[] = {
      {"another cursor", false, false, false},
      {"another cursor, no change detection", true, false, false},
      {"another process", false, true, false},
      {"another process, strict change detection", false, true, true},
  };
  for (const TMode& Mode : Modes) {
    SCOPED_TRACE(Mode.Name);
    const std::vector<std::string> Walked = Run(Mode, 0);
    const std::vector<std::string> Keyed = Run(Mode, 100);
    ASSERT_EQ(Walked.size(), Keyed.size());
    for (std::size_t i = 0; i < Walked.size(); ++i) EXPECT_EQ(Walked[i], Keyed[i]) << "move " << i;
  }
}

}  // namespace
}  // namespace vorlex::testing
