// EXPORT and IMPORT TABLE up to the file transfer: the file a server
// session may name, the column list, and the statements whose table
// operation the cursor does not offer yet (OPTIMIZE, UPGRADE, EXPORT,
// IMPORT), which must fail plainly and leave everything as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

class TransferStatementTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(8))");
    AppendRows("t", {{std::int32_t{1}, std::string("one")}});
  }
  // The file name EXPORT was prepared with.
  std::string PreparedFile(const std::string& Text) {
    return Prepare(Text).ExportOptions().FileName;
  }
};

TEST_F(TransferStatementTest, AnUnknownColumnFailsBeforeAnyFileIsMade) {
  const auto Entries = DirectoryEntries();
  const TReportedError Error = RunError("EXPORT TABLE t TO [out.txt] COLUMNS (a, x)");
  EXPECT_EQ(Error.Code, VORLEX_OUTOFRANGE);
  EXPECT_NE(Error.What.find("x"), std::string::npos) << Error.What;
  EXPECT_EQ(DirectoryEntries(), Entries);
}

TEST_F(TransferStatementTest, WithoutColumnsTheStatementKeepsNoColumnList) {
  TDataQuery& Query = Prepare("EXPORT TABLE t TO out WITH HEADERS");
  std::string Plan;
  EXPECT_EQ(ErrorOf([&] { Statement->ExecuteStatement({}, {}, Plan); }).Code, VORLEX_SQLEXEC);
  EXPECT_FALSE(Query.ExportOptions().ColumnNames.has_value());
  TDataQuery& Listed = Prepare("IMPORT TABLE t FROM [in.txt] COLUMNS (b, a)");
  EXPECT_EQ(ErrorOf([&] { Statement->ExecuteStatement({}, {}, Plan); }).Code, VORLEX_SQLEXEC);
  EXPECT_EQ(Listed.ExportOptions().ColumnNames, (std::vector<std::string>{"b", "a"}));
}

TEST_F(TransferStatementTest, OperationsNotOfferedYetFailAndTouchNothing) {
  const auto Before = TableFiles("t");
  const auto Entries = DirectoryEntries();
  for (const char* Text :
       {"OPTIMIZE TABLE t", "OPTIMIZE TABLE t ON byb NOBACKUP", "UPGRADE TABLE t",
        "EXPORT TABLE t TO [out.txt]", "EXPORT TABLE t EXCLUSIVE TO out DELIMITER ';'",
        "IMPORT TABLE t FROM [in.txt] WITH HEADERS"}) {
    SCOPED_TRACE(Text);
    const TReportedError Error = RunError(Text);
    EXPECT_EQ(Error.Code, VORLEX_SQLEXEC);
    EXPECT_NE(Error.Message.find("is not supported"), std::string::npos) << Error.Message;
    EXPECT_EQ(Statement->GetRowsAffected(), 0);
  }
  for (const char* Text :
       {"OPTIMIZE TABLE IF EXISTS missing", "UPGRADE TABLE IF EXISTS missing",
        "EXPORT TABLE IF EXISTS missing TO out", "IMPORT TABLE IF EXISTS missing FROM [in.txt]"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Run(Text), 0);
  }
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(DirectoryEntries(), Entries);
}

TEST_F(TransferStatementTest, LocalSessionsKeepAnyPath) {
  EXPECT_EQ(PreparedFile("EXPORT TABLE t TO [/elsewhere/out.txt]"), "/elsewhere/out.txt");
  EXPECT_EQ(PreparedFile("IMPORT TABLE t FROM [../in.txt]"), "../in.txt");
}

TEST_F(TransferStatementTest, AServerSessionKeepsTheFileInsideTheDatabase) {
  TempDir Outside;
  std::filesystem::create_directory(Directory.Path() + "/sub");
  std::filesystem::create_directory_symlink(Outside.Path(), Directory.Path() + "/away");
  std::filesystem::create_symlink(Outside.Path() + "/secret.txt", Directory.Path() + "/link.txt");
  Engine->Engine().ServerEngine = true;
  // A bare name: taken inside the directory.
  EXPECT_EQ(PreparedFile("EXPORT TABLE t TO [out.txt]"), Directory.Path() + "/out.txt");
  // Any path, even one staying inside, and the engine's own files are refused.
  for (const char* Text :
       {"IMPORT TABLE t FROM [sub/in.txt]", "EXPORT TABLE t TO [t.dat]",
        "EXPORT TABLE t TO [/tmp/out.txt]", "EXPORT TABLE t TO [../out.txt]",
        "IMPORT TABLE t FROM [sub/../../in.txt]", "EXPORT TABLE t TO [away/out.txt]",
        "IMPORT TABLE t FROM [link.txt]", "EXPORT TABLE t TO [missing/out.txt]"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(PrepareError(Text).Code, VORLEX_OSEACCES);
  }
  Engine->Engine().ServerEngine = false;
}

}  // namespace
}  // namespace vorlex::testing
