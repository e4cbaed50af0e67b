// Records a transaction appends through a prepared INSERT stay its own until
// it ends: another session of this process and another process neither see
// them nor lock them, whatever their place among the appended records, the
// commit hands every one of them over, and the rollback removes them and
// frees their locks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/changes/change_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

constexpr int Appended = 300;
// Among the appended records: the first, some in between and the last.
const std::vector<std::int32_t> Probed = {1, 2, 63, 64, 65, 130, 200, Appended};

// What a reader beside the transaction finds: the rows it sees, and which
// of the probed records (and the table) it can lock.
struct TOutsideView {
  std::int32_t Rows = -1;
  std::vector<bool> Lockable;
  bool TableLockable = false;
};

// Looks at the table from a database object of its own, on a session that
// does not retry a refused lock.
TOutsideView LookFrom(TDataEngine& Engine, const std::string& Path,
                      const std::vector<std::int32_t>& Records) {
  TDataSession Session(&Engine);
  Session.LockRetryCount = 0;
  TDataDirectory Database(&Session, "Outside", Path);
  TDataCursor Cursor(&Database, false);
  Cursor.SetTableName("t");
  Cursor.OpenCursor();
  TOutsideView View;
  View.Rows = Cursor.GetRecordCount();
  for (const std::int32_t Number : Records) {
    bool Locked = false;
    try {
      Cursor.LockRecord(Number);
      Locked = true;
      Cursor.UnlockRecord(Number);
    } catch (const EVORLEXEngineError&) {
    }
    View.Lockable.push_back(Locked);
  }
  try {
    Cursor.LockTable();
    View.TableLockable = true;
    Cursor.UnlockTable();
  } catch (const EVORLEXEngineError&) {
  }
  Cursor.CloseCursor(false);
  return View;
}

// The same from a second process with an engine of its own: whether it
// sees every appended row and can lock every probed record and the table
// (Free), or sees none and can lock none of them.
bool OtherProcessFinds(const std::string& Path, bool Free) {
  return InOtherProcess([&] {
    TScopedDataEngine Other;
    Other.Engine().Initialize("vorlex.lck");
    const TOutsideView Seen = LookFrom(Other.Engine(), Path, Probed);
    bool Same = Seen.TableLockable == Free && Seen.Rows == (Free ? Appended : 0);
    for (const bool Lockable : Seen.Lockable) Same = Same && Lockable == Free;
    return Same;
  });
}

class AppendedRecordsTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(20))");
  }

  // Appends the rows one INSERT at a time, prepared once, inside a
  // transaction of the shared database.
  void AppendInTransaction() {
    Shared->StartTransaction(false);
    Prepare("INSERT INTO t VALUES (?, ?)");
    for (int N = 1; N <= Appended; ++N) {
      TParameterBlock Row;
      Row.AddInteger(N);
      Row.AddString("row " + std::to_string(N), 20);
      ASSERT_EQ(Execute(Row.Parameters()), 1);
    }
  }

  TOutsideView Look() { return LookFrom(Engine->Engine(), Directory.Path() + "/", Probed); }
  bool OtherProcessFinds(bool Free) {
    return vorlex::testing::OtherProcessFinds(Directory.Path() + "/", Free);
  }
};

TEST_F(AppendedRecordsTest, UncommittedAppendsAreNeitherSeenNorLockableOutside) {
  AppendInTransaction();
  EXPECT_EQ(Count("t"), Appended) << "the transaction's own database sees them";

  const TOutsideView Before = Look();
  EXPECT_EQ(Before.Rows, 0);
  for (std::size_t I = 0; I < Probed.size(); ++I)
    EXPECT_FALSE(Before.Lockable[I]) << "record " << Probed[I] << " of another session";
  EXPECT_FALSE(Before.TableLockable);
  EXPECT_TRUE(OtherProcessFinds(false)) << "another process sees or locks them";

  Shared->CommitTransaction();
  const TOutsideView After = Look();
  EXPECT_EQ(After.Rows, Appended);
  for (std::size_t I = 0; I < Probed.size(); ++I)
    EXPECT_TRUE(After.Lockable[I]) << "record " << Probed[I] << " after the commit";
  EXPECT_TRUE(After.TableLockable) << "no lock outlives the commit";
  EXPECT_TRUE(OtherProcessFinds(true)) << "another process after the commit";
}

TEST_F(AppendedRecordsTest, RollbackRemovesEveryAppendAndFreesItsLocks) {
  AppendInTransaction();
  Shared->RollbackTransaction(false);
  EXPECT_EQ(Count("t"), 0);
  const TOutsideView After = Look();
  EXPECT_EQ(After.Rows, 0);
  for (std::size_t I = 0; I < Probed.size(); ++I)
    EXPECT_TRUE(After.Lockable[I]) << "record " << Probed[I] << " after the rollback";
  EXPECT_TRUE(After.TableLockable);

  // The slots are free again: the same rows appended once more take them.
  AppendInTransaction();
  Shared->CommitTransaction();
  EXPECT_EQ(Count("t"), Appended);
  const TOutsideView Committed = Look();
  EXPECT_EQ(Committed.Rows, Appended);
  EXPECT_TRUE(Committed.TableLockable);
}

// Appends after a delete in the same transaction reuse the freed slot,
// which is an existing record and takes its own lock; the commit still
// releases every lock.
TEST_F(AppendedRecordsTest, ReusedSlotsAmongAppendsAreReleasedAtCommit) {
  AppendInTransaction();
  EXPECT_EQ(Run("DELETE FROM t WHERE a = 10"), 1);
  TParameterBlock Row;
  Row.AddInteger(1000);
  Row.AddString("again", 20);
  Prepare("INSERT INTO t VALUES (?, ?)");
  EXPECT_EQ(Execute(Row.Parameters()), 1);
  EXPECT_EQ(Look().Rows, 0);
  Shared->CommitTransaction();
  const TOutsideView After = Look();
  EXPECT_EQ(After.Rows, Appended);
  EXPECT_TRUE(After.TableLockable);
}

}  // namespace
}  // namespace vorlex::testing
