// The engine's own remote client against the server: one script of moves,
// record numbers, finds, locates, ranges, bookmarks, block reads and edits
// on a remote cursor gives the records, counts and crack flags that a local
// cursor gives over a copy of the table.
#include <filesystem>
#include <sstream>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {
namespace {

// Drives one fixed script of cursor calls twice, first on a local cursor over a copy of the table
// and then on a remote cursor over the server's own table, and compares the two traces. Fill
// writes the rows, OpenLocalCopy duplicates the table's files, and Script turns the steps into
// lines of text. The copy has to be made between the filling and the remote run, because the
// script edits what it walks. TearDown frees cursors before databases and databases before the
// local session, since each is built on the next.
class RemoteClientTest : public MainPortTest {
 protected:
  void SetUp() override {
    MainPortTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallRemoteCursorWire();
    Local = std::make_unique<TDataSession>(&Engine->Engine());
  }
  // Runs even when SetUp stopped early; the containers are then empty and Local is null, which
  // these calls accept.
  void TearDown() override {
    Cursors.clear();
    Databases.clear();
    Local.reset();
    MainPortTest::TearDown();
  }

  // Rows with Count 10, 20, ... and names n1, n2, ... written locally.
  void Fill(int Rows) {
    TDataDirectory Database(Local.get(), "Fill", WorkPath() + "/");
    TDataCursor Cursor(&Database, false);
    Cursor.SetTableName("Tasks");
    Cursor.OpenCursor();
    for (int Row = 1; Row <= Rows; ++Row) {
      // Multiplying by 7 scatters the Counts, so that ByCount order differs from record order.
      // With 12 rows, row 1 gets 7 % 12 + 1 = 8, so 80, row 2 gets 30 and row 12 gets 10. The
      // Counts stay distinct as long as Rows is no multiple of 7.
      std::string Image =
          TaskRecord(Cursor.GetRecordSize(), "n" + std::to_string(Row), (Row * 7 % Rows + 1) * 10);
      Cursor.AppendRecord(reinterpret_cast<std::uint8_t*>(Image.data()));
    }
    Cursor.CloseCursor(false);
  }
  TDataCursor& OpenLocalCopy() {
    const std::string Copy = PathOf("copy");
    std::filesystem::create_directory(Copy);
    for (const auto& Entry : std::filesystem::directory_iterator(WorkPath()))
      if (Entry.path().stem() == "Tasks")
        std::filesystem::copy_file(Entry.path(), Copy + "/" + Entry.path().filename().string());
    Databases.push_back(std::make_unique<TDataDirectory>(Local.get(), "Copy", Copy + "/"));
    return Open(*Databases.back());
  }
  TDataCursor& OpenRemote() {
    TDataSession* Session = NewClient();
    Session->Connect();
    Session->Login();
    TDataDirectory* Database = Session->OpenDataDirectory("Work", "", false, false, false);
    return Open(*Database);
  }
  TDataCursor& Open(TDataDirectory& Database) {
    // The vector holds pointers, so the reference returned stays valid when a later Open makes the
    // vector grow.
    Cursors.push_back(std::make_unique<TDataCursor>(&Database, false));
    TDataCursor& Cursor = *Cursors.back();
    Cursor.SetTableName("Tasks");
    Cursor.OpenCursor();
    return Cursor;
  }

  static std::string Describe(TDataCursor& C, const std::uint8_t* Record) {
    const std::string Image(reinterpret_cast<const char*>(Record), C.GetRecordSize());
    // The name's text starts one byte past the field's offset and is read up to its zero byte.
    return std::string(Image.c_str() + TTasksDefinitions().Fields[0].Offset + 1) + "/" +
           std::to_string(CountOf(Image));
  }

  // An exception becomes the last line of the trace, after the steps that had succeeded, so a run
  // that was cut short can still be compared.
  std::vector<std::string> Script(TDataCursor& C) {
    std::vector<std::string> Trace;
    try {
      RunScript(C, Trace);
    } catch (const std::exception& E) {
      Trace.push_back(std::string("raised ") + E.what());
    }
    return Trace;
  }
  void RunScript(TDataCursor& C, std::vector<std::string>& Trace) {
    std::vector<std::uint8_t> Buffer(C.GetRecordSize());
    // The call under test is an argument, so it has finished before the lambda looks at the
    // cursor. Buffer keeps the last record read into it: a step that only moves the cursor, such
    // as recno 5, is shown with the record of the step before.
    auto State = [&](const std::string& Step, int Answer) {
      std::ostringstream Out;
      Out << Step << " -> " << Answer << " " << Describe(C, Buffer.data()) << " no "
          << C.GetRecordNumber() << "/" << C.GetRecordCount() << " bof " << C.GetAtBOF() << " eof "
          << C.GetAtEOF();
      Trace.push_back(Out.str());
    };
    auto Next = [&] { State("next", C.GetNextRecord(Buffer.data())); };
    auto Prior = [&] { State("prior", C.GetPriorRecord(Buffer.data())); };
    C.SetToBegin();
    State("begin", 0);
    for (int I = 0; I < 3; ++I) Next();
    State("recno 5", C.SetToRecordNumber(5));
    Prior();
    C.SetIndexName("ByCount");
    C.SetToEnd();
    State("end by count", 0);
    Prior();
    Prior();
    // 70 is the Count of row n6 (6 * 7 % 12 + 1 = 7), so an exact match exists. 75 lies between
    // two Counts, which leaves the search after this one to the nearest rule.
    std::string Search = TaskRecord(C.GetRecordSize(), "", 70);
    State("find 70",
          C.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, Buffer.data()));
    Search = TaskRecord(C.GetRecordSize(), "", 75);
    State("find 75",
          C.Find(TSearchData::Record, Search.data(), 1, TFindMode::Nearest, 0, Buffer.data()));
    // Field 1, the name, is the one field listed for the comparison, so the zero Count in the
    // search record does not matter.
    Search = TaskRecord(C.GetRecordSize(), "n3", 0);
    TLocateFields Fields{};
    Fields[0] = 1;
    State("locate n3", C.Locate(1, Fields, reinterpret_cast<std::uint8_t*>(Search.data()),
                                TCaseMatch::Sensitive, 0, Buffer.data()));
    // Of the Counts 10 to 120 these limits take in four: 30, 40, 50 and 60.
    std::string Low = TaskRecord(C.GetRecordSize(), "", 30);
    std::string High = TaskRecord(C.GetRecordSize(), "", 60);
    C.SetRange(TSearchData::Record, Low.data(), 1, High.data(), 1);
    C.SetToBegin();
    State("range", 0);
    while (C.GetNextRecord(Buffer.data()) == 0) State("in range", 0);
    // Without this the block reads and edits below would still be held to the range.
    C.ResetRange();
    State("reset range", 0);
    C.SetToRecordNumber(8);
    std::vector<char> Mark(C.GetBookmarkSize());
    C.GetBookmark(Mark.data());
    // Moves away from record 8, so that going to the bookmark has to bring the cursor back. The
    // record reached shows in the step named current.
    C.SetToBegin();
    State("bookmark", C.SetToBookmark(Mark.data(), {}));
    State("current", C.GetCurrentRecord(Buffer.data(), false));
    // Block reads.
    std::vector<std::uint8_t> Records(4u * C.GetRecordSize());
    std::vector<char> Bookmarks(4u * C.GetBookmarkSize());
    auto Block = [&](const std::string& Step, int Answer, std::int32_t Count) {
      std::ostringstream Out;
      Out << Step << " -> " << Answer << " count " << Count << ":";
      for (int I = 0; I < Count; ++I)
        Out << " " << Describe(C, Records.data() + std::size_t(I) * C.GetRecordSize());
      Trace.push_back(Out.str());
    };
    std::int32_t Count = 4;
    Block("first block", C.ReadFirstRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
    Count = 4;
    Block("next block", C.ReadNextRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
    Count = 3;
    Block("last block", C.ReadLastRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
    Count = 4;
    Block("prior block", C.ReadPriorRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
    // Edits.
    std::string Added = TaskRecord(C.GetRecordSize(), "added", 55);
    C.AppendRecord(reinterpret_cast<std::uint8_t*>(Added.data()));
    State("appended", C.GetCurrentRecord(Buffer.data(), false));
    C.SetToRecordNumber(2);
    // An edit begins on the record as read.
    C.GetCurrentRecord(Buffer.data(), false);
    State("edit", C.GetCurrentRecord(Buffer.data(), true));
    // Eight bytes are the seven letters and the closing zero, which cuts off what is left of a
    // longer name.
    std::memcpy(Buffer.data() + TTasksDefinitions().Fields[0].Offset + 1, "changed", 8);
    C.ModifyRecord(Buffer.data());
    State("modified", C.GetCurrentRecord(Buffer.data(), false));
    C.SetToRecordNumber(4);
    C.GetCurrentRecord(Buffer.data(), false);
    C.DeleteRecord(Buffer.data());
    State("deleted", C.GetCurrentRecord(Buffer.data(), false));
    C.SetToBegin();
    while (C.GetNextRecord(Buffer.data()) == 0) State("row", 0);
    // One more read after the loop has met the end shows how the cursor answers when asked again
    // there.
    Next();
  }

  std::unique_ptr<TDataSession> Local;
  std::vector<std::unique_ptr<TDataDirectory>> Databases;
  std::vector<std::unique_ptr<TDataCursor>> Cursors;
};

TEST_F(RemoteClientTest, ARemoteCursorAnswersAsALocalOneOverACopy) {
  Fill(12);
  const std::vector<std::string> Expected = Script(OpenLocalCopy());
  // A full run gives 41 lines: 24 up to and including the block reads, four for the edits, twelve
  // rows and the final next. Fewer means the script was cut short.
  ASSERT_GT(Expected.size(), 40u);
  ASSERT_EQ(Expected.back().find("raised"), std::string::npos) << Expected.back();
  TDataCursor& Remote = OpenRemote();
  // Next and prior reads bring five records a request: the server's cursor
  // runs ahead of its client and is put back by the client's position.
  Remote.RemoteState().RemoteReadAhead = 5;
  const std::vector<std::string> Got = Script(Remote);
  EXPECT_EQ(Got, Expected);
  // Names the first line that differs. The shorter length bounds the loop; when one trace is
  // merely the start of the other, the comparison above is what reports it.
  for (std::size_t I = 0; I < std::min(Got.size(), Expected.size()); ++I)
    if (Got[I] != Expected[I]) {
      ADD_FAILURE() << "first difference at " << I << ":\n  remote " << Got[I] << "\n  local  "
                    << Expected[I];
      break;
    }
}

}  // namespace
}  // namespace vorlex::testing
