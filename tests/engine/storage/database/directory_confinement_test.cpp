// Files a server's clients name stay inside the database's directory: real
// directories and symbolic links in a private temporary directory.
#include <sys/stat.h>
#include <unistd.h>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/database/directory_confinement.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex::testing {
namespace {

// Builds a small folder tree and checks which file names are let through to it. SetUp makes a
// database folder with plain files, a subfolder and symbolic links leading inside, outside or
// nowhere. Two tests pass names straight to ConfineToDirectory, which answers true with a joined
// path or false; the last goes through TDataDirectory::ConfineFileName, which raises
// VORLEX_OSEACCES instead. The expected answers rest on where each link points.
class ConfinementTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The database lives in "db"; "outside" is its sibling.
    Base = Directory / "db";
    ASSERT_EQ(::mkdir(Base.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((Base + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((Directory / "outside").c_str(), 0700), 0);
    WriteText(Base + "/inside.txt", "x");
    WriteText(Directory / "outside/secret.txt", "x");
    Link(Directory / "outside", Base + "/away");
    Link(Directory / "outside/secret.txt", Base + "/secret.txt");
    Link(Base + "/inside.txt", Base + "/alias.txt");
    // The target is not created, so this link dangles: creating a file through it would put the
    // file outside the database folder.
    Link(Directory / "outside/new.txt", Base + "/dangling.txt");
    // A relative target is resolved from the folder holding the link, so "near" leads to Base +
    // "/sub".
    Link("sub", Base + "/near");
  }
  static void Link(const std::string& Target, const std::string& Name) {
    ASSERT_EQ(::symlink(Target.c_str(), Name.c_str()), 0) << Name;
  }

  std::string Base;
};

TEST_F(ConfinementTest, NamesResolvingInsideAreKeptAndJoinedToTheDirectory) {
  for (const char* Name : {"inside.txt", "new.txt", "sub/new.txt", "sub\\x.txt", "alias.txt",
                           "near/new.txt", "./inside.txt", "INSIDE.TXT", "a..b.txt"}) {
    SCOPED_TRACE(Name);
    std::string Path;
    EXPECT_TRUE(ConfineToDirectory(Base + "/", Name, Path));
    // The name is joined as written, not resolved: "alias.txt" gives Base + "/alias.txt", and the
    // backslash and capitals stay.
    EXPECT_EQ(Path, Base + "/" + Name);
    EXPECT_TRUE(ConfineToDirectory(Base, Name, Path));
  }
}

TEST_F(ConfinementTest, NamesLeavingTheDirectoryAreRefused) {
  const std::string Absolute = Base + "/inside.txt";
  // "sub\\..\\inside.txt" would end up inside and is still refused, as is the absolute path of a
  // file inside. "missing/new.txt" fails where "sub/new.txt" passes, since its folder does not
  // exist.
  for (const char* Name :
       {"", "/etc/passwd", "\\etc\\passwd", Absolute.c_str(), "..", "../outside/x.txt",
        "sub/../../outside/x.txt", "sub\\..\\inside.txt", "away/secret.txt", "away/new.txt",
        "secret.txt", "SECRET.TXT", "dangling.txt", "missing/new.txt", "."}) {
    SCOPED_TRACE(Name);
    // A preset value shows that a refusal leaves the output string alone.
    std::string Path = "unchanged";
    EXPECT_FALSE(ConfineToDirectory(Base + "/", Name, Path));
    EXPECT_EQ(Path, "unchanged");
  }
  std::string Path;
  EXPECT_FALSE(ConfineToDirectory(Directory / "no-such-db", "x.txt", Path));
}

TEST_F(ConfinementTest, OnlyServerSessionsAreConfined) {
  TDataDirectory Database(Session.get(), "Main", Base + "/");
  // A local session keeps any path as it is.
  EXPECT_EQ(Database.ConfineFileName("../outside/x.txt"), "../outside/x.txt");
  EXPECT_EQ(Database.ConfineFileName("/tmp/x.txt"), "/tmp/x.txt");

  Session->MarkServesClient();
  Engine->Engine().SetServerEngine(true);
  EXPECT_EQ(Database.ConfineFileName("export.txt"), Base + "/export.txt");
  for (const char* Name : {"/tmp/x.txt", "../outside/x.txt", "away/x.txt", "secret.txt"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(ErrorCodeOf([&] { Database.ConfineFileName(Name); }), VORLEX_OSEACCES);
  }
  // Code the engine runs for a session (a trigger) is not the client's.
  Session->SetInsideEngine(true);
  EXPECT_EQ(Database.ConfineFileName("/tmp/x.txt"), "/tmp/x.txt");
  Session->SetInsideEngine(false);
  Engine->Engine().SetServerEngine(false);
}

}  // namespace
}  // namespace vorlex::testing
