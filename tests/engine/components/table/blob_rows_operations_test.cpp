// The operations that write the records of a table with a memo and a BLOB
// one by one, each over more records than a cursor may hold BLOBs open at
// once (128): the table component's appends and edits, records started as
// copies of the current one (posted, and cancelled), a trigger that writes
// the BLOBs of each new record, and the copy, optimisation, restructuring,
// stream save and load, text export and import, repair and deletes of the
// table. After each, the table it wrote is read back whole and compared
// with the values the test wrote. The run is made on a local database and
// on a server's over the loopback, where each operation is the server's
// (the trigger step runs locally only: a server's trigger is none of the
// test's; the error handler's corrections stay in this process, so its
// step expects what a server then does).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_record.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/table/vorlex_table.h"
#include "platform/data/stream.h"
#include "tests/engine/components/table/place_table_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int RecordCount = 300;
constexpr const char* NotesTable =
    "(id INTEGER, name VARCHAR(20), note MEMO, data BLOB, PRIMARY KEY (id))";

// A record's values, as the test wrote them.
struct TNote {
  std::string Name;
  std::string Note;
  std::string Data;
};

// A memo of up to a few BLOB blocks, and bytes of every value, 0 among them.
std::string NoteText(int Id, const std::string& Mark) {
  return Mark + " note " + std::to_string(Id) +
         std::string(static_cast<std::size_t>(Id % 4) * 400, '-');
}
std::string DataBytes(int Id, const std::string& Mark) {
  std::string Bytes = Mark;
  for (int I = 0; I < 30 + (Id % 7) * 200; ++I) Bytes += static_cast<char>((Id * 31 + I) % 256);
  return Bytes;
}

class BlobRowsOperations : public PlaceTableTest {
 public:
  void TearDown() override {
    Engine()->BeforeInsertTrigger = nullptr;
    PlaceTableTest::TearDown();
  }

  // The rows a table must read back as, in id order: the model's values,
  // with the memo and BLOB left out (NULL) when Blobs is off, and Extra
  // further columns of NULL.
  std::vector<std::string> Expected(bool Blobs = true, int Extra = 0) const {
    std::vector<std::string> Rows;
    for (const auto& [Id, Values] : Model) {
      std::string Row = std::to_string(Id) + "|" + Values.Name + "|" +
                        (Blobs ? Values.Note + "|" + Values.Data : "<null>|<null>");
      for (int I = 0; I < Extra; ++I) Row += "|<null>";
      Rows.push_back(Row);
    }
    return Rows;
  }
  static void Fill(TDataSet& Notes, const TNote& Values) {
    Notes.FieldByName("name")->SetAsString(Values.Name);
    Notes.FieldByName("note")->SetAsString(Values.Note);
    Notes.FieldByName("data")->SetAsString(Values.Data);
  }

  std::map<int, TNote> Model;
  int ExtraColumns = 0;
};

TEST_P(BlobRowsOperations, EachWritesEveryRecordWhole) {
  Serve({});
  Run(std::string("CREATE TABLE notes ") + NotesTable);
  auto Notes = Table("notes");

  struct TOperation {
    const char* Name;
    std::function<void()> Run;
    // The table read back afterwards and whether its memo and BLOB are
    // kept (an import leaves them NULL).
    const char* Check = "notes";
    bool Blobs = true;
    // A trigger that changes the record written runs in this process: a
    // server's trigger is none of the test's.
    bool LocalOnly = false;
  };
  // A server's text files lie beside its tables.
  const std::string File = OnServer() ? "notes.txt" : Directory.Path() + "/notes.txt";
  const std::vector<TOperation> Operations = {
      {"appends",
       [&] {
         Notes->Open();
         for (int Id = 1; Id <= RecordCount; ++Id) {
           Model[Id] = {"n" + std::to_string(Id), NoteText(Id, "first"), DataBytes(Id, "first")};
           Notes->Append();
           Notes->FieldByName("id")->SetAsInteger(Id);
           Fill(*Notes, Model[Id]);
           Notes->Post();
         }
       }},
      {"edits",
       [&] {
         for (Notes->First(); !Notes->Eof(); Notes->Next()) {
           const int Id = Notes->FieldByName("id")->AsInteger();
           Model[Id].Note = NoteText(Id, "edited");
           Model[Id].Data = DataBytes(Id, "edited");
           Notes->Edit();
           Fill(*Notes, Model[Id]);
           Notes->Post();
         }
       }},
      // Every other copy's memo is read and its BLOB written anew before
      // the post.
      {"records started as copies",
       [&] {
         Notes->SetCopyOnAppend(true);
         for (int Id = 1; Id <= RecordCount; ++Id) {
           ASSERT_TRUE(Notes->Locate("id", Variant(Id), {}));
           Notes->Insert();
           Notes->FieldByName("id")->SetAsInteger(Id + 1000);
           Model[Id + 1000] = Model[Id];
           if (Id % 2 == 0) {
             EXPECT_EQ(Notes->FieldByName("note")->AsString(), Model[Id].Note);
             Model[Id + 1000].Data = DataBytes(Id, "copied");
             Notes->FieldByName("data")->SetAsString(Model[Id + 1000].Data);
           }
           Notes->Post();
         }
       }},
      {"copies cancelled",
       [&] {
         for (int Id = 1; Id <= RecordCount; ++Id) {
           ASSERT_TRUE(Notes->Locate("id", Variant(Id), {}));
           Notes->Insert();
           Notes->Cancel();
         }
         Notes->SetCopyOnAppend(false);
       }},
      // Each cached change meets a record changed since the cache was
      // filled; the error handler gives it a new memo and has it tried
      // again, over the other change. A server is told only the answer:
      // it tries the change as it was sent, meets the other change again
      // and asks once more, and the handler then skips the record, which
      // keeps the other change and its memo.
      {"cached updates corrected by the error handler",
       [&] {
         Notes->BeginCachedUpdates();
         for (Notes->First(); !Notes->Eof(); Notes->Next()) {
           const int Id = Notes->FieldByName("id")->AsInteger();
           if (Id > RecordCount) continue;
           Notes->Edit();
           Notes->FieldByName("note")->SetAsString(NoteText(Id, "cached"));
           Notes->Post();
         }
         Run("UPDATE notes SET name = 'changed' WHERE id <= " + std::to_string(RecordCount));
         std::map<int, int> Asked;
         Notes->OnCachedUpdateError = [&](TObject*, TVORLEXRecord* Record, const std::exception&,
                                          TUpdateType, TUpdateAction& Action) {
           const int Id = Record->FieldValues("id").AsInteger();
           EXPECT_EQ(Record->FieldByName("name")->OldValue().AsString(), "changed") << Id;
           if (++Asked[Id] > 1) {
             Action = uaSkip;
             return;
           }
           Record->SetFieldValues("note", Variant(NoteText(Id, "corrected")));
           Action = uaRetry;
         };
         Notes->ApplyCachedUpdates();
         Notes->OnCachedUpdateError = nullptr;
         ASSERT_EQ(Asked.size(), static_cast<std::size_t>(RecordCount));
         for (const auto& [Id, Times] : Asked) {
           EXPECT_EQ(Times, OnServer() ? 2 : 1) << Id;
           if (OnServer())
             Model[Id].Name = "changed";
           else
             Model[Id].Note = NoteText(Id, "corrected");
         }
       },
       "notes"},
      // The table writes no BLOB of these records: the trigger writes both.
      {"a trigger writing each new record's BLOBs",
       [&] {
         Engine()->BeforeInsertTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*,
                                             const std::string&, TVORLEXRecord* Record) {
           const int Id = Record->FieldValues("id").AsInteger();
           Record->SetFieldValues("note", Variant(NoteText(Id, "trigger")));
           Record->SetFieldValues("data", Variant(DataBytes(Id, "trigger")));
         };
         for (int Id = 2001; Id <= 2000 + RecordCount; ++Id) {
           Model[Id] = {"t" + std::to_string(Id), NoteText(Id, "trigger"),
                        DataBytes(Id, "trigger")};
           Notes->Append();
           Notes->FieldByName("id")->SetAsInteger(Id);
           Notes->FieldByName("name")->SetAsString(Model[Id].Name);
           Notes->Post();
         }
         Engine()->BeforeInsertTrigger = nullptr;
       },
       "notes", true, true},
      {"copy", [&] { Notes->CopyTable("", "copied"); }, "copied"},
      {"optimise",
       [&] {
         Notes->Close();
         Notes->OptimizeTable();
       }},
      {"restructure",
       [&] {
         Run("ALTER TABLE notes ADD extra INTEGER");
         ++ExtraColumns;
       }},
      {"stream save and load",
       [&] {
         TMemoryStream Stream;
         Notes->Open();
         Notes->SaveToStream(Stream);
         Notes->Close();
         Run(
             std::string("CREATE TABLE loaded (id INTEGER, name VARCHAR(20), note MEMO, data "
                         "BLOB, extra INTEGER, PRIMARY KEY (id))"));
         Stream.SetPosition(0);
         Table("loaded")->LoadFromStream(Stream);
       },
       "loaded"},
      {"export and import",
       [&] {
         Notes->ExportTable(File, ',', true, nullptr, "", "", '.');
         Run(
             std::string("CREATE TABLE imported (id INTEGER, name VARCHAR(20), note MEMO, data "
                         "BLOB, extra INTEGER, PRIMARY KEY (id))"));
         Table("imported")->ImportTable(File, ',', true, nullptr, "", "", '.');
       },
       "imported", false},
      {"repair", [&] { Notes->RepairTable(true); }},
      {"deletes",
       [&] {
         Notes->Open();
         while (!Notes->IsEmpty()) Notes->Delete();
         Model.clear();
       }},
  };
  for (const TOperation& Operation : Operations) {
    SCOPED_TRACE(Operation.Name);
    if (Operation.LocalOnly && OnServer()) continue;
    try {
      Operation.Run();
    } catch (const std::exception& Failure) {
      FAIL() << Failure.what();
    }
    EXPECT_EQ(Read(Operation.Check), Expected(Operation.Blobs, ExtraColumns));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, BlobRowsOperations, ::testing::Values(false, true),
                         PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
