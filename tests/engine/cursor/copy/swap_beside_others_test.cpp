// Swaps of a table's files while other processes use the same folder: each
// other process opens and counts the table, asks whether it exists, makes and
// deletes tables of its own and lists the tables, all the while. Whatever
// swap runs (optimise, alter, copy over, rename over, restore), none of them
// is ever told that the table does not exist nor finds it broken, a swap
// either completes or is refused as a table in use, the table holds its rows
// after every run and verifies at the end, and nothing of a swap is left.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/cursor/alter/alter_request.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "tests/engine/cursor/copy/copy_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int RowCount = 40;
// How long the others keep at it.
constexpr auto RunTime = std::chrono::milliseconds(2500);

// Real pauses between lock tries, and enough of them to outlast a swap's
// moving of files many times over.
void WaitForLocks(TDataEngine& Engine) {
  SetLockPauseFunction(nullptr);
  for (auto* Count : {&Engine.MutableTableSettings().TableReadLockRetryCount,
                      &Engine.MutableTableSettings().TableWriteLockRetryCount,
                      &Engine.MutableTableSettings().TableTransLockRetryCount})
    *Count = 3000;
}

// What a user of the table may be told while a swap runs: the table is in
// use (open exclusively elsewhere, or locked); never that it is missing or
// broken.
bool Refusal(const EVORLEXEngineError& Error) {
  return Error.ErrorCode == VORLEX_OSEACCES || Error.ErrorCode == VORLEX_TABLEOPEN ||
         (Error.ErrorCode >= VORLEX_READLOCK && Error.ErrorCode <= VORLEX_READLOCK + 5);
}

// The rows as their fields show them (record ids and hashes differ after a
// copy).
using TContent = std::vector<std::tuple<std::int32_t, std::string, std::string>>;

TContent ContentOf(const std::vector<TItemRow>& Rows) {
  TContent Content;
  for (const TItemRow& Row : Rows) Content.emplace_back(Row.Count, Row.Name, Row.Notes);
  std::sort(Content.begin(), Content.end());
  return Content;
}

// One other user of the table through Database until Stop exists: false
// (with what it met on standard error) when it was told the table is
// missing or found it broken or with other than RowCount rows.
bool UseBeside(TDataDirectory& Database, const std::string& Stop, int Which) {
  const std::string Own = "own" + std::to_string(Which);
  const TItemsDefinitions Definitions;
  int Rounds = 0;
  bool Sound = true;
  const auto Fail = [&](const std::string& What) {
    std::fprintf(stderr, "user %d, round %d: %s\n", Which, Rounds, What.c_str());
    Sound = false;
  };
  const pid_t Test = ::getppid();
  while (Sound && !fs::exists(Stop) && ::getppid() == Test) {
    ++Rounds;
    try {
      TDataCursor Cursor(&Database, false);
      Cursor.SetTableName("Items");
      Cursor.OpenCursor();
      const std::int32_t Count = Cursor.GetTotalRecordCount();
      Cursor.CloseCursor(false);
      if (Count != RowCount) Fail("counted " + std::to_string(Count));
    } catch (const EVORLEXEngineError& Error) {
      if (!Refusal(Error)) Fail(Error.what());
    }
    try {
      if (!Database.DataTableExists("Items", false, false)) Fail("told the table does not exist");
      TDataTable* Made = Database.CreateDataTable(
          Own, {.IndexPageSize = 1024}, static_cast<std::uint16_t>(Definitions.Pointers.size()),
          Definitions.Pointers.data(), 0, Definitions.Indexes.data());
      Database.CloseDataTable(Made);
      std::vector<std::string> Names;
      Database.ListTableNames(Names);
      Database.DeleteDataTable(Own);
    } catch (const EVORLEXEngineError& Error) {
      if (!Refusal(Error)) Fail(Error.what());
    }
  }
  return Sound;
}

// One other user in a process of its own, from when Go exists.
bool OtherUser(const std::string& Folder, const std::string& Go, const std::string& Stop,
               int Which) {
  // A test that ended on the way leaves no user waiting for it.
  const pid_t Test = ::getppid();
  while (!fs::exists(Go)) {
    if (::getppid() != Test) return false;
    ::usleep(1000);
  }
  TScopedDataEngine Other;
  PrepareTestEngine(Other.Engine());
  WaitForLocks(Other.Engine());
  TDataSession Session(&Other.Engine());
  TDataDirectory Database(&Session, "Other", Folder);
  return UseBeside(Database, Stop, Which);
}

// Where the other users of the folder are: processes of their own, or
// sessions of this process on threads of their own, as a server's sessions
// are.
enum class TOthers { Processes, Sessions };

class SwapBesideOthersTest : public CopyTest {
 protected:
  void SetUp() override {
    CopyTest::SetUp();
    WaitForLocks(Engine->Engine());
  }

  // Runs Swap over and over on "Items" (made by Prepare, else of RowCount
  // rows) while three other users use the folder; Kept names the files a
  // swap leaves by design besides the table's own.
  void RunBesideOthers(const std::function<void()>& Swap, const std::set<std::string>& Kept,
                       const std::function<void()>& Prepare = {},
                       TOthers Where = TOthers::Processes) {
    const TempDir Signals;
    const std::string Go = Signals.Path() + "/go";
    const std::string Stop = Signals.Path() + "/stop";
    const std::string Folder = Path();
    // Made before this process opens a table file: a child shares every
    // open file (and its locks) of its parent.
    std::vector<std::unique_ptr<SecondProcess>> Others;
    if (Where == TOthers::Processes)
      for (int Which = 0; Which < 3; ++Which)
        Others.push_back(std::make_unique<SecondProcess>(
            [&, Which](SecondProcess&) { return OtherUser(Folder, Go, Stop, Which); }));
    Fill(SampleItems(RowCount, 300));
    if (Prepare) Prepare();
    const TContent Expected = ContentOf(Rows());
    std::array<bool, 3> SessionsSound{};
    std::vector<std::thread> Sessions;
    if (Where == TOthers::Sessions)
      for (int Which = 0; Which < 3; ++Which)
        Sessions.emplace_back([&, Which] {
          TDataSession Own(&Engine->Engine());
          TDataDirectory Beside(&Own, "Other", Folder);
          SessionsSound[static_cast<std::size_t>(Which)] = UseBeside(Beside, Stop, Which);
        });
    std::ofstream(Go).put('x');
    int Done = 0;
    int Refused = 0;
    const auto Until = TClock::now() + RunTime;
    while (TClock::now() < Until) {
      try {
        Swap();
        ++Done;
      } catch (const EVORLEXEngineError& Error) {
        if (!Refusal(Error)) ADD_FAILURE() << "the swap: " << Error.what();
        ++Refused;
      }
      // The rows after every run, read as any user reads them.
      try {
        EXPECT_EQ(ContentOf(Rows()), Expected);
      } catch (const EVORLEXEngineError& Error) {
        if (!Refusal(Error)) ADD_FAILURE() << "reading: " << Error.what();
      }
      if (HasFailure()) break;
    }
    std::ofstream(Stop).put('x');
    for (std::size_t Which = 0; Which < Others.size(); ++Which)
      EXPECT_EQ(Others[Which]->Finish(), 0) << "user " << Which;
    for (std::size_t Which = 0; Which < Sessions.size(); ++Which) {
      Sessions[Which].join();
      EXPECT_TRUE(SessionsSound[Which]) << "session " << Which;
    }
    EXPECT_GT(Done, 0) << Refused << " refused";
    Cursors.clear();
    EXPECT_EQ(ContentOf(Rows()), Expected);
    EXPECT_TRUE(Sound());
    std::set<std::string> Left;
    for (const auto& Entry : fs::directory_iterator(Path())) {
      const std::string Name = Entry.path().filename().string();
      if (Name.rfind("Items.", 0) != 0 && Name != "vorlex.lck" && Kept.count(Name) == 0)
        Left.insert(Name);
    }
    EXPECT_EQ(Left, std::set<std::string>{});
  }
};

TEST_F(SwapBesideOthersTest, AnOptimiseKeepsTheTableWholeAndPresent) {
  bool KeepBackup = false;
  RunBesideOthers(
      [&] {
        KeepBackup = !KeepBackup;
        TTableCopy(Closed()).OptimizeTable(
            {.OldFiles = KeepBackup ? TReplacedFiles::KeepAsBackup : TReplacedFiles::Delete});
      },
      {});
}

// Sessions of one process share its engine and files, as a server's
// sessions do.
TEST_F(SwapBesideOthersTest, AnOptimiseBesideSessionsOfThisProcessKeepsTheTableWholeAndPresent) {
  RunBesideOthers([&] { TTableCopy(Closed()).OptimizeTable({.OldFiles = TReplacedFiles::Delete}); },
                  {}, {}, TOthers::Sessions);
}

TEST_F(SwapBesideOthersTest, AnAlterKeepsTheTableWholeAndPresent) {
  int Round = 0;
  RunBesideOthers(
      [&] {
        TItemsStructure Structure;
        auto Fields = Structure.FieldPointers();
        TAlterTableRequest Request;
        Request.Table.LastAutoIncID = KeepLastAutoIncID;
        Request.OldFiles = TReplacedFiles::Delete;
        // Another page size each time: the table is rebuilt.
        Request.Table.IndexPageSize = ++Round % 2 == 0 ? 1024 : 2048;
        TTableAlter(Closed()).AlterTable(Request, static_cast<std::uint16_t>(Fields.size()),
                                         Fields.data(), Structure.IndexCount, Structure.Slots());
      },
      {});
}

TEST_F(SwapBesideOthersTest, ACopyOverARenameOverAndARestoreKeepTheTableWholeAndPresent) {
  int Round = 0;
  const auto CopyOfSource = [&](const std::string& Name) {
    TDataCursor& Source = NewCursor("Source");
    Source.OpenCursor();
    TTableCopy(Source).CopyTable({.DestTableName = Name});
    Source.CloseCursor(false);
  };
  RunBesideOthers(
      [&] {
        switch (++Round % 3) {
          case 0:
            CopyOfSource("Items");
            break;
          case 1:
            // A copy made under another name, renamed over the table.
            CopyOfSource("Spare");
            TTableMaintenance(Closed("Spare")).RenameTable("Items");
            break;
          default:
            Database->Restore(Path() + "Items.bkp", {"Items"}, false, false);
            break;
        }
      },
      {"Source.dat", "Source.idx", "Source.blb", "Spare.dat", "Spare.idx", "Spare.blb"},
      [&] {
        Fill(SampleItems(RowCount, 300), "Source");
        ASSERT_TRUE(Database->Backup(Path() + "Items.bkp", "", 0, {"Items"}, false, false));
      });
}

}  // namespace
}  // namespace vorlex::testing
