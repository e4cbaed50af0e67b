// What a refusal names. A table made in a read-only folder (CREATE TABLE,
// SELECT INTO, a table component's CreateTable) and a canned result kept in
// a read-only private directory are refused with 11013 naming the folder
// that takes no file, never a file name the engine would have made; nothing
// is made there. A folder path longer than 255 characters, which the engine
// would cut to a path that names another folder, is refused by every call
// that takes one, naming it. The folders are read-only by their permission
// bits, so the cases hold for root as for anyone else.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/components/engine/checked_path.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "platform/data/data_errors.h"
#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Folder))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// A folder at mode 0555 while it lives.
class TReadOnlyFolder {
 public:
  explicit TReadOnlyFolder(std::string APath) : Path(std::move(APath)) {
    fs::permissions(Path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  }
  ~TReadOnlyFolder() {
    std::error_code Ignored;
    fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, Ignored);
  }
  TReadOnlyFolder(const TReadOnlyFolder&) = delete;
  TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

 private:
  std::string Path;
};

class RefusalNames : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    Exec("CREATE TABLE t (id INTEGER, name VARCHAR(10), PRIMARY KEY (id))");
    Exec("CREATE TABLE u (id INTEGER, other VARCHAR(10), PRIMARY KEY (id))");
    for (int Id = 1; Id <= 4; ++Id) {
      Exec("INSERT INTO t VALUES (" + std::to_string(Id) + ", 'n" + std::to_string(Id % 2) + "')");
      Exec("INSERT INTO u VALUES (" + std::to_string(Id) + ", 'o')");
    }
    fs::create_directories(Shut.Path() + "/db");
    Closed = std::make_unique<TVORLEXDatabase>(nullptr);
    Closed->SetDatabaseName("Shut");
    Closed->SetDirectory(Shut.Path() + "/db");
    // A table there, made while the folder takes files.
    auto Query = MakeQuery("CREATE TABLE s (id INTEGER)");
    Query->SetDatabaseName("Shut");
    Query->ExecSQL();
    Closed->Close();
  }
  void TearDown() override {
    Closed.reset();
    TableTest::TearDown();
  }

  static void RunOn(const std::string& DatabaseName, const std::string& SQL, bool Open = false) {
    auto Query = MakeQuery(SQL);
    Query->SetDatabaseName(DatabaseName);
    if (Open)
      Query->Open();
    else
      Query->ExecSQL();
  }

  TempDir Shut;
  std::unique_ptr<TVORLEXDatabase> Closed;
};

TEST_F(RefusalNames, ATableMadeInAReadOnlyFolderIsRefusedNamingTheFolder) {
  const std::string Folder = Shut.Path() + "/db";
  const auto Before = Entries(Folder);
  const TReadOnlyFolder Shutting(Folder);
  const std::pair<const char*, std::function<void()>> Cases[] = {
      {"CREATE TABLE", [] { RunOn("Shut", "CREATE TABLE newt (id INTEGER)"); }},
      {"SELECT INTO", [] { RunOn("Shut", "SELECT * INTO newt FROM s"); }},
      {"CreateTable",
       [] {
         TVORLEXTable Made(nullptr);
         Made.SetDatabaseName("Shut");
         Made.SetTableName("newt");
         Made.FieldDefs().Add("id", ftInteger);
         Made.CreateTable({});
       }},
  };
  for (const auto& [Name, Action] : Cases) {
    SCOPED_TRACE(Name);
    const auto [Code, Message] = EngineErrorOf(Action);
    EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
    EXPECT_NE(Message.find("'" + Folder + "'"), std::string::npos) << Message;
    EXPECT_EQ(Message.find("newt"), std::string::npos) << Message;
    EXPECT_EQ(Entries(Folder), Before);
  }
}

TEST_F(RefusalNames, ACannedResultInAReadOnlyPrivateDirectoryIsRefusedNamingIt) {
  const std::string Private = Shut.Path() + "/private";
  fs::create_directories(Private);
  Session()->SetPrivateDir(Private);
  const TReadOnlyFolder Shutting(Private);
  for (const char* SQL :
       {"SELECT name, COUNT(*) FROM t GROUP BY name", "SELECT name FROM t ORDER BY name DESC",
        "SELECT DISTINCT name FROM t", "SELECT t.name, u.other FROM t, u WHERE t.id = u.id"}) {
    SCOPED_TRACE(SQL);
    const auto [Code, Message] = EngineErrorOf([&] { RunOn("Main", SQL, true); });
    EXPECT_EQ(Code, VORLEX_OSEACCES) << Message;
    EXPECT_NE(Message.find("'" + Private + "'"), std::string::npos) << Message;
    EXPECT_EQ(Message.find("query ("), std::string::npos) << Message;
    // No result table's file: a lock file is all a database there may have
    // (root may make it in spite of the bits).
    std::vector<std::string> Made = Entries(Private);
    std::erase(Made, "vorlex.lck");
    EXPECT_EQ(Made, std::vector<std::string>{});
  }
}

TEST_F(RefusalNames, AFolderPathLongerThan255CharactersIsRefusedByEveryCallNamingIt) {
  // A real folder's path, one character too long for the engine: cut, it
  // would name the folder above it.
  std::string Long = Shut.Path() + "/";
  while (Long.size() < 256) Long += "d";
  fs::create_directories(Long);
  auto Canned = MakeQuery("SELECT id, name FROM t");
  Canned->Open();
  const std::string File = Long + "/b.bkp";
  const std::tuple<const char*, std::string, std::function<void()>> Cases[] = {
      {"CopyTable", Long, [&] { MakeTable("t")->CopyTable(Long, "copied"); }},
      {"SaveToTable", Long, [&] { Canned->SaveToTable(Long, "saved"); }},
      {"SetDirectory", Long, [&] { TVORLEXDatabase(nullptr).SetDirectory(Long); }},
      {"SetPrivateDir", Long, [&] { Session()->SetPrivateDir(Long); }},
      {"Backup", File, [&] { Database->Backup(File, "", 0, {"t"}); }},
      {"AddServerDatabase", Long, [&] { Engine()->AddServerDatabase("far", "", Long); }},
      {"ModifyServerDatabase", Long, [&] { Engine()->ModifyServerDatabase("far", "", Long); }},
      {"ModifyServerConfig", Long,
       [&] {
         TVORLEXEngine::TServerConfig Config;
         Config.TempDirectory = Long;
         Engine()->ModifyServerConfig(Config);
       }},
  };
  for (const auto& [Name, Path, Action] : Cases) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(DatabaseErrorOf(Action), FormatText(SPathTooLong, {Path}));
  }
  EXPECT_EQ(Entries(Long), std::vector<std::string>{});
  EXPECT_EQ(Entries(Shut.Path()).size(), 2u);
}

}  // namespace
}  // namespace vorlex::testing
