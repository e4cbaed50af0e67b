// What a table component tells of a table and the locks it takes, on a
// local database and on a server's over the loopback. A closed table's
// stored settings come from the table where it lies: a remote session asks
// the server, whatever stands in the client's own current folder (nothing,
// or a table of the same name with other settings). The table and record
// locks and the semaphores work on a server's table as on a local one.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/components/table/place_table_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

// Every stored setting a table component reports, as one text per setting.
std::vector<std::string> Settings(TVORLEXTable& Table) {
  return {"exists " + std::to_string(Table.GetExists()),
          "description " + Table.GetDescription(),
          "locale " + std::to_string(Table.GetLocaleID()),
          "encrypted " + std::to_string(Table.GetEncrypted()),
          "password " + Table.GetPassword(),
          "index page " + std::to_string(Table.GetIndexPageSize()),
          "BLOB block " + std::to_string(Table.GetBlobBlockSize()),
          "version " + Table.GetVersionNum(),
          "user version " + std::to_string(Table.GetUserMajorVersion()) + "." +
              std::to_string(Table.GetUserMinorVersion()),
          "last autoinc " + std::to_string(Table.GetLastAutoIncValue()),
          "last updated " + std::to_string(Table.GetLastUpdated()),
          "text index " + Table.GetTextIndexFields()};
}

// The process's current folder is Path while it lives.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const std::string& Path) : Saved(fs::current_path()) {
    fs::current_path(Path);
  }
  ~TCurrentFolder() {
    std::error_code Ignored;
    fs::current_path(Saved, Ignored);
  }
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;

 private:
  fs::path Saved;
};

class TablePlaceCalls : public PlaceTableTest {
 public:
  void SetUp() override {
    PlaceTableTest::SetUp();
    if (HasFatalFailure()) return;
    // "t" as the case's database holds it: settings that no default has.
    auto Made = std::make_unique<TVORLEXTable>(nullptr);
    Made->SetDatabaseName("Main");
    Made->SetTableName("t");
    Made->FieldDefs().Add("id", ftInteger);
    Made->FieldDefs().Add("name", ftString, 20);
    Made->FieldDefs().Add("note", ftMemo);
    Made->IndexDefs().Add("", "id", {ixPrimary});
    Made->CreateTable({.LocaleID = 0,
                       .UserMajorVersion = 3,
                       .UserMinorVersion = 7,
                       .Description = "the database's own table",
                       .IndexPageSize = 8192,
                       .BlobBlockSize = 1024,
                       .LastAutoIncValue = 41,
                       .TextIndexFields = "name"});
    for (int Id = 1; Id <= 5; ++Id)
      Exec("INSERT INTO t VALUES (" + std::to_string(Id) + ", 'row " + std::to_string(Id) +
           "', 'note')");
    Expected = Settings(*MakeMain("t"));
    Serve({"t"});
  }

  static std::unique_ptr<TVORLEXTable> MakeMain(const std::string& Name) {
    auto Made = std::make_unique<TVORLEXTable>(nullptr);
    Made->SetDatabaseName("Main");
    Made->SetTableName(Name);
    return Made;
  }

  std::vector<std::string> Expected;
};

TEST_P(TablePlaceCalls, AClosedTableReportsTheSettingsOfTheTableWhereItLies) {
  // From a folder without any table, and from one holding another "t":
  // encrypted, with another description, page size, locale and version.
  TempDir Elsewhere;
  {
    const TCurrentFolder There(Elsewhere.Path());
    EXPECT_EQ(Settings(*Table("t")), Expected);
  }
  TVORLEXDatabase Local(nullptr);
  Local.SetDatabaseName("Elsewhere");
  Local.SetDirectory(Elsewhere.Path());
  {
    TVORLEXTable Other(nullptr);
    Other.SetDatabaseName("Elsewhere");
    Other.SetTableName("t");
    Other.FieldDefs().Add("other", ftInteger);
    Other.CreateTable({.LocaleID = 1033,
                       .Encrypted = true,
                       .Password = "the local one",
                       .Description = "a table of the current folder",
                       .IndexPageSize = 4096,
                       .LastAutoIncValue = 7});
  }
  Local.Close();
  ASSERT_TRUE(fs::exists(Elsewhere.Path() + "/t.dat"));
  const std::string LocalBytes = ReadText(Elsewhere.Path() + "/t.dat");
  {
    const TCurrentFolder There(Elsewhere.Path());
    EXPECT_EQ(Settings(*Table("t")), Expected);
    // And open, as every open table reports them.
    auto Opened = Table("t");
    Opened->Open();
    EXPECT_EQ(Settings(*Opened), Expected);
  }
  EXPECT_EQ(ReadText(Elsewhere.Path() + "/t.dat"), LocalBytes);
}

TEST_P(TablePlaceCalls, TableRecordAndSemaphoreLocksWorkOnTheTableWhereItLies) {
  auto Locked = Table("t");
  Locked->Open();
  EXPECT_FALSE(Locked->TableIsLocked());
  EXPECT_NO_THROW(Locked->LockTable());
  EXPECT_TRUE(Locked->TableIsLocked());
  // The lock leaves the records readable where they were.
  Locked->First();
  EXPECT_EQ(Locked->FieldByName("id")->AsInteger(), 1);
  EXPECT_EQ(Locked->RecordCount(), 5);
  // Held once: a second lock is refused, and the first stays.
  EXPECT_EQ(ErrorCodeOf([&] { Locked->LockTable(); }), VORLEX_LOCKED);
  EXPECT_TRUE(Locked->TableIsLocked());
  EXPECT_NO_THROW(Locked->UnlockTable());
  EXPECT_FALSE(Locked->TableIsLocked());
  EXPECT_EQ(ErrorCodeOf([&] { Locked->UnlockTable(); }), VORLEX_UNLOCKFAILED);

  // A record edited is locked until the edit ends.
  Locked->Last();
  EXPECT_FALSE(Locked->RecordIsLocked());
  Locked->Edit();
  EXPECT_TRUE(Locked->RecordIsLocked());
  Locked->FieldByName("name")->SetAsString("locked edit");
  Locked->Post();
  EXPECT_FALSE(Locked->RecordIsLocked());
  // Another table component of the session can lock the table again.
  auto Second = Table("t");
  Second->Open();
  EXPECT_NO_THROW(Second->LockTable());
  EXPECT_TRUE(Second->TableIsLocked());
  Second->UnlockTable();

  EXPECT_TRUE(Locked->LockSemaphore(3));
  EXPECT_FALSE(Locked->LockSemaphore(0));
  EXPECT_TRUE(Locked->UnlockSemaphore(3));
  EXPECT_FALSE(Locked->UnlockSemaphore(3));
  Locked->Close();
  EXPECT_EQ(Read("t").back(), "5|locked edit|note");
}

INSTANTIATE_TEST_SUITE_P(Places, TablePlaceCalls, ::testing::Bool(), PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
