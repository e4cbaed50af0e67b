// The table component's properties, opening, table information, locks,
// positioning on another table's record, the in-memory table of design
// time and the provider hooks.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/params.h"
#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

// Runs the table component against a small clients table that SetUp writes through SQL before each
// test. The tests check property values, error texts, event order and what a second component on
// the same table sees. Message texts are compared through DatabaseErrorOf and engine failures
// through ErrorCodeOf. Much of the behaviour depends on whether the component is open, so the
// order of Open, Close and the property calls is itself part of what is checked.
class TableComponent : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    Exec("CREATE TABLE clients (id INTEGER, name VARCHAR(20), PRIMARY KEY (id))");
    // The tests count on these exact rows: five in all, id 4 three steps after the first, and
    // 'client 2' as the name of id 2.
    for (int I = 1; I <= 5; ++I)
      Exec("INSERT INTO clients VALUES (" + std::to_string(I) + ", 'client " + std::to_string(I) +
           "')");
  }
};

TEST_F(TableComponent, TableNameWithADirectorySetsTheDatabaseName) {
  auto Table = std::make_unique<TVORLEXTable>(nullptr);
  // Either separator must split the path at its last part, leaving the directory as the database
  // name. The second pass overwrites a component that already has both names set.
  for (const char* Separator : {"/", "\\"}) {
    Table->SetTableName(Directory.Path() + Separator + "clients");
    EXPECT_EQ(Table->TableName(), "clients");
    EXPECT_EQ(Table->DatabaseName(), Directory.Path());
  }
  Table->Open();
  EXPECT_EQ(Table->RecordCount(), 5);
  // The name was last set with a backslash, yet the full name is joined with a forward slash.
  EXPECT_EQ(Table->GetFullTableName(), Directory.Path() + "/clients");
  EXPECT_EQ(DatabaseErrorOf([&] { Table->SetTableName("other"); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(DatabaseErrorOf([&] { Table->SetExclusive(true); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(Table->EngineVersion(), "4.25 Build 5");

  auto Nameless = MakeTable("");
  EXPECT_EQ(DatabaseErrorOf([&] { Nameless->Open(); }), SNoTableName);
  EXPECT_EQ(DatabaseErrorOf([&] { Nameless->InitFieldDefs(); }), SNoTableName);
  // Asking whether a nameless table exists answers false, where opening it or reading its
  // definitions raises an error.
  EXPECT_FALSE(Nameless->GetExists());
  EXPECT_FALSE(MakeTable("nosuch")->GetExists());
  // The failed calls above must not leave a flag set; an open table reports 1, as
  // TableInformationClosedAndOpen shows.
  EXPECT_EQ(Nameless->DBFlags(), 0);
}

TEST_F(TableComponent, ReadOnlyFilesMakeTheTableReadOnly) {
  // permissions() replaces all permission bits by default, so owner_read alone takes the write
  // permission from both files.
  for (const char* Extension : {".dat", ".idx"})
    std::filesystem::permissions(FilePath(std::string("clients") + Extension),
                                 std::filesystem::perms::owner_read);
  auto Table = MakeTable("clients");
  // The files are already unwritable here, but the property turns true only once Open has run.
  EXPECT_FALSE(Table->ReadOnly());
  Table->Open();
  EXPECT_TRUE(Table->ReadOnly());
  EXPECT_FALSE(Table->CanModify());
  EXPECT_TRUE(Table->GetExists());
  EXPECT_EQ(DatabaseErrorOf([&] { Table->SetReadOnly(false); }),
            "Cannot perform this operation on an open dataset");
}

TEST_F(TableComponent, GotoCurrentNeedsOneTableFile) {
  auto Upper = MakeTable("Clients");
  auto Lower = MakeTable("clients");
  Upper->Open();
  Lower->Open();
  // Opening stands on id 1, so three steps forward reach id 4, the record Upper is expected to
  // land on.
  Lower->MoveBy(3);
  std::vector<std::string> Events;
  // The handlers are set after both tables are open, so Events holds only what GotoCurrent fires.
  Upper->BeforeScroll = [&](TDataSet*) { Events.push_back("before"); };
  Upper->AfterScroll = [&](TDataSet*) { Events.push_back("after"); };
  // Two spellings of one table in one database are one table.
  Upper->GotoCurrent(Lower.get());
  EXPECT_EQ(Upper->FieldByName("id")->AsInteger(), 4);
  EXPECT_EQ(Events, (std::vector<std::string>{"before", "after"}));

  Exec("CREATE TABLE others (id INTEGER)");
  auto Others = MakeTable("others");
  Others->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { Upper->GotoCurrent(Others.get()); }), SIncompatibleTables);
  // The same name in another directory is another table.
  TempDir Elsewhere;
  // The copy has the same table name, structure and rows, which leaves the directory as the only
  // thing that can make GotoCurrent refuse it.
  std::filesystem::copy_file(FilePath("clients.dat"), Elsewhere.Path() + "/clients.dat");
  std::filesystem::copy_file(FilePath("clients.idx"), Elsewhere.Path() + "/clients.idx");
  auto Copy = MakeTable(Elsewhere.Path() + "/clients");
  Copy->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { Upper->GotoCurrent(Copy.get()); }), SIncompatibleTables);
  Copy->Close();
}

TEST_F(TableComponent, TableInformationClosedAndOpen) {
  auto Made = MakeTable("described");
  Made->FieldDefs().Add("id", ftInteger);
  Made->FieldDefs().Add("body", ftMemo);
  Made->CreateTable({.UserMajorVersion = 2,
                     .UserMinorVersion = 3,
                     .Description = "a described table",
                     .IndexPageSize = 8192,
                     .BlobBlockSize = 1024,
                     .LastAutoIncValue = 100,
                     .TextIndexFields = "body",
                     .TextIndexStopWords = std::vector<std::string>{"THE", "AND"},
                     .TextIndexSpaceChars = " ,",
                     .TextIndexIncludeChars = "abc"});
  // The same values must come back whether or not the table is open. Each pass makes a new
  // component, so nothing can be answered from what Made still holds.
  for (const bool Open : {false, true}) {
    SCOPED_TRACE(Open ? "open" : "closed");
    auto Table = MakeTable("described");
    if (Open) Table->Open();
    EXPECT_EQ(Table->GetIndexPageSize(), 8192);
    EXPECT_EQ(Table->GetBlobBlockSize(), 1024);
    EXPECT_EQ(Table->GetLastAutoIncValue(), 100);
    EXPECT_EQ(Table->GetUserMajorVersion(), 2);
    EXPECT_EQ(Table->GetUserMinorVersion(), 3);
    EXPECT_EQ(Table->GetDescription(), "a described table");
    // Locale and encryption were left out of the creation options, so these two lines check their
    // defaults.
    EXPECT_EQ(Table->GetLocaleID(), 0);
    EXPECT_FALSE(Table->GetEncrypted());
    EXPECT_FALSE(Table->GetVersionNum().empty());
    EXPECT_GT(Table->GetLastUpdated(), 0);
    EXPECT_EQ(Table->GetTextIndexFields(), "body");
    TStrings& Words = Table->GetTextIndexStopWords();
    ASSERT_EQ(Words.Count(), 2);
    // The words were given as THE, AND and are expected back as AND, THE; joining them checks the
    // order along with the content.
    EXPECT_EQ(Words.Get(0) + Words.Get(1), "ANDTHE");
    EXPECT_EQ(Table->GetTextIndexSpaceChars(), " ,");
    EXPECT_EQ(Table->GetTextIndexIncludeChars(), "abc");
    // Reading the information of a closed table must not leave it flagged as open.
    EXPECT_EQ(Table->DBFlags(), Open ? 1 : 0);
  }
  auto Secret = MakeTable("secret");
  Secret->FieldDefs().Add("id", ftInteger);
  Secret->CreateTable({.Encrypted = true, .Password = "opensesame"});
  EXPECT_TRUE(Secret->GetEncrypted());
  EXPECT_EQ(Secret->GetPassword(), "opensesame");
  // A new table without a last autoincrement value numbers from 1.
  auto Counted = MakeTable("counted");
  Counted->FieldDefs().Add("n", ftAutoInc);
  Counted->CreateTable();
  Counted->Open();
  Counted->Append();
  Counted->Post();
  EXPECT_EQ(Counted->FieldByName("n")->AsInteger(), 1);
  EXPECT_EQ(Counted->GetPhysicalRecordCount(), 1);
  EXPECT_GT(Counted->GetTableSize(), 0);
}

TEST_F(TableComponent, LocksAndSemaphores) {
  auto Table = MakeTable("clients");
  EXPECT_FALSE(Table->TableIsLocked());
  // On a closed table the semaphore call answers false and does not raise.
  EXPECT_FALSE(Table->LockSemaphore(1));
  Table->Open();
  Table->LockTable();
  EXPECT_TRUE(Table->TableIsLocked());
  Table->UnlockTable();
  EXPECT_FALSE(Table->TableIsLocked());
  // Semaphore 7 belongs to one component at a time: Other is refused while Table holds it and gets
  // it once Table lets go.
  EXPECT_TRUE(Table->LockSemaphore(7));
  auto Other = MakeTable("clients");
  Other->Open();
  EXPECT_FALSE(Other->LockSemaphore(7));
  EXPECT_TRUE(Table->UnlockSemaphore(7));
  EXPECT_TRUE(Other->LockSemaphore(7));
  // Edit takes the record lock and Cancel gives it back, without a Post in between.
  Table->Edit();
  EXPECT_TRUE(Table->RecordIsLocked());
  Table->Cancel();
  EXPECT_FALSE(Table->RecordIsLocked());
}

TEST_F(TableComponent, DefinitionsChangedByTheUserAreStored) {
  auto Table = MakeTable("clients");
  Table->Open();
  EXPECT_EQ(Table->FieldDefs().Count(), 2);
  // Opening filled in the two field definitions, but only a change made by the caller, like the
  // Add below, marks them for storing.
  EXPECT_FALSE(Table->StoreDefs());
  EXPECT_FALSE(Table->FieldDefsStored());
  Table->Close();
  Table->FieldDefs().Add("extra", ftInteger);
  EXPECT_TRUE(Table->StoreDefs());
  EXPECT_TRUE(Table->FieldDefsStored());
  // The two kinds of definitions are tracked apart: adding a field leaves the index definitions
  // unmarked.
  EXPECT_FALSE(Table->IndexDefsStored());
}

TEST_F(TableComponent, InMemoryTableAtDesignTimeComesAndGoesWithOpening) {
  auto Table = std::make_unique<TVORLEXTable>(nullptr);
  Table->SetDatabaseName("Memory");
  Table->SetTableName("scratch");
  Table->SetDesigning(true);
  try {
    Table->Open();
    // Reached only if Open fails to throw; without it a silent success would pass the test.
    ADD_FAILURE() << "opened without fields";
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), SMemoryTableFields);
  }
  Table->FieldDefs().Add("id", ftInteger);
  Table->FieldDefs().Add("name", ftString, 10);
  Table->Open();
  Table->Append();
  Table->FieldByName("id")->SetAsInteger(1);
  Table->Post();
  EXPECT_EQ(Table->RecordCount(), 1);
  Table->Close();
  // Close takes the in-memory table away again, together with the record posted above.
  EXPECT_FALSE(Table->GetExists());
  // Outside design time nothing is made.
  Table->SetDesigning(false);
  // The field definitions are still in place, so switching off design time is the only reason left
  // for Open to fail.
  EXPECT_NE(ErrorCodeOf([&] { Table->Open(); }), 0);
}

TEST_F(TableComponent, ProviderHooks) {
  Exec("CREATE UNIQUE INDEX ByName ON clients (name)");
  auto Table = MakeTable("clients");
  EXPECT_EQ(Table->PSGetTableName(), "clients");
  // An empty command text must leave the table name alone.
  Table->PSSetCommandText("");
  EXPECT_EQ(Table->TableName(), "clients");
  EXPECT_EQ(Table->PSGetKeyFields(), "id");
  Table->SetIndexName("ByName");
  Table->Open();
  std::unique_ptr<TIndexDef> Order = Table->PSGetDefaultOrder();
  ASSERT_NE(Order, nullptr);
  // The default order follows the active index, so it names ByName's field and not the primary
  // key's.
  EXPECT_EQ(Order->Fields(), "name");
  EXPECT_EQ(Table->PSGetIndexDefs({ixPrimary})->Count(), 1);
  // An empty option set filters nothing: the primary index and ByName make two.
  EXPECT_EQ(Table->PSGetIndexDefs({})->Count(), 2);

  TParams Values;
  // The parameter has no name. With ByName active its value is matched against the name field, so
  // 'client 2' leaves one row.
  Values.CreateParam(ftString, "", ptInput)->SetValue(Variant("client 2"));
  Table->PSSetParams(Values);
  EXPECT_EQ(Rows(*Table), (std::vector<std::string>{"2|client 2"}));
  // Empty parameters lift the restriction, and all five rows show again.
  Table->PSSetParams(TParams());
  EXPECT_EQ(Table->RecordCount(), 5);
}

}  // namespace
}  // namespace vorlex::testing
