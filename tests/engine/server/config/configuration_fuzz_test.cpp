// The reader against random files and random plain bodies inside a valid
// encipherment: it never crashes, never allocates by the file's say, and
// whatever it accepts it writes back readable.
#include <random>
#include <string>
#include <vector>

#include "tests/engine/server/config/config_file_image.h"
#include "tests/engine/server/config/config_fixture.h"

namespace vorlex::testing {
namespace {

class ConfigurationFuzzTest : public ConfigTest {
 protected:
  ConfigurationFuzzTest() : ConfigTest(TTempPlace::Tmpfs) {}
};

std::string RandomBytes(std::mt19937& Random, std::size_t Size) {
  std::string Bytes(Size, '\0');
  for (char& Byte : Bytes) Byte = static_cast<char>(Random() & 0xFF);
  return Bytes;
}

// Flips, overwrites with small counts, cuts and repeats pieces of a valid body.
std::string Mutate(std::mt19937& Random, std::string Body) {
  const int Changes = 1 + static_cast<int>(Random() % 4);
  for (int I = 0; I < Changes && !Body.empty(); ++I) {
    const std::size_t At = Random() % Body.size();
    switch (Random() % 4) {
      case 0:
        Body[At] = static_cast<char>(Body[At] ^ (1 << (Random() % 8)));
        break;
      case 1:
        Body[At] = static_cast<char>(Random() % 3 == 0 ? 0xFF : Random() % 8);
        break;
      case 2:
        Body.resize(At);
        break;
      default:
        Body.insert(At, Body.substr(At, Random() % 16));
        break;
    }
  }
  return Body;
}

TEST_F(ConfigurationFuzzTest, RandomFilesAndBodiesAreReadSafely) {
  if (Directory().Path().empty()) GTEST_SKIP() << "no private directory on tmpfs";
  std::string Valid;
  {
    auto Config = Open(DefaultServerConfigPassword, Directory() / "seed.scf");
    ASSERT_TRUE(Config->AddUser("bob", {"pw", "Bob", false, 4}));
    std::string Invalid;
    ASSERT_TRUE(Config->AddDatabase("db", "d", "", Invalid));
    ASSERT_TRUE(Config->AddDatabaseUser("db", "*", 1));
    ASSERT_TRUE(Config->AddProcedure("proc", "p"));
    ASSERT_TRUE(Config->AddProcedureUser("proc", "b*", 1));
    TConfigEventSettings Event;
    Event.RunType = rtMonthly;
    ASSERT_TRUE(Config->AddEvent("ev", Event));
    Valid = PlainBody(ReadText(Directory() / "seed.scf"), DefaultServerConfigPassword);
  }
  const std::int64_t Versions[] = {40000, 40200, 40500, 40900, 42200, 42300, 42500, 99999};
  std::mt19937 Random(20261216);
  int Accepted = 0;
  for (int Round = 0; Round < 600; ++Round) {
    SCOPED_TRACE(Round);
    const std::int64_t Version = Versions[Random() % std::size(Versions)];
    std::string File;
    switch (Round % 3) {
      case 0: {
        File = RandomBytes(Random, Random() % 200);
        if (File.size() >= 8 && Random() % 2 == 0) std::memcpy(File.data(), &Version, 8);
        break;
      }
      case 1:
        File = EncipheredFile(RandomBytes(Random, Random() % 300), DefaultServerConfigPassword,
                              Version);
        break;
      default:
        File = EncipheredFile(Mutate(Random, Valid), DefaultServerConfigPassword, Version);
        break;
    }
    const std::string Name = Directory() / "dbsrvr.scf";
    WriteText(Name, File);
    auto Config = Open(DefaultServerConfigPassword, Name);
    const std::vector<std::string> Log = TakeLog();
    ASSERT_LE(Log.size(), 1u);
    if (!Log.empty()) {
      EXPECT_EQ(Log[0], ReadFailure);
      // The defaults are always added after a failed read.
      EXPECT_TRUE(Config->CheckIPAddress("192.0.2.1"));
    } else {
      ++Accepted;
    }
    // Nothing the file said made the lists larger than its bytes could hold.
    std::vector<std::string> Names;
    Config->GetUserList(Names);
    Config->GetAllDatabaseList(Names);
    Config->GetEventList(Names);
    EXPECT_LE(Names.size(), File.size() + 1);
    if (Round % 20 == 0) {
      // Whatever was read is written back readable.
      ASSERT_TRUE(Config->AddUser("fuzz-check", {}));
      // A file that could not be read is set aside first, and said.
      const std::vector<std::string> Said = TakeLog();
      EXPECT_EQ(Said.size(), Log.size());
      for (const std::string& Line : Said)
        EXPECT_EQ(Line.rfind("The configuration that could not be read at the start is kept: ", 0),
                  0u)
            << Line;
      auto Again = Open(DefaultServerConfigPassword, Name);
      EXPECT_TRUE(TakeLog().empty());
      TConfigUserSettings User;
      EXPECT_TRUE(Again->GetUser("fuzz-check", User));
    }
  }
  // The mutations leave some bodies whole enough to read.
  EXPECT_GT(Accepted, 0);
}

}  // namespace
}  // namespace vorlex::testing
