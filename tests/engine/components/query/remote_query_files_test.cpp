// Text files and table streams of queries on a remote database, against a
// database server in a second process on the loopback: an export of a
// live result lands beside the server's tables, where an import finds it;
// a canned result lives in the server session's private directory, which
// goes with the session, so its export and import are refused with their
// reason and nothing is written. Streams carry no file: a canned result's
// stream loads into another query as a local one's does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "platform/data/stream.h"
#include "tests/engine/components/query/far_database.h"
#include "tests/engine/components/query/query_fixture.h"
#include "tests/support/loopback/server_process.h"

namespace vorlex::testing {
namespace {

class RemoteQueryFilesTest : public QueryTest {
 public:
  void SetUp() override {
    std::filesystem::create_directories(Work);
    // The server's process starts without the engine components this one
    // is about to start.
    Server = std::make_unique<TServerProcess>(
        TServedDatabase{.User = "Ann", .Password = "Secret", .Name = "Work", .Folder = Work});
    ASSERT_GT(Server->MainPort(), 0);
    QueryTest::SetUp();
    // Freed with the engine components.
    Remote = OpenFarDatabase({.Port = Server->MainPort(), .User = "Ann", .Password = "Secret"});
    for (const char* Text : {"CREATE TABLE jobs (id INTEGER, name VARCHAR(20))",
                             "CREATE TABLE copy (id INTEGER, name VARCHAR(20))",
                             "INSERT INTO jobs (id, name) VALUES (1, 'one')",
                             "INSERT INTO jobs (id, name) VALUES (2, 'two, with \"quotes\"')",
                             "INSERT INTO jobs (id, name) VALUES (3, NULL)"})
      RemoteQuery(Text)->ExecSQL();
  }
  void TearDown() override {
    Remote.reset();
    QueryTest::TearDown();
    if (Server) {
      EXPECT_TRUE(Server->Stop());
    }
  }

  static std::unique_ptr<TVORLEXQuery> RemoteQuery(const std::string& SQL, bool Live = false) {
    auto Query = std::make_unique<TVORLEXQuery>(nullptr);
    Query->SetSessionName("Far");
    Query->SetDatabaseName("FarWork");
    Query->SetRequestLive(Live);
    Query->SetSQLText(SQL);
    return Query;
  }
  static std::unique_ptr<TVORLEXQuery> Opened(const std::string& SQL, bool Live) {
    auto Query = RemoteQuery(SQL, Live);
    Query->Open();
    return Query;
  }
  static std::vector<std::string> RemoteRows(const std::string& SQL) {
    return Rows(*Opened(SQL, false));
  }
  std::string FileText(const std::string& Name) const {
    std::ifstream In(Work + "/" + Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // Names of the server database's folder.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Work))
      Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  const std::string Work = Directory.Path() + "/work";
  std::unique_ptr<TServerProcess> Server;
  std::unique_ptr<TVORLEXDatabase> Remote;
};

TEST_F(RemoteQueryFilesTest, ALiveResultsExportLandsBesideTheTablesAndImportsBack) {
  const std::string Expected = "id,name\r\n1,\"one\"\r\n2,\"two, with \"\"quotes\"\"\"\r\n3,\r\n";
  auto Live = Opened("SELECT * FROM jobs", true);
  Live->ExportTable("jobs.csv", ',', true, nullptr, "", "", '.');
  EXPECT_EQ(FileText("jobs.csv"), Expected);

  auto Copy = Opened("SELECT * FROM copy", true);
  Copy->ImportTable("jobs.csv", ',', true, nullptr, "", "", '.');
  EXPECT_EQ(Copy->RecordCount(), 3);
  EXPECT_EQ(RemoteRows("SELECT * FROM copy ORDER BY id"),
            RemoteRows("SELECT * FROM jobs ORDER BY id"));
}

TEST_F(RemoteQueryFilesTest, ACannedResultsExportAndImportAreRefusedAndTouchNoFile) {
  // A file the import would otherwise read, beside the tables.
  Opened("SELECT * FROM jobs", true)->ExportTable("jobs.csv", ',', true, nullptr, "", "", '.');
  const std::vector<std::string> Before = WorkFiles();
  const std::string Reason = "A canned query result on a server has no folder for files";

  auto Canned = Opened("SELECT id, name FROM jobs WHERE id > 1 ORDER BY id", false);
  const std::vector<std::string> Shown = Rows(*Canned);
  ASSERT_EQ(Shown.size(), 2u);
  for (const char* Name : {"canned.csv", "jobs.csv"}) {
    SCOPED_TRACE(Name);
    const auto Exported =
        EngineErrorOf([&] { Canned->ExportTable(Name, ',', true, nullptr, "", "", '.'); });
    EXPECT_EQ(Exported.first, VORLEX_EXPORTERROR);
    EXPECT_NE(Exported.second.find(Reason), std::string::npos) << Exported.second;
  }
  const auto Imported =
      EngineErrorOf([&] { Canned->ImportTable("jobs.csv", ',', true, nullptr, "", "", '.'); });
  EXPECT_EQ(Imported.first, VORLEX_IMPORTERROR);
  EXPECT_NE(Imported.second.find(Reason), std::string::npos) << Imported.second;

  // Nothing was written, and the query shows what it showed.
  EXPECT_EQ(WorkFiles(), Before);
  EXPECT_FALSE(std::filesystem::exists(Work + "/canned.csv"));
  EXPECT_TRUE(Canned->Active());
  EXPECT_EQ(Rows(*Canned), Shown);
  // The table's own export still works after the refusals.
  auto Live = Opened("SELECT * FROM jobs", true);
  Live->ExportTable("again.csv", ',', false, nullptr, "", "", '.');
  EXPECT_EQ(FileText("again.csv"), "1,\"one\"\r\n2,\"two, with \"\"quotes\"\"\"\r\n3,\r\n");
}

TEST_F(RemoteQueryFilesTest, ACannedResultsStreamLoadsIntoAnotherQuery) {
  auto Canned = Opened("SELECT * FROM jobs WHERE id >= 1 ORDER BY id", false);
  TMemoryStream Stream;
  Canned->SaveToStream(Stream);
  EXPECT_GT(Stream.Size(), 0);

  auto Copy = Opened("SELECT * FROM copy", true);
  Copy->LoadFromStream(Stream);
  EXPECT_EQ(Copy->RecordCount(), 3);
  EXPECT_EQ(RemoteRows("SELECT * FROM copy ORDER BY id"),
            RemoteRows("SELECT * FROM jobs ORDER BY id"));
  // Loaded into the canned result itself, the records join the result
  // alone, as a local canned result's do; the table stays as it was.
  Canned->LoadFromStream(Stream);
  EXPECT_EQ(Canned->RecordCount(), 6);
  EXPECT_EQ(RemoteRows("SELECT * FROM jobs").size(), 3u);
}

}  // namespace
}  // namespace vorlex::testing
