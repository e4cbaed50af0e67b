// A change or an open that is refused names the table the user asked for
// (never one of its files, nor the folder's path with it) or the path the
// user gave, with the cause: 11010 for a table that does not exist, 11013
// for one another process holds or whose files the engine cannot make. Each
// case runs on a local database and on a database server's over the
// loopback.
#include <filesystem>
#include <functional>
#include <string>

#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "tests/engine/components/table/place_table_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

class RefusalCauses : public PlaceTableTest {
 public:
  void SetUp() override {
    PlaceTableTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("CREATE TABLE activity (id INTEGER, note MEMO, PRIMARY KEY (id))");
    Exec("INSERT INTO activity VALUES (1, 'one')");
    Serve({"activity"});
    if (!OnServer()) Database->Open();
  }
  std::string Folder() const { return OnServer() ? Work : Directory.Path(); }
  TVORLEXDatabase& PlaceComponent() const { return OnServer() ? *Remote : *Database; }
};

std::string NotThere(const std::string& Named) {
  return "VORLEX Engine Error # 11010 Table or backup file '" + Named + "' does not exist";
}
std::string AccessDeniedTo(const std::string& Named) {
  return "VORLEX Engine Error # 11013 Access denied to table or backup file '" + Named + "'";
}

TEST_P(RefusalCauses, RefusalsNameTheUsersTableAndTheCause) {
  const auto Call = [this](const std::string& Name, auto Body) {
    return std::function<void()>([this, Name, Body] {
      auto Changed = Table(Name);
      Body(*Changed);
    });
  };
  const auto HeldElsewhere = [this](const std::function<void()>& Change) {
    return std::function<void()>([this, Change] {
      const std::string File = Folder() + "/activity.dat";
      SecondProcess Holder([File](SecondProcess& Self) {
        const std::int32_t Handle = OSFileOpen(File, false, true, false, false);
        if (Handle == -1) return false;
        Self.Ready();
        Self.WaitRelease();
        return OSFileClose(Handle);
      });
      ASSERT_TRUE(Holder.WaitReady());
      Change();
    });
  };
  const auto FolderAtRecord = [this](const std::function<void()>& Change) {
    return std::function<void()>([this, Change] {
      const std::string Record = Folder() + "/activity.vsw";
      fs::create_directory(Record);
      try {
        Change();
      } catch (...) {
        fs::remove(Record);
        throw;
      }
      fs::remove(Record);
    });
  };
  struct TCase {
    const char* Label;
    std::function<void()> Change;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"an open of a table another process holds",
       HeldElsewhere(Call("activity", [](TVORLEXTable& T) { T.Open(); })),
       AccessDeniedTo("activity")},
      {"an exclusive open of a table another process holds",
       HeldElsewhere(Call("activity",
                          [](TVORLEXTable& T) {
                            T.SetExclusive(true);
                            T.Open();
                          })),
       AccessDeniedTo("activity")},
      {"OptimizeTable of a missing table",
       Call("nosuch", [](TVORLEXTable& T) { T.OptimizeTable(); }), NotThere("nosuch")},
      {"EmptyTable of a missing table", Call("nosuch", [](TVORLEXTable& T) { T.EmptyTable(); }),
       NotThere("nosuch")},
      {"DeleteTable of a missing table", Call("nosuch", [](TVORLEXTable& T) { T.DeleteTable(); }),
       NotThere("nosuch")},
      {"RenameTable of a missing table",
       Call("nosuch", [](TVORLEXTable& T) { T.RenameTable("other"); }), NotThere("nosuch")},
      {"OptimizeTable with a folder at its swap record's name",
       FolderAtRecord(Call("activity", [](TVORLEXTable& T) { T.OptimizeTable(); })),
       AccessDeniedTo("activity")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    EXPECT_EQ(EngineErrorOf(Case.Change).second, Case.Expected);
  }
  // A backup file in a folder the user names: a local one is missing (its
  // folder is), a server takes none outside its own folder; either names
  // the path the user gave.
  const std::string Elsewhere = Directory.Path() + "/elsewhere/b2.bkp";
  if (OnServer()) {
    EXPECT_EQ(EngineErrorOf([&] { Remote->Backup(Elsewhere, "", 0, {"activity"}); }).second,
              AccessDeniedTo(Elsewhere));
    EXPECT_EQ(EngineErrorOf([&] { Remote->Restore(Elsewhere, {"activity"}); }).second,
              AccessDeniedTo(Elsewhere));
  } else {
    std::string Said;
    Database->OnBackupLog = [&](TObject*, const std::string& Line) { Said = Line; };
    EXPECT_FALSE(Database->Backup(Elsewhere, "", 0, {"activity"}));
    EXPECT_NE(Said.find(NotThere(Elsewhere)), std::string::npos) << Said;
  }
  auto Read = Table("activity");
  Read->Open();
  EXPECT_EQ(Read->RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Places, RefusalCauses, ::testing::Bool(), PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
