// The engine component: its settings and how they reach the engine object,
// activation, the session registry, the one-instance lifecycle, and the
// conversions and look-ups it passes through.

#include <dirent.h>

#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/os/convert_error.h"
#include "platform/data/strings.h"
#include "tests/engine/components/components_fixture.h"

namespace vorlex::testing {
namespace {

using EngineComponentTest = ComponentsTest;

// Each row calls one setter through a member pointer and then reads the matching field from the
// engine object's own table settings, so a row fails both when the value is stored wrongly and
// when it does not arrive. The engine has to be inactive here, because an active one refuses
// changed settings.
TEST_F(EngineComponentTest, CacheAndLockSettingsClampIgnoreAndReachTheEngine) {
  TVORLEXEngine& E = *Engine();
  TDataEngine& D = E.DataEngine();
  struct TCase {
    const char* Name;
    void (TVORLEXEngine::*Set)(std::int32_t);
    std::int32_t Value;
    std::int32_t Stored;
    std::int32_t TEngineTableSettings::*Field;
  };
  // Values that are too small are raised, not refused: 1000 is stored as 32768 and 31 as 32. The
  // blob size of 9000 is stored unchanged, which shows that a value above the minimum is not
  // rounded to some block size.
  const TCase Cases[] = {
      {"index size 1000", &TVORLEXEngine::SetMaxTableIndexBufferSize, 1000, 32768,
       &TEngineTableSettings::MaxTableIndexBufferSize},
      {"data count 0", &TVORLEXEngine::SetMaxTableDataBufferCount, 0, 16,
       &TEngineTableSettings::MaxTableDataBufferCount},
      {"data size 100", &TVORLEXEngine::SetMaxTableDataBufferSize, 100, 8192,
       &TEngineTableSettings::MaxTableDataBufferSize},
      {"index count 1", &TVORLEXEngine::SetMaxTableIndexBufferCount, 1, 8,
       &TEngineTableSettings::MaxTableIndexBufferCount},
      {"blob size 9000", &TVORLEXEngine::SetMaxTableBlobBufferSize, 9000, 9000,
       &TEngineTableSettings::MaxTableBlobBufferSize},
      {"blob count 31", &TVORLEXEngine::SetMaxTableBlobBufferCount, 31, 32,
       &TEngineTableSettings::MaxTableBlobBufferCount},
  };
  for (const TCase& Case : Cases) {
    (E.*Case.Set)(Case.Value);
    EXPECT_EQ(D.TableSettings().*Case.Field, Case.Stored) << Case.Name;
  }
  EXPECT_EQ(E.GetMaxTableIndexBufferSize(), 32768);

  // The threshold is not clamped like the buffer settings. The valid 40 goes in first, so that the
  // 150 after it can be seen to be dropped with 40 still in place.
  E.SetTableFilterIndexThreshhold(40);
  E.SetTableFilterIndexThreshhold(150);
  EXPECT_EQ(E.GetTableFilterIndexThreshhold(), 40);
  EXPECT_EQ(D.TableSettings().TableFilterIndexThreshhold, 40);
  // A read lock count of 0 is ignored in the same way, leaving the 7 set just before it.
  E.SetTableMaxReadLockCount(7);
  E.SetTableMaxReadLockCount(0);
  EXPECT_EQ(E.GetTableMaxReadLockCount(), 7);
  EXPECT_EQ(D.TableSettings().TableMaxReadLockCount, 7);

  E.SetEngineType(etServer);
  EXPECT_TRUE(D.IsServerEngine());
  E.SetEngineType(etClient);
  E.SetEngineSignature("OTHER_SIG");
  EXPECT_EQ(D.FileSettings().EngineSignature, "OTHER_SIG");
  // Setting the version raises no error and changes nothing: the getter goes on reporting the
  // engine's own version text.
  E.SetEngineVersion("9.99");
  EXPECT_EQ(E.GetEngineVersion(), "4.25 Build 5");
}

TEST_F(EngineComponentTest, ExtensionsGetTheirDotAndAnEmptyOneIsRefused) {
  TVORLEXEngine& E = *Engine();
  // The extension is given without its dot and is stored with one, both on the component and in
  // the engine object's file settings.
  E.SetTableExtension(TVORLEXEngine::teBlob, "blx");
  EXPECT_EQ(E.GetTableExtension(TVORLEXEngine::teBlob), ".blx");
  EXPECT_EQ(E.DataEngine().FileSettings().TableBlobExtension, ".blx");
  E.SetTableExtension(TVORLEXEngine::teIndexBackup, ".ib2");
  EXPECT_EQ(E.DataEngine().FileSettings().TableIndexBackupExtension, ".ib2");
  // DatabaseErrorOf runs the call and gives back the message of the database error it raised, or
  // an empty string if there was none.
  EXPECT_EQ(DatabaseErrorOf([&] { E.SetTableExtension(TVORLEXEngine::teData, ""); }),
            SEmptyExtension);
  // The refused call must leave the earlier data extension in place.
  EXPECT_EQ(E.DataEngine().FileSettings().TableDataExtension, ".dat");
}

TEST_F(EngineComponentTest, AnActiveEngineRefusesOnlyChangedSettings) {
  TVORLEXEngine& E = *Engine();
  E.SetLockFileName("other.lck");
  E.SetServerName("Mine");
  EXPECT_EQ(E.DataEngine().FileSettings().LockFileName, "vorlex.lck");  // handed over at activation
  int Startups = 0;
  int Shutdowns = 0;
  E.OnStartup = [&](TObject*) { ++Startups; };
  E.OnShutdown = [&](TObject*) { ++Shutdowns; };
  E.SetActive(true);
  // Activating an engine that is already active does nothing, so the startup event fires once for
  // the two calls.
  E.SetActive(true);
  EXPECT_EQ(Startups, 1);
  EXPECT_EQ(E.DataEngine().FileSettings().LockFileName, "other.lck");

  // The current value is accepted silently; a change is refused.
  E.SetMaxTableDataBufferSize(32768);
  // Each setter compares with the current value before it checks for an active engine. A caller
  // that writes back unchanged settings is therefore not disturbed while the engine runs.
  E.SetTableExtension(TVORLEXEngine::teData, ".dat");
  E.SetServerName("Mine");
  E.SetTableFilterIndexThreshhold(1);
  // Two of these values would never be stored as given: an inactive engine raises an index size of
  // 1000 to 32768 and ignores a threshold of 150. On an active engine both are refused, so the
  // active check has to come before the clamping and the range check.
  const std::vector<std::pair<const char*, std::function<void()>>> Refused = {
      {"data buffer size", [&] { E.SetMaxTableDataBufferSize(40000); }},
      {"index size below the minimum", [&] { E.SetMaxTableIndexBufferSize(1000); }},
      {"extension", [&] { E.SetTableExtension(TVORLEXEngine::teData, ".dx"); }},
      {"lock file", [&] { E.SetLockFileName("x.lck"); }},
      {"server name", [&] { E.SetServerName("Other"); }},
      {"engine type", [&] { E.SetEngineType(etServer); }},
      {"large files", [&] { E.SetLargeFileSupport(true); }},
      {"threshold over 100", [&] { E.SetTableFilterIndexThreshhold(150); }},
  };
  for (const auto& [Name, Set] : Refused) {
    EXPECT_EQ(DatabaseErrorOf(Set), SEngineActive) << Name;
  }
  E.SetFilterRecordCounts(false);  // read by datasets only: never refused
  EXPECT_EQ(DatabaseErrorOf([&] { E.CheckActive(); }), "");

  E.SetActive(false);
  EXPECT_EQ(Shutdowns, 1);
  EXPECT_EQ(DatabaseErrorOf([&] { E.CheckActive(); }), SEngineNotActive);
}

TEST_F(EngineComponentTest, SessionRegistryFindsNamesAndNumbers) {
  TVORLEXEngine& E = *Engine();
  // An empty name stands for the default session, and names are compared without regard to case.
  EXPECT_EQ(E.FindSession(""), Session());
  EXPECT_EQ(E.FindSession("dEFAULT"), Session());
  EXPECT_EQ(E.FindSession("Nobody"), nullptr);
  // FindSession answers an unknown name with null, while GetSessionByName raises an error, so
  // callers choose between the two by whether a missing session is an error for them.
  EXPECT_EQ(DatabaseErrorOf([&] { E.GetSessionByName("Nobody"); }),
            "Session name 'Nobody' is not valid");

  // Numbers are handed out from 0 upwards, and a returned one is used again before the count goes
  // on. After 0, 1 and 2, putting back 1 makes the next calls give 1 and then 3. The -1 put back
  // is ignored; otherwise it would turn up among them.
  EXPECT_EQ(E.GetSessionNumber(), 0);
  EXPECT_EQ(E.GetSessionNumber(), 1);
  EXPECT_EQ(E.GetSessionNumber(), 2);
  E.PutSessionNumber(1);
  E.PutSessionNumber(-1);
  EXPECT_EQ(E.GetSessionNumber(), 1);
  EXPECT_EQ(E.GetSessionNumber(), 3);

  TRegisteredSession* Opened = E.OpenSession("Work");
  EXPECT_TRUE(Opened->GetActive());
  EXPECT_TRUE(Session()->GetActive());  // the default session starts first
  // Opening a name that is already registered, in whatever case, returns the existing session and
  // makes no second one. The count of 2 below depends on this.
  EXPECT_EQ(E.OpenSession("WORK"), Opened);
  TStringList Names;
  // The entry put in beforehand shows that the call replaces the list's contents and does not
  // append to them.
  Names.Add("stale");
  E.GetSessionNames(Names);
  EXPECT_EQ(Names.CommaText(), "Default,Work");
  ASSERT_EQ(E.GetSessionCount(), 2);
  EXPECT_EQ(E.GetSession(1), Opened);

  // Closing deactivates the sessions but does not destroy them, so Opened can still be read
  // afterwards.
  E.CloseAllSessions();
  EXPECT_FALSE(Opened->GetActive());
  EXPECT_FALSE(Session()->GetActive());
}

TEST_F(EngineComponentTest, ASecondReferenceIsTheSameComponentAndAThirdIsRefused) {
  // The fixture already holds one reference, which is why a single Acquire brings the count to 2.
  TVORLEXEngine* First = Engine();
  TVORLEXEngine* Second = TVORLEXEngine::Acquire();
  EXPECT_EQ(Second, First);
  EXPECT_EQ(TVORLEXEngine::ReferenceCount(), 2);
  // The refused call must not leave a reference counted, or the count of 1 at the end of the test
  // would not be reached.
  EXPECT_EQ(DatabaseErrorOf([] { TVORLEXEngine::Acquire(); }), SEngineExists);

  // A designed component taken again is deactivated and reset.
  First->SetTableMaxReadLockCount(9);
  First->SetDesigning(true);
  // With two references as the limit, one has to be released before the component can be taken
  // again.
  TVORLEXEngine::Release(Second);
  Second = TVORLEXEngine::Acquire();
  // The reset puts the lock count back from 9 to its default of 100. First sees this too, as both
  // pointers name the same component.
  EXPECT_EQ(First->GetTableMaxReadLockCount(), 100);
  First->SetDesigning(false);

  TVORLEXEngine::Release(Second);
  EXPECT_EQ(TVORLEXEngine::ReferenceCount(), 1);
  EXPECT_EQ(Engine(), First);
  // Releasing the second reference must not take down the engine object that the first one still
  // uses.
  EXPECT_EQ(InstalledDataEngine(), &First->DataEngine());
}

// Counts the process's open file descriptors.
int OpenDescriptors() {
  // The count also takes in the two dot entries and the descriptor that reading the directory
  // needs. That surplus is the same on each call, so results are only good for comparing with one
  // another.
  int Count = 0;
  if (DIR* Dir = ::opendir("/proc/self/fd")) {
    while (::readdir(Dir) != nullptr) ++Count;
    ::closedir(Dir);
  }
  return Count;
}

TEST(EngineComponentCycles, TwoStartStopCyclesLeaveNoSessionAndNoOpenFile) {
  TempDir Directory;
  // Taken before the first start, so that whatever the components open counts as a difference.
  const int Before = OpenDescriptors();
  for (int Cycle = 0; Cycle < 2; ++Cycle) {
    StartEngineComponents();
    ASSERT_NE(Engine(), nullptr);
    TDataEngine* Installed = InstalledDataEngine();
    EXPECT_EQ(Installed, &Engine()->DataEngine());
    Session()->SetPrivateDir(Directory.Path());
    // Nothing here closes this session or its database. The stop has to do that for the descriptor
    // count to return to where it began.
    auto* Work = new TVORLEXSession(nullptr);
    Work->SetSessionName("Work");
    TVORLEXDatabase* Database = Work->OpenDatabase(Directory.Path());
    // The table's files stay in the directory from one cycle to the next, so only the first cycle
    // may create it. The second insert then also shows that the table can be opened again after a
    // full stop.
    if (Cycle == 0) ComponentsTest::Run(*Database, "CREATE TABLE t (n INTEGER)");
    ComponentsTest::Run(*Database, "INSERT INTO t VALUES (1)");
    // The two sessions are the default one and Work.
    EXPECT_EQ(Engine()->DataEngine().GetSessions().size(), 2u);
    // Without this check the comparison after the stop could pass simply because no file had ever
    // been opened.
    EXPECT_GT(OpenDescriptors(), Before);
    StopEngineComponents();
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(InstalledDataEngine(), nullptr);
    EXPECT_EQ(OpenDescriptors(), Before) << "cycle " << Cycle;
  }
}

TEST_F(EngineComponentTest, QuotedSQLStrKeepsTheWholeText) {
  std::string Note;
  // Ten characters repeated 30 times make 300, with a quote and a line feed in every group so that
  // both kinds of escape recur through the whole text.
  for (int N = 0; N < 30; ++N) Note += "0123456'8\n";
  ASSERT_EQ(Note.size(), 300u);
  std::string Expected = "'";
  for (const char C : Note) {
    // A quote is doubled inside the literal. A line feed cannot stand in it, so the literal is
    // closed, #10 is joined on and a new literal is opened: 8, line feed, 0 becomes 8'+#10+'0.
    Expected += C == '\''   ? std::string("''")
                : C == '\n' ? std::string("'+#10+'")
                            : std::string(1, C);
  }
  Expected += "'";
  EXPECT_EQ(TVORLEXEngine::QuotedSQLStr(Note), Expected);
  EXPECT_EQ(TVORLEXEngine::QuotedSQLStr(""), "''");
  // A control character at the very end still reopens the literal, which leaves an empty pair of
  // quotes after #9.
  EXPECT_EQ(TVORLEXEngine::QuotedSQLStr("it's\t"), "'it''s'+#9+''");
}

TEST_F(EngineComponentTest, QuotedTextOfAnyLengthReadsBackWhole) {
  Session()->SetPrivateDir(Directory.Path());
  TVORLEXDatabase* Database = Session()->OpenDatabase(Directory.Path());
  Run(*Database, "CREATE TABLE notes (body MEMO)");
  std::string Note;
  // Every fiftieth character is a line feed, six in all, and the rest run through the alphabet.
  // The statement therefore joins several literals, and a lost or shifted piece changes the text.
  for (int N = 0; N < 300; ++N) Note += N % 50 == 49 ? '\n' : static_cast<char>('a' + N % 26);
  Run(*Database, "INSERT INTO notes VALUES (" + TVORLEXEngine::QuotedSQLStr(Note) + ")");
  EXPECT_EQ(Count(*Database, "notes"), 1);
  // The delete finds its row only if the stored memo equals the whole text, so one affected row
  // proves that nothing was cut off on the way in.
  EXPECT_EQ(Run(*Database, "DELETE FROM notes WHERE body = " + TVORLEXEngine::QuotedSQLStr(Note)),
            1);
}

TEST_F(EngineComponentTest, AnsiConversionsFollowTheLiteralFormats) {
  const TDateTime Date = TVORLEXEngine::AnsiStrToDate("2007-01-05");
  EXPECT_EQ(TVORLEXEngine::DateToAnsiStr(Date), "2007-01-05");
  const TDateTime Stamp = TVORLEXEngine::AnsiStrToDateTime("2007-01-05 13:20:30");
  // The second argument chooses the 24-hour form. Without it 13:20:30 becomes 01:20:30 PM, and
  // five past midnight is written as 12:05 AM, not 00:05.
  EXPECT_EQ(TVORLEXEngine::DateTimeToAnsiStr(Stamp, true), "2007-01-05 13:20:30");
  EXPECT_EQ(TVORLEXEngine::DateTimeToAnsiStr(Stamp, false), "2007-01-05 01:20:30 PM");
  EXPECT_EQ(TVORLEXEngine::TimeToAnsiStr(TVORLEXEngine::AnsiStrToTime("00:05"), false), "12:05 AM");
  EXPECT_EQ(TVORLEXEngine::BooleanToAnsiStr(true), "True");
  EXPECT_TRUE(TVORLEXEngine::AnsiStrToBoolean("tRUE"));
  EXPECT_EQ(TVORLEXEngine::FloatToAnsiStr(2.5L), "2.5");
  EXPECT_DOUBLE_EQ(static_cast<double>(TVORLEXEngine::AnsiStrToFloat("2.25")), 2.25);
  // A currency value is an integer in units of one ten-thousandth, so 12.5 is 12.5 times 10000, or
  // 125000.
  EXPECT_EQ(TVORLEXEngine::AnsiStrToCurr("12.5"), 125000);

  const std::vector<std::pair<std::string, std::function<void()>>> Invalid = {
      {"'2007-13-45' is not a valid date", [] { TVORLEXEngine::AnsiStrToDate("2007-13-45"); }},
      {"'25:00' is not a valid time", [] { TVORLEXEngine::AnsiStrToTime("25:00"); }},
      {"'x' is not a valid date and time", [] { TVORLEXEngine::AnsiStrToDateTime("x"); }},
      {"'yes' is not a valid boolean", [] { TVORLEXEngine::AnsiStrToBoolean("yes"); }},
  };
  for (const auto& [Message, Convert] : Invalid) {
    try {
      Convert();
      // Reached only when the conversion returns normally, which would mean that the invalid text
      // was accepted.
      ADD_FAILURE() << Message;
    } catch (const EConvertError& E) {
      EXPECT_EQ(std::string(E.what()), Message);
    }
  }
}

TEST_F(EngineComponentTest, WordListsAndLocalesPassThrough) {
  TVORLEXEngine& E = *Engine();
  TVORLEXStringList Words;
  // Four words give three entries, because red occurs twice and is listed once. With these flags
  // the number kept beside a word is how often it occurs, hence 2 for red.
  E.BuildWordList("t", "f", "red fox, red hen", Words, " ,", "abcdefghijklmnopqrstuvwxyz", true,
                  false);
  ASSERT_EQ(Words.Count(), 3);
  int Index = 0;
  ASSERT_TRUE(Words.Find("red", Index));
  EXPECT_EQ(Words.Objects(Index), 2);

  // With the flags the other way round the words keep the order of the text: smi* comes before
  // jones, which sorting would reverse. The asterisk survives although it is not among the
  // characters to include.
  E.BuildWordList("t", "f", "smi* jones", Words, " ", "abcdefghijklmnopqrstuvwxyz", false, true);
  ASSERT_EQ(Words.Count(), 2);
  EXPECT_EQ(Words.Strings(0), "smi*");
  EXPECT_EQ(Words.Objects(1), 5);

  TStringList StopWords;
  std::string Spaces;
  std::string Includes;
  E.GetDefaultTextIndexParams(StopWords, Spaces, Includes);
  EXPECT_EQ(StopWords.Count(), 22);
  EXPECT_NE(Spaces.find(' '), std::string::npos);
  EXPECT_NE(Includes.find('a'), std::string::npos);

  EXPECT_TRUE(E.IsValidLocaleConstant("ansi standard"));
  // The ANSI Standard locale has the identifier 0, so 0 is a valid result here and cannot be taken
  // as a sign of failure.
  EXPECT_EQ(E.ConvertLocaleConstantToID("ANSI Standard"), 0u);
  EXPECT_EQ(E.ConvertIDToLocaleConstant(0), "ANSI Standard");
  TStringList Locales;
  E.GetLocaleNames(Locales);
  ASSERT_GT(Locales.Count(), 1);
  EXPECT_EQ(Locales[0], "ANSI Standard");
  EXPECT_TRUE(E.IsValidLocale(0));
}

}  // namespace
}  // namespace vorlex::testing
