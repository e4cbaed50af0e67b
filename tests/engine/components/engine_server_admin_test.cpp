// The engine component's hooks and server administration: rights sets and
// masks, scheduled-event enumerations read back, every pass-through refused
// on an inactive engine, empty answers on a client engine, the server's own
// errors propagating, and hook registration following the compression
// event while the engine runs.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/server/dataserver/data_server.h"
#include "platform/data/strings.h"
#include "tests/support/engine_errors.h"
#include "tests/support/loopback/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

TEST(ServerRights, SetsAndMasksMapBitByBit) {
  // Each right is one bit at its position in the enumeration: bit 0 is 1 and bit 9 is 512,
  // together 513.
  EXPECT_EQ(DatabaseRightsToEngineRights({drRead, drBackup}), 513u);
  EXPECT_EQ(DatabaseRightsToEngineRights({}), 0u);
  // 4095 sets bits 0 to 11, one more than there are database rights, so the set has to come out
  // full.
  const TDatabaseRights All = EngineRightsToDatabaseRights(4095);
  for (int N = 0; N <= drRestore; ++N) {
    EXPECT_TRUE(All.Contains(static_cast<TDatabaseRight>(N))) << N;
  }
  // Bit 11 has no right: it is dropped on the way back.
  EXPECT_EQ(DatabaseRightsToEngineRights(All), 2047u);
  EXPECT_EQ(EngineRightsToDatabaseRights(2), TDatabaseRights({drInsert}));
  // Only bit 0 means something for a procedure. The mask 3 therefore gives the same set as 1
  // would, and the mask 2 gives an empty one.
  EXPECT_EQ(EngineRightsToProcedureRights(3), TProcedureRights({prExecute}));
  EXPECT_TRUE(EngineRightsToProcedureRights(2).Empty());
  EXPECT_EQ(ProcedureRightsToEngineRights({prExecute}), 1u);
  EXPECT_EQ(ProcedureRightsToEngineRights({}), 0u);
}

// Starts the components afresh for each test and leaves the engine inactive, so that a test can
// choose the engine type and settings before it activates. A test that needs a server calls
// StartServer itself.
class EngineAdminTest : public ::testing::Test {
 public:
  void SetUp() override {
    StartEngineComponents();
    Engine()->SetActive(false);
  }
  void TearDown() override {
    // Deactivation comes first because an active engine refuses a change of its type.
    Engine()->SetActive(false);
    Engine()->SetEngineType(etClient);
    // A test's compression handler refers to that test's local variables, so it must not stay
    // registered after the test has ended.
    Engine()->SetOnCompress(nullptr);
    StopEngineComponents();
  }
  // A server engine of the component's own, its configuration in Directory.
  void StartServer() { StartLoopbackServer("AdminServer", Directory.Path()); }
  // As a member the directory outlives TearDown, so it is still there while the server using it is
  // being stopped.
  TempDir Directory;
};

TEST_F(EngineAdminTest, AnInactiveEngineRefusesAndAClientEngineAnswersEmpty) {
  TVORLEXEngine& E = *Engine();
  TStringList List;
  std::string Text = "kept";
  TDatabaseRights Rights;
  // One call from each group of operations is enough to show the refusal. The arguments do not
  // matter, as the check for an active engine comes before they are used.
  const std::vector<std::function<void()>> Operations = {
      [&] { E.GetServerUserNames(List); },
      [&] { E.AddServerUser("u", "p", "", false, 1); },
      [&] { E.GetServerDatabaseUser("d", "u", Rights); },
      [&] { E.DeleteServerEvent("e"); },
      [&] { E.GetServerLogCount(); },
      [&] { E.StartMainServer(); },
      [&] { E.GetServerSessionCount(); },
  };
  for (std::size_t N = 0; N < Operations.size(); ++N) {
    EXPECT_EQ(DatabaseErrorOf(Operations[N]), SEngineNotActive) << N;
  }

  E.SetActive(true);
  // A client engine has no users to report, but it must still empty the list it is handed.
  List.Add("stale");
  E.GetServerUserNames(List);
  EXPECT_EQ(List.Count(), 0);
  // On a client engine the call is accepted and has no effect, so it must not raise an error.
  E.AddServerUser("u", "p", "", false, 1);
  E.GetServerDatabaseNames(List);
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(E.GetServerSessionCount(), 0);
  std::uint32_t Id = 7;
  TDateTime Created = 1, Connected = 2;
  bool Encrypted = true;
  // The same string is passed for all the text results, so a write to any of them would replace
  // the word kept.
  EXPECT_FALSE(E.GetServerSessionInfo(1, Id, Created, Connected, Text, Text, Encrypted, Text));
  EXPECT_EQ(Text, "kept");
}

TEST_F(EngineAdminTest, AServerEngineKeepsWhatIsAddedChangedAndDeleted) {
  StartServer();
  TVORLEXEngine& E = *Engine();
  TStringList List;

  E.AddServerUser("Alice", "Secret", "first user", true, 4);
  std::string Password, Description;
  bool Administrator = false;
  std::uint16_t MaxConnections = 0;
  E.GetServerUser("Alice", Password, Description, Administrator, MaxConnections);
  EXPECT_EQ(Description, "first user");
  EXPECT_TRUE(Administrator);
  EXPECT_EQ(MaxConnections, 4);
  // Every property gets a value different from the one it was added with, so a field that the
  // change leaves out shows up in the next read.
  E.ModifyServerUser("Alice", "Other", "changed", false, 9);
  E.GetServerUser("Alice", Password, Description, Administrator, MaxConnections);
  EXPECT_EQ(Description, "changed");
  EXPECT_FALSE(Administrator);
  EXPECT_EQ(MaxConnections, 9);
  try {
    E.AddServerUser("Alice", "x", "", false, 1);
    ADD_FAILURE() << "a second user of one name was added";
  } catch (const EVORLEXEngineError& Error) {
    // The server's own error has to arrive with its code, not turned into a database error of the
    // component. The range is checked, not one exact code.
    EXPECT_GE(Error.ErrorCode, 11290);
    EXPECT_LE(Error.ErrorCode, 11307);
  }

  E.AddServerDatabase("Books", "the books", Directory.Path());
  std::string Path;
  E.GetServerDatabase("Books", Description, Path);
  EXPECT_EQ(Description, "the books");
  EXPECT_EQ(Path, Directory.Path());
  E.AddServerDatabaseUser("Books", "Alice", {drRead, drBackup});
  TDatabaseRights Rights;
  E.GetServerDatabaseUser("Books", "Alice", Rights);
  EXPECT_EQ(Rights, TDatabaseRights({drRead, drBackup}));
  // All twelve bits go in, but the conversion to a set drops bit 11, so the rights read back make
  // 2047.
  E.ModifyServerDatabaseUser("Books", "Alice", EngineRightsToDatabaseRights(4095));
  E.GetServerDatabaseUser("Books", "Alice", Rights);
  EXPECT_EQ(DatabaseRightsToEngineRights(Rights), 2047u);
  E.GetServerDatabaseUserNames("Books", List);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0], "Alice");
  E.DeleteServerDatabaseUser("Books", "Alice");
  E.GetServerDatabaseUserNames("Books", List);
  EXPECT_EQ(List.Count(), 0);

  E.AddServerProcedure("Tally", "counts");
  E.AddServerProcedureUser("Tally", "Alice", {prExecute});
  TProcedureRights ProcedureRights;
  E.GetServerProcedureUser("Tally", "Alice", ProcedureRights);
  EXPECT_TRUE(ProcedureRights.Contains(prExecute));
  E.ModifyServerProcedure("Tally", "recounts");
  E.GetServerProcedure("Tally", Description);
  EXPECT_EQ(Description, "recounts");

  // The values lie away from the start of their enumerations, so a field that was never carried
  // over would not match by chance.
  TVORLEXEngine::TServerEventSchedule Plan;
  Plan.Description = "month end";
  Plan.RunType = rtMonthly;
  Plan.StartDate = 46000;
  Plan.EndDate = 46400;
  // Times are fractions of a day: 0.25 is 06:00 and 0.75 is 18:00.
  Plan.StartTime = 0.25;
  Plan.EndTime = 0.75;
  Plan.DayOfMonth = mdLastDayOfWeek;
  Plan.DayOfWeek = wdSaturday;
  Plan.Months.fill(true);
  E.AddServerEvent("Close", Plan);
  TVORLEXEngine::TServerEventSchedule Read;
  // Starts at -1 so that the 0 expected for an event that has never run must have been written by
  // the call.
  TDateTime LastRun = -1;
  E.GetServerEvent("Close", Read, LastRun);
  EXPECT_EQ(Read.Description, "month end");
  EXPECT_EQ(Read.RunType, rtMonthly);
  EXPECT_EQ(Read.DayOfMonth, mdLastDayOfWeek);
  EXPECT_EQ(Read.DayOfWeek, wdSaturday);
  EXPECT_EQ(Read.Months, Plan.Months);
  EXPECT_EQ(Read.StartDate, 46000);
  EXPECT_EQ(LastRun, 0);

  E.DeleteServerEvent("Close");
  // Alice still has her right to Tally at this point. Deleting a procedure must work without
  // removing its users first.
  E.DeleteServerProcedure("Tally");
  E.DeleteServerDatabase("Books");
  E.DeleteServerUser("Alice");
  for (auto Names : {&TVORLEXEngine::GetServerEventNames, &TVORLEXEngine::GetServerProcedureNames,
                     &TVORLEXEngine::GetServerDatabaseNames}) {
    (E.*Names)(List);
    EXPECT_EQ(List.Count(), 0);
  }
  E.GetServerUserNames(List);
  // Looks for Alice alone and does not expect an empty list, so the test holds even if the server
  // keeps other users.
  EXPECT_EQ(List.IndexOf("Alice"), -1);

  TVORLEXEngine::TServerConfig Config;
  // The configuration is written back as a whole, so it is read first and only two fields are
  // changed. Starting from a blank one would overwrite the other settings.
  E.GetServerConfig(Config);
  Config.MaxConnections = 12;
  Config.BlockedAddresses = {"10.0.0.9"};
  E.ModifyServerConfig(Config);
  TVORLEXEngine::TServerConfig Again;
  E.GetServerConfig(Again);
  EXPECT_EQ(Again.MaxConnections, 12);
  EXPECT_EQ(Again.BlockedAddresses, std::vector<std::string>{"10.0.0.9"});

  std::string Text = "kept";
  std::uint32_t Id = 0;
  TDateTime Created = 0, Connected = 0;
  bool Encrypted = false;
  // One more than the number of sessions is a position that cannot exist. The answer is false and
  // the text stays as it was, the same as on a client engine.
  EXPECT_FALSE(E.GetServerSessionInfo(E.GetServerSessionCount() + 1, Id, Created, Connected, Text,
                                      Text, Encrypted, Text));
  EXPECT_EQ(Text, "kept");
}

// Compresses Text with the engine and inflates the result with zlib itself.
std::string ThroughEngine(const std::string& Text, bool& PlainZlib) {
  // The engine allocates the packed block and the caller owns it, so it is released with
  // DeAllocMem below. A compression handler must allocate with AllocMem to match.
  void* Packed = nullptr;
  int PackedSize = 0;
  Engine()->DataEngine().Compress(Text.data(), static_cast<int>(Text.size()), 6, Packed,
                                  PackedSize);
  std::string Out(Text.size(), '\0');
  // Holds the room available going in and the number of bytes written coming out, which is why it
  // is compared with the text's size afterwards.
  uLongf OutSize = static_cast<uLongf>(Out.size());
  PlainZlib =
      uncompress(reinterpret_cast<Bytef*>(Out.data()), &OutSize, static_cast<const Bytef*>(Packed),
                 static_cast<uLong>(PackedSize)) == Z_OK &&
      OutSize == Text.size();
  DeAllocMem(Packed);
  // An empty result stands for data that zlib could not read, so it cannot be confused with the
  // text itself.
  return PlainZlib ? Out : std::string();
}

namespace {

// A plain TCP connection to Port on loopback: whether anything listens there.
bool Accepts(int Port) {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<std::uint16_t>(Port));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The system completes a connection as soon as a socket is listening, so this shows that a
  // listener exists, not that the server has answered.
  const bool Connected =
      ::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
  ::close(Socket);
  return Connected;
}

}  // namespace

TEST_F(EngineAdminTest, AServerEngineServesFromItsActivationAndOneThatCannotListenStaysInactive) {
  StartServer();
  TVORLEXEngine& E = *Engine();
  // The ports are asked of the running server, since the numbers in use are known only once it
  // listens.
  const int MainPort = E.DataEngine().GetServer()->MainPort();
  const int AdminPort = E.DataEngine().GetServer()->AdminPort();
  EXPECT_TRUE(Accepts(MainPort));
  EXPECT_TRUE(Accepts(AdminPort));
  EXPECT_GE(E.GetServerUpTime(), 0);

  // The main port taken by another listener: activation fails and leaves
  // the engine inactive, with no listener left behind.
  E.SetActive(false);
  const int Holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  // Port 0 lets the system pick a free port, which keeps the test from clashing with anything else
  // on the machine. The number picked is read back with getsockname.
  Address.sin_port = 0;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(Holder, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
  ASSERT_EQ(::listen(Holder, 1), 0);
  socklen_t Length = sizeof(Address);
  ::getsockname(Holder, reinterpret_cast<sockaddr*>(&Address), &Length);
  E.SetServerMainPort(ntohs(Address.sin_port));
  // Any exception will do here. What counts is that the engine then reports itself inactive and is
  // not left half started.
  EXPECT_ANY_THROW(E.SetActive(true));
  EXPECT_FALSE(E.GetActive());
  ::close(Holder);
  E.SetServerMainPort(0);
  // The same engine must be able to start after the failed attempt, so that attempt may not have
  // left anything behind that blocks it.
  E.SetActive(true);
  EXPECT_TRUE(Accepts(E.DataEngine().GetServer()->MainPort()));
}

TEST_F(EngineAdminTest, ClearingTheCompressionEventWhileActiveGoesBackToZlib) {
  Engine()->SetActive(true);
  int Calls = 0;
  // The handler is registered while the engine is active, which is allowed here although most
  // other settings are refused then.
  Engine()->SetOnCompress([&](TVORLEXEngine* Sender, const void* In, int InBytes, std::uint8_t,
                              void*& Out, int& OutBytes) {
    EXPECT_EQ(Sender, Engine());
    ++Calls;
    // A stored copy marked by a leading byte that zlib does not accept.
    Out = AllocMem(static_cast<std::size_t>(InBytes) + 1);
    // The low four bits of a zlib stream's first byte must be 8. The letter R is 0x52, with 2
    // there, so zlib rejects the block at once.
    static_cast<char*>(Out)[0] = 'R';
    std::memcpy(static_cast<char*>(Out) + 1, In, static_cast<std::size_t>(InBytes));
    OutBytes = InBytes + 1;
  });
  const std::string Text(2000, 'q');
  // Starts as true so that the false expected below must have come from the failed inflation.
  bool Plain = true;
  ThroughEngine(Text, Plain);
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(Plain);

  Engine()->SetOnCompress(nullptr);
  EXPECT_EQ(ThroughEngine(Text, Plain), Text);
  EXPECT_TRUE(Plain);
  // The count has not moved, so the second compression did not go through the old handler.
  EXPECT_EQ(Calls, 1);
}

}  // namespace
}  // namespace vorlex::testing
