// Where an append leaves its cursor, on a local cursor and on a remote one
// through the server on loopback: on the new record, whatever the cursor
// stood on before (an empty table's cursor, which is before the first and
// after the last record at once, one after the last record, one before the
// first), in each order. A record outside the cursor's range or filter
// leaves it on the nearest record of its set instead. The server's record
// block append answers the new record as stored, with its bookmark, in
// every case.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/record_blocks.h"
#include "engine/cursor/wire/filter_wire.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/wire/server/server_cursor_fixture.h"

namespace vorlex::testing {
namespace {

enum class TOrder { Primary, ByCode, ByName, Physical };
enum class TStart { AsOpened, AfterTheLast };
enum class TWrite { Append, RecordBlock };

// One append: the code written, the record the cursor then stands on and
// the record a step forward gives (0: none, the set ends there).
struct TAppendStep {
  std::int32_t Code = 0;
  std::int32_t StandsOn = 0;
  std::int32_t Next = 0;
};

struct TAppendCase {
  const char* Name;
  std::vector<std::int32_t> Codes;  // the table's records before
  TOrder Order;
  TStart Start;
  std::vector<TAppendStep> Steps;
  TWrite Write = TWrite::Append;
  std::pair<std::int32_t, std::int32_t> Range{0, 0};  // a ByCode range when not 0
  const char* Filter = nullptr;
};

// Names run against the codes, so that ByName is the reverse of ByCode.
std::string NameOf(std::int32_t Code) {
  return "n" + std::to_string(1000 - Code);
}

const std::vector<TAppendCase>& Cases() {
  static const std::vector<TAppendCase> All = {
      {"an empty table in the primary index",
       {},
       TOrder::Primary,
       TStart::AsOpened,
       {{50, 50, 0}, {70, 70, 0}, {60, 60, 0}}},
      {"an empty table in ByCode",
       {},
       TOrder::ByCode,
       TStart::AsOpened,
       {{50, 50, 0}, {70, 70, 0}, {60, 60, 70}, {10, 10, 50}}},
      {"an empty table in physical order",
       {},
       TOrder::Physical,
       TStart::AsOpened,
       {{50, 50, 0}, {70, 70, 0}}},
      {"the end of ByCode",
       {10, 20, 30},
       TOrder::ByCode,
       TStart::AfterTheLast,
       {{40, 40, 0}, {50, 50, 0}}},
      {"the start of ByCode",
       {10, 20, 30},
       TOrder::ByCode,
       TStart::AsOpened,
       {{5, 5, 10}, {25, 25, 30}}},
      {"the middle of ByCode", {10, 20, 30}, TOrder::ByCode, TStart::AfterTheLast, {{15, 15, 20}}},
      {"each end of ByName",
       {10, 20, 30},
       TOrder::ByName,
       TStart::AfterTheLast,
       {{5, 5, 0}, {40, 40, 30}}},
      {"the end of the primary index",
       {10, 20},
       TOrder::Primary,
       TStart::AfterTheLast,
       {{5, 5, 0}}},
      {"the end of physical order", {10, 20}, TOrder::Physical, TStart::AfterTheLast, {{5, 5, 0}}},
      {"a range that takes the record in",
       {10, 20, 30, 50},
       TOrder::ByCode,
       TStart::AfterTheLast,
       {{40, 40, 0}},
       TWrite::Append,
       {10, 40}},
      {"a range below the record",
       {10, 20, 30, 40},
       TOrder::ByCode,
       TStart::AsOpened,
       {{50, 30, 0}},
       TWrite::Append,
       {10, 30}},
      {"a range above the record",
       {20, 30, 40},
       TOrder::ByCode,
       TStart::AfterTheLast,
       {{10, 20, 30}},
       TWrite::Append,
       {20, 40}},
      {"a filter the record fails, then one it passes",
       {10, 20, 30, 40},
       TOrder::ByCode,
       TStart::AfterTheLast,
       {{25, 30, 40}, {200, 40, 0}, {45, 45, 0}},
       TWrite::Append,
       {0, 0},
       "\"Code\" <> 25 AND \"Code\" < 100"},
      {"record blocks into an empty table",
       {},
       TOrder::ByCode,
       TStart::AsOpened,
       {{50, 50, 0}, {30, 30, 50}},
       TWrite::RecordBlock},
      {"a record block at the end of the primary index",
       {10, 20},
       TOrder::Primary,
       TStart::AfterTheLast,
       {{5, 5, 0}},
       TWrite::RecordBlock},
      {"a record block outside the range",
       {10, 20, 30},
       TOrder::ByCode,
       TStart::AfterTheLast,
       {{40, 20, 0}},
       TWrite::RecordBlock,
       {10, 20}},
  };
  return All;
}

class AppendPositionTest : public ServerCursorTest {
 protected:
  void SetUp() override {
    ServerCursorTest::SetUp();
    InstallRemoteFilterWire();
  }

  // Runs Case on Cursor (open on a table holding the case's records) and
  // answers a failure text for each step that went wrong.
  static std::vector<std::string> Run(const TAppendCase& Case, TDataCursor& Cursor) {
    std::vector<std::string> Failures;
    if (Case.Order == TOrder::ByCode) Cursor.SetIndexName("ByCode");
    if (Case.Order == TOrder::ByName) Cursor.SetIndexName("ByName");
    if (Case.Order == TOrder::Physical) Cursor.SetIndexPos(PhysicalOrderPosition);
    if (Case.Range.first != 0) {
      std::vector<std::uint8_t> Low = PostingTest::RowOf(Cursor, Case.Range.first, "");
      std::vector<std::uint8_t> High = PostingTest::RowOf(Cursor, Case.Range.second, "");
      Cursor.SetRange(TSearchData::Record, Low.data(), 1, High.data(), 1);
    }
    if (Case.Filter != nullptr) Cursor.ActivateFilter(Cursor.AddFilter({.Text = Case.Filter}));
    if (Case.Start == TStart::AfterTheLast) Cursor.SetToEnd();
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    for (const TAppendStep& Step : Case.Steps) {
      std::ostringstream Out;
      std::vector<std::uint8_t> Row = PostingTest::RowOf(Cursor, Step.Code, NameOf(Step.Code));
      if (Case.Write == TWrite::Append) {
        Cursor.AppendRecord(Row.data());
      } else {
        Out << WriteBlock(Cursor, Step.Code, Row);
      }
      const std::uint16_t Answer = Cursor.GetCurrentRecord(Buffer.data(), false);
      const std::int32_t On = PostingTest::ReadOf(Cursor, Buffer.data()).Code;
      if (Answer != 0 || On != Step.StandsOn)
        Out << " stands on " << On << " (answer " << Answer << "), not " << Step.StandsOn;
      const std::uint16_t Moved = Cursor.GetNextRecord(Buffer.data());
      const std::int32_t Next = Moved == 0 ? PostingTest::ReadOf(Cursor, Buffer.data()).Code : 0;
      if (Next != Step.Next || (Next == 0 && Moved != VORLEX_EOF))
        Out << " steps on to " << Next << " (answer " << Moved << "), not " << Step.Next;
      if (!Out.str().empty())
        Failures.push_back("append " + std::to_string(Step.Code) + ":" + Out.str());
    }
    return Failures;
  }

  // Appends Code as the server's record block write does; what is wrong
  // with the entry it answers.
  static std::string WriteBlock(TDataCursor& Cursor, std::int32_t Code,
                                std::vector<std::uint8_t>& Record) {
    const std::string Name = NameOf(Code);
    std::vector<std::uint8_t> NameValue(Cursor.GetFieldDefinition(pName)->PhysicalSize, 0);
    std::copy(Name.begin(), Name.end(), NameValue.begin());
    const TBlockFieldValue Values[] = {
        {true, reinterpret_cast<const std::uint8_t*>(&Code), sizeof Code},
        {true, NameValue.data(), static_cast<std::uint32_t>(NameValue.size())},
        {false, nullptr, 0},
        {false, nullptr, 0}};
    Cursor.InitRecord(Record.data());
    std::vector<char> Bookmark(Cursor.GetBookmarkSize());
    std::int32_t Count = 0;
    Cursor.AddRecordBlock(Count, Values, Record.data(), Bookmark.data());
    std::ostringstream Out;
    const TRow Entry = PostingTest::ReadOf(Cursor, Record.data());
    if (Count != 1 || Record[0] != BlockEntryDone || Entry.Code != Code || Entry.Name != Name ||
        Entry.Serial == 0 || Entry.ID == 0)
      Out << " the entry holds " << Entry.Code << " '" << Entry.Name << "' serial " << Entry.Serial
          << " id " << Entry.ID << " (count " << Count << ", status " << int(Record[0]) << ")";
    std::vector<char> Key(MaxKeyBufferSize);
    Cursor.GetKeyValues(Record.data(), Key.data());
    if (!std::equal(Bookmark.begin(), Bookmark.end(), Key.begin()))
      Out << " the entry's bookmark is not its record's key";
    return Out.str();
  }
};

TEST_F(AppendPositionTest, TheCursorStandsOnTheAppendedRecord) {
  const TClient C = Client();
  int Number = 0;
  for (const TAppendCase& Case : Cases()) {
    ++Number;
    for (const bool Remote : {false, true}) {
      // A remote cursor chooses its order by an index's name only.
      if (Remote && Case.Order == TOrder::Physical) continue;
      SCOPED_TRACE(std::string(Case.Name) + (Remote ? ", through the server" : ", local"));
      const std::string Table = "Case" + std::to_string(Number) + (Remote ? "R" : "L");
      CreatePostsTable(*LocalDatabase, Table);
      TDataCursor& Writer = OpenLocal(Table);
      for (const std::int32_t Code : Case.Codes) {
        std::vector<std::uint8_t> Row = PostingTest::RowOf(Writer, Code, NameOf(Code));
        Writer.AppendRecord(Row.data());
      }
      Writer.CloseCursor(false);
      std::unique_ptr<TDataCursor> RemoteCursor;
      TDataCursor* Cursor = nullptr;
      if (Remote) {
        RemoteCursor = std::make_unique<TDataCursor>(C.Database, false);
        RemoteCursor->SetTableName(Table);
        RemoteCursor->OpenCursor();
        Cursor = RemoteCursor.get();
      } else {
        Cursor = &OpenLocal(Table);
      }
      EXPECT_EQ(Run(Case, *Cursor), std::vector<std::string>{});
    }
  }
  C.Session->CloseDataDirectory(C.Database, false);
  C.Session->Logout();
}

}  // namespace
}  // namespace vorlex::testing
