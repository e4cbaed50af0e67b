// A remote cursor's table-level work against the database server on
// loopback, with the same work on a local twin of the table as the truth:
// each operation runs on "Posts" of the server's database "Work" through a
// real client and on "Posts" of a second directory through a local session;
// afterwards both tables hold the same definitions and records, and the
// callbacks saw the same log lines, data-loss questions and errors. Rights
// and names that would leave the database are refused by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/alter/alter_request.h"
#include "engine/cursor/copy/table_copy.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/repair/repair_options.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/upgrade/table_upgrade.h"
#include "engine/cursor/wire/table_wire.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/datafile/data_header.h"
#include "tests/engine/cursor/upgrade/legacy_table_writer.h"
#include "tests/engine/cursor/wire/server/server_cursor_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

// What the callbacks of one side saw, and the answers they give to
// data-loss questions (Continue once they run out).
struct TSeen {
  // One string per event, in the order the callbacks and the piece of work push them, so comparing
  // two of these lists also compares the order of events.
  std::vector<std::string> Lines;
  // Each pair is (Continue, StopAsking). OnDataLost takes them from the front, so the list shrinks
  // as questions come in.
  std::vector<std::pair<bool, bool>> Answers;
};

// A log line without the time it names.
std::string WithoutTime(const std::string& Line) {
  // Both sides run at different moments, so a line is cut at its first " at ": "Done at 10:15"
  // becomes "Done at <time>". Whatever follows the time is dropped too and so is not compared.
  const std::size_t At = Line.find(" at ");
  return At == std::string::npos ? Line : Line.substr(0, At) + " at <time>";
}

// Seen is the address of a TSeen passed as an integer, the way Exclusive registers it. That TSeen
// must therefore outlive the cursor that calls back.
bool OnLog(std::intptr_t Seen, const std::string& Line) {
  reinterpret_cast<TSeen*>(Seen)->Lines.push_back("log " + WithoutTime(Line));
  return true;
}

// The question is recorded before it is answered, so a refused one is counted as well. With no
// answers left, Continue and StopAsking keep the values the caller passed in.
bool OnDataLost(std::intptr_t Data, std::uint8_t Cause, const std::string& Context, bool& Continue,
                bool& StopAsking) {
  auto& Seen = *reinterpret_cast<TSeen*>(Data);
  Seen.Lines.push_back("lost " + std::to_string(Cause) + " " + Context);
  if (!Seen.Answers.empty()) {
    Continue = Seen.Answers.front().first;
    StopAsking = Seen.Answers.front().second;
    Seen.Answers.erase(Seen.Answers.begin());
  }
  return true;
}

bool OnProgress(std::intptr_t Seen, std::uint16_t Percent) {
  // Only the end is the same on both sides: a server reports in its own steps.
  if (Percent == 100) reinterpret_cast<TSeen*>(Seen)->Lines.push_back("progress 100");
  return true;
}

// The fields of "Posts" as new definitions, each naming the field it is.
struct TStructure {
  // FieldPointers hands out addresses into this vector. Change the number of fields before calling
  // it, since growing the vector afterwards could leave the pointers dangling.
  std::vector<TFieldDefinition> Fields;
  // Slot 0 holds the primary index and slots 1 to IndexCount the secondary ones; the full text
  // index has a fixed slot of its own and is not counted.
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::uint8_t IndexCount = 0;

  std::vector<TFieldDefinition*> FieldPointers() {
    std::vector<TFieldDefinition*> Pointers;
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    return Pointers;
  }
  std::array<TIndexDefinition*, IndexSlotCount> Slots() {
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    // The bound is inclusive because slot 0 is not part of IndexCount: with IndexCount 1, slots 0
    // and 1 are filled. Slots beyond that stay null, apart from the full text slot set below.
    for (int Slot = 0; Slot <= IndexCount; ++Slot)
      Slots[static_cast<std::size_t>(Slot)] = &Indexes[static_cast<std::size_t>(Slot)];
    Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
    return Slots;
  }
};

TStructure PostsStructure() {
  TStructure S;
  // Field numbers count from 1, so the field at index 0 gets FieldNo 1. An alter request uses them
  // to tell which existing field a definition stands for, which is why a caller may drop or resize
  // fields but should leave the numbers alone.
  S.Fields = PostTableFields();
  for (std::size_t I = 0; I < S.Fields.size(); ++I)
    S.Fields[I].FieldNo = static_cast<std::uint16_t>(I + 1);
  S.IndexCount = 1;
  S.Indexes[1].Name = "ByCode";
  S.Indexes[1].Unique = 1;
  S.Indexes[1].FieldNumbers[0] = pCode;
  return S;
}

class TableWireTest : public ServerCursorTest {
 protected:
  void SetUp() override {
    ServerCursorTest::SetUp();
    // A skip or a fatal failure in the base SetUp merely returns from that function, so it has to
    // be checked here before the engine is used.
    if (IsSkipped() || HasFatalFailure()) return;
    InstallRemoteTableWire();
    TDataEngine& E = Engine->Engine();
    // One user per right under test, holding all rights but that one: the mask clears the single
    // bit at the right's number, so for number 3 it clears the value 8. EachChangeNeedsItsRight
    // builds the same "Without<number>" name to log in.
    for (const TServerRight Missing : {srRename, srDrop, srDelete}) {
      const std::string User = "Without" + std::to_string(Missing);
      E.AddServerUser(User, "Secret", "", false, 100);
      E.AddServerDatabaseUser("Work", User, AllRights & ~(std::uint32_t{1} << Missing));
    }
    // The directory must exist before a data directory is opened on it. It belongs to the same
    // local session the fixture uses, so both tables are read by the same local code.
    fs::create_directories(TwinPath());
    TwinDatabase = std::make_unique<TDataDirectory>(Local, "Twin", TwinPath() + "/");
    Fill(12);
    // Every third row deleted: slots an optimise leaves out.
    TDataCursor& Writer = OpenLocal("Posts");
    std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
    // Row counts the records fetched, not their positions, so with twelve records the ones at
    // counts 0, 3, 6 and 9 are deleted and eight stay live.
    Writer.SetToBegin();
    for (int Row = 0; Writer.GetNextRecord(Buffer.data()) == 0; ++Row)
      if (Row % 3 == 0) Writer.DeleteRecord(Buffer.data());
    // The local cursors are let go before the files are copied, so that the copy is taken from a
    // table no longer in use here. Writer must not be touched after this line.
    LocalCursors.clear();
    // This copy is the starting point of each run. It lies outside both databases, so no operation
    // under test can change it.
    fs::create_directories(PristinePath());
    for (const char* Extension : {".dat", ".idx"})
      fs::copy_file(WorkPath() + "/Posts" + Extension, PristinePath() + "/Posts" + Extension);
  }
  void TearDown() override {
    // The twin directory was opened on the base fixture's local session, so it has to go before
    // the base class tears that session down.
    TwinDatabase.reset();
    ServerCursorTest::TearDown();
  }

  std::string TwinPath() const { return PathOf("twin"); }
  std::string PristinePath() const { return PathOf("pristine"); }

  // Posts as it was made, in Work and in the twin directory.
  void Twin() {
    // Files left by an earlier run are overwritten, hence the copy option. Posts alone is
    // restored: a table that a run made under another name, such as Moved or Copied, stays in both
    // directories for the runs that follow.
    for (const std::string& Into : {WorkPath(), TwinPath()})
      for (const char* Extension : {".dat", ".idx"})
        fs::copy_file(PristinePath() + "/Posts" + Extension, Into + "/Posts" + Extension,
                      fs::copy_options::overwrite_existing);
  }

  // Everything a table holds that the two sides must agree on: field and
  // index definitions, stop words, and the live records in physical order.
  std::vector<std::string> Contents(TDataDirectory& Database, const std::string& Name) {
    // A missing table gives one line instead of an error, so two sides that both lost the table
    // compare equal, and a side that still has it does not.
    if (!Database.DataTableExists(Name, false, false)) return {"no table " + Name};
    TDataCursor Cursor(&Database, false);
    Cursor.SetTableName(Name);
    Cursor.OpenCursor();
    std::vector<std::string> Out;
    TDataTable& Table = *Cursor.GetTable();
    // Positions count from 1. The definition is copied before it is changed, so blanking the
    // origin leaves the table's own definition as it was.
    for (std::int16_t Pos = 1; Pos <= static_cast<std::int16_t>(Table.GetFieldCount()); ++Pos) {
      // A copied field names the database it came from: a server names it,
      // a local session gives its path.
      TFieldDefinition Field = *Table.GetFieldDefinitionByPos(Pos);
      Field.OriginDatabase.clear();
      // The stored image is compared rather than chosen members, so a difference in any part of
      // the definition that reaches the image shows up.
      TFieldDefinitionImage Image{};
      WriteFieldDefinition(Field, Image.data());
      Out.push_back("field " + std::string(Image.begin(), Image.end()));
    }
    // Slot 0 is the primary index, so the loop runs up to and including the index count.
    for (int Slot = 0; Slot <= Table.GetIndexCount(); ++Slot) {
      TIndexDefinitionImage Image{};
      WriteIndexDefinition(*Table.GetIndexDefinition(Slot), Image.data());
      Out.push_back("index " + std::string(Image.begin(), Image.end()));
    }
    Cursor.GetTextIndexParams();
    const TLocaleStringList& Words = Cursor.GetTextStopWords();
    for (int I = 0; I < Words.Count(); ++I) Out.push_back("stop word " + Words.Strings(I));
    // Physical order does not depend on any index, so the records can be compared even after
    // indexes were dropped or rebuilt. It also shows whether an optimise laid the records out the
    // same way on both sides.
    Cursor.SetIndexPos(PhysicalOrderPosition);
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      Out.push_back("record " + std::string(Buffer.begin(), Buffer.end()));
    Cursor.CloseCursor(false);
    return Out;
  }

  // Runs Work on the twin through the local session and on Work's table
  // through a client logged in as User; the callbacks' lines (and the error
  // each side raised) must agree, and so must the contents of Tables.
  using TWork = std::function<void(TDataDirectory&, TSeen&)>;
  void BothSides(const std::string& What, const TWork& Work,
                 const std::vector<std::string>& Tables = {"Posts"},
                 const std::vector<std::pair<bool, bool>>& Answers = {}) {
    SCOPED_TRACE(What);
    // Both tables go back to the pristine files first, so a run does not depend on what the one
    // before it did to Posts. This comes before the client opens the database.
    Twin();
    const TClient C = Client();
    // Each side gets its own copy of the answers, because OnDataLost uses them up as it goes.
    TSeen Truth{.Lines = {}, .Answers = Answers}, Remote{.Lines = {}, .Answers = Answers};
    // An engine error becomes one more line, so it is compared along with whatever was recorded
    // before it. An exception of another type is not caught here and fails the test.
    const auto Run = [&](TDataDirectory& Database, TSeen& Seen) {
      try {
        Work(Database, Seen);
      } catch (const EVORLEXEngineError& E) {
        Seen.Lines.push_back("error " + std::to_string(E.ErrorCode));
      }
    };
    Run(*TwinDatabase, Truth);
    Run(*C.Database, Remote);
    EXPECT_EQ(Remote.Lines, Truth.Lines);
    // The server's table is read from disk through the local directory, not through the client, so
    // a remote operation that merely reported success would be found out.
    for (const std::string& Table : Tables)
      EXPECT_EQ(Contents(*LocalDatabase, Table), Contents(*TwinDatabase, Table)) << Table;
    C.Session->CloseDataDirectory(C.Database, false);
    C.Session->Logout();
    // The position in this list is the order of the BothSides calls in a test, counted from 0.
    // Adding or moving a run shifts the Answered[n] indexes that the test checks later.
    Answered.push_back(Truth.Lines);
  }

  // The closed or open exclusive cursor of Posts a piece of work runs on,
  // with the recording callbacks.
  static std::unique_ptr<TDataCursor> Exclusive(TDataDirectory& Database, TSeen& Seen, bool Open,
                                                const std::string& Name = "Posts") {
    auto Cursor = std::make_unique<TDataCursor>(&Database, false);
    Cursor->SetTableName(Name);
    // Exclusive use is requested before the cursor is opened, since the flag has to be in place
    // when the table is taken.
    Cursor->Flags().Exclusive = true;
    // The callbacks get Seen back as this integer. A caller that makes its own TSeen must declare
    // it before the cursor, so that the cursor is destroyed first.
    const auto Data = reinterpret_cast<std::intptr_t>(&Seen);
    Cursor->SetLogCallback(Data, OnLog);
    Cursor->SetDataLostCallback(Data, OnDataLost);
    Cursor->SetProgressCallback(Data, OnProgress);
    if (Open) Cursor->OpenCursor();
    return Cursor;
  }

  // The codes an open cursor shows in its current order.
  static void ReadCodes(TDataCursor& Cursor, TSeen& Seen) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    // All codes go into one line, in the order they are read, such as "codes 3 1 2". An empty
    // table gives just "codes".
    std::string Codes = "codes";
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      Codes += " " + std::to_string(PostingTest::ReadOf(Cursor, Buffer.data()).Code);
    Seen.Lines.push_back(Codes);
  }

  // Lives for the whole test, unlike the client's directory, which BothSides opens and closes for
  // each run. A setting changed on it must be put back.
  std::unique_ptr<TDataDirectory> TwinDatabase;
  // The local side's lines of every run, to show that the cases do differ.
  std::vector<std::vector<std::string>> Answered;
};

TEST_F(TableWireTest, CreateEmptyRenameAndDeleteAsLocally) {
  const auto Create = [](TExistingTable Existing, const std::string& Name) {
    // The lambda captures by value because Existing and Name are parameters of Create, which has
    // returned by the time BothSides runs the work.
    return [=](TDataDirectory& Database, TSeen& Seen) {
      auto Cursor = Exclusive(Database, Seen, false, Name);
      TStructure S = PostsStructure();
      TCreateTableRequest Request;
      Request.Table.IndexPageSize = 1020;  // rounded up to 1024
      Request.Table.Description = "made remotely";
      Request.StopWords = std::vector<std::string>{"the", "of", "and"};
      Request.Existing = Existing;
      // The request holds pointers into S, so S and Fields have to stay alive until CreateTable
      // returns.
      auto Fields = S.FieldPointers();
      TTableMaintenance(*Cursor).CreateTable(Request, static_cast<std::uint16_t>(Fields.size()),
                                             Fields.data(), S.IndexCount, S.Slots());
      Seen.Lines.push_back("created, open " + std::to_string(Cursor->GetIsOpen()));
    };
  };
  BothSides("create", Create(TExistingTable::Refuse, "Fresh"), {"Fresh"});
  // Posts is already there and may not be replaced, so the error is the one line recorded; the
  // line after CreateTable is not reached. The code is checked at the end of the test.
  BothSides("create over an existing table", Create(TExistingTable::Refuse, "Posts"));
  BothSides("create replacing a table", Create(TExistingTable::Replace, "Posts"));
  // The cursor stays open while its table is emptied. The count, the end-of-file flag and a fresh
  // read show whether it noticed on each side.
  BothSides("empty", [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, true);
    TTableMaintenance(*Cursor).EmptyTable();
    Seen.Lines.push_back("count " + std::to_string(Cursor->GetRecordCount()) + " eof " +
                         std::to_string(Cursor->GetAtEOF()));
    ReadCodes(*Cursor, Seen);
  });
  // Both names are compared: Posts has to be gone from both directories and Moved has to hold the
  // records.
  BothSides("rename",
            [](TDataDirectory& Database, TSeen& Seen) {
              TTableMaintenance(*Exclusive(Database, Seen, false)).RenameTable("Moved");
            },
            {"Posts", "Moved"});
  // The work pushes no line of its own, so the single line expected in Answered[5] is the error.
  BothSides("rename an open table", [](TDataDirectory& Database, TSeen& Seen) {
    TTableMaintenance(*Exclusive(Database, Seen, true)).RenameTable("Moved");
  });
  BothSides("delete", [](TDataDirectory& Database, TSeen& Seen) {
    TTableMaintenance(*Exclusive(Database, Seen, false)).DeleteTable();
  });
  BothSides("delete a missing table", [](TDataDirectory& Database, TSeen& Seen) {
    TTableMaintenance(*Exclusive(Database, Seen, false, "Nothing")).DeleteTable();
  });
  BothSides("rename and delete a table the database keeps open",
            [](TDataDirectory& Database, TSeen& Seen) {
              // With this set, a table outlives the cursor that opened it, so the rename and the
              // delete meet a table that the directory itself still holds.
              Database.KeepTablesOpen = true;
              const auto Exists = [&](const char* Name) {
                Seen.Lines.push_back(std::string(Name) + " exists " +
                                     std::to_string(Database.DataTableExists(Name, false, false)));
              };
              // A shared cursor's table stays open after the cursor closes.
              const auto Visit = [&](const char* Name) {
                TDataCursor Cursor(&Database, false);
                Cursor.SetTableName(Name);
                Cursor.OpenCursor();
                Cursor.CloseCursor(false);
              };
              // Opens and closes the table so that the directory keeps it. The same is done for
              // Moved before the delete, because the rename gives the table a new name.
              Visit("Posts");
              TTableMaintenance(*Exclusive(Database, Seen, false)).RenameTable("Moved");
              Exists("Posts");
              Exists("Moved");
              Visit("Moved");
              TTableMaintenance(*Exclusive(Database, Seen, false, "Moved")).DeleteTable();
              Exists("Moved");
              // The flag belongs to the directory object, and the twin's outlives this run, so it
              // is reset here.
              Database.KeepTablesOpen = false;
            },
            {"Posts", "Moved"});
  EXPECT_EQ(Answered[1], std::vector<std::string>{"error 13060"});
  EXPECT_EQ(Answered[5].size(), 1u);  // an open table is not renamed
  EXPECT_EQ(Answered[8],
            (std::vector<std::string>{"Posts exists 0", "Moved exists 1", "Moved exists 0"}));
}

TEST_F(TableWireTest, AlterAsksTheSameDataLossQuestions) {
  // Only the description: rewritten in place, nothing asked.
  BothSides("alter in place", [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, false);
    TStructure S = PostsStructure();
    // ByName is listed beside ByCode because Posts has both, as the other tests select either one.
    // Leaving it out would ask for a change of the indexes as well.
    S.IndexCount = 2;
    S.Indexes[2].Name = "ByName";
    S.Indexes[2].FieldNumbers[0] = pName;
    TAlterTableRequest Request;
    Request.Table.IndexPageSize = 1024;
    Request.Table.LastAutoIncID = KeepLastAutoIncID;
    Request.Table.Description = "described";
    auto Fields = S.FieldPointers();
    TTableAlter(*Cursor).AlterTable(Request, static_cast<std::uint16_t>(Fields.size()),
                                    Fields.data(), S.IndexCount, S.Slots());
    // The alter ran on a closed cursor, which is now opened to read the header back. Contents does
    // not compare the description, so this line is what shows that the new text was stored.
    Cursor->OpenCursor();
    TDataHeader Header;
    std::string Password;
    TTableMaintenance(*Cursor).GetDataHeader(Header, Password);
    Seen.Lines.push_back("altered: " + Header.Description);
  });

  // Name cut to 3 characters and Count dropped: both lose data.
  const auto Alter = [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, false);
    TStructure S = PostsStructure();
    // The field at index 1 is Name and the last one is Count. Both changes are made before
    // FieldPointers is called, so the pointers match the final list.
    S.Fields[1].Size = 3;
    S.Fields.pop_back();
    TAlterTableRequest Request;
    Request.Table.IndexPageSize = 1024;
    Request.Table.LastAutoIncID = KeepLastAutoIncID;
    auto Fields = S.FieldPointers();
    TTableAlter(*Cursor).AlterTable(Request, static_cast<std::uint16_t>(Fields.size()),
                                    Fields.data(), S.IndexCount, S.Slots());
    // Reached if the alter was not broken off, so the last line tells a finished alter from a
    // stopped one.
    Seen.Lines.push_back("altered");
  };
  // No answers are given, so each question keeps the caller's own choice and all the questions get
  // asked.
  BothSides("alter, every loss accepted", Alter);
  // The one answer says to go on and to stop asking, so a single question is recorded even though
  // more data is lost.
  BothSides("alter, asking stopped at the first", Alter, {"Posts"}, {{true, true}});
  // The first answer goes on and keeps asking, and the second refuses, so there are exactly two
  // questions. The contents check then shows that both sides left the table in the same state.
  BothSides("alter stopped", Alter, {"Posts"}, {{true, false}, {false, false}});
  const auto Questions = [&](std::size_t Run) {
    return std::count_if(Answered[Run].begin(), Answered[Run].end(),
                         [](const std::string& Line) { return Line.starts_with("lost "); });
  };
  EXPECT_EQ(Questions(0), 0);
  // More than two questions here prove that the counts of 1 and 2 below come from the answers and
  // not from a lack of losses.
  EXPECT_GT(Questions(1), 2);
  EXPECT_EQ(Questions(2), 1);
  EXPECT_EQ(Questions(3), 2);
}

TEST_F(TableWireTest, VerifyRepairOptimiseAndCopyAsLocally) {
  const auto Repair = [](TRepairMode Mode) {
    return [=](TDataDirectory& Database, TSeen& Seen) {
      auto Cursor = Exclusive(Database, Seen, false);
      // The repair runs on a closed cursor and returns a flag; it is recorded next to the log
      // lines, so both the verdict and the way to it have to agree.
      const bool Result = TTableRepair(*Cursor).RepairTable({.Mode = Mode, .WantsLog = true});
      Seen.Lines.push_back("result " + std::to_string(Result));
    };
  };
  BothSides("verify a sound table", Repair(TRepairMode::Verify));
  // Contents reads in physical order, so this compares how the records were rearranged by name and
  // that the deleted slots are gone on both sides.
  BothSides("optimise by name", [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, false);
    TTableCopy(*Cursor).OptimizeTable({.IndexName = "ByName", .OldFiles = TReplacedFiles::Delete});
    Seen.Lines.push_back("optimised");
  });
  BothSides("optimise by a missing index", [](TDataDirectory& Database, TSeen& Seen) {
    TTableCopy(*Exclusive(Database, Seen, false)).OptimizeTable({.IndexName = "Nothing"});
  });
  // The source cursor stands on ByName during the copy. Its end-of-file flag and a read afterwards
  // show whether copying left the same position and order on both sides.
  BothSides("copy",
            [](TDataDirectory& Database, TSeen& Seen) {
              auto Cursor = Exclusive(Database, Seen, true);
              Cursor->SetIndexName("ByName");
              TTableCopy(*Cursor).CopyTable({.DestTableName = "Copied", .CopyIndexes = true});
              Seen.Lines.push_back("eof " + std::to_string(Cursor->GetAtEOF()));
              ReadCodes(*Cursor, Seen);
            },
            {"Posts", "Copied"});
  BothSides("copy without indexes",
            [](TDataDirectory& Database, TSeen& Seen) {
              TTableCopy(*Exclusive(Database, Seen, true))
                  .CopyTable({.DestTableName = "Bare", .CopyIndexes = false});
            },
            {"Bare"});

  // Index pages overwritten: the indexes no longer match the records.
  {
    // The damage goes into the pristine copy, from which each later run takes its files, so both
    // sides meet identical damage. Runs that need a sound table must come before this block.
    const std::string Index = PristinePath() + "/Posts.idx";
    std::vector<std::uint8_t> Bytes = ReadFileBytes(Index);
    // The last 1000 bytes are overwritten. The size check keeps the subtraction from wrapping and
    // leaves more than 1000 bytes at the start of the file as they were.
    ASSERT_GT(Bytes.size(), 2000u);
    for (std::size_t At = Bytes.size() - 1000; At < Bytes.size(); ++At) Bytes[At] = 0x5A;
    testing::WriteFileBytes(Index, Bytes);
  }
  BothSides("verify a damaged table", Repair(TRepairMode::Verify));
  BothSides("repair", Repair(TRepairMode::Repair));
  // Run 5 is the damaged table and run 0 the sound one. Without this check, two sides that both
  // overlooked the damage would still agree.
  EXPECT_NE(Answered[5], Answered[0]);
}

TEST_F(TableWireTest, AClosedCursorReadsItsTablesDataHeaderWhereTheTableLies) {
  const auto Read = [](TDataDirectory& Database, TSeen& Seen) {
    // The error is caught inside the loop, so the missing table adds its own line and does not
    // hide the header read for Posts.
    for (const char* Name : {"Posts", "Missing"}) {
      try {
        auto Cursor = Exclusive(Database, Seen, false, Name);
        TDataHeader Header;
        // The password starts with a value, so a side that sets it and a side that leaves it alone
        // give different lines.
        std::string Password = "stale";
        TTableMaintenance(*Cursor).GetDataHeader(Header, Password);
        TTableFileHeaderImage Image{};
        WriteDataHeader(Header, Image.data());
        Seen.Lines.push_back("header " + std::string(Image.begin(), Image.end()) + " password '" +
                             Password + "'");
      } catch (const EVORLEXEngineError& E) {
        Seen.Lines.push_back(std::string(Name) + " error " + std::to_string(E.ErrorCode));
      }
    }
  };
  BothSides("the data header of a closed cursor", Read);
  // One line for Posts and one for Missing; a log line or an error that ended the loop early would
  // change the count.
  EXPECT_EQ(Answered.back().size(), 2u);
}

TEST_F(TableWireTest, UpgradeAsLocally) {
  TOldTable Old;
  Old.Version = 4;
  Old.Records = SampleOldRecords();
  // The same old table is written into both directories by hand, since Twin restores only Posts.
  // That is also why this test runs the two sides itself instead of through BothSides.
  WriteOldTable(WorkPath() + "/Old", Old);
  WriteOldTable(TwinPath() + "/Old", Old);
  const auto Upgrade = [](TDataDirectory& Database, TSeen& Seen) {
    TTableUpgrade(*Exclusive(Database, Seen, false, "Old")).UpgradeTable({});
  };
  SCOPED_TRACE("upgrade");
  const TClient C = Client();
  TSeen Truth, Remote;
  Upgrade(*TwinDatabase, Truth);
  Upgrade(*C.Database, Remote);
  EXPECT_EQ(Remote.Lines, Truth.Lines);
  // At least two lines are expected from a real upgrade, against exactly one for the second call,
  // so the two outcomes can be told apart.
  EXPECT_GE(Truth.Lines.size(), 2u);
  EXPECT_EQ(Contents(*LocalDatabase, "Old"), Contents(*TwinDatabase, "Old"));
  // A current table is left alone, and says so.
  Truth.Lines.clear();
  Upgrade(*TwinDatabase, Truth);
  // The assignment empties Remote and yields a reference to it, so the lines of the first upgrade
  // are gone before the second one records its own.
  Upgrade(*C.Database, Remote = {});
  EXPECT_EQ(Remote.Lines, Truth.Lines);
  EXPECT_EQ(Truth.Lines.size(), 1u);
  C.Session->CloseDataDirectory(C.Database, false);
  C.Session->Logout();
}

TEST_F(TableWireTest, IndexesAddedAndDroppedAsLocally) {
  const auto Secondary = [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, true);
    // An order is selected before the index is added. The first read shows whether the cursor
    // keeps it, and the second reads through the new index.
    Cursor->SetIndexName("ByName");
    TIndexDefinition Definition;
    Definition.Name = "ByCount";
    Definition.FieldNumbers[0] = pCount;
    // Count is null in each row, so Code, the second field, decides the order of the new index.
    Definition.FieldNumbers[1] = pCode;
    Definition.Descending = 1;
    TIndexManagement(*Cursor).AddSecondaryIndex(Definition,
                                                {.WantDataLost = true, .WantProgress = true});
    ReadCodes(*Cursor, Seen);
    Cursor->SetIndexName("ByCount");
    ReadCodes(*Cursor, Seen);
  };
  BothSides("add a secondary index", Secondary);
  // A unique primary index over Count, which every row leaves null: each row
  // after the first violates it.
  const auto Primary = [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, true);
    TIndexDefinition Definition;
    Definition.FieldNumbers[0] = pCount;
    Definition.Unique = 1;
    TIndexManagement(*Cursor).AddPrimaryIndex(Definition,
                                              {.WantDataLost = true, .WantProgress = true});
    ReadCodes(*Cursor, Seen);
  };
  // The first answer accepts the loss and keeps asking; for the later duplicates there is no
  // answer left, so the caller's choice stands.
  BothSides("add a primary index, duplicates removed", Primary, {"Posts"}, {{true, false}});
  // The first duplicate is accepted and the second refused, so the work stops partway. Both sides
  // must then hold the same records and indexes.
  BothSides("add a primary index, stopped", Primary, {"Posts"}, {{true, false}, {false, false}});
  BothSides("add a primary index, unasked", [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, true);
    TIndexDefinition Definition;
    Definition.FieldNumbers[0] = pCount;
    Definition.Unique = 1;
    // Locally nothing answers either.
    Cursor->SetDataLostCallback(0, nullptr);
    TIndexManagement(*Cursor).AddPrimaryIndex(Definition, {});
  });
  // Shows that duplicates were in fact reported in run 1, so the agreement of the two sides is not
  // that of two empty lists.
  EXPECT_GT(Answered[1].size(), 2u);
  EXPECT_EQ(Answered[3], std::vector<std::string>{"error 9729"});

  BothSides("drop an index", [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, true);
    Cursor->SetIndexName("ByName");
    // The index is dropped while the cursor is ordered by it, so the read that follows shows the
    // order the cursor falls back to. The name is in lower case, so both sides must also treat
    // letter case alike.
    TIndexManagement(*Cursor).DeleteIndex("byname");
    ReadCodes(*Cursor, Seen);
    // Comes last because an error ends the work; the codes read before it are already recorded.
    TIndexManagement(*Cursor).DeleteIndex("Nothing");
  });
  BothSides("drop every index", [](TDataDirectory& Database, TSeen& Seen) {
    auto Cursor = Exclusive(Database, Seen, true);
    // The cursor stands on one of the indexes that are about to go, so the read afterwards has to
    // find another order.
    Cursor->SetIndexName("ByCode");
    TIndexManagement(*Cursor).DeleteAllIndexes();
    ReadCodes(*Cursor, Seen);
  });
}

TEST_F(TableWireTest, EachChangeNeedsItsRight) {
  const struct {
    TServerRight Missing;
    std::function<void(TDataDirectory&)> Work;
  } Cases[] = {
      {srRename,
       [](TDataDirectory& Database) {
         // The lines are not checked here; Exclusive just needs a TSeen, and it is declared first
         // so that it outlives the temporary cursor.
         TSeen Seen;
         TTableMaintenance(*Exclusive(Database, Seen, false)).RenameTable("Moved");
       }},
      {srDrop,
       [](TDataDirectory& Database) {
         TSeen Seen;
         TTableMaintenance(*Exclusive(Database, Seen, false)).DeleteTable();
       }},
      {srDelete,
       [](TDataDirectory& Database) {
         TSeen Seen;
         // Emptying works on an open cursor, so this user must still be able to open the table.
         // The missing delete right is what has to stop the change.
         TTableMaintenance(*Exclusive(Database, Seen, true)).EmptyTable();
       }},
  };
  // Taken once for all cases: a refused change must leave the table as it was, so each case also
  // starts from this state.
  const std::vector<std::string> Before = Contents(*LocalDatabase, "Posts");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.Missing));
    TClient C;
    // The login is done by hand because each case needs the user that lacks its right, as SetUp
    // named it.
    C.Session = NewClient("Without" + std::to_string(Case.Missing));
    C.Session->Connect();
    C.Session->Login();
    C.Database = C.Session->OpenDataDirectory("Work", "", false, false, false);
    try {
      Case.Work(*C.Database);
      // This adds a failure without throwing, so the contents are still compared and the session
      // is still closed.
      ADD_FAILURE() << "no refusal";
    } catch (const EVORLEXEngineError& E) {
      EXPECT_EQ(E.ErrorCode, VORLEX_REMOTENOTAUTH);
    }
    EXPECT_EQ(Contents(*LocalDatabase, "Posts"), Before);
    EXPECT_EQ(Contents(*LocalDatabase, "Moved"), std::vector<std::string>{"no table Moved"});
    C.Session->CloseDataDirectory(C.Database, false);
    C.Session->Logout();
  }
}

TEST_F(TableWireTest, NamesLeavingTheDatabaseAreRefused) {
  const TClient C = Client();
  const std::vector<std::string> Before = Contents(*LocalDatabase, "Posts");
  // A closed exclusive cursor without callbacks. It uses the client's directory, so the work done
  // through it goes to the server.
  const auto Closed = [&](const std::string& Name) {
    auto Cursor = std::make_unique<TDataCursor>(C.Database, false);
    Cursor->SetTableName(Name);
    Cursor->Flags().Exclusive = true;
    return Cursor;
  };
  // The exact code is checked, so an operation that fails for some other reason does not pass as a
  // refusal.
  const auto Refused = [](const std::string& What, const std::function<void()>& Work) {
    try {
      Work();
      ADD_FAILURE() << What << ": no refusal";
    } catch (const EVORLEXEngineError& E) {
      EXPECT_EQ(E.ErrorCode, VORLEX_OSEACCES) << What;
    }
  };
  // One name climbs out of the database directory and the other goes down into a subdirectory.
  for (const std::string Name : {"../x", "a/b"}) {
    SCOPED_TRACE(Name);
    // Names the server is handed as they stand.
    Refused("rename to", [&] { TTableMaintenance(*Closed("Posts")).RenameTable(Name); });
    Refused("copy to", [&] { TTableCopy(*Closed("Posts")).CopyTable({.DestTableName = Name}); });
    // A cursor keeps only the last part of a table name: every request that
    // names its table stays in the database, whatever it answers.
    EXPECT_EQ(Closed(Name)->GetTableName(), Name == "../x" ? "x" : "b");
    // The order matters: the table is created first so that the later requests have something to
    // work on, then renamed to Moved and deleted, which clears the way for the second name.
    const std::function<void()> Named[] = {
        [&] {
          TStructure S = PostsStructure();
          auto Fields = S.FieldPointers();
          TTableMaintenance(*Closed(Name))
              .CreateTable({.Existing = TExistingTable::Replace},
                           static_cast<std::uint16_t>(Fields.size()), Fields.data(), S.IndexCount,
                           S.Slots());
        },
        [&] {
          TStructure S = PostsStructure();
          auto Fields = S.FieldPointers();
          TAlterTableRequest Request;
          Request.Table.IndexPageSize = 1024;
          TTableAlter(*Closed(Name))
              .AlterTable(Request, static_cast<std::uint16_t>(Fields.size()), Fields.data(),
                          S.IndexCount, S.Slots());
        },
        [&] { TTableRepair(*Closed(Name)).RepairTable({.Mode = TRepairMode::Repair}); },
        [&] { TTableUpgrade(*Closed(Name)).UpgradeTable({}); },
        [&] { TTableCopy(*Closed(Name)).OptimizeTable({}); },
        [&] { TTableMaintenance(*Closed(Name)).RenameTable("Moved"); },
        [&] { TTableMaintenance(*Closed("Moved")).DeleteTable(); },
    };
    // Errors are ignored here, because what counts is where files end up. The checks after the
    // loop look at that.
    for (const auto& Work : Named) {
      try {
        Work();
      } catch (const EVORLEXEngineError&) {
      }
    }
  }
  EXPECT_EQ(Contents(*LocalDatabase, "Posts"), Before);
  // These paths lie directly under the test's own root, beside the twin directory, where a name
  // that climbed out of the database would leave its files.
  for (const char* Outside : {"x.dat", "x.idx", "b.dat", "Moved.dat"})
    EXPECT_FALSE(fs::exists(PathOf(Outside))) << Outside;
  EXPECT_FALSE(fs::exists(WorkPath() + "/a")) << "a directory a/ in the database";
  C.Session->CloseDataDirectory(C.Database, false);
  C.Session->Logout();
}

}  // namespace
}  // namespace vorlex::testing
