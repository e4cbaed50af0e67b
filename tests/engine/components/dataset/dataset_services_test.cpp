// The dataset's services on a real table: new records copied from the
// current one, delimited text that Python's csv module reads and writes,
// table streams, update objects, and cached updates whose results the
// table (and another process) holds only once they are applied.

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/components/dataset/vorlex_record.h"
#include "engine/components/dataset/vorlex_update_object.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "platform/data/data_errors.h"
#include "platform/data/strings.h"
#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {

namespace {

// Lifts the four export, import and stream members of the base to public, so the tests can call
// them with a cursor of their choosing. They are needed because TPeopleDataSet overrides
// ImportTable, ExportTable and the two stream methods with empty bodies, so those would move no
// rows.
class TServiceDataSet : public TPeopleDataSet {
 public:
  using TPeopleDataSet::TPeopleDataSet;
  using TVORLEXDataSet::ExportData;
  using TVORLEXDataSet::ImportData;
  using TVORLEXDataSet::LoadDataFromStream;
  using TVORLEXDataSet::SaveDataToStream;
};

// A bare link between dataset and update object: SetDataSet stores a pointer it does not own and
// GetDataSet returns it, so a test can see when a dataset attaches, replaces or clears the link.
// Apply does nothing, as no test here applies an update through it.
class TTestUpdateObject : public TVORLEXDataSetUpdateObject {
 public:
  TTestUpdateObject() : TVORLEXDataSetUpdateObject(nullptr) {}
  TVORLEXDataSet* GetDataSet() const override { return FDataSet; }
  void SetDataSet(TVORLEXDataSet* DataSet) override { FDataSet = DataSet; }
  void Apply(TUpdateKind) override {}

 private:
  TVORLEXDataSet* FDataSet = nullptr;
};

// Runs a Python script; its standard output.
std::string Python(const std::string& Script) {
  // The shell takes the script between single quotes, so a script must hold no single quote
  // itself. The callers write Python strings with double quotes and spell a quote inside a value
  // as \x22.
  const std::string Command = "python3 -c '" + Script + "'";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  // Without a pipe the result is empty text, which a caller comparing the output sees as a
  // mismatch.
  if (Pipe == nullptr) return {};
  std::string Output;
  // Output is collected in blocks of up to 4096 bytes. Appending by the count read keeps a short
  // last block exact, and a count of zero ends the loop.
  char Chunk[4096];
  while (std::size_t Read = std::fread(Chunk, 1, sizeof Chunk, Pipe)) Output.append(Chunk, Read);
  ::pclose(Pipe);
  return Output;
}

// Four decimals, the same format the export test's Python script uses, so both sides turn equal
// amounts into equal text: 2.5 gives "2.5000".
std::string Fixed(double Value) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.4f", Value);
  return Text;
}

// The order of the names is the order of the columns in the text file. The caller owns the list
// and passes a bare pointer on, so it must keep the result alive for the whole call.
std::unique_ptr<TStringList> Names(std::initializer_list<const char*> Items) {
  auto List = std::make_unique<TStringList>();
  for (const char* Item : Items) List->Add(Item);
  return List;
}

// Walks the dataset from First to Eof, so the result holds the rows that the range and filter in
// force let through, in the dataset's order. The walk leaves the dataset at its end; a test that
// needs a certain record must locate it again.
std::vector<std::int32_t> IDs(TDataSet& DataSet) {
  std::vector<std::int32_t> Result;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
    Result.push_back(DataSet.FieldByName("id")->AsInteger());
  return Result;
}

class DataSetServicesTest : public DataSetTest {
 public:
  // The dataset keeps the bare directory pointer from Handle(), so it must be destroyed before
  // TearDown resets Database. A local variable in the test body meets that, since the body ends
  // before TearDown runs.
  std::unique_ptr<TServiceDataSet> Open() {
    auto DataSet = std::make_unique<TServiceDataSet>(Handle());
    DataSet->Open();
    return DataSet;
  }
  std::string FilePath(const char* Name) const { return Directory.Path() + "/" + Name; }
};

TEST_F(DataSetServicesTest, CopyOnAppendStartsANewRecordFromTheCurrentOne) {
  auto DataSet = Open();
  // PersonRow counts from 0 while the keys count from 1, so key 15 is compared with PersonRow(14)
  // below.
  ASSERT_TRUE(DataSet->Locate("id", Variant(15), {}));
  // Must be set before Insert, because the new record is filled when the insert starts.
  DataSet->SetCopyOnAppend(true);
  DataSet->Insert();
  EXPECT_EQ(PersonOf(*DataSet).Name, PersonRow(14).Name);
  EXPECT_EQ(DataSet->FieldByName("amount")->AsFloat(), PersonRow(14).Amount);
  EXPECT_EQ(DataSet->FieldByName("notes")->AsString(), PersonRow(14).Notes);
  // The copied value is also the field's old value, so the copy counts as the new record's
  // starting state and not as an edit made to it.
  EXPECT_EQ(DataSet->FieldByName("name")->OldValue().AsString(), *PersonRow(14).Name);
  // Drops the copied record unposted. The row count at the end relies on both inserts being
  // cancelled.
  DataSet->Cancel();

  DataSet->SetCopyOnAppend(false);
  DataSet->Insert();
  // With the option off the new record starts with null fields, even though a record was current
  // when Insert was called.
  EXPECT_TRUE(DataSet->FieldByName("name")->IsNull());
  EXPECT_TRUE(DataSet->FieldByName("id")->IsNull());
  DataSet->Cancel();
  EXPECT_EQ(ReadPeople(Handle()).size(), static_cast<std::size_t>(RowCount));
}

TEST_F(DataSetServicesTest, ExportsReadByPythonsCsvModuleGiveTheSameValues) {
  auto DataSet = Open();
  const std::string File = FilePath("people.csv");
  int Progress = 0;
  // The handler only counts its calls. The test asks for at least one and leaves open how many an
  // export of 2000 rows makes.
  DataSet->OnExportProgress = [&](TObject*, std::uint16_t) { ++Progress; };
  const auto Fields = Names({"id", "name", "amount"});
  // The flag after the delimiter asks for a heading row, which the script reads back as rows[0].
  // The last argument is the decimal separator; it must differ from the comma between the fields,
  // or float() could not read the amount.
  DataSet->ExportData(DataSet->Handle(), File, ',', true, Fields.get(), "yyyy-mm-dd", "hh:mm:ss",
                      '.');
  EXPECT_GT(Progress, 0);
  // newline="" hands the line ends to the csv module untouched. The amounts are parsed and printed
  // again with four decimals, so the test compares values and not the digits the export chose to
  // write.
  const std::string Seen = Python(
      "import csv\n"
      "rows = list(csv.reader(open(\"" +
      File +
      "\", newline=\"\")))\n"
      "print(\"|\".join(rows[0]))\n"
      "for r in rows[1:]: print(r[0] + \"|\" + r[1] + \"|\" + \"%.4f\" % float(r[2]))\n");
  // The expected text is built from rows read by a bare cursor, not through the dataset under
  // test. A null name is expected as an empty field, since delimited text has no other sign for it
  // here.
  std::string Expected = "id|name|amount\n";
  for (const TPerson& Row : ReadPeople(Handle()))
    Expected +=
        std::to_string(Row.ID) + "|" + Row.Name.value_or("") + "|" + Fixed(Row.Amount) + "\n";
  EXPECT_EQ(Seen, Expected);
}

TEST_F(DataSetServicesTest, FilesPythonWritesImportAndUnknownListedFieldsAreSkipped) {
  auto DataSet = Open();
  const std::string File = FilePath("incoming.csv");
  // QUOTE_NONNUMERIC quotes the strings and leaves the numbers bare, so the first line reads
  // 5001,"O""Brien, Jr",7,2.5. It puts a doubled quote and a comma inside one field, both of which
  // the import must take as part of the name.
  Python(
      "import csv\n"
      "w = csv.writer(open(\"" +
      File +
      "\", \"w\", newline=\"\"), "
      "quoting=csv.QUOTE_NONNUMERIC, lineterminator=\"\\r\\n\")\n"
      "w.writerow([5001, \"O\\x22Brien, Jr\", 7, 2.5])\n"
      "w.writerow([5002, \"plain\", 8, -1.25])\n");
  // The third column names no field of the table: it is left out.
  const auto Fields = Names({"id", "name", "nosuch", "amount"});
  // The flag is false because the file has no heading row: both lines are data, and 2000 rows
  // become 2002.
  DataSet->ImportData(DataSet->Handle(), File, ',', false, Fields.get(), "yyyy-mm-dd", "hh:mm:ss",
                      '.');
  EXPECT_EQ(DataSet->RecordCount(), RowCount + 2);
  const std::vector<TPerson> Rows = ReadPeople(Handle());
  ASSERT_EQ(Rows.size(), static_cast<std::size_t>(RowCount + 2));
  // The table held rows 0 to 1999, so the imported ones stand at indexes 2000 and 2001.
  EXPECT_EQ(Rows[RowCount].ID, 5001);
  EXPECT_EQ(Rows[RowCount].Name, "O\"Brien, Jr");
  // Shows that the value under "nosuch" was consumed along with its name. Had the name alone been
  // dropped, the amount would have been read from the third column as 7.
  EXPECT_EQ(Rows[RowCount].Amount, 2.5);
  EXPECT_EQ(Rows[RowCount + 1].Name, "plain");
  EXPECT_EQ(Rows[RowCount + 1].Amount, -1.25);
}

TEST_F(DataSetServicesTest, FieldListsNamingUnknownOrTooManyFieldsAreRefused) {
  auto DataSet = Open();
  const std::string File = FilePath("never.csv");
  const auto Unknown = Names({"id", "nosuch"});
  // An unknown name in an export is an error, while the import above skips it: a file may carry
  // extra columns, but an export has no value to write for one.
  try {
    DataSet->ExportData(DataSet->Handle(), File, ',', true, Unknown.get(), "yyyy-mm-dd", "hh:mm:ss",
                        '.');
    ADD_FAILURE() << "an unknown field was exported";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, 9985);
  }
  // The field list is checked before the file is created, so a refused export leaves no file
  // behind.
  EXPECT_FALSE(std::ifstream(File).good());

  // 1025 names are one over the limit of 1024. All of them are the valid "id", so it is the length
  // of the list that is refused and not a name in it.
  TStringList Long;
  for (int I = 0; I < 1025; ++I) Long.Add("id");
  EXPECT_EQ(DatabaseErrorOf([&] {
              DataSet->ExportData(DataSet->Handle(), File, ',', true, &Long, "yyyy-mm-dd",
                                  "hh:mm:ss", '.');
            }),
            "A field list may name at most 1024 fields");
  EXPECT_FALSE(DatabaseErrorOf([&] {
                 DataSet->ImportData(DataSet->Handle(), File, ',', false, &Long, "yyyy-mm-dd",
                                     "hh:mm:ss", '.');
               }).empty());
  // The refused import added no row.
  EXPECT_EQ(DataSet->RecordCount(), RowCount);
}

TEST_F(DataSetServicesTest, AStreamOfTheTableLoadsIntoAnEmptyOneAsTheSameRows) {
  auto DataSet = Open();
  TMemoryStream Stream;
  // Fills the stream with 70000 bytes beforehand, to show that saving replaces old content at the
  // start of the stream and does not append after it.
  const std::string Junk(70000, 'x');
  Stream.WriteBuffer(Junk.data(), static_cast<std::int64_t>(Junk.size()));
  DataSet->SaveDataToStream(DataSet->Handle(), Stream);
  const std::vector<std::uint8_t> Saved = Stream.Bytes();
  ASSERT_FALSE(Saved.empty());
  // The first 16 bytes are no longer the filler, so the table's data begins at the front of the
  // stream.
  EXPECT_NE(std::string(Saved.begin(), Saved.begin() + 16), Junk.substr(0, 16));

  // The locals are declared in the order directory, database, dataset, and so are destroyed in
  // reverse: the dataset goes before the database it reads, and the database before its directory.
  TempDir Other;
  TVORLEXDatabase Empty(nullptr);
  Empty.SetDatabaseName("Empty");
  Empty.SetDirectory(Other.Path());
  Empty.Open();
  CreatePeople(Empty.GetHandle(), 0);
  TServiceDataSet Target(Empty.GetHandle());
  Target.Open();
  EXPECT_EQ(Target.RecordCount(), 0);
  // The test does not move the stream between saving and loading, so the pair must settle the
  // reading position themselves.
  Target.LoadDataFromStream(Target.Handle(), Stream);
  EXPECT_EQ(Target.RecordCount(), RowCount);
  Target.Close();
  // Compares whole rows read by bare cursors on both databases, so a lost or altered value shows
  // as well as a wrong count.
  EXPECT_EQ(ReadPeople(Empty.GetHandle()), ReadPeople(Handle()));
}

TEST_F(DataSetServicesTest, AnUpdateObjectServesOneDatasetAtATime) {
  auto First = Open();
  auto Second = Open();
  TTestUpdateObject Object;
  First->SetUpdateObject(&Object);
  EXPECT_EQ(Object.GetDataSet(), First.get());
  // Giving the object to a second dataset must also clear the first one's link; otherwise two
  // datasets would point to an object that knows only one of them.
  Second->SetUpdateObject(&Object);
  EXPECT_EQ(First->UpdateObject(), nullptr);
  EXPECT_EQ(Second->UpdateObject(), &Object);
  EXPECT_EQ(Object.GetDataSet(), Second.get());
  // Destroying the dataset clears the object's back pointer. By now neither dataset refers to
  // Object, which matters because Object is declared last and is destroyed before First.
  Second.reset();
  EXPECT_EQ(Object.GetDataSet(), nullptr);
}

TEST_F(DataSetServicesTest, ProviderHooksReportEngineCodesAndAskTheUpdateRecordHandler) {
  auto DataSet = Open();
  auto Engine = std::make_exception_ptr(EVORLEXEngineError(VORLEX_KEYVIOL));
  // 77 is the error code of the earlier failure. The new exception must carry it on as
  // PreviousError.
  const EUpdateError Previous("before", "", 77, 0, nullptr);
  // The hook returns an exception pointer, and rethrowing is the way to look inside one. The
  // result must be an EUpdateError, not the engine's own type, with the engine code both as a
  // member and in the text.
  try {
    std::rethrow_exception(DataSet->PSGetUpdateException(Engine, &Previous));
  } catch (const EUpdateError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_KEYVIOL);
    EXPECT_EQ(E.PreviousError, 77);
    EXPECT_NE(std::string(E.what()).find("9729"), std::string::npos);
  }
  // With no handler set the hook returns false, meaning the record was not dealt with here.
  EXPECT_FALSE(DataSet->PSUpdateRecord(ukModify, DataSet.get()));
  // Starts as a kind that neither call below passes, so finding ukInsert in it proves that the
  // handler ran and was told the kind.
  TUpdateKind Seen = ukDelete;
  DataSet->OnUpdateRecord = [&](TDataSet*, TUpdateKind Kind, TUpdateAction& Action) {
    Seen = Kind;
    EXPECT_EQ(Action, uaFail);
    Action = Kind == ukInsert ? uaApplied : uaSkip;
  };
  // Only the answer uaApplied counts as handled and gives true. The ukModify call below gets
  // uaSkip from the same handler and returns false.
  EXPECT_TRUE(DataSet->PSUpdateRecord(ukInsert, DataSet.get()));
  EXPECT_EQ(Seen, ukInsert);
  EXPECT_FALSE(DataSet->PSUpdateRecord(ukModify, DataSet.get()));
}

// ---- cached updates ----

class CachedUpdatesTest : public DataSetServicesTest {
 public:
  // The dataset ranged to keys 100 to 199 and filtered to amounts over 50
  // (keys 122 to 199).
  std::unique_ptr<TServiceDataSet> OpenRangedAndFiltered() {
    auto DataSet = Open();
    // Both bounds are given before SetCursorRange puts the range in force. The filter then narrows
    // the range from keys 100 to 199 down to 122 to 199.
    DataSet->SetKeyFields(kiRangeStart, {Variant(100)});
    DataSet->SetKeyFields(kiRangeEnd, {Variant(199)});
    DataSet->SetCursorRange();
    DataSet->SetFilter("amount > 50");
    DataSet->SetFilteredValue(true);
    return DataSet;
  }
  // Both ends are included: Keys(122, 199) holds 78 keys. The result is empty when From is greater
  // than To.
  static std::vector<std::int32_t> Keys(std::int32_t From, std::int32_t To) {
    std::vector<std::int32_t> Result;
    for (std::int32_t K = From; K <= To; ++K) Result.push_back(K);
    return Result;
  }
  // Renames key 122, deletes key 130 and appends key 5000 in the cache.
  static void Change(TDataSet& DataSet) {
    // A failed ASSERT leaves only this function, which must return void for the macro to compile;
    // the calling test carries on.
    ASSERT_TRUE(DataSet.Locate("id", Variant(122), {}));
    DataSet.Edit();
    DataSet.FieldByName("name")->SetAsString("cached");
    DataSet.Post();
    ASSERT_TRUE(DataSet.Locate("id", Variant(130), {}));
    DataSet.Delete();
    // Only id and name are set, so the other fields of key 5000 keep the values a new record
    // starts with. Changed() must describe the same row.
    DataSet.Append();
    DataSet.FieldByName("id")->SetAsInteger(5000);
    DataSet.FieldByName("name")->SetAsString("new");
    DataSet.Post();
  }
  // Does to a plain list of rows what Change does to the dataset, so the two must be altered
  // together. The new row goes last because key 5000 is above the table's highest key, 2000.
  std::vector<TPerson> Changed(std::vector<TPerson> Rows) const {
    for (TPerson& Row : Rows)
      if (Row.ID == 122) Row.Name = "cached";
    std::erase_if(Rows, [](const TPerson& Row) { return Row.ID == 130; });
    TPerson New;
    New.ID = 5000;
    New.Name = "new";
    Rows.push_back(New);
    return Rows;
  }
};

TEST_F(CachedUpdatesTest, ChangesStayPrivateUntilAppliedThenAllAreStored) {
  const std::vector<TPerson> Original = ReadPeople(Handle());
  auto DataSet = OpenRangedAndFiltered();
  ASSERT_EQ(IDs(*DataSet), Keys(122, 199));
  // Caching swaps the dataset's cursor for another one. The original is remembered here to show
  // that applying brings back the very same cursor.
  TDataCursor* Source = DataSet->Handle();
  DataSet->BeginCachedUpdates();
  EXPECT_TRUE(DataSet->CachingUpdates());
  EXPECT_NE(DataSet->Handle(), Source);
  // The filter is cleared while caching, yet the same 78 keys are seen: the cache was filled
  // through the range and filter and holds just those rows.
  EXPECT_FALSE(DataSet->Filtered());
  EXPECT_EQ(DataSet->Filter(), "");
  EXPECT_EQ(IDs(*DataSet), Keys(122, 199));
  Change(*DataSet);
  // Checked through the engine and from another process, since a change could be visible in one
  // and not in the other.
  EXPECT_EQ(ReadPeople(Handle()), Original);
  EXPECT_TRUE(OtherProcessReadsPeople(Directory.Path(), Original));

  DataSet->ApplyCachedUpdates();
  EXPECT_FALSE(DataSet->CachingUpdates());
  EXPECT_EQ(DataSet->Handle(), Source);
  EXPECT_TRUE(DataSet->Filtered());
  EXPECT_EQ(DataSet->Filter(), "amount > 50");
  // Key 130 is deleted. Key 5000 is stored but stays out of sight, because it lies outside the
  // range of 100 to 199 that is in force again.
  std::vector<std::int32_t> Visible = Keys(122, 199);
  std::erase(Visible, 130);
  EXPECT_EQ(IDs(*DataSet), Visible);
  DataSet->Close();
  // The comparison covers the whole table, so rows outside the cached range must be unchanged too.
  EXPECT_EQ(ReadPeople(Handle()), Changed(Original));
  EXPECT_TRUE(OtherProcessReadsPeople(Directory.Path(), Changed(Original)));
}

TEST_F(CachedUpdatesTest, CancellingLeavesTheTableAndBringsBackRangeAndFilter) {
  const std::vector<TPerson> Original = ReadPeople(Handle());
  auto DataSet = OpenRangedAndFiltered();
  DataSet->BeginCachedUpdates();
  Change(*DataSet);
  // This edit is left unposted on purpose. Cancelling must drop it along with the cached changes
  // and return the dataset to browsing.
  DataSet->Edit();
  DataSet->FieldByName("name")->SetAsString("pending");
  DataSet->CancelCachedUpdates();
  EXPECT_FALSE(DataSet->CachingUpdates());
  EXPECT_EQ(DataSet->State(), dsBrowse);
  EXPECT_TRUE(DataSet->Filtered());
  EXPECT_EQ(DataSet->Filter(), "amount > 50");
  EXPECT_EQ(IDs(*DataSet), Keys(122, 199));
  // The range is the one in force again: without the filter keys 100 to 199.
  DataSet->SetFilteredValue(false);
  EXPECT_EQ(IDs(*DataSet), Keys(100, 199));
  DataSet->Close();
  EXPECT_EQ(ReadPeople(Handle()), Original);
}

TEST_F(CachedUpdatesTest, HandlerSeesTheCachedRecordAndRetriesOrSkips) {
  auto DataSet = Open();
  DataSet->SetKeyFields(kiRangeStart, {Variant(150)});
  DataSet->SetKeyFields(kiRangeEnd, {Variant(170)});
  DataSet->SetCursorRange();
  DataSet->BeginCachedUpdates();
  // Changes three records in the cache. Two of them are then renamed by another process, while 165
  // stays untouched and must be applied without the handler being asked.
  for (std::int32_t Key : {150, 160, 165}) {
    ASSERT_TRUE(DataSet->Locate("id", Variant(Key), {}));
    DataSet->Edit();
    DataSet->FieldByName("name")->SetAsString("mine " + std::to_string(Key));
    DataSet->Post();
  }
  ASSERT_TRUE(OtherProcessRenames(Directory.Path(), 150, "theirs 150"));
  ASSERT_TRUE(OtherProcessRenames(Directory.Path(), 160, "theirs 160"));

  std::vector<std::string> Seen;
  // The record handed over shows both sides of the conflict: the field's value is the cached one,
  // and its old value is what the other process stored. Action arrives as uaFail, so a handler
  // that leaves it alone lets the update fail.
  DataSet->OnCachedUpdateError = [&](TObject* Sender, TVORLEXRecord* Record, const std::exception&,
                                     TUpdateType Type, TUpdateAction& Action) {
    EXPECT_EQ(Sender, DataSet.get());
    EXPECT_EQ(Type, utUpdate);
    EXPECT_EQ(Action, uaFail);
    const std::int32_t Key = Record->FieldValues("id").AsInteger();
    Seen.push_back(Record->FieldValues("name").AsString() + " / " +
                   Record->FieldByName("name")->OldValue().AsString());
    // For key 150 the handler changes the cached record and asks for another try, which stores
    // "corrected". For key 160 it skips, so the other process's name stays.
    if (Key == 150) {
      Record->SetFieldValues("name", Variant("corrected"));
      Action = uaRetry;
    } else {
      Action = uaSkip;
    }
  };
  DataSet->ApplyCachedUpdates();
  // One entry for each conflict: the retry of key 150 succeeded without a second call, and key 165
  // never reached the handler.
  EXPECT_EQ(Seen, (std::vector<std::string>{"mine 150 / theirs 150", "mine 160 / theirs 160"}));
  DataSet->Close();
  const std::vector<TPerson> Rows = ReadPeople(Handle());
  // The rows are in key order from 1, so index 149 is key 150.
  EXPECT_EQ(Rows[149].Name, "corrected");
  EXPECT_EQ(Rows[159].Name, "theirs 160");
  EXPECT_EQ(Rows[164].Name, "mine 165");
}

TEST_F(CachedUpdatesTest, WithoutAHandlerTheFirstFailureRaisesAndTheSourceIsBack) {
  auto DataSet = Open();
  DataSet->SetKeyFields(kiRangeStart, {Variant(150)});
  DataSet->SetKeyFields(kiRangeEnd, {Variant(170)});
  DataSet->SetCursorRange();
  TDataCursor* Source = DataSet->Handle();
  DataSet->BeginCachedUpdates();
  ASSERT_TRUE(DataSet->Locate("id", Variant(155), {}));
  DataSet->Edit();
  DataSet->FieldByName("name")->SetAsString("mine");
  DataSet->Post();
  // The rename comes after the record was cached and edited, so the cached copy no longer matches
  // the table when it is applied.
  ASSERT_TRUE(OtherProcessRenames(Directory.Path(), 155, "theirs"));
  try {
    DataSet->ApplyCachedUpdates();
    ADD_FAILURE() << "the conflict was not raised";
  } catch (const EVORLEXEngineError& E) {
    // A record changed by someone else is reported with the same code as a deleted one.
    EXPECT_EQ(E.ErrorCode, VORLEX_KEYORRECDELETED);
  }
  // The failure also ends caching: the original cursor and its range are back by the time the
  // caller catches the error, and the cached change is not stored.
  EXPECT_FALSE(DataSet->CachingUpdates());
  EXPECT_EQ(DataSet->Handle(), Source);
  EXPECT_EQ(IDs(*DataSet), Keys(150, 170));
  DataSet->Close();
  EXPECT_EQ(ReadPeople(Handle())[154].Name, "theirs");
}

}  // namespace

}  // namespace vorlex::testing
