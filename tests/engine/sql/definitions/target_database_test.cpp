// Definition and maintenance statements on a table of another database,
// named "database\table" or "database/table": the files made, changed and
// removed there and not in the statement's own database, the rights checked
// on that database, and its handle closed with the statement's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/sql/model/sql_enums.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

class TargetDatabaseTest : public DefinitionTest {
 protected:
  std::string Table(const std::string& Name) const { return "[" + Other.Path() + "]/" + Name; }
  bool InOther(const std::string& Name) const {
    return std::filesystem::exists(Other.Path() + "/" + Name + ".dat");
  }

  TempDir Other;
};

TEST_F(TargetDatabaseTest, EveryStatementActsInTheNamedDatabase) {
  const auto Home = DirectoryEntries();
  Run("CREATE TABLE " + Table("t") + " (a INTEGER, b VARCHAR(8), PRIMARY KEY (a))");
  EXPECT_TRUE(InOther("t"));
  Run("CREATE INDEX byb ON " + Table("t") + " (b)");
  const std::string Data = Other.Path() + "/data.txt";
  {
    std::ofstream Out(Data, std::ios::binary);
    Out << "1,\"one\"\r\n2,\"two\"\r\n";
  }
  EXPECT_EQ(Run("IMPORT TABLE " + Table("t") + " FROM [" + Data + "]"), 2);
  Run("VERIFY TABLE " + Table("t"));
  EXPECT_EQ(Run("OPTIMIZE TABLE " + Table("t") + " NOBACKUP"), 2);
  Run("DROP INDEX " + Table("t") + ".byb");
  EXPECT_EQ(Run("EMPTY TABLE " + Table("t")), 2);
  Run("RENAME TABLE " + Table("t") + " TO u");
  EXPECT_FALSE(InOther("t"));
  EXPECT_TRUE(InOther("u"));
  Run("DROP TABLE IF EXISTS " + Table("t"));
  Run("DROP TABLE " + Table("u"));
  EXPECT_FALSE(InOther("u"));
  EXPECT_EQ(RunError("DROP TABLE " + Table("u")).Code != 0, true);
  // The statement's own database saw none of it.
  EXPECT_EQ(DirectoryEntries(), Home);
  // The handle on the other database goes with the statement's result.
  Prepare("DROP TABLE IF EXISTS t");
  EXPECT_FALSE(Session->GetHasOpenDirectories());
}

// A target named by its path, in each way a user may write one: the table is
// made in that folder, whichever separator the name was written with.
TEST_F(TargetDatabaseTest, SelectIntoAPathMakesTheTableInThatFolder) {
  Run("CREATE TABLE s (a INTEGER)");
  EXPECT_EQ(Run("INSERT INTO s VALUES (7)"), 1);
  std::string Backslashed = Other.Path();
  std::replace(Backslashed.begin(), Backslashed.end(), '/', '\\');
  const std::vector<std::pair<std::string, std::string>> Targets = {
      {"\"" + Other.Path() + "/quoted\"", "quoted"},
      {"[" + Other.Path() + "]/bracketed", "bracketed"},
      {"\"" + Backslashed + "\\backslashed\"", "backslashed"},
  };
  for (const auto& [Target, Name] : Targets) {
    SCOPED_TRACE(Target);
    EXPECT_EQ(Run("SELECT a INTO " + Target + " FROM s"), 1);
    EXPECT_TRUE(InOther(Name));
    EXPECT_FALSE(Exists(Name));
  }
}

// Refuses a right the database's rights mask lacks.
bool CheckMask(std::intptr_t, TSafeObject* Object, std::uint8_t Right) {
  const auto* Database = dynamic_cast<TDataDirectory*>(Object);
  if (Database == nullptr || (Database->Rights & (1u << Right)) == 0)
    RaiseEngineError(VORLEX_NOTSUFFTABLERIGHTS);
  return true;
}

struct TServerDatabases {
  std::string OtherPath;
  std::uint32_t OtherRights = 0;
};

bool PathOf(std::intptr_t Owner, const std::string& Name, std::string& Path, int) {
  if (Name == "Other") Path = reinterpret_cast<TServerDatabases*>(Owner)->OtherPath;
  return true;
}

bool RightsOf(std::intptr_t Owner, const std::string& Name, std::uint32_t& Rights) {
  Rights = Name == "Other" ? reinterpret_cast<TServerDatabases*>(Owner)->OtherRights : 0;
  return true;
}

TEST_F(TargetDatabaseTest, OnAServerTheDatabaseIsFoundByNameWithItsOwnRights) {
  TServerDatabases Server{.OtherPath = Other.Path() + "/", .OtherRights = 0};
  const auto Owner = reinterpret_cast<std::intptr_t>(&Server);
  Session->SetGetPathCallback(Owner, &PathOf);
  Session->SetGetRightsCallback(Owner, &RightsOf);
  Session->SetCheckRightsCallback(Owner, &CheckMask);
  Session->MarkServesClient();
  Engine->Engine().SetServerEngine(true);
  EXPECT_EQ(PrepareError("CREATE TABLE Other\\t (a INTEGER)").Code, VORLEX_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(Session->GetHasOpenDirectories()) << "a refused statement keeps no handle";
  Server.OtherRights = ~0u;
  Run("CREATE TABLE Other\\t (a INTEGER)");
  Engine->Engine().SetServerEngine(false);
  EXPECT_TRUE(InOther("t"));
  EXPECT_FALSE(Exists("t"));
}

TEST_F(TargetDatabaseTest, OnAServerSelectIntoNeedsTheCreateRightOnItsTarget) {
  TServerDatabases Server{.OtherPath = Other.Path() + "/", .OtherRights = ~0u};
  const auto Owner = reinterpret_cast<std::intptr_t>(&Server);
  Session->SetGetPathCallback(Owner, &PathOf);
  Session->SetGetRightsCallback(Owner, &RightsOf);
  Session->SetCheckRightsCallback(Owner, &CheckMask);
  Session->MarkServesClient();
  Engine->Engine().SetServerEngine(true);
  Run("CREATE TABLE Other\\s (a INTEGER)");
  EXPECT_EQ(Run("INSERT INTO Other\\s VALUES (7)"), 1);
  const std::string Into = "SELECT a INTO Other\\c FROM Other\\s";
  // Every right but create: the result table is not made.
  Server.OtherRights = ~(1u << drCreate);
  EXPECT_EQ(RunError(Into).Code, VORLEX_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(InOther("c"));
  Server.OtherRights = ~0u;
  EXPECT_EQ(Run(Into), 1);
  Engine->Engine().SetServerEngine(false);
  EXPECT_TRUE(InOther("c"));
  EXPECT_FALSE(Exists("c"));
}

}  // namespace
}  // namespace vorlex::testing
