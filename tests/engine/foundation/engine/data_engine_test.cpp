#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/support/invariant_death.h"

namespace vorlex {

// The engine knows sessions only through the session module's hooks; the
// tests stand in for that module with a record of their own.
class TDataSession {
 public:
  // The engine reads and writes this flag through the two hooks below. The callback tests look at
  // it directly to see that it is true during a callback and has its earlier value afterwards.
  bool InsideEngine = false;
  int Number = 0;
};

// Stands outside the unnamed namespace, like the session and the parameter block, so that it is
// the same vorlex type that the hook and callback signatures name.
class TDataServer {
 public:
  // A copy of what the CreateServer hook received, so a test can compare it with what it gave to
  // Initialize.
  TDataServerSettings Settings;
};

// The engine passes parameter blocks through untouched.
class TParameterBlock {
 public:
  int Count = 0;
};

namespace {

// Holds the numbers of freed sessions in the order of their freeing. Numbers are kept rather than
// pointers because the objects are gone by the time a test looks.
std::vector<int> FreedSessions;
// Both server counters are needed: a created count of 1 shows that a second Initialize kept the
// server, a freed count of 1 that Reset released it once.
int ServersCreated = 0;
int ServersFreed = 0;

TSessionHooks StandInSessionHooks() {
  TSessionHooks Hooks;
  Hooks.CreateSession = [](TDataEngine& Engine) {
    auto* Session = new TDataSession();
    // The new session is not yet in the list here, so the first gets 1, the second 2. Numbers can
    // repeat after a close: with 1, 2 and 3 started and 2 closed, the next one would be 3 again.
    Session->Number = static_cast<int>(Engine.GetSessions().size()) + 1;
    return Session;
  };
  Hooks.FreeSession = [](TDataSession* Session) {
    // The number must be recorded before the delete. The vector has no lock of its own, so calls
    // to this hook must not overlap.
    FreedSessions.push_back(Session->Number);
    delete Session;
  };
  Hooks.GetInsideEngine = [](const TDataSession* Session) { return Session->InsideEngine; };
  Hooks.SetInsideEngine = [](TDataSession* Session, bool Value) { Session->InsideEngine = Value; };
  return Hooks;
}

TServerHooks StandInServerHooks() {
  TServerHooks Hooks;
  Hooks.CreateServer = [](TDataEngine&, const TDataServerSettings& Settings) {
    ++ServersCreated;
    auto* Server = new TDataServer();
    // Copies the settings, since the reference is only known to be good during the call and the
    // tests read them later.
    Server->Settings = Settings;
    return Server;
  };
  Hooks.FreeServer = [](TDataServer* Server) {
    ++ServersFreed;
    delete Server;
  };
  return Hooks;
}

// A fresh engine with the stand-in session and server modules installed.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These variables outlive a fixture object, so they are cleared here; otherwise a test would
    // count what an earlier one freed or created.
    FreedSessions.clear();
    ServersCreated = ServersFreed = 0;
    // The installer returns the hooks it replaces. They are kept so that TearDown can put them
    // back for tests that do not use this fixture.
    FPreviousSessions = InstallSessionHooks(StandInSessionHooks());
    FPreviousServers = InstallServerHooks(StandInServerHooks());
  }
  void TearDown() override {
    Engine().FreeDataSessions();
    Engine().Reset();
    InstallSessionHooks(FPreviousSessions);
    InstallServerHooks(FPreviousServers);
  }
  TDataEngine& Engine() { return FScope.Engine(); }

 private:
  // Built before SetUp and destroyed after TearDown, so the scoped engine exists for the whole
  // time that hooks are being installed and removed.
  TScopedDataEngine FScope;
  TSessionHooks FPreviousSessions;
  TServerHooks FPreviousServers;
};

// Pins the values an engine has before Initialize. It reads through a const reference, so these
// accessors must stay const. A changed default shows up here first and has to be a deliberate
// decision.
TEST_F(EngineTest, FreshEngineHoldsTheDefaults) {
  const TDataEngine& E = Engine();
  EXPECT_FALSE(E.IsActive());
  EXPECT_FALSE(E.IsServerEngine());
  EXPECT_FALSE(E.IsWindows95());
  EXPECT_EQ(E.GetServer(), nullptr);
  EXPECT_NE(E.GetLocales(), nullptr);
  EXPECT_FALSE(E.FileSettings().LargeFileSupport);
  EXPECT_EQ(E.FileSettings().LockFileName, "vorlex.lck");
  EXPECT_EQ(E.FileSettings().EngineSignature, "LXPYAD_QZS");
  // MD5 of "LXPYAD_QZS", computed independently.
  EXPECT_EQ(MD5DigestToString(E.FileSettings().SignatureDigest),
            "B028097FD4F461B5A65789121D04A741");
  // Pairs the address of a field with its expected text so that one loop can compare them. The
  // temporary-table extensions are the same as those of ordinary tables, whereas backup and
  // upgrade files have their own.
  const std::pair<const std::string*, const char*> Extensions[] = {
      {&E.FileSettings().TableDataExtension, ".dat"},
      {&E.FileSettings().TableIndexExtension, ".idx"},
      {&E.FileSettings().TableBlobExtension, ".blb"},
      {&E.FileSettings().TableDataBackupExtension, ".dbk"},
      {&E.FileSettings().TableIndexBackupExtension, ".ibk"},
      {&E.FileSettings().TableBlobBackupExtension, ".bbk"},
      {&E.FileSettings().TableDataUpgradeExtension, ".dup"},
      {&E.FileSettings().TableIndexUpgradeExtension, ".iup"},
      {&E.FileSettings().TableBlobUpgradeExtension, ".bup"},
      {&E.FileSettings().TableDataTempExtension, ".dat"},
      {&E.FileSettings().TableIndexTempExtension, ".idx"},
      {&E.FileSettings().TableBlobTempExtension, ".blb"}};
  for (const auto& [Field, Expected] : Extensions) EXPECT_EQ(*Field, Expected);
  EXPECT_FALSE(E.TableSettings().CreateTempTablesInDatabase);
  EXPECT_EQ(E.TableSettings().MaxTableDataBufferSize, 32768);
  EXPECT_EQ(E.TableSettings().MaxTableDataBufferCount, 8192);
  EXPECT_EQ(E.TableSettings().MaxTableIndexBufferSize, 65536);
  EXPECT_EQ(E.TableSettings().MaxTableIndexBufferCount, 8192);
  EXPECT_EQ(E.TableSettings().MaxTableBlobBufferSize, 32768);
  EXPECT_EQ(E.TableSettings().MaxTableBlobBufferCount, 8192);
  EXPECT_EQ(E.TableSettings().TableFilterIndexThreshhold, 1);
  EXPECT_EQ(E.TableSettings().TableReadLockWaitTime, 3);
  EXPECT_EQ(E.TableSettings().TableReadLockRetryCount, 32768);
  EXPECT_EQ(E.TableSettings().TableWriteLockWaitTime, 3);
  EXPECT_EQ(E.TableSettings().TableWriteLockRetryCount, 32768);
  EXPECT_EQ(E.TableSettings().TableTransLockWaitTime, 3);
  EXPECT_EQ(E.TableSettings().TableTransLockRetryCount, 32768);
  EXPECT_EQ(E.TableSettings().TableMaxReadLockCount, 100);
  EXPECT_EQ(E.GetFunctionCount(), 0);
  // Unused slots must hold null, not just lie beyond the count, because lookups and freeing tell
  // an empty slot by its null pointer.
  for (TFunctionDefinition* Definition : E.GetFunctionDefinitions()) EXPECT_EQ(Definition, nullptr);
  EXPECT_EQ(E.Callbacks().Trigger.Callback, nullptr);
  EXPECT_EQ(E.Callbacks().ServerProcedure.Callback, nullptr);
  EXPECT_TRUE(E.GetSessions().empty());
  EXPECT_TRUE(E.GetPhysicalFiles().empty());
  EXPECT_TRUE(E.GetMemoryFiles().empty());
  EXPECT_EQ(E.GetErrorInformation().Code, 0);
}

// The digest is derived from the signature, so setting one must renew the other. A digest left
// over from the default signature would fail the second check.
TEST_F(EngineTest, SetSignatureRecomputesTheDigest) {
  Engine().SetSignature("abc");
  EXPECT_EQ(Engine().FileSettings().EngineSignature, "abc");
  // RFC 1321 test vector.
  EXPECT_EQ(MD5DigestToString(Engine().FileSettings().SignatureDigest),
            "900150983CD24FB0D6963F7D28E17F72");
}

// Expected values of the limits, in the order in which the two tables below list them. The
// initialisers are positional, so a new field has to be added at the same place in both.
struct TLimits {
  std::int64_t MaxFileSize, MaxRecords, LockFileMaxOffset, DataFileMaxOffset, LockFileLockSize,
      MaxTables, TableReadLockSize, TableWriteLockSize, AllTableWriteLocksSize, TableLockSize,
      TransLockOffset, TableReadLockOffset, TableWriteLockOffset, SemaphoreLockOffset,
      MaxSemaphores;
};

// Compares field by field with EXPECT rather than ASSERT, so that one run reports every limit that
// differs.
void ExpectLimits(const TDataEngine& E, const TLimits& L) {
  EXPECT_EQ(E.Limits().MaxFileSize, L.MaxFileSize);
  EXPECT_EQ(E.Limits().MaxRecords, L.MaxRecords);
  EXPECT_EQ(E.Limits().LockFileMaxOffset, L.LockFileMaxOffset);
  EXPECT_EQ(E.Limits().DataFileMaxOffset, L.DataFileMaxOffset);
  EXPECT_EQ(E.Limits().LockFileLockSize, L.LockFileLockSize);
  EXPECT_EQ(E.Limits().MaxTables, L.MaxTables);
  EXPECT_EQ(E.Limits().TableReadLockSize, L.TableReadLockSize);
  EXPECT_EQ(E.Limits().TableWriteLockSize, L.TableWriteLockSize);
  EXPECT_EQ(E.Limits().AllTableWriteLocksSize, L.AllTableWriteLocksSize);
  EXPECT_EQ(E.Limits().TableLockSize, L.TableLockSize);
  EXPECT_EQ(E.Limits().TransLockOffset, L.TransLockOffset);
  EXPECT_EQ(E.Limits().TableReadLockOffset, L.TableReadLockOffset);
  EXPECT_EQ(E.Limits().TableWriteLockOffset, L.TableWriteLockOffset);
  EXPECT_EQ(E.Limits().SemaphoreLockOffset, L.SemaphoreLockOffset);
  EXPECT_EQ(E.Limits().MaxSemaphores, L.MaxSemaphores);
}

TEST_F(EngineTest, LockRegionConstantsOfBothFileSizeModes) {
  // The offsets count down from the largest one. 4294967295 - 65535 gives 0xFFFF0000 for the
  // transaction lock, 4096 less gives 0xFFFEF000 for the table locks, and 4294967295 - 200000000
  // gives 4094967295 for the semaphores. The size of all write locks is 65535 * 4096 = 268431360.
  const TLimits Small = {4'000'000'000, 200'000'000, 4'294'967'295, 4'294'967'295, 65535,
                         4096,          65535,       65535,         268'431'360,   200'000'000,
                         0xFFFF0000,    0xFFFEF000,  0xFFFEF000,    4'094'967'295, 1024};
  // The same arithmetic from the largest signed 64-bit value: minus 65535 it ends in FFFF0000,
  // 4096 less ends in FFFEF000, and minus the 1000000000 records it gives the semaphore offset.
  // The lock sizes do not change with the mode.
  const TLimits Large = {128'000'000'000,
                         1'000'000'000,
                         9'223'372'036'854'775'807,
                         9'223'372'036'854'775'807,
                         65535,
                         4096,
                         65535,
                         65535,
                         268'431'360,
                         1'000'000'000,
                         0x7FFFFFFFFFFF0000,
                         0x7FFFFFFFFFFEF000,
                         0x7FFFFFFFFFFEF000,
                         9'223'372'035'854'775'807,
                         1024};
  ExpectLimits(Engine(), Small);  // before Initialize
  Engine().Initialize("vorlex.lck");
  EXPECT_TRUE(Engine().IsActive());
  EXPECT_FALSE(Engine().IsWindows95());
  ExpectLimits(Engine(), Small);
  // The size mode is a file setting, so the engine has to be inactive before it can be switched.
  // The test goes to large and back to small to show that Initialize works the limits out afresh
  // and keeps nothing of the earlier mode.
  Engine().Reset();
  EXPECT_FALSE(Engine().IsActive());
  Engine().MutableFileSettings().LargeFileSupport = true;
  Engine().Initialize("other.lck");
  EXPECT_EQ(Engine().FileSettings().LockFileName, "other.lck");
  ExpectLimits(Engine(), Large);
  Engine().Reset();
  Engine().MutableFileSettings().LargeFileSupport = false;
  Engine().Initialize("vorlex.lck");
  ExpectLimits(Engine(), Small);
}

// File names, signature and size mode are fixed while tables may be open: a
// change through the engine's settings then stops the process.
TEST_F(EngineTest, FileSettingsChangeOnlyWhileInactive) {
  // The engine must be active for the guard to apply; the same assignment succeeds after the Reset
  // further down.
  Engine().Initialize("vorlex.lck");
  EXPECT_INVARIANT_FAILURE(Engine().MutableFileSettings().TableDataExtension = ".new",
                           "file settings change only while the engine is inactive");
  // Table settings apply to the next table operation and may change at once.
  Engine().MutableTableSettings().TableReadLockRetryCount = 5;
  EXPECT_EQ(Engine().TableSettings().TableReadLockRetryCount, 5);
  Engine().Reset();
  Engine().MutableFileSettings().TableDataExtension = ".new";
  // The extension list has to follow the changed setting. A list built once and kept would still
  // begin with ".dat".
  EXPECT_EQ(Engine().FileSettings().TableFileExtensions().front(), ".new");
}

// --- Custom functions ---------------------------------------------------------

std::vector<std::string> SuppliedNames;
// A negative value makes SupplyFunctions report the number of names it really stored. Zero or more
// replaces that number, which lets a test report a count that does not match the table.
int SuppliedCountOverride = -1;
// Written into each new definition and narrowed to 8 bits there, so values up to 255 arrive
// unchanged.
int SuppliedParamCount = 1;

// Uses AllocMem instead of new because the engine takes the record over and frees it itself on
// Reset or on the next Initialize. The caller must not free it.
TFunctionDefinition* NewDefinition(const std::string& Name) {
  auto* Definition = static_cast<TFunctionDefinition*>(AllocMem(sizeof(TFunctionDefinition)));
  SetFunctionName(*Definition, Name);
  Definition->ResultType = 1;
  Definition->ParamCount = static_cast<std::uint8_t>(SuppliedParamCount);
  return Definition;
}

bool SupplyFunctions(std::intptr_t Owner, std::uint16_t& Count, TFunctionDefinition** Table,
                     int High) {
  // The owner value is the one given when the callback was registered, and 1023 is the highest
  // slot the callback may fill.
  EXPECT_EQ(Owner, 77);
  EXPECT_EQ(High, 1023);
  Count = 0;
  // Count is raised before it is used as an index, so slot 0 stays empty and the first name goes
  // into slot 1. Three names end with Count at 3 and slots 1 to 3 filled.
  for (const std::string& Name : SuppliedNames) Table[++Count] = NewDefinition(Name);
  if (SuppliedCountOverride >= 0) Count = static_cast<std::uint16_t>(SuppliedCountOverride);
  return true;
}

TEST_F(EngineTest, FunctionLookupsByPositionAndName) {
  // "DOUBLE" repeats the first name in another case, so the name lookup has two candidates and
  // must choose by position.
  SuppliedNames = {"Double", "Triple", "DOUBLE"};
  SuppliedCountOverride = -1;
  SuppliedParamCount = 2;
  Engine().SetGetCustomFunctionsCallback(77, SupplyFunctions);
  Engine().Initialize("vorlex.lck");
  ASSERT_EQ(Engine().GetFunctionCount(), 3);
  // Positions start at 1. Both 0 and the position just past the count must give null rather than
  // read a slot.
  EXPECT_EQ(Engine().GetFunctionDefinitionByPos(0), nullptr);
  EXPECT_EQ(GetFunctionName(*Engine().GetFunctionDefinitionByPos(1)), "Double");
  EXPECT_EQ(GetFunctionName(*Engine().GetFunctionDefinitionByPos(3)), "DOUBLE");
  EXPECT_EQ(Engine().GetFunctionDefinitionByPos(4), nullptr);
  // Case is ignored and the first declaration in position order wins.
  EXPECT_EQ(Engine().GetFunctionDefinitionByName("double"), Engine().GetFunctionDefinitionByPos(1));
  EXPECT_EQ(Engine().GetFunctionDefinitionByName("TRIPLE"), Engine().GetFunctionDefinitionByPos(2));
  EXPECT_EQ(Engine().GetFunctionDefinitionByName("Quadruple"), nullptr);
  EXPECT_EQ(Engine().GetFunctionDefinitionByName(""), nullptr);

  // After Reset the table holds only what the callback supplies again.
  Engine().Reset();
  EXPECT_EQ(Engine().GetFunctionCount(), 0);
  // Checks the slot as well as the count: the record was freed by Reset, so a pointer left in the
  // table would dangle.
  EXPECT_EQ(Engine().GetFunctionDefinitions()[1], nullptr);
  SuppliedNames = {"Half"};
  Engine().Initialize("vorlex.lck");
  ASSERT_EQ(Engine().GetFunctionCount(), 1);
  EXPECT_EQ(Engine().GetFunctionDefinitionByName("double"), nullptr);
  EXPECT_NE(Engine().GetFunctionDefinitionByName("HALF"), nullptr);

  // Without a callback the table stays empty.
  Engine().Reset();
  Engine().SetGetCustomFunctionsCallback(0, nullptr);
  Engine().Initialize("vorlex.lck");
  EXPECT_EQ(Engine().GetFunctionCount(), 0);
  EXPECT_EQ(Engine().GetFunctionDefinitionByName("half"), nullptr);
}

// Reports 5000 functions while just two slots are filled. The count must be cut to 1023 and the
// parameter count from 200 to 64. Position 500 then lies within the count but has no record, so
// the lookup must return the null it finds.
TEST_F(EngineTest, CountsFromTheCallbackAreBoundedByTheTable) {
  SuppliedNames = {"A", "B"};
  SuppliedCountOverride = 5000;
  SuppliedParamCount = 200;
  Engine().SetGetCustomFunctionsCallback(77, SupplyFunctions);
  Engine().Initialize("vorlex.lck");
  EXPECT_EQ(Engine().GetFunctionCount(), 1023);
  EXPECT_EQ(Engine().GetFunctionDefinitionByPos(1)->ParamCount, 64);
  EXPECT_EQ(Engine().GetFunctionDefinitionByPos(1024), nullptr);
  EXPECT_EQ(Engine().GetFunctionDefinitionByPos(500), nullptr);
  EXPECT_NE(Engine().GetFunctionDefinitionByName("b"), nullptr);
  Engine().Reset();  // frees the two records and passes over the empty slots
  EXPECT_EQ(Engine().GetFunctionCount(), 0);
  // Puts the shared values back, because NewDefinition and SupplyFunctions read them in whichever
  // test runs next.
  SuppliedCountOverride = -1;
  SuppliedParamCount = 1;
}

// A callback that adds its declarations after those the engine already holds.
bool AppendFunctions(std::intptr_t, std::uint16_t& Count, TFunctionDefinition** Table, int) {
  // Continues from the count it is given instead of starting at 0. With an incoming 0 it fills
  // slot 1; a count of 1 left from an earlier activation would make it fill slot 2, which the next
  // test would notice.
  Table[++Count] = NewDefinition("Appended");
  return true;
}

TEST_F(EngineTest, InitializeAgainStartsFromAnEmptyFunctionTable) {
  Engine().SetGetCustomFunctionsCallback(0, AppendFunctions);
  Engine().Initialize("vorlex.lck");
  EXPECT_EQ(Engine().GetFunctionCount(), 1);
  // Activated again without a Reset: the earlier declarations are freed, not
  // kept beside (or lost under) the new ones.
  Engine().Initialize("vorlex.lck");
  EXPECT_EQ(Engine().GetFunctionCount(), 1);
  EXPECT_EQ(Engine().GetFunctionDefinitionByPos(2), nullptr);
  EXPECT_EQ(Engine().GetFunctionDefinitions()[2], nullptr);
}

TEST_F(EngineTest, CustomFunctionWithoutCallbackGivesNull) {
  char Dummy = 'x';
  // Starts as a valid pointer so that the null expected below has to be written by the engine; a
  // call that left the result alone would fail.
  char* Result = &Dummy;
  int Size = 0;
  Engine().CustomFunction("F", 0, nullptr, 1023, nullptr, 1, Size, Result);
  EXPECT_EQ(Result, nullptr);

  Engine().SetCustomFunctionCallback(
      5, [](std::intptr_t Owner, const std::string& Name, std::uint16_t,
            const TFieldDefinition* const*, int High, char*, std::uint8_t ResultType,
            int& ResultSize, char*& Out) {
        EXPECT_EQ(Owner, 5);
        EXPECT_EQ(High, 1023);
        EXPECT_EQ(ResultType, 4);
        // The result buffer passes to the caller, which frees it with DeAllocMem, so the callback
        // has to allocate it with AllocMem. For "UPPER1" it takes 6 characters and the closing
        // zero, hence the size of 7.
        Out = static_cast<char*>(AllocMem(Name.size() + 1));
        std::memcpy(Out, Name.c_str(), Name.size() + 1);
        ResultSize = static_cast<int>(Name.size()) + 1;
        return true;
      });
  Engine().CustomFunction("UPPER1", 0, nullptr, 1023, nullptr, 4, Size, Result);
  ASSERT_NE(Result, nullptr);
  EXPECT_STREQ(Result, "UPPER1");
  EXPECT_EQ(Size, 7);
  DeAllocMem(Result);
}

// --- Sessions -------------------------------------------------------------------

TEST_F(EngineTest, SessionListOwnsItsSessions) {
  TDataSession* First = nullptr;
  TDataSession* Second = nullptr;
  TDataSession* Third = nullptr;
  Engine().StartDataSession(First);
  Engine().StartDataSession(Second);
  Engine().StartDataSession(Third);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(Engine().GetSessions().size(), 3u);

  // A session that is not in the list is left alone.
  TDataSession Stranger;
  Stranger.Number = 99;
  Engine().CloseDataSession(&Stranger);
  Engine().CloseDataSession(nullptr);
  EXPECT_EQ(Engine().GetSessions().size(), 3u);
  EXPECT_TRUE(FreedSessions.empty());

  Engine().CloseDataSession(Second);
  EXPECT_EQ(FreedSessions, std::vector<int>{2});
  Engine().CloseDataSession(Second);  // already gone: nothing happens
  EXPECT_EQ(FreedSessions, std::vector<int>{2});

  // Reset leaves the sessions; FreeDataSessions frees them last first.
  Engine().Reset();
  EXPECT_EQ(Engine().GetSessions().size(), 2u);
  Engine().FreeDataSessions();
  EXPECT_EQ(FreedSessions, (std::vector<int>{2, 3, 1}));
  EXPECT_TRUE(Engine().GetSessions().empty());
}

TEST_F(EngineTest, NoSessionWithoutASessionModule) {
  // Empty hooks leave the engine without a way to create sessions. TearDown still puts the earlier
  // hooks back, because the fixture saved them in SetUp.
  InstallSessionHooks({});
  // An address that is not null and is never followed, so the test can see that the engine sets
  // the pointer to null itself.
  TDataSession* Session = reinterpret_cast<TDataSession*>(&FreedSessions);
  Engine().StartDataSession(Session);
  EXPECT_EQ(Session, nullptr);
  EXPECT_TRUE(Engine().GetSessions().empty());
}

// Connection threads start and close their sessions at once while another
// thread walks the list under its lock, as the server's administration does:
// every session gets into the list once, is freed once, and the walker never
// meets a freed one.
TEST_F(EngineTest, SessionsStartedAndClosedFromManyThreads) {
  constexpr int Threads = 6;
  constexpr int PerThread = 40;
  std::atomic<bool> Done{false};
  std::atomic<int> Strangers{0};
  // The outer vector gets its full size before the threads start. A worker then appends to its own
  // inner vector, and no growth of the outer one can move it away.
  std::vector<std::vector<TDataSession*>> Started(Threads);
  std::thread Walker([&] {
    while (!Done) {
      Engine().LockDataSessionList();
      for (TDataSession* Session : Engine().GetSessions()) {
        if (Session == nullptr || Session->Number < 1) ++Strangers;
      }
      Engine().UnlockDataSessionList();
    }
  });
  std::vector<std::thread> Workers;
  for (int Worker = 0; Worker < Threads; ++Worker) {
    // The worker's index is captured by value because the loop variable changes while the threads
    // start up.
    Workers.emplace_back([&, Worker] {
      std::vector<TDataSession*>& Mine = Started[static_cast<std::size_t>(Worker)];
      for (int Round = 0; Round < PerThread; ++Round) {
        TDataSession* Session = nullptr;
        Engine().StartDataSession(Session);
        Mine.push_back(Session);
        // Close every other one at once, the rest at the end, newest first.
        if (Round % 2 == 1) {
          Engine().CloseDataSession(Session);
          Engine().CloseDataSession(Session);  // a second close finds nothing
        }
      }
      // Starts at 38 and goes down in steps of 2 to 0, the even rounds that the loop above left
      // open.
      for (int Round = PerThread - 2; Round >= 0; Round -= 2) {
        Engine().CloseDataSession(Mine[static_cast<std::size_t>(Round)]);
      }
    });
  }
  for (std::thread& Worker : Workers) Worker.join();
  // Set after the workers are joined, so the walker goes through the list for as long as sessions
  // come and go. Joining the walker first would wait for ever.
  Done = true;
  Walker.join();

  EXPECT_EQ(Strangers.load(), 0);
  EXPECT_TRUE(Engine().GetSessions().empty());
  // 6 threads with 40 sessions each give 240 frees.
  EXPECT_EQ(FreedSessions.size(), static_cast<std::size_t>(Threads * PerThread));
  for (const auto& Mine : Started) {
    // The sessions have been freed by now, so their pointers may be compared with null but not
    // followed.
    for (TDataSession* Session : Mine) EXPECT_NE(Session, nullptr);
  }
}

// --- Triggers, write errors, server procedures ------------------------------------

bool ThrowingTrigger(std::intptr_t, std::uint8_t, TDataSession* Session, TDataDirectory*,
                     TDataCursor*, int, char*, char*) {
  // Checked before the throw, since this is the one moment when the flag can be seen set.
  EXPECT_TRUE(Session->InsideEngine);
  throw std::runtime_error("trigger failed");
}

TEST_F(EngineTest, TriggerRestoresInsideEngineAlsoWhenTheCallbackRaises) {
  Engine().SetTriggerCallback(1, ThrowingTrigger);
  // Both starting values matter. Code that simply cleared the flag after the callback would pass
  // with false and fail with true, the state of a session that is already inside the engine.
  for (bool Before : {false, true}) {
    TDataSession Session;
    Session.InsideEngine = Before;
    EXPECT_THROW(Engine().Trigger(0, &Session, nullptr, nullptr, 0, nullptr, nullptr),
                 std::runtime_error);
    EXPECT_EQ(Session.InsideEngine, Before);
  }
}

TEST_F(EngineTest, TriggerAndErrorPassTheirArgumentsThrough) {
  // Static, so that the callback can store into them without capturing anything.
  static std::uint8_t SeenKind;
  static int SeenSize;
  Engine().SetTriggerCallback(3, [](std::intptr_t Owner, std::uint8_t Kind, TDataSession* S,
                                    TDataDirectory*, TDataCursor*, int Size, char*, char*) {
    EXPECT_EQ(Owner, 3);
    EXPECT_TRUE(S->InsideEngine);
    SeenKind = Kind;
    SeenSize = Size;
    return true;
  });
  TDataSession Session;
  Engine().Trigger(5, &Session, nullptr, nullptr, 123, nullptr, nullptr);
  EXPECT_EQ(SeenKind, 5);
  EXPECT_EQ(SeenSize, 123);
  EXPECT_FALSE(Session.InsideEngine);

  Engine().SetErrorCallback(
      4, [](std::intptr_t, std::uint8_t Operation, TDataSession* S, TDataDirectory*, TDataCursor*,
            int, char*, const std::exception& E, std::uint8_t& Action) {
        EXPECT_TRUE(S->InsideEngine);
        EXPECT_STREQ(E.what(), "boom");
        // Answers 2 for operation 3 and 1 for others. Action starts at 0, so the 2 expected below
        // shows both that the callback ran and that its answer reached the caller.
        Action = Operation == 3 ? 2 : 1;
        return true;
      });
  std::uint8_t Action = 0;
  // The exception is passed by reference to its base class. The callback still reads "boom", so
  // the engine must hand on the same object and not a sliced copy.
  Engine().Error(3, &Session, nullptr, nullptr, 0, nullptr, std::runtime_error("boom"), Action);
  EXPECT_EQ(Action, 2);
  EXPECT_FALSE(Session.InsideEngine);
  // Without a callback the answer stays as it was.
  Engine().SetErrorCallback(0, nullptr);
  Action = 0;
  Engine().Error(1, &Session, nullptr, nullptr, 0, nullptr, std::runtime_error("x"), Action);
  EXPECT_EQ(Action, 0);
}

bool ThrowingProcedure(std::intptr_t, TDataSession* Session, const std::string&,
                       const TParameterBlock&, TParameterBlock& Results) {
  EXPECT_TRUE(Session->InsideEngine);
  // Counts the call before raising, so the test can tell a procedure that ran and failed from one
  // that was not called. The caller sees the count because the block is passed by reference.
  ++Results.Count;
  throw std::runtime_error("procedure failed");
}

TEST_F(EngineTest, ServerProcedureRunsOnlyOnAServerEngine) {
  Engine().SetServerProcedureCallback(1, ThrowingProcedure);
  TDataSession Session;
  TParameterBlock Params, Results;
  // Not a server engine: nothing runs.
  Engine().ServerProcedure(&Session, "P", Params, Results);
  EXPECT_EQ(Results.Count, 0);

  // The same call as before now reaches the callback. The exception must come through to the
  // caller, and the flag must be cleared on the way.
  Engine().SetServerEngine(true);
  Session.InsideEngine = false;
  EXPECT_THROW(Engine().ServerProcedure(&Session, "P", Params, Results), std::runtime_error);
  EXPECT_EQ(Results.Count, 1);
  EXPECT_FALSE(Session.InsideEngine);
  Engine().SetServerEngine(false);
}

TEST_F(EngineTest, ServerEngineCreatesItsServerOnce) {
  Engine().SetServerEngine(true);
  TDataServerSettings Settings;
  Settings.Name = "Main";
  Settings.Description = "Desc";
  Settings.MainAddress = "127.0.0.1";
  Settings.MainPort = 12005;
  Settings.MainThreadCacheSize = 10;
  Settings.AdminPort = 12006;
  Settings.AdminThreadCacheSize = 5;
  Settings.EncryptedOnly = true;
  Settings.EncryptionPassword = "secret";
  Settings.ConfigFileName = "cfg";
  Settings.ConfigPassword = "cfgpw";
  Engine().Initialize("vorlex.lck", Settings);
  ASSERT_NE(Engine().GetServer(), nullptr);
  EXPECT_EQ(Engine().GetServer()->Settings.Name, "Main");
  EXPECT_EQ(Engine().GetServer()->Settings.MainPort, 12005);
  EXPECT_EQ(Engine().GetServer()->Settings.AdminThreadCacheSize, 5);
  EXPECT_TRUE(Engine().GetServer()->Settings.EncryptedOnly);
  EXPECT_EQ(Engine().GetServer()->Settings.ConfigPassword, "cfgpw");
  TDataServer* First = Engine().GetServer();
  // Initialising again while active must keep the running server. The same pointer and a created
  // count of 1 together rule out a replacement.
  Engine().Initialize("vorlex.lck");
  EXPECT_EQ(Engine().GetServer(), First);
  EXPECT_EQ(ServersCreated, 1);
  Engine().Reset();
  EXPECT_EQ(Engine().GetServer(), nullptr);
  EXPECT_EQ(ServersFreed, 1);
  Engine().SetServerEngine(false);
}

// --- Ownership of the process's engine ---------------------------------------------

TEST(EngineOwner, InstalledEngineAndScopes) {
  // Read ahead of the first DataEngine() call and compared again after the scopes end, so neither
  // that call nor the scopes may leave a different engine installed.
  TDataEngine* Before = InstalledDataEngine();
  TDataEngine& Default = DataEngine();
  {
    TScopedDataEngine Scope;
    EXPECT_EQ(&DataEngine(), &Scope.Engine());
    EXPECT_NE(&DataEngine(), &Default);
    {
      // Scopes nest: the inner engine takes over, and its end brings back the outer one rather
      // than the default.
      TScopedDataEngine Inner;
      EXPECT_EQ(&DataEngine(), &Inner.Engine());
    }
    EXPECT_EQ(&DataEngine(), &Scope.Engine());
  }
  EXPECT_EQ(InstalledDataEngine(), Before);
  EXPECT_EQ(&DataEngine(), &Default);

  TDataEngine Own;
  // Installing returns the engine that was installed before and does not take ownership, as Own is
  // a local object. It has to be taken out again before Own goes out of scope, or DataEngine()
  // would refer to a destroyed engine.
  EXPECT_EQ(InstallDataEngine(&Own), Before);
  EXPECT_EQ(&DataEngine(), &Own);
  EXPECT_EQ(InstallDataEngine(Before), &Own);
}

}  // namespace
}  // namespace vorlex
