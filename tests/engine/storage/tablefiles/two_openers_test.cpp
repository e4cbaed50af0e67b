// Two openers of one shared table: two table objects of this process (one
// shared file object, one descriptor) and a second process with descriptors
// of its own. Each sees the other's writes through the data header's update
// stamp, and record, table and semaphore locks exclude each other.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/storage/tablefiles/table_files_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex {
namespace {

using testing::CharsOf;
using testing::TextValue;
using testing::TTestRow;
using testing::TTestTable;

class TwoOpenersTest : public testing::TFreshEngineTest {
 protected:
  explicit TwoOpenersTest(testing::TTempPlace Place = testing::TTempPlace::Disk)
      : TFreshEngineTest(Place) {}
  void SetUp() override {
    TFreshEngineTest::SetUp();
    if (!Engine) return;  // skipped
    TTestTable Creator(PathOf("activity"));
    Creator.CreateTable(Password);
  }
  // Opens a table object of the test table with the password.
  std::unique_ptr<TTestTable> Open() {
    auto Table = std::make_unique<TTestTable>(PathOf("activity"));
    Table->SessionPasswords = {Password};
    Table->OpenTable();
    return Table;
  }
  std::string Password;
};

// Each case in a directory on disk and on tmpfs.
using TOpenersCase = std::tuple<bool, testing::TTempPlace>;
std::string OpenersCaseName(const char* IfTrue, const char* IfFalse,
                            const ::testing::TestParamInfo<TOpenersCase>& Info) {
  return std::string(std::get<0>(Info.param) ? IfTrue : IfFalse) +
         testing::TempPlaceName(std::get<1>(Info.param));
}

class TwoOpenersStampTest : public TwoOpenersTest,
                            public ::testing::WithParamInterface<TOpenersCase> {
 protected:
  TwoOpenersStampTest() : TwoOpenersTest(std::get<1>(GetParam())) {}
  void SetUp() override {
    Password = std::get<0>(GetParam()) ? "pw" : "";
    TwoOpenersTest::SetUp();
  }
};

TEST_P(TwoOpenersStampTest, EachSeesTheOthersChangesThroughTheStamps) {
  const std::unique_ptr<TTestTable> OpenedA = Open();
  TTestTable& A = *OpenedA;
  A.InsertRecord({1, CharsOf("first"), "One", {}});
  A.InsertRecord({2, {}, "Two", {}});
  const std::unique_ptr<TTestTable> OpenedB = Open();
  TTestTable& B = *OpenedB;
  EXPECT_EQ(B.ReadRow(1), (TTestRow{1, CharsOf("first"), "One", {}}));
  EXPECT_EQ(B.ChangesDetected, 0);

  // A changes a record B has not cached: B's miss takes the read lock, which
  // notices the new stamp, drops B's caches and restarts the read.
  const TTestRow NewTwo{2, TextValue(3000), "Zwei", TextValue(9000)};
  A.UpdateRecord(2, NewTwo);
  EXPECT_EQ(B.ReadRow(2), NewTwo);
  EXPECT_EQ(B.ChangesDetected, 1);
  B.ReadRow(1);  // cached again

  // A rewrites a BLOB value whose record B holds but whose blocks it does
  // not: the block miss detects the change, the chain carries a new
  // signature, and B rereads the record before its value.
  B.Blob->FreeBuffers();
  const TTestRow NewerTwo{2, TextValue(2500, 1), "Zwei", TextValue(9000)};
  A.UpdateRecord(2, NewerTwo);
  EXPECT_EQ(B.ReadRow(2), NewerTwo);
  EXPECT_EQ(B.ChangesDetected, 2);
  EXPECT_EQ(B.StaleReads, 1);
  B.ReadRow(1);  // cached again

  // A changes the record B holds in its cache: a cache hit cannot know, the
  // lock a cursor takes before its next operation does.
  const TTestRow NewOne{1, CharsOf("changed"), "Eins", {}};
  A.UpdateRecord(1, NewOne);
  EXPECT_EQ(B.RecordImage(1)[testing::NameOffset + 1], 'O');  // still the cached image
  EXPECT_TRUE(B.PerformChangeDetection());
  EXPECT_EQ(B.ReadRow(1), NewOne);

  // A change to an index page alone also moves the data header's stamp, and
  // the detection brings B the index header with the new root.
  const std::int32_t Root = A.WriteByIDRoot({{1, 1}, {2, 2}});
  EXPECT_TRUE(B.PerformChangeDetection());
  EXPECT_EQ(B.Index->GetRootPageNumber(1), Root);
  EXPECT_EQ(B.PageKeys(Root), A.PageKeys(Root));

  // B deletes; A, taking its lock before the next insert, reuses the slot.
  B.DeleteRecord(1);
  EXPECT_TRUE(A.PerformChangeDetection());
  EXPECT_EQ(A.Data->GetRecordCount(), 1);
  EXPECT_EQ(A.InsertRecord({3, {}, "Drei", {}}), 1);
  EXPECT_FALSE(A.PerformChangeDetection());  // its own writes are no change
  EXPECT_EQ(A.Data->GetRecordCount(), 2);
  EXPECT_TRUE(B.PerformChangeDetection());
  EXPECT_EQ(B.ReadRow(1), (TTestRow{3, {}, "Drei", {}}));
  EXPECT_EQ(B.ReadRow(2), NewerTwo);

  // A empties the table: B's detection finds every file back at its header.
  A.EmptyTable();
  EXPECT_TRUE(B.PerformChangeDetection());
  EXPECT_EQ(B.Data->GetRecordCount(), 0);
  EXPECT_EQ(B.Data->GetIOBlocksUsed(), 0);
  EXPECT_EQ(B.Index->GetRootPageNumber(1), 0);
  EXPECT_EQ(B.Blob->GetIOBlocksUsed(), 0);
  EXPECT_EQ(B.InsertRecord({4, CharsOf("again"), "Vier", {}}), 1);
  EXPECT_TRUE(A.PerformChangeDetection());
  EXPECT_EQ(A.ReadRow(1), (TTestRow{4, CharsOf("again"), "Vier", {}}));
}

INSTANTIATE_TEST_SUITE_P(Tables, TwoOpenersStampTest,
                         ::testing::Combine(::testing::Bool(), testing::AllTempPlaces),
                         [](const ::testing::TestParamInfo<TOpenersCase>& Info) {
                           return OpenersCaseName("Encrypted", "Plain", Info);
                         });

// Lock regions lie elsewhere in each file-size mode.
class TwoOpenersLockTest : public TwoOpenersTest,
                           public ::testing::WithParamInterface<TOpenersCase> {
 protected:
  TwoOpenersLockTest() : TwoOpenersTest(std::get<1>(GetParam())) {}
  void SetUp() override {
    LargeFiles = std::get<0>(GetParam());
    TwoOpenersTest::SetUp();
  }
};

TEST_P(TwoOpenersLockTest, LocksExcludeTheOtherTableObject) {
  TTestTable A(PathOf("activity"));
  TTestTable B(PathOf("activity"));
  A.OpenTable();
  B.OpenTable();
  TDataFile& DA = *A.Data;
  TDataFile& DB = *B.Data;

  EXPECT_TRUE(DA.LockRecord(3));
  EXPECT_FALSE(DB.LockRecord(3));
  EXPECT_TRUE(DB.LockRecord(4));
  EXPECT_FALSE(DA.LockTable());  // B holds a record
  EXPECT_TRUE(DA.UnlockRecord(3));
  EXPECT_TRUE(DB.UnlockRecord(4));

  EXPECT_TRUE(DA.LockTable());
  EXPECT_FALSE(DB.LockRecord(5));
  EXPECT_FALSE(DB.LockTable());
  // Semaphores lie outside the table lock's range.
  EXPECT_TRUE(DB.LockSemaphore(7));
  EXPECT_FALSE(DA.LockSemaphore(7));
  EXPECT_TRUE(DA.LockSemaphore(1024));
  EXPECT_TRUE(DA.UnlockTable());
  EXPECT_TRUE(DB.LockRecord(5));

  EXPECT_TRUE(DB.UnlockRecord(5));
  EXPECT_TRUE(DB.UnlockSemaphore(7));
  EXPECT_TRUE(DA.LockRecord(5));
  EXPECT_TRUE(DA.LockSemaphore(7));
  // The highest record number a lock can name.
  const auto Last = static_cast<std::int32_t>(DataEngine().Limits().TableLockSize);
  EXPECT_TRUE(DA.LockRecord(Last));
  EXPECT_FALSE(DB.LockRecord(Last));
  EXPECT_TRUE(DB.LockRecord(Last - 1));
  EXPECT_FALSE(DB.LockRecord(Last + 1));
}

TEST_P(TwoOpenersLockTest, SecondProcessSharesChangesAndLocks) {
  TTestTable A(PathOf("activity"));
  A.OpenTable();
  A.InsertRecord({1, TextValue(1500), "Parent", {}});
  ASSERT_TRUE(A.Data->LockRecord(1));
  ASSERT_TRUE(A.Data->LockSemaphore(5));
  const std::string Path = PathOf("activity");

  testing::SecondProcess Child([&](testing::SecondProcess& Self) {
    // The child's own engine opens the files anew, with descriptors (and so
    // locks) of its own.
    TScopedDataEngine ChildEngine;
    PrepareOtherEngine(ChildEngine.Engine());
    TTestTable C(Path);
    C.OpenTable();
    bool Ok = C.ReadRow(1) == TTestRow{1, TextValue(1500), "Parent", {}};
    Ok = Ok && !C.Data->LockRecord(1) && !C.Data->LockSemaphore(5) && !C.Data->LockTable();
    Ok = Ok && C.InsertRecord({2, {}, "Child", TextValue(4000)}) == 2;
    Ok = Ok && C.Data->LockRecord(2);
    Self.Ready();
    Self.WaitRelease();
    C.CloseTable();
    return Ok;
  });
  ASSERT_TRUE(Child.WaitReady());

  EXPECT_TRUE(A.PerformChangeDetection());
  EXPECT_EQ(A.ReadRow(2), (TTestRow{2, {}, "Child", TextValue(4000)}));
  EXPECT_EQ(A.Data->GetRecordCount(), 2);
  EXPECT_FALSE(A.Data->LockRecord(2));
  EXPECT_FALSE(A.Data->LockTable());
  EXPECT_EQ(Child.Finish(), 0);
  // The child's locks went with its descriptors.
  EXPECT_TRUE(A.Data->LockRecord(2));
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoOpenersLockTest,
                         ::testing::Combine(::testing::Bool(), testing::AllTempPlaces),
                         [](const ::testing::TestParamInfo<TOpenersCase>& Info) {
                           return OpenersCaseName("LargeFiles", "SmallFiles", Info);
                         });

// An exclusive opener shuts every other opener out, in this process and in
// another, and a refused open leaves nothing open behind it.
TEST_F(TwoOpenersTest, ExclusiveOpenerShutsOthersOut) {
  const std::string Path = PathOf("activity");
  const auto OpenCode = [&](bool Exclusive) {
    TScopedDataEngine ChildEngine;
    testing::PrepareTestEngine(ChildEngine.Engine());
    TTestTable C(Path, {.Exclusive = Exclusive});
    return testing::ErrorOf([&] { C.OpenTable(); }).Code;
  };
  {
    TTestTable A(Path, {.Exclusive = true});
    A.OpenTable();
    TTestTable B(Path);
    EXPECT_EQ(testing::ErrorOf([&] { B.OpenTable(); }).Code, VORLEX_OSEACCES);
    EXPECT_FALSE(B.Data->IsOpen || B.Index->IsOpen || B.Blob->IsOpen);
    EXPECT_TRUE(testing::InOtherProcess([&] { return OpenCode(false) == VORLEX_OSEACCES; }));
    A.InsertRecord({1, {}, "Alone", {}});
  }
  {
    TTestTable A(Path);
    A.OpenTable();
    EXPECT_TRUE(testing::InOtherProcess([&] { return OpenCode(true) == VORLEX_OSEACCES; }));
    EXPECT_TRUE(testing::InOtherProcess([&] { return OpenCode(false) == 0; }));
    EXPECT_EQ(A.ReadRow(1), (TTestRow{1, {}, "Alone", {}}));
  }
  EXPECT_TRUE(testing::InOtherProcess([&] { return OpenCode(true) == 0; }));
}

}  // namespace
}  // namespace vorlex
