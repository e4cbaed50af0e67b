// Table streams, text files and cached updates of remote cursors against
// the database server on loopback, each compared with the same work done by
// a local cursor on a twin table: the same bytes, files, rows, progress and
// handler questions; the rights each needs and the files a client may not
// name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/streams/table_streams.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/cursor/wire/stream_wire.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/wire/server/server_cursor_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Field numbers start at 1 and follow the column order of the tasks table; PutField, GetField and
// the blob calls take them.
enum TaskField : std::uint16_t { tName = 1, tCount, tNotes };

// One row of a tasks table; an absent memo is NULL.
struct TTask {
  std::string Name;
  std::int32_t Count = 0;
  std::optional<std::string> Notes;
  // Compares the memo as well, so NULL and an empty memo count as different.
  bool operator==(const TTask&) const = default;
};

// GoogleTest finds this by argument lookup when a comparison fails. The memo is cut to 20
// characters so that the 3000-character sample does not flood the output.
void PrintTo(const TTask& T, std::ostream* Out) {
  *Out << "{'" << T.Name << "', " << T.Count << ", "
       << (T.Notes ? "'" + T.Notes->substr(0, 20) + "'" : "NULL") << "}";
}

// One question a cached-update error handler was asked.
struct TQuestion {
  // 0 for an appended row, which has no record in the source table yet.
  std::int32_t RecordNumber = 0;
  // The engine's error code, or -1 when the failure was some other kind of exception.
  int Code = 0;
  int Cause = 0;
  bool Retrying = false;
  bool operator==(const TQuestion&) const = default;
};

void PrintTo(const TQuestion& Q, std::ostream* Out) {
  *Out << "{" << Q.RecordNumber << ", " << Q.Code << ", cause " << Q.Cause
       << (Q.Retrying ? ", retry}" : "}");
}

// Records the questions and answers from a queue (then 0).
struct THandler {
  std::vector<TQuestion> Questions;
  std::vector<std::uint8_t> Answers;
  // Static because the cursor takes a plain function plus an integer; UserData is the address of
  // the THandler, which must therefore outlive its registration.
  static bool Ask(std::intptr_t UserData, std::int32_t RecordNumber, std::uint16_t, std::uint8_t*,
                  std::uint8_t*, const std::exception& Failure, std::uint8_t Cause, bool Retrying,
                  std::uint8_t& Action) {
    auto& Self = *reinterpret_cast<THandler*>(UserData);
    const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&Failure);
    Self.Questions.push_back(
        {RecordNumber, Engine != nullptr ? Engine->ErrorCode : -1, Cause, Retrying});
    // Answers are used up from the front. Once the queue is empty, Action keeps the value the
    // caller passed in.
    if (!Self.Answers.empty()) {
      Action = Self.Answers.front();
      Self.Answers.erase(Self.Answers.begin());
    }
    return true;
  }
};

// The percentages a cursor reported.
struct TProgress {
  std::vector<int> Reports;
  // Keeps the reports in order with repeats, so comparing two lists also compares how often and
  // when progress was reported.
  static bool Report(std::intptr_t UserData, std::uint16_t Percent) {
    reinterpret_cast<TProgress*>(UserData)->Reports.push_back(Percent);
    return true;
  }
  // Registers this object's address, so it must neither move nor die while the cursor can still
  // report.
  void Watch(TDataCursor& Cursor) {
    Cursor.SetProgressCallback(reinterpret_cast<std::intptr_t>(this), &Report);
  }
};

// How an action ended: "" or the engine error's code and message, or
// "abort".
template <typename TAction>
std::string Outcome(TAction&& Action) {
  // Code and message are joined, as in "11312 Invalid signature in stream data", so one string
  // comparison covers both. Exceptions of other types pass through and fail the test.
  try {
    Action();
  } catch (const EVORLEXEngineError& E) {
    return std::to_string(E.ErrorCode) + " " + E.ErrorMessage;
  } catch (const EAbort&) {
    return "abort";
  }
  return "";
}

std::string FileText(const std::string& Path) {
  // Binary mode keeps the \r\n pairs as they are on disk. A file that cannot be opened gives an
  // empty string.
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

constexpr std::uint32_t RightBit(int Right) {
  // Rights are combined with |: bits 0, 1 and 2 give 1 + 2 + 4 = 7.
  return 1u << Right;
}

// Gives the tests matching tools for both sides: tasks tables made and filled by local cursors,
// clients logged in under a chosen user, and Rows, which reads a table back locally whichever side
// wrote it. The tests do the same work on a remote and a local table and compare what is left.
// Put, Append, Read and Edit take a TDataCursor, so they serve a table cursor and a cached-updates
// cursor alike.
class StreamServerTest : public ServerCursorTest {
 protected:
  void SetUp() override {
    ServerCursorTest::SetUp();
    // The return inside the base SetUp does not stop this one, so a skip or fatal failure there
    // has to be checked before the engine is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Called before the tests open remote cursors, whose streams, text files and cached updates
    // depend on it.
    InstallRemoteStreamWire();
    TDataEngine& E = Engine->Engine();
    E.AddServerUser("Inserter", "Secret", "", false, 100);
    E.AddServerUser("Updater", "Secret", "", false, 100);
    // Rights bits: read 0, insert 1, update 2, delete 3.
    E.AddServerDatabaseUser("Work", "Inserter", RightBit(0) | RightBit(1));
    // Read, insert and update without delete. EachRequestNeedsItsRight uses the gap to show what a
    // cached-changes load demands.
    E.AddServerDatabaseUser("Work", "Updater", RightBit(0) | RightBit(1) | RightBit(2));
  }

  // An empty tasks table Name: Name (string of 10), Count (unique "ByCount"),
  // Notes (memo).
  void MakeTasksTable(const std::string& Name) {
    // Kept in a named variable because the pointers handed to CreateDataTable lead into it.
    const TTasksDefinitions Definitions;
    TDataTable* Table = LocalDatabase->CreateDataTable(
        Name, {.IndexPageSize = 1024}, static_cast<std::uint16_t>(Definitions.Pointers.size()),
        Definitions.Pointers.data(), 1, Definitions.Indexes.data());
    // Closes the handle from the creation; the cursors open the table by name on their own.
    LocalDatabase->CloseDataTable(Table);
  }

  // Writes the fields into the record buffer, not yet to the table. With no memo, the blob field
  // keeps what the buffer already held, which after InitRecord is the state of a fresh record.
  static void Put(TDataCursor& Cursor, std::uint8_t* Buffer, const TTask& Task) {
    Cursor.PutField(tName, Buffer, Task.Name.c_str(), false, false);
    Cursor.PutField(tCount, Buffer, &Task.Count, false, false);
    if (Task.Notes) {
      Cursor.OpenBlob(tNotes, Buffer, {.Mode = TBlobOpenMode::ReadWrite});
      // Cuts the memo to length 0 first, so a shorter text leaves no tail of an older one.
      Cursor.TruncateBlob(tNotes, Buffer, 0, TBlobFieldList::Logical);
      Cursor.PutBlob(tNotes, Buffer, 0, Task.Notes->data(),
                     static_cast<std::int32_t>(Task.Notes->size()), TBlobFieldList::Logical);
    }
  }
  // The order matters: InitRecord prepares the buffer, Put fills it and opens the memo,
  // AppendRecord stores both, and only then are the blobs freed, since the append still needs
  // them.
  static void Append(TDataCursor& Cursor, const TTask& Task) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.InitRecord(Buffer.data());
    Put(Cursor, Buffer.data(), Task);
    Cursor.AppendRecord(Buffer.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
  }
  static TTask Read(TDataCursor& Cursor, std::uint8_t* Buffer) {
    TTask Task;
    bool Null = false;
    // Room for the 10 characters of the Name column and a terminator.
    char Name[16] = {};
    Cursor.GetField(tName, Buffer, Name, Null);
    Task.Name = Name;
    Cursor.GetField(tCount, Buffer, &Task.Count, Null);
    // Passes no target, since just the NULL flag is wanted; the memo is opened below only when
    // there is one.
    Cursor.GetField(tNotes, Buffer, nullptr, Null);
    if (!Null) {
      // OpenBlob returns the memo's length, which sizes the string. The blob is freed again before
      // the next record is read into the same buffer.
      const std::int32_t Length = Cursor.OpenBlob(tNotes, Buffer, {});
      std::string Notes(static_cast<std::size_t>(Length), '\0');
      Cursor.GetBlob(tNotes, Buffer, 0, Notes.data(), Length, TBlobFieldList::Logical);
      Cursor.FreeBlob(tNotes, Buffer, TBlobFieldList::Logical);
      Task.Notes = Notes;
    }
    return Task;
  }
  // The rows of table Name in "ByCount" order, read by a local cursor.
  std::vector<TTask> Rows(const std::string& Name) {
    // Opens a fresh local cursor, so the result shows what reached the table and not what a remote
    // cursor holds in memory.
    TDataCursor& Cursor = OpenLocal(Name);
    Cursor.SetIndexName("ByCount");
    std::vector<TTask> Result;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) Result.push_back(Read(Cursor, Buffer.data()));
    Cursor.CloseCursor(false);
    return Result;
  }
  // Finds Count in Cursor's table and reads its record with the edit begun.
  static std::vector<std::uint8_t> Edit(TDataCursor& Cursor, std::int32_t Count) {
    // Scans from the beginning and compares Count, so it needs no index and works on the cache
    // cursor too. The caller must finish the edit, with ModifyRecord or CancelRecord.
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      if (Read(Cursor, Buffer.data()).Count == Count) {
        EXPECT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
        return Buffer;
      }
    }
    // Marks the test as failed but lets it run on; the buffer returned then does not hold the
    // wanted row.
    ADD_FAILURE() << "no row " << Count;
    return Buffer;
  }

  static std::vector<TTask> SampleTasks() {
    // Covers quotes inside a name, an empty name, NULL memos and a 3000-character memo. The counts
    // run from 1 to 5 in list order, so Rows, which reads by count, can be compared with this list
    // directly.
    return {{"one", 1, "first note"},
            {"two \"q\"", 2, std::nullopt},
            {"three", 3, std::string(3000, 'm')},
            {"", 4, std::nullopt},
            {"five", 5, "last"}};
  }
  // Hides the inherited Fill that takes a number; inside this class a call needs a table name and
  // rows.
  void Fill(const std::string& Name, const std::vector<TTask>& Tasks) {
    TDataCursor& Writer = OpenLocal(Name);
    for (const TTask& Task : Tasks) Append(Writer, Task);
    Writer.CloseCursor(false);
  }

  // A client logged in as User with "Work" open, and its cursors.
  struct TRemote {
    TClient Client;
    // Declared after Client, so it is destroyed first and the cursors are gone before the session
    // and database they use.
    std::vector<std::unique_ptr<TDataCursor>> Cursors;
    // The reference stays valid when more cursors are opened: the vector may move its pointers,
    // but not the cursors they own.
    TDataCursor& Open(const std::string& Table) {
      Cursors.push_back(std::make_unique<TDataCursor>(Client.Database, false));
      Cursors.back()->SetTableName(Table);
      Cursors.back()->OpenCursor();
      return *Cursors.back();
    }
  };
  // The steps build on one another: connect, log in as User, then open "Work" with that user's
  // rights.
  TRemote RemoteAs(const std::string& User = "Tester") {
    TRemote R;
    R.Client.Session = NewClient(User);
    R.Client.Session->Connect();
    R.Client.Session->Login();
    R.Client.Database = R.Client.Session->OpenDataDirectory("Work", "", false, false, false);
    return R;
  }
  std::string InWork(const std::string& File) const { return WorkPath() + "/" + File; }
};

TEST_F(StreamServerTest, ExportThenImportGivesTheLocalFilesRowsAndProgress) {
  MakeTasksTable("Source");
  MakeTasksTable("RemoteCopy");
  MakeTasksTable("LocalCopy");
  Fill("Source", SampleTasks());
  TRemote R = RemoteAs();

  // The fields are named in a different order from the table's columns, so the export has to
  // follow this list.
  TTextFileOptions Export{.Delimiter = ';',
                          .FieldNames = {"Count", "Name", "Notes"},
                          .Headers = true,
                          .WantsProgress = true};
  TProgress RemoteProgress, LocalProgress;
  TDataCursor& RemoteSource = R.Open("Source");
  RemoteProgress.Watch(RemoteSource);
  // The server's reply carries no count of records.
  EXPECT_EQ(TTextImportExport(RemoteSource).ExportTable("remote.txt", Export), 0);
  TDataCursor& LocalSource = OpenLocal("Source");
  LocalProgress.Watch(LocalSource);
  EXPECT_EQ(TTextImportExport(LocalSource).ExportTable(InWork("local.txt"), Export), 5);
  const std::string Text = FileText(InWork("local.txt"));
  // Pins the format itself, which comparing the two files could not. The 31 characters are 18 for
  // the header line, 10 for the first row and 3 for the start of the second. Nothing follows the
  // last semicolon of row 1, although its memo is not NULL.
  EXPECT_EQ(Text.substr(0, 31), "Count;Name;Notes\r\n1;\"one\";\r\n2;\"");
  EXPECT_EQ(FileText(InWork("remote.txt")), Text);
  // Without this, two cursors that reported nothing would pass the next comparison.
  EXPECT_FALSE(LocalProgress.Reports.empty());
  EXPECT_EQ(RemoteProgress.Reports, LocalProgress.Reports);

  // Read back by the header line: memos come back NULL.
  TTextFileOptions Import{.Delimiter = ';', .Headers = true, .WantsProgress = true};
  // Drops the export's percentages, so the lists compared below hold those of the import.
  RemoteProgress.Reports.clear();
  LocalProgress.Reports.clear();
  TDataCursor& RemoteCopy = R.Open("RemoteCopy");
  RemoteProgress.Watch(RemoteCopy);
  TTextImportExport(RemoteCopy).ImportTable("remote.txt", Import);
  // The reply's cursor info reaches the client's cursor.
  EXPECT_EQ(RemoteCopy.GetRecordCount(), 5);
  TDataCursor& LocalCopy = OpenLocal("LocalCopy");
  LocalProgress.Watch(LocalCopy);
  EXPECT_EQ(TTextImportExport(LocalCopy).ImportTable(InWork("local.txt"), Import), 5);
  LocalCopy.CloseCursor(false);
  EXPECT_EQ(RemoteProgress.Reports, LocalProgress.Reports);
  std::vector<TTask> Expected = SampleTasks();
  // The text file carried no memo contents, so the rows expected back are the samples with NULL
  // memos.
  for (TTask& Task : Expected) Task.Notes.reset();
  EXPECT_EQ(Rows("LocalCopy"), Expected);
  EXPECT_EQ(Rows("RemoteCopy"), Expected);

  // A failing import reports the server's error and line as a local one does.
  TTextFileOptions TooMany{.Delimiter = ';', .FieldNames = {"Count"}};
  const std::string Remote =
      Outcome([&] { TTextImportExport(RemoteCopy).ImportTable("remote.txt", TooMany); });
  // Checks the code by itself, so that two runs ending in the same unrelated way, or both
  // succeeding, would not pass.
  EXPECT_EQ(Remote.substr(0, 5), "11309");
  EXPECT_EQ(Remote, Outcome([&] {
              TTextImportExport(OpenLocal("LocalCopy")).ImportTable(InWork("local.txt"), TooMany);
            }));
}

TEST_F(StreamServerTest, StreamsSavedAndLoadedRemotelyAreTheLocalOnes) {
  MakeTasksTable("Source");
  Fill("Source", SampleTasks());
  TRemote R = RemoteAs();
  // Both modes go through the same steps on tables of their own, told apart by the mode's number
  // as a suffix.
  for (const TStreamMode Mode : {TStreamMode::Plain, TStreamMode::Identity}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    const std::string Suffix = std::to_string(static_cast<int>(Mode));
    MakeTasksTable("RemoteCopy" + Suffix);
    MakeTasksTable("LocalCopy" + Suffix);
    TDataCursor& RemoteSource = R.Open("Source");
    // Both sources use the same index, so that their rows come in the same order and the saved
    // bytes can be compared.
    RemoteSource.SetIndexName("ByCount");
    TDataCursor& LocalSource = OpenLocal("Source");
    LocalSource.SetIndexName("ByCount");
    const TBytes Saved = TTableStreams(LocalSource).SaveToStream(Mode);
    // The memo of "three" alone has 3000 characters, so a stream no longer than that would have
    // lost it.
    ASSERT_GT(Saved.size(), 3000u);
    EXPECT_EQ(TTableStreams(RemoteSource).SaveToStream(Mode), Saved);

    TProgress RemoteProgress, LocalProgress;
    TDataCursor& RemoteCopy = R.Open("RemoteCopy" + Suffix);
    RemoteProgress.Watch(RemoteCopy);
    // Both copies load the same bytes, saved by the local cursor, so a difference between them can
    // come from the loading alone.
    TTableStreams(RemoteCopy)
        .LoadFromStream(Saved.data(), Saved.size(), Mode, {.WantsProgress = true});
    EXPECT_EQ(RemoteCopy.GetRecordCount(), 5);
    TDataCursor& LocalCopy = OpenLocal("LocalCopy" + Suffix);
    LocalProgress.Watch(LocalCopy);
    TTableStreams(LocalCopy).LoadFromStream(Saved.data(), Saved.size(), Mode,
                                            {.WantsProgress = true});
    EXPECT_EQ(RemoteProgress.Reports, LocalProgress.Reports);
    // The equal lists above could both stop short; the last report must be 100.
    EXPECT_EQ(RemoteProgress.Reports.back(), 100);
    // The memos are expected too, unlike after the text import.
    EXPECT_EQ(Rows("RemoteCopy" + Suffix), SampleTasks());
    // Record numbers, IDs and hashes too, in mode 1.
    EXPECT_EQ(TTableStreams(OpenLocal("RemoteCopy" + Suffix)).SaveToStream(TStreamMode::Identity),
              TTableStreams(OpenLocal("LocalCopy" + Suffix)).SaveToStream(TStreamMode::Identity));
  }

  // A malformed stream fails there as here.
  const TBytes Garbage(10, 0x5A);
  MakeTasksTable("Broken");
  TDataCursor& Broken = R.Open("Broken");
  const std::string Remote = Outcome([&] {
    TTableStreams(Broken).LoadFromStream(Garbage.data(), Garbage.size(), TStreamMode::Plain);
  });
  EXPECT_EQ(Remote, "11312 Invalid signature in stream data");
  EXPECT_EQ(Remote, Outcome([&] {
              TTableStreams(OpenLocal("Broken"))
                  .LoadFromStream(Garbage.data(), Garbage.size(), TStreamMode::Plain);
            }));
}

// Cached updates of a remote cursor: the cache is private to the client, its
// changes go to the server as a mode-2 load, and the server asks the
// client's handler about each failure.
TEST_F(StreamServerTest, CachedUpdatesThroughTheServerEndAsLocalOnes) {
  struct TCase {
    const char* What;
    bool WithHandler;
    // One action byte per question. As the cases below show, 0 raises the error, 1 ends the apply
    // silently and 3 skips the row.
    std::vector<std::uint8_t> Answers;
  };
  const TCase Cases[] = {
      {"handler skips the key violation", true, {3}},
      {"handler raises it", true, {0}},
      {"handler ends silently", true, {1}},
      {"no handler", false, {}},
  };
  // What one source cursor ends with: the questions, how the apply ended
  // and the table's rows.
  struct TResult {
    std::vector<TQuestion> Questions;
    std::string Ended;
    std::vector<TTask> Rows;
  };
  // Plays one case on either kind of source, so the remote and local runs go through the same
  // steps and their TResult values can be compared member by member.
  const auto Run = [&](TDataCursor& Source, const std::string& Table, const TCase& Case) {
    THandler Handler;
    Handler.Answers = Case.Answers;
    if (Case.WithHandler)
      Source.CacheState().SetCacheErrorCallback(reinterpret_cast<std::intptr_t>(&Handler),
                                                &THandler::Ask);
    // Changes made through Cache stay there until the apply, while the other user's append below
    // goes straight to the table.
    TDataCursor& Cache = TCachedUpdates(Source).GetCachedUpdatesCursor();
    {
      std::vector<std::uint8_t> Buffer = Edit(Cache, 2);
      Cache.PutField(tName, Buffer.data(), "changed", false, false);
      Cache.ModifyRecord(Buffer.data());
    }
    {
      std::vector<std::uint8_t> Buffer = Edit(Cache, 3);
      // The edit was begun by Edit, but a delete needs just the record read into the buffer, so
      // the edit is cancelled first.
      Cache.CancelRecord();
      Cache.DeleteRecord(Buffer.data());
    }
    Append(Cache, {"nine", 9, "from the cache"});
    // Comes after the row that will clash, so its presence in the table tells whether the apply
    // went on past the failure.
    Append(Cache, {"ten", 10, std::nullopt});
    // Another user takes count 9 before the changes are applied.
    TDataCursor& Other = OpenLocal(Table);
    // "ByCount" is unique, so the cached "nine", also with count 9, can no longer be inserted.
    Append(Other, {"other", 9, std::nullopt});
    Other.CloseCursor(false);
    TResult Result;
    Result.Ended = Outcome([&] { TCachedUpdates(Cache).ApplyCachedUpdatesToCursor(Source); });
    // Handler is local to this lambda while Source lives on, so the callback must be removed
    // before its address goes stale.
    Source.CacheState().SetCacheErrorCallback(0, nullptr);
    Source.CacheState().FreeCachedUpdates();
    Result.Questions = Handler.Questions;
    Result.Rows = Rows(Table);
    return Result;
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // The position of the case in the array, which works because the loop variable is a reference;
    // the first case uses Remote0 and Local0.
    const std::string Suffix = std::to_string(&Case - Cases);
    MakeTasksTable("Remote" + Suffix);
    MakeTasksTable("Local" + Suffix);
    Fill("Remote" + Suffix, SampleTasks());
    Fill("Local" + Suffix, SampleTasks());
    TRemote R = RemoteAs();
    const TResult Remote = Run(R.Open("Remote" + Suffix), "Remote" + Suffix, Case);
    const TResult Here = Run(OpenLocal("Local" + Suffix), "Local" + Suffix, Case);
    // The questions cover record number, code, cause and retry flag, so the server must describe
    // the failure to the client as the local engine does.
    EXPECT_EQ(Remote.Questions, Here.Questions);
    EXPECT_EQ(Remote.Ended, Here.Ended);
    EXPECT_EQ(Remote.Rows, Here.Rows);
    if (Case.WithHandler) {
      // The appended 9 broke the unique index: an insert, no source record.
      EXPECT_EQ(Remote.Questions, (std::vector<TQuestion>{{0, VORLEX_KEYVIOL, 0, false}}));
    }
    // The rename and the delete came before the failure in every case.
    ASSERT_GE(Remote.Rows.size(), 2u);
    // Rows come by count: 1, then the renamed 2, and with 3 deleted the next is 4, at index 2.
    EXPECT_EQ(Remote.Rows[1].Name, "changed");
    EXPECT_EQ(Remote.Rows[2].Count, 4);
    if (std::string(Case.What).find("skips") != std::string::npos) {
      EXPECT_EQ(Remote.Ended, "");
      // After the skip the counts are 1, 2, 4, 5, 9 and 10; the 9 is the other user's row, and
      // "ten" got in after it.
      EXPECT_EQ(Remote.Rows.back(), (TTask{"ten", 10, std::nullopt}));
    }
  }
}

TEST_F(StreamServerTest, EachRequestNeedsItsRight) {
  MakeTasksTable("Source");
  Fill("Source", SampleTasks());
  // Saved once by a local cursor, so the load cases do not depend on a remote user's right to
  // save.
  const TBytes Plain = TTableStreams(OpenLocal("Source")).SaveToStream(TStreamMode::Plain);
  const TTextFileOptions Text{.FieldNames = {"Count", "Name"}};
  const struct {
    const char* User;
    const char* What;
    // 0 means that the request succeeds. Updater holds read, insert and update, and a load of
    // cached changes is still refused without the delete right.
    int Expected;
  } Cases[] = {
      {"Reader", "export", 0},
      {"Reader", "save", 0},
      {"Reader", "import", VORLEX_REMOTENOTAUTH},
      {"Reader", "load", VORLEX_REMOTENOTAUTH},
      {"Inserter", "import", 0},
      {"Inserter", "load", 0},
      {"Inserter", "load cached changes", VORLEX_REMOTENOTAUTH},
      {"Updater", "load cached changes", VORLEX_REMOTENOTAUTH},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.User) + " " + Case.What);
    MakeTasksTable("Target");
    // Written afresh by a local cursor for each case, so an import has its file whatever the
    // remote user may do.
    ASSERT_EQ(TTextImportExport(OpenLocal("Source")).ExportTable(InWork("rows.txt"), Text), 5);
    // Removes the output of an earlier export, so finding the file later shows that this case
    // wrote it. A missing file is no error here.
    std::filesystem::remove(InWork("out.txt"));
    TRemote R = RemoteAs(Case.User);
    TDataCursor& Source = R.Open("Source");
    TDataCursor& Target = R.Open("Target");
    const std::string What = Case.What;
    EXPECT_EQ(ErrorCodeOf([&] {
                if (What == "export") TTextImportExport(Source).ExportTable("out.txt", Text);
                if (What == "save") TTableStreams(Source).SaveToStream(TStreamMode::Plain);
                if (What == "import") TTextImportExport(Target).ImportTable("rows.txt", Text);
                if (What == "load")
                  TTableStreams(Target).LoadFromStream(Plain.data(), Plain.size(),
                                                       TStreamMode::Plain);
                if (What == "load cached changes")
                  TTableStreams(Target).LoadFromStream(Plain.data(), Plain.size(),
                                                       TStreamMode::CachedChanges);
              }),
              Case.Expected);
    // A successful import or load brings the 5 sample rows; a refused one must leave Target empty,
    // not partly filled.
    const bool Wrote = Case.Expected == 0 && What != "export" && What != "save";
    EXPECT_EQ(Rows("Target").size(), Wrote ? 5u : 0u);
    if (What == "export") {
      EXPECT_TRUE(std::filesystem::exists(InWork("out.txt")));
    }
    // Target is made anew for the next case, so the remote and local cursors on it are closed
    // before the table is deleted.
    R.Cursors.clear();
    LocalCursors.clear();
    LocalDatabase->DeleteDataTable("Target");
  }
}

TEST_F(StreamServerTest, FilesOutsideTheDatabaseAreRefusedUntouched) {
  MakeTasksTable("Source");
  Fill("Source", SampleTasks());
  const std::string Outside = PathOf("outside.txt");
  const std::string Kept = PathOf("kept.txt");
  { std::ofstream(Kept) << "1;\"x\"\r\n"; }
  // The directory really exists, so "sub/x.txt" is refused for its path and not for want of a
  // folder.
  std::filesystem::create_directory(InWork("sub"));
  // The target does not exist, so an export that followed this link would create it, which the
  // check after the loop would notice.
  std::filesystem::create_symlink(Outside, InWork("to-outside.txt"));
  std::filesystem::create_symlink(Kept, InWork("to-kept.txt"));
  TRemote R = RemoteAs();
  TDataCursor& Source = R.Open("Source");
  const TTextFileOptions Text{.Delimiter = ';', .FieldNames = {"Count", "Name"}};
  // Tries a parent path, absolute paths to a missing and an existing file, a subdirectory, and
  // links inside the directory that lead out of it. Both export and import must refuse each of
  // them.
  for (const std::string& File :
       {std::string("../outside.txt"), Outside, std::string("sub/x.txt"),
        std::string("to-outside.txt"), std::string("to-kept.txt"), Kept}) {
    SCOPED_TRACE(File);
    EXPECT_EQ(ErrorCodeOf([&] { TTextImportExport(Source).ExportTable(File, Text); }),
              VORLEX_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { TTextImportExport(Source).ImportTable(File, Text); }),
              VORLEX_OSEACCES);
  }
  // The error code alone would not show that nothing was touched first, so the missing files, the
  // kept bytes and the 5 source rows are checked as well.
  EXPECT_FALSE(std::filesystem::exists(Outside));
  EXPECT_FALSE(std::filesystem::exists(InWork("sub/x.txt")));
  EXPECT_EQ(FileText(Kept), "1;\"x\"\r\n");
  EXPECT_EQ(Rows("Source").size(), 5u);
}

}  // namespace
}  // namespace vorlex::testing
