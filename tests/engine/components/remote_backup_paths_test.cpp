// Backup and restore of a server's database asked for through a remote
// session over the loopback: a folder or a pipe where the client names the
// backup file (a bare name in the database's folder) is refused by the
// server before its log tells of any backup or restore. The client hears
// that it failed and, as the server's log line, the error naming the file;
// nothing is made in the database's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/database/data_directory.h"
#include "tests/engine/components/remote_writer.h"
#include "tests/support/loopback/loopback_server.h"
#include "tests/support/loopback/remote_database.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

bool KeepLine(std::intptr_t Owner, const std::string& Line) {
  reinterpret_cast<std::vector<std::string>*>(Owner)->push_back(Line);
  return true;
}

class RemoteBackupPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngineComponents();
    fs::create_directories(Work);
    StartLoopbackServer("PathsServer", Directory.Path());
    ServeDatabaseTo("Ann", "Secret", "Work", Work);
    RunLocalSql(Work, "CREATE TABLE t (n INTEGER)");
    Remote = std::make_unique<TRemoteDatabase>(ServerMainPort(), "Ann", "Secret", "Work");
  }
  void TearDown() override {
    Remote.reset();
    StopLoopbackServer();
    StopEngineComponents();
  }

  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Work))
      Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  TempDir Directory;
  const std::string Work = Directory / "work";
  std::unique_ptr<TRemoteDatabase> Remote;
};

TEST_F(RemoteBackupPathsTest, AFolderOrAPipeForTheBackupFileIsRefusedBeforeAnySuccessIsLogged) {
  fs::create_directory(Work + "/sub");
  ASSERT_EQ(::mkfifo((Work + "/pipe").c_str(), 0600), 0);
  TDataDirectory& Database = *Remote->Handle();
  std::vector<std::string> Lines;
  Database.SetLogCallback(reinterpret_cast<std::intptr_t>(&Lines), &KeepLine);
  const std::vector<std::string> Before = WorkFiles();
  const struct {
    const char* Name;
    int Code;
  } Cases[] = {{"sub", VORLEX_OSEACCES}, {"pipe", VORLEX_OSENODEV}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (const char* Operation : {"backup", "restore"}) {
      Lines.clear();
      const bool Done = std::string(Operation) == "backup"
                            ? Database.Backup(Case.Name, "", 6, {"t"}, false, true)
                            : Database.Restore(Case.Name, {"t"}, false, true);
      EXPECT_FALSE(Done);
      ASSERT_EQ(Lines.size(), 1u) << Operation;
      EXPECT_EQ(Lines[0].rfind(std::string("Error during ") + Operation +
                                   " of database Work - VORLEX Engine Error # " +
                                   std::to_string(Case.Code),
                               0),
                0u)
          << Lines[0];
      EXPECT_NE(Lines[0].find("/" + std::string(Case.Name) + "'"), std::string::npos) << Lines[0];
      EXPECT_EQ(WorkFiles(), Before);
    }
  }
  // The same road takes a backup into a file.
  Lines.clear();
  EXPECT_TRUE(Database.Backup("good.vbk", "", 6, {"t"}, false, true));
  EXPECT_NE(Lines.back().find("completed"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(Work + "/good.vbk"));
}

}  // namespace
}  // namespace vorlex::testing
