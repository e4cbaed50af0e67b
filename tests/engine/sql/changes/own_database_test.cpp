// Data changes through a statement whose database object was made by its
// owner and is not listed in the session: the statement's tables are worked
// through that very object, so a transaction started on it covers the
// changes (a rollback takes them back) instead of locking them out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "engine/cursor/core/data_cursor.h"
#include "tests/engine/sql/changes/change_fixture.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Ends the process when a test body outlives its limit: a statement that
// waits on a lock it holds itself fails the run instead of blocking it.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds Limit)
      : FThread([this, Limit] {
          std::unique_lock<std::mutex> Lock(FMutex);
          if (!FDone.wait_for(Lock, Limit, [this] { return FFinished; })) {
            std::fprintf(stderr, "test body still running after its limit: a lock wait hangs\n");
            std::abort();
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FFinished = true;
    }
    FDone.notify_one();
    FThread.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};

class OwnDatabaseTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    // A lock that cannot be had fails within a fraction of a second.
    Engine->Engine().MutableTableSettings().TableWriteLockRetryCount = 20;
    Engine->Engine().MutableTableSettings().TableTransLockRetryCount = 20;
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    Run("INSERT INTO t VALUES (1, 'one')");
  }
  void Run(const std::string& Text, const TStatementParameters& Parameters = {}) {
    std::string Plan;
    Statement->PrepareStatement(Text, 1, 1);
    Statement->ExecuteStatement(Parameters, {}, Plan);
  }
  // Rows of t and the sum of a, read through the statement's database.
  std::pair<int, int> Contents() {
    TDataCursor Reader(Database.get(), false);
    Reader.SetTableName("t");
    Reader.OpenCursor();
    std::vector<std::uint8_t> Record(Reader.GetRecordSize());
    std::pair<int, int> Result{0, 0};
    Reader.SetToBegin();
    while (Reader.GetNextRecord(Record.data()) == 0) {
      ++Result.first;
      Result.second += std::stoi(FieldText(Reader, 1, Record.data()));
    }
    Reader.CloseCursor(false);
    return Result;
  }
};

TEST_F(OwnDatabaseTest, ChangesInsideTheDatabasesTransactionFollowItsEnd) {
  const TWatchdog Guard(std::chrono::seconds(60));

  // A prepared INSERT executed per row, then UPDATE and DELETE, all inside
  // one transaction that is rolled back: nothing of them stays.
  Database->StartTransaction(false);
  Statement->PrepareStatement("INSERT INTO t VALUES (?, ?)", 1, 1);
  for (int Row = 2; Row <= 4; ++Row) {
    TParameterBlock Values;
    Values.AddInteger(Row);
    Values.AddString("row", 10);
    std::string Plan;
    ASSERT_NO_THROW(Statement->ExecuteStatement(Values.Parameters(), {}, Plan)) << Row;
    EXPECT_EQ(Statement->GetRowsAffected(), 1);
  }
  EXPECT_EQ(Contents(), std::make_pair(4, 10));
  ASSERT_NO_THROW(Run("UPDATE t SET a = a + 10 WHERE a > 2"));
  ASSERT_NO_THROW(Run("DELETE FROM t WHERE a = 1"));
  EXPECT_EQ(Contents(), std::make_pair(3, 2 + 13 + 14));
  Database->RollbackTransaction(false);
  EXPECT_EQ(Contents(), std::make_pair(1, 1));

  // Committed, they stay; no object for the directory was opened meanwhile.
  Database->StartTransaction(false);
  ASSERT_NO_THROW(Run("INSERT INTO t VALUES (5, 'five')"));
  Database->CommitTransaction();
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_EQ(Contents(), std::make_pair(2, 6));
  EXPECT_TRUE(Session->DataDirectories.empty());
}

}  // namespace
}  // namespace vorlex::testing
