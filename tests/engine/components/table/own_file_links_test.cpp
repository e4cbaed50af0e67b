// A symbolic link standing at one of the names the engine makes files under
// for its own work (a table's journal and swap record, the staging, aside
// and kept backup files of a swap, an index's backup, a backup being
// written) is never written through: whatever it points at (another table's
// file, a file outside the database, nothing) keeps its bytes, nothing is
// made where a dangling link points, and the change is done all the same or
// refused naming the table. Each case runs on a local database and on a
// database server's over the loopback.
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/components/table/place_table_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

class OwnFileLinks : public PlaceTableTest {
 public:
  void SetUp() override {
    PlaceTableTest::SetUp();
    if (HasFatalFailure()) return;
    Exec(
        "CREATE TABLE activity (id INTEGER, name VARCHAR(20), qty INTEGER, note MEMO, "
        "PRIMARY KEY (id))");
    Exec("CREATE INDEX ByName ON activity (name)");
    for (int Id = 1; Id <= 30; ++Id)
      Exec("INSERT INTO activity VALUES (" + std::to_string(Id) + ", 'task " +
           std::to_string(Id * 7 % 30) + "', " + std::to_string(Id % 4) + ", 'note " +
           std::to_string(Id) + "')");
    Exec("CREATE TABLE other (id INTEGER, name VARCHAR(20), note MEMO, PRIMARY KEY (id))");
    Exec("INSERT INTO other VALUES (1, 'other', 'other note')");
    Serve({"activity", "other"});
    if (!OnServer()) Database->Open();
    ASSERT_TRUE(PlaceComponent().Backup(BackupName("activity.bkp"), "", 0, {"activity"}));
    fs::create_directories(Outside());
    WriteText(Outside() + "/kept.txt", std::string(8893, 'k'));
  }

  TVORLEXDatabase& PlaceComponent() const { return OnServer() ? *Remote : *Database; }
  std::string Folder() const { return OnServer() ? Work : Directory.Path(); }
  std::string Outside() const { return Directory.Path() + "/outside"; }
  // A server takes bare backup names only, in its own folder.
  std::string BackupName(const std::string& Name) const {
    return OnServer() ? Name : Directory.Path() + "/" + Name;
  }
  std::int32_t RowCount(const std::string& Name) const {
    auto Read = Table(Name);
    Read->Open();
    return Read->RecordCount();
  }
};

TEST_P(OwnFileLinks, ALinkAtAnOwnNameIsNeverWrittenThrough) {
  int Made = 0;
  const auto Call = [this](const std::string& Name, auto Body) {
    return std::function<void()>([this, Name, Body] {
      auto Changed = Table(Name);
      Body(*Changed);
    });
  };
  const std::function<void()> Insert = [&] {
    Run("INSERT INTO activity (id, name) VALUES (" + std::to_string(100 + ++Made) + ", 'n')");
  };
  const std::function<void()> Post = Call("activity", [&](TVORLEXTable& T) {
    T.Open();
    T.Append();
    T.FieldByName("id")->SetAsInteger(200 + ++Made);
    T.FieldByName("note")->SetAsString("posted");
    T.Post();
  });
  const std::function<void()> Update = [this] { Run("UPDATE activity SET qty = qty + 1"); };
  const std::function<void()> AddIndex = [&] {
    Run("CREATE INDEX ByQty" + std::to_string(++Made) + " ON activity (qty)");
  };
  const std::function<void()> Repair =
      Call("activity", [](TVORLEXTable& T) { T.RepairTable(true); });
  const std::function<void()> Optimize =
      Call("activity", [](TVORLEXTable& T) { T.OptimizeTable(); });
  const std::function<void()> Alter = [&] {
    Run("ALTER TABLE activity ADD extra" + std::to_string(++Made) + " INTEGER");
  };
  const std::function<void()> CopyOver =
      Call("other", [](TVORLEXTable& T) { T.CopyTable("", "activity"); });
  const std::function<void()> Restore = [this] {
    PlaceComponent().Restore(BackupName("activity.bkp"), {"activity"});
  };
  // Renamed away and back: both names' swap records are made.
  const std::function<void()> Rename = [this] {
    Table("activity")->RenameTable("moved");
    Table("moved")->RenameTable("activity");
  };
  const std::function<void()> Backup = [this] {
    PlaceComponent().Backup(BackupName("again.bkp"), "", 0, {"activity"});
  };
  struct TOwnName {
    const char* Name;
    std::vector<std::pair<const char*, std::function<void()>>> Changes;
  };
  const TOwnName OwnNames[] = {
      {"activity.vjn",
       {{"INSERT", Insert},
        {"Post", Post},
        {"UPDATE", Update},
        {"CREATE INDEX", AddIndex},
        {"RepairTable", Repair}}},
      {"activity.vsw",
       {{"OptimizeTable", Optimize},
        {"ALTER TABLE", Alter},
        {"CopyTable onto it", CopyOver},
        {"Restore", Restore},
        {"RenameTable", Rename}}},
      {"moved.vsw", {{"RenameTable", Rename}}},
      {"activity.ibk", {{"CREATE INDEX", AddIndex}, {"OptimizeTable", Optimize}}},
      {"activity.dbk", {{"OptimizeTable", Optimize}, {"ALTER TABLE", Alter}}},
      {"activity.dat.replaced", {{"Restore", Restore}}},
      {"activity.dat.restoring", {{"Restore", Restore}}},
      {"again.bkp.writing", {{"Backup", Backup}}},
  };
  struct TTarget {
    const char* Label;
    std::string Path;
  };
  const TTarget Targets[] = {
      {"to another table's file", Folder() + "/other.dat"},
      {"to a file outside", Outside() + "/kept.txt"},
      {"dangling", Outside() + "/nowhere.txt"},
  };
  for (const TTarget& Target : Targets) {
    for (const TOwnName& Own : OwnNames) {
      for (const auto& [Label, Change] : Own.Changes) {
        SCOPED_TRACE(std::string(Target.Label) + ", " + Own.Name + ", " + Label);
        const std::string At = Folder() + "/" + Own.Name;
        const bool Dangling = !fs::exists(Target.Path);
        const std::string Before = Dangling ? std::string() : ReadText(Target.Path);
        // An earlier change may have kept a file there (a backup of the
        // replaced table).
        fs::remove(At);
        fs::create_symlink(Target.Path, At);
        const auto [Code, Message] = EngineErrorOf(Change);
        if (Code != 0) {
          EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
          EXPECT_NE(Message.find("'activity'"), std::string::npos) << Message;
        }
        if (Dangling)
          EXPECT_FALSE(fs::exists(Target.Path));
        else
          EXPECT_EQ(ReadText(Target.Path), Before);
        // The link itself may stand still, or be gone (replaced by the
        // engine's own file where a swap moved one in).
        fs::remove(At);
        EXPECT_TRUE(Table("activity")->VerifyTable());
        EXPECT_TRUE(Table("other")->VerifyTable());
      }
    }
  }
  EXPECT_EQ(RowCount("other"), 1);
}

// A link at the journal's name, to a file with bytes, is no journal a
// writer left: an opener reads the table as it stands instead of rolling
// the link's target "back" into it, and writes are refused naming the table
// until the link goes.
TEST_P(OwnFileLinks, ALinkAtTheJournalsNameIsNoJournal) {
  const std::string Journal = Folder() + "/activity.vjn";
  const std::string Target = Folder() + "/other.dat";
  const std::string Before = ReadText(Target);
  fs::create_symlink(Target, Journal);
  EXPECT_EQ(RowCount("activity"), 30);
  EXPECT_TRUE(Table("activity")->VerifyTable());
  const auto [Code, Message] = EngineErrorOf([this] { Run("DELETE FROM activity WHERE id = 1"); });
  EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
  EXPECT_NE(Message.find("'activity'"), std::string::npos) << Message;
  EXPECT_EQ(ReadText(Target), Before);
  EXPECT_TRUE(fs::is_symlink(Journal));
  fs::remove(Journal);
  Run("DELETE FROM activity WHERE id = 1");
  EXPECT_EQ(RowCount("activity"), 29);
  EXPECT_EQ(RowCount("other"), 1);
}

// Links planted where this thread's next temporary tables would be made
// (a name that is easy to guess), at each of their files: a query's result
// and an optimise's rebuilt table are made under other names, and what the
// links point at keeps its bytes.
TEST_P(OwnFileLinks, LinksWhereTemporaryTablesGoAreLeftAlone) {
  if (OnServer()) GTEST_SKIP() << "the server's threads choose its temporary names";
  const std::string Prefix = std::to_string(static_cast<long>(::syscall(SYS_gettid))).substr(0, 5);
  const std::string Target = Folder() + "/other.dat";
  const std::string Before = ReadText(Target);
  std::vector<std::string> Planted;
  for (int Counter = 0; Counter < 4; ++Counter) {
    for (const char* Extension : {".dat", ".idx", ".blb"}) {
      Planted.push_back(Folder() + "/" + Prefix + std::to_string(Counter) + Extension);
      fs::create_symlink(Counter % 2 == 0 ? Target : Outside() + "/nowhere.txt", Planted.back());
    }
  }
  auto Query = On("SELECT id, name FROM activity WHERE qty > 1 ORDER BY name");
  Query->Open();
  EXPECT_EQ(Rows(*Query).size(), 15u);
  Query->Close();
  Table("activity")->OptimizeTable();
  EXPECT_EQ(ReadText(Target), Before);
  EXPECT_FALSE(fs::exists(Outside() + "/nowhere.txt"));
  for (const std::string& Link : Planted) EXPECT_TRUE(fs::is_symlink(Link)) << Link;
  EXPECT_EQ(RowCount("activity"), 30);
  EXPECT_TRUE(Table("activity")->VerifyTable());
}

// A link at the lock file's name is not opened as the lock file: the
// database is worked read-only, saying so, and what the link points at
// keeps its bytes.
TEST_P(OwnFileLinks, ALinkAtTheLockFilesNameIsNotFollowed) {
  if (OnServer()) GTEST_SKIP() << "the server keeps its database open";
  Database->Close();
  const std::string LockFile = Folder() + "/vorlex.lck";
  fs::remove(LockFile);
  const std::string Before = ReadText(Folder() + "/other.dat");
  fs::create_symlink(Folder() + "/other.dat", LockFile);
  Database->Open();
  EXPECT_EQ(RowCount("activity"), 30);
  const auto [Code, Message] = EngineErrorOf([this] { Run("DELETE FROM activity"); });
  EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
  Database->Close();
  EXPECT_EQ(ReadText(Folder() + "/other.dat"), Before);
  EXPECT_TRUE(fs::is_symlink(LockFile));
  fs::remove(LockFile);
  Database->Open();
  EXPECT_EQ(RowCount("activity"), 30);
  EXPECT_EQ(RowCount("other"), 1);
}

INSTANTIATE_TEST_SUITE_P(Places, OwnFileLinks, ::testing::Bool(), PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
