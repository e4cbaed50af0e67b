// The lock file's table list: its bytes, its slots and how it is shared.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/lockfile/lock_file_fixture.h"

namespace vorlex::testing {
namespace {

using TableListTest = PlacedLockFileTest;

std::vector<std::string> NamesOf(const TDataDirectoryLocks& Locks) {
  std::vector<std::string> Names;
  for (std::size_t I = 0; I < Locks.Tables.size(); ++I) {
    EXPECT_EQ(Locks.Tables[I]->Slot, static_cast<std::int32_t>(I + 1));
    Names.push_back(Locks.Tables[I]->TableName);
  }
  return Names;
}

TEST_P(TableListTest, NewFileListsTheDataFilesAndAppendsWithACountedWrite) {
  MakeDataFile("activity");
  WriteText(Path() + "activity.idx", "not a table");
  auto Db = OpenDatabase();
  ASSERT_FALSE((*Db)->NoLocking);
  const std::string Created(
      "\x01\x00\x00\x00"  // counter 1
      "\x0D\x00\x00\x00"  // 4 + 1 + 8
      "\x08"
      "activity",
      17);
  EXPECT_EQ(ReadText(LockFileName()), Created);

  TDataTableLocks* Added = (*Db)->AddDataTable("Zeta");
  EXPECT_EQ(Added->Slot, 2);
  const std::string Appended(
      "\x02\x00\x00\x00"
      "\x12\x00\x00\x00"  // 4 + 9 + 5
      "\x08"
      "activity"
      "\x04"
      "Zeta",
      22);
  EXPECT_EQ(ReadText(LockFileName()), Appended);
  // A name the list holds already, in any case, keeps its entry and the file.
  EXPECT_EQ((*Db)->AddDataTable("ACTIVITY"), (*Db)->Tables[0].get());
  EXPECT_EQ(ReadText(LockFileName()), Appended);
}

TEST_P(TableListTest, EmptyDirectoryGetsAnEmptyList) {
  auto Db = OpenDatabase();
  EXPECT_EQ(ReadText(LockFileName()), std::string("\x01\0\0\0\x04\0\0\0", 8));
  EXPECT_TRUE((*Db)->Tables.empty());
}

TEST_P(TableListTest, LockFileWithoutAListGetsOneFromTheFirstOpener) {
  // Cut or emptied while nobody had it open, or published empty by a
  // creator of an older build that died before its first write: the first
  // opener has the file to itself and gives it a list.
  const std::string Cases[] = {std::string(), std::string("\x01\0\0", 3)};
  MakeDataFile("activity");
  for (const std::string& Left : Cases) {
    SCOPED_TRACE(Left.size());
    WriteText(LockFileName(), Left);
    GPauseCount = 0;
    {
      auto Db = OpenDatabase();
      EXPECT_FALSE((*Db)->NoLocking);
      EXPECT_EQ(GPauseCount, 0u);
      EXPECT_EQ(NamesOf(*Db->Locks), (std::vector<std::string>{"activity"}));
      EXPECT_EQ(ReadText(LockFileName()), ListImage(1, {"activity"}));
      // Another process reads that list and takes the next slot.
      EXPECT_TRUE(InOtherEngine([](TOpenedLocks& Other) {
        return !Other->NoLocking && Other->Tables.size() == 1 &&
               Other->AddDataTable("later")->Slot == 2;
      }));
      EXPECT_EQ((*Db)->AddDataTable("later")->Slot, 2);
    }
  }
}

TEST_P(TableListTest, CounterWrapsToOneAfterTheLargestValue) {
  WriteText(LockFileName(), ListImage(0x7FFFFFFF, {"a"}));
  auto Db = OpenDatabase();
  EXPECT_EQ((*Db)->ChangeCounter, 0x7FFFFFFF);
  (*Db)->AddDataTable("b");
  EXPECT_EQ(ReadText(LockFileName()), ListImage(1, {"a", "b"}));
}

TEST_P(TableListTest, UnchangedCounterSkipsTheNamesAndAChangedOneAppendsThem) {
  WriteText(LockFileName(), ListImage(5, {"a"}));
  auto Db = OpenDatabase();
  ASSERT_EQ(NamesOf(*Db->Locks), (std::vector<std::string>{"a"}));

  WriteText(LockFileName(), ListImage(5, {"a", "b"}));
  (*Db)->ReadDataTables();
  EXPECT_EQ(NamesOf(*Db->Locks), (std::vector<std::string>{"a"}));

  // Entries held already stay as they are: names are only ever appended.
  WriteText(LockFileName(), ListImage(6, {"x", "b", "c"}));
  (*Db)->ReadDataTables();
  EXPECT_EQ(NamesOf(*Db->Locks), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ((*Db)->ChangeCounter, 6);
}

TEST_P(TableListTest, SlotsAreSharedAcrossProcessesAndNamesOnlyAppended) {
  auto Db = OpenDatabase();
  ASSERT_EQ((*Db)->AddDataTable("alpha")->Slot, 1);
  EXPECT_TRUE(InOtherEngine([](TOpenedLocks& Other) {
    return Other->Tables.size() == 1 && Other->AddDataTable("beta")->Slot == 2 &&
           Other->AddDataTable("alpha")->Slot == 1;
  }));
  // The next addition here picks up the other process's name first.
  EXPECT_EQ((*Db)->AddDataTable("gamma")->Slot, 3);
  EXPECT_EQ(NamesOf(*Db->Locks), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(ReadText(LockFileName()), ListImage(4, {"alpha", "beta", "gamma"}));
}

// Real pauses, kept short: the two processes wait for each other's write.
void ShortPause(std::uint32_t) {
  ::usleep(200);
}

TEST_P(TableListTest, ConcurrentAdditionsOfTwoProcessesLoseNoName) {
  SetLockPauseFunction(&ShortPause);
  auto Db = OpenDatabase();
  constexpr int PerProcess = 40;
  SecondProcess Child([&](SecondProcess& Self) {
    TScopedDataEngine Other;
    PrepareTestEngine(Other.Engine());
    TOpenedLocks Opened(Path(), false);
    Self.Ready();
    for (int I = 0; I < PerProcess; ++I) Opened->AddDataTable("child" + std::to_string(I));
    return true;
  });
  ASSERT_TRUE(Child.WaitReady());
  for (int I = 0; I < PerProcess; ++I) (*Db)->AddDataTable("parent" + std::to_string(I));
  ASSERT_EQ(Child.Finish(), 0);

  auto Reader = OpenDatabase();
  const auto Names = NamesOf(*Reader->Locks);
  ASSERT_EQ(Names.size(), 2u * PerProcess);
  for (int I = 0; I < PerProcess; ++I) {
    EXPECT_GE((*Reader)->FindDataTable("parent" + std::to_string(I)), 0) << I;
    EXPECT_GE((*Reader)->FindDataTable("child" + std::to_string(I)), 0) << I;
  }
  // Every slot this process was given is the one the file lists.
  const auto Own = NamesOf(*Db->Locks);
  EXPECT_EQ(std::vector<std::string>(Names.begin(), Names.begin() + Own.size()), Own);
}

TEST_P(TableListTest, ProcessesOpeningADirectoryWithoutLockFileAtOnceShareOneList) {
  SetLockPauseFunction(&ShortPause);
  constexpr int Processes = 4;
  for (int Round = 0; Round < 5; ++Round) {
    SCOPED_TRACE(Round);
    const std::string Where = Path() + "round" + std::to_string(Round) + "/";
    ASSERT_EQ(::mkdir(Where.c_str(), 0700), 0);
    for (const char* Table : {"alpha", "beta", "gamma"}) WriteText(Where + Table + ".dat", "x");
    const std::string Go = Path() + "go" + std::to_string(Round);
    std::vector<std::unique_ptr<SecondProcess>> Children;
    for (int I = 0; I < Processes; ++I) {
      Children.push_back(std::make_unique<SecondProcess>([&, I](SecondProcess& Self) {
        TScopedDataEngine Other;
        PrepareTestEngine(Other.Engine());
        Self.Ready();
        while (::access(Go.c_str(), F_OK) != 0) ::usleep(50);
        TOpenedLocks Opened(Where, false);
        // The data files come first; others may have added theirs already.
        if (Opened->NoLocking || Opened->Tables.size() < 3) return false;
        const std::int32_t Slot = Opened->AddDataTable("p" + std::to_string(I))->Slot;
        // The slots this process uses are the ones the file lists.
        TOpenedLocks Reader(Where, false);
        for (const auto& Table : Opened->Tables) {
          if (Reader->FindDataTable(Table->TableName) != Table->Slot - 1) return false;
        }
        return Slot > 3;
      }));
    }
    for (auto& Child : Children) ASSERT_TRUE(Child->WaitReady());
    WriteText(Go, "");
    for (auto& Child : Children) EXPECT_EQ(Child->Finish(), 0);
    TOpenedLocks Final(Where, false);
    EXPECT_EQ(Final->Tables.size(), 3u + Processes);
    EXPECT_EQ(Final->ChangeCounter, 1 + Processes);
  }
}

TEST_P(TableListTest, LockFileMadeMeanwhileByAnotherOpenerIsNeverMadeAnew) {
  // This opener looked for the lock file before another one made it, filled
  // it with names that no data file gives, and closed it again.
  MakeDataFile("alpha");
  const std::string Made = ListImage(3, {"alpha", "p0", "p1"});
  WriteText(LockFileName(), Made);
  OSFailureInjection::Scope Disarm;
  OSFailureInjection::Arm("OSFileExists", 1, ENOENT);
  auto Db = OpenDatabase();
  EXPECT_FALSE((*Db)->NoLocking);
  EXPECT_EQ(NamesOf(*Db->Locks), (std::vector<std::string>{"alpha", "p0", "p1"}));
  EXPECT_EQ(ReadText(LockFileName()), Made);
  // The file this opener made for the purpose is gone again.
  std::vector<std::string> Entries;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory.Path()))
    Entries.push_back(Entry.path().filename().string());
  std::sort(Entries.begin(), Entries.end());
  EXPECT_EQ(Entries, (std::vector<std::string>{"alpha.dat", "vorlex.lck"}));
}

TEST_P(TableListTest, TableLimitAcceptsTheLastSlotAndRefusesOneMore) {
  std::vector<std::string> Names;
  for (int I = 1; I < 4096; ++I) Names.push_back("t" + std::to_string(I));
  WriteText(LockFileName(), ListImage(1, Names));
  auto Db = OpenDatabase();
  ASSERT_EQ((*Db)->Tables.size(), 4095u);
  EXPECT_EQ((*Db)->AddDataTable("last")->Slot, 4096);
  const std::string Full = ReadText(LockFileName());
  EXPECT_EQ(ErrorCodeOf([&] { (*Db)->AddDataTable("one more"); }), VORLEX_DATABASEFULL);
  EXPECT_EQ(ReadText(LockFileName()), Full);
  // The write lock was released after the failure.
  EXPECT_EQ((*Db)->AddDataTable("t7")->Slot, 7);
}

TEST_P(TableListTest, ReadOnlyLockFileMeansNoLockingAndNoWrites) {
  WriteText(LockFileName(), ListImage(3, {"a"}));
  ::chmod(LockFileName().c_str(), 0444);
  auto Db = OpenDatabase();
  EXPECT_TRUE((*Db)->NoLocking);
  TDataTableLocks* Table = (*Db)->AddDataTable("b");
  EXPECT_TRUE(Table->ReadLock());
  EXPECT_TRUE(Table->WriteLock(true));
  EXPECT_NO_THROW(Table->WriteUnlock(true));
  EXPECT_NO_THROW(Table->ReadUnlock());
  EXPECT_NO_THROW((*Db)->TransLockDataDirectory());
  EXPECT_NO_THROW((*Db)->TransUnlockDataDirectory());
  EXPECT_EQ(ReadText(LockFileName()), ListImage(3, {"a"}));
}

TEST_P(TableListTest, LockFileOpenedOnlyForReadingMeansNoLocking) {
  // Write access refused (another user's file): the open falls back to
  // reading, where only shared range locks exist.
  WriteText(LockFileName(), ListImage(3, {"a"}));
  OSFailureInjection::Scope Disarm;
  OSFailureInjection::Arm("OSFileOpen", 1, EACCES);
  auto Db = OpenDatabase();
  EXPECT_TRUE((*Db)->LockFile->IsOpen);
  EXPECT_TRUE((*Db)->LockFile->ReadOnly);
  EXPECT_TRUE((*Db)->NoLocking);
  EXPECT_EQ(ReadText(LockFileName()), ListImage(3, {"a"}));
}

// Lists that no complete write gives: cut short, or damaged.
TEST_P(TableListTest, TornListKeepsTheDatabaseReadOnlyAndWriteLocksSaySo) {
  const std::string Whole = ListImage(2, {"alpha", "beta"});
  std::string Overrun = Whole;
  Overrun[8 + 6] = 9;  // beta's length byte runs past the list
  std::string PastTheEnd = Whole;
  PastTheEnd[4] = 100;  // a size within the limit that the file does not hold
  const std::string TooMany = [] {
    std::vector<std::string> Names;
    for (int I = 0; I <= 4096; ++I) Names.push_back("t");
    return ListImage(1, Names);
  }();
  const struct {
    const char* Label;
    std::string Image;
  } Cases[] = {
      {"names cut short", Whole.substr(0, Whole.size() - 2)},
      {"size far beyond any list", std::string("\x02\0\0\0\xFF\xFF\xFF\x7F", 8)},
      {"size below its own bytes", std::string("\x02\0\0\0\x03\0\0\0", 8)},
      {"size past the end of the file", PastTheEnd},
      {"name past the list", Overrun},
      {"more than 4096 names", TooMany},
      {"negative counter", ListImage(-5, {"alpha"})},
      {"counter zero", ListImage(0, {"alpha"})},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    WriteText(LockFileName(), Case.Image);
    GPauseCount = 0;
    auto Db = OpenDatabase();
    EXPECT_TRUE((*Db)->NoLocking);
    EXPECT_TRUE((*Db)->ListTorn());
    EXPECT_EQ(GPauseCount, 10u);  // 11 attempts, a pause between each two
    EXPECT_FALSE((*Db)->LockFile->IsOpen);
    // Reading goes on without locks; every write lock names the torn file.
    TDataTableLocks* Table = (*Db)->AddDataTable("alpha");
    EXPECT_TRUE(Table->ReadLock());
    Table->ReadUnlock();
    try {
      Table->WriteLock(true);
      ADD_FAILURE() << "write lock granted";
    } catch (const EVORLEXEngineError& E) {
      EXPECT_EQ(E.ErrorCode, VORLEX_HEADERCORRUPT);
      EXPECT_NE(std::string(E.what()).find(LockFileName()), std::string::npos) << E.what();
    }
    EXPECT_EQ(Table->HeldLocks, 0);
    EXPECT_EQ(ErrorCodeOf([&] { (*Db)->CheckWritable(); }), VORLEX_HEADERCORRUPT);
    EXPECT_EQ(ReadText(LockFileName()), Case.Image) << "never rewritten";
  }
}

TEST_P(TableListTest, LockFileThatCannotLockIsNotTornButNotWritableEither) {
  WriteText(LockFileName(), ListImage(3, {"a"}));
  ::chmod(LockFileName().c_str(), 0444);
  auto Db = OpenDatabase();
  EXPECT_TRUE((*Db)->NoLocking);
  EXPECT_FALSE((*Db)->ListTorn());
  EXPECT_NO_THROW((*Db)->CheckListIntact());
  EXPECT_EQ(ErrorCodeOf([&] { (*Db)->CheckWritable(); }), VORLEX_OSEACCES);
  const std::string Other = Path() + "other/";
  ASSERT_EQ(::mkdir(Other.c_str(), 0700), 0);
  TOpenedLocks Healthy(Other, false);
  EXPECT_NO_THROW(Healthy->CheckWritable());
}

TEST_P(TableListTest, ReadFailureIsRaisedAndReadAgainLater) {
  WriteText(LockFileName(), ListImage(1, {"a"}));
  auto Db = OpenDatabase();
  // A list torn after this database opened: adding a table names the file.
  std::string Cut = ListImage(2, {"a", "bb"});
  WriteText(LockFileName(), Cut.substr(0, Cut.size() - 1));
  try {
    (*Db)->AddDataTable("c");
    ADD_FAILURE() << "torn list read";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_HEADERCORRUPT);
    EXPECT_NE(std::string(E.what()).find(LockFileName()), std::string::npos) << E.what();
  }
  EXPECT_EQ((*Db)->Tables.size(), 1u);
  // A failed read of the file itself stays a read error.
  {
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileRead", 1, EIO);
    EXPECT_EQ(ErrorCodeOf([&] { (*Db)->AddDataTable("c"); }), VORLEX_READERR);
  }
  WriteText(LockFileName(), Cut);
  EXPECT_EQ((*Db)->AddDataTable("c")->Slot, 3);
  EXPECT_EQ(ReadText(LockFileName()), ListImage(3, {"a", "bb", "c"}));
}

INSTANTIATE_TEST_SUITE_P(Places, TableListTest, AllTempPlaces, TempPlaceTestName);

}  // namespace
}  // namespace vorlex::testing
