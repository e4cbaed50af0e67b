// The transaction a data change runs under: its own one with interval
// commits, an abort through the progress callback, the user's transaction
// with and without COMMIT INTERVAL, and a failure in the middle of an
// INSERT ... SELECT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/sql/changes/change_transaction.h"
#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

struct TCommitCount {
  int Kept = 0;   // committed, the transaction still open
  int Ended = 0;  // committed and ended
};
TCommitCount Commits;

void CountCommit(bool End) {
  (End ? Commits.Ended : Commits.Kept) += 1;
}

constexpr int BigRows = 10000;

class TransactionTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    std::vector<TRow> Rows;
    for (int I = 1; I <= BigRows; ++I) Rows.push_back({std::to_string(I), "0"});
    MakeTable(*Shared, "big", {{"a"}, {"b"}}, Rows);
    Commits = {};
    SetDataChangeCommitObserver(CountCommit);
  }
  void TearDown() override {
    SetDataChangeCommitObserver(nullptr);
    ChangeTest::TearDown();
  }
  // Rows of big whose b is Value.
  int CountWhereB(const std::string& Value) {
    int Count = 0;
    for (const auto& Row : Rows("big")) Count += Row[1] == Value ? 1 : 0;
    return Count;
  }
};

TEST_F(TransactionTest, IntervalCommitsKeepTheOwnTransactionOpenAndEndItOnce) {
  EXPECT_EQ(Run("UPDATE big SET b = 1 COMMIT INTERVAL 1000"), BigRows);
  EXPECT_EQ(Commits.Kept, 10);
  EXPECT_EQ(Commits.Ended, 1);
  EXPECT_FALSE(Shared->InTransaction);
  EXPECT_EQ(CountWhereB("1"), BigRows);

  // Without COMMIT INTERVAL the interval follows from the record size.
  Commits = {};
  TDataCursor Reader(Shared, false);
  Reader.SetTableName("big");
  Reader.OpenCursor();
  const TDataEngine& Settings = Engine->Engine();
  const std::int32_t Interval = DefaultCommitInterval(
      Settings.TableSettings().MaxTableDataBufferSize,
      Settings.TableSettings().MaxTableDataBufferCount, Reader.Records().GetPhysicalRecordSize());
  Reader.CloseCursor(false);
  EXPECT_EQ(Run("DELETE FROM big WHERE a > 0"), BigRows);
  EXPECT_EQ(Commits.Kept, BigRows / Interval);
  EXPECT_EQ(Commits.Ended, 1);
  EXPECT_EQ(Count("big"), 0);
}

struct TAbortAt {
  std::uint16_t Percent;
  int Kept;  // rows affected and rows left changed: the last interval commit
};

bool AbortAt(std::intptr_t User, std::uint16_t Percent, bool& Abort) {
  if (Percent >= *reinterpret_cast<const std::uint16_t*>(User)) Abort = true;
  return true;
}

TEST_F(TransactionTest, AnAbortRollsBackToTheLastIntervalCommit) {
  // Progress comes in steps of 5 %; the row that sees the abort is still
  // changed, the next one is not read. The same holds for a statement that
  // reads all its rows before it changes any (its WHERE reads the column it
  // sets): the rows read until the abort are changed.
  const TAbortAt Cases[] = {{50, 5000}, {55, 5000}, {5, 0}};
  for (const char* Text : {"UPDATE big SET b = 2 COMMIT INTERVAL 1000",
                           "UPDATE big SET b = 2 WHERE b = 0 COMMIT INTERVAL 1000"}) {
    for (const TAbortAt& Case : Cases) {
      SCOPED_TRACE(std::string(Text) + " at " + std::to_string(Case.Percent));
      Run("UPDATE big SET b = 0");
      Commits = {};
      Statement->SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(&Case.Percent), AbortAt);
      EXPECT_EQ(Run(Text), Case.Kept);
      Statement->SetAbortProgressCallback(0, nullptr);
      EXPECT_EQ(Commits.Ended, 0);
      EXPECT_FALSE(Shared->InTransaction);
      EXPECT_EQ(CountWhereB("2"), Case.Kept);
    }
  }
}

TEST_F(TransactionTest, TheUsersTransactionIsCommittedOnlyAtAGivenInterval) {
  // Without COMMIT INTERVAL nothing is committed and a rollback restores
  // every row.
  Shared->StartTransaction(false);
  EXPECT_EQ(Run("UPDATE big SET b = 3"), BigRows);
  EXPECT_EQ(Commits.Kept + Commits.Ended, 0);
  EXPECT_TRUE(Shared->InTransaction);
  Shared->RollbackTransaction(false);
  EXPECT_EQ(CountWhereB("0"), BigRows);

  // With it the user's transaction is committed at each interval and kept
  // open: a rollback then undoes only the rows after the last commit.
  Shared->StartTransaction(false);
  EXPECT_EQ(Run("UPDATE big SET b = 4 COMMIT INTERVAL 3000"), BigRows);
  EXPECT_EQ(Commits.Kept, 3);
  EXPECT_EQ(Commits.Ended, 0);
  EXPECT_TRUE(Shared->InTransaction);
  Shared->RollbackTransaction(false);
  EXPECT_EQ(CountWhereB("4"), 9000);
}

TEST_F(TransactionTest, AKeyViolationRollsBackToTheLastIntervalCommit) {
  std::vector<TRow> Source;
  for (int I = 1; I <= 1000; ++I) Source.push_back({std::to_string(I == 500 ? 1 : I)});
  MakeTable(*Shared, "src", {{"a"}}, Source);
  Run("CREATE TABLE k (a INTEGER, PRIMARY KEY (a))");
  const struct {
    int Interval;
    int Kept;
  } Cases[] = {{1000, 0}, {100, 400}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Interval);
    Run("DELETE FROM k");
    const TReportedError Error = RunError("INSERT INTO k SELECT a FROM src COMMIT INTERVAL " +
                                          std::to_string(Case.Interval));
    EXPECT_NE(Error.Code, 0);
    EXPECT_NE(Error.Code, VORLEX_SQLEXEC);
    EXPECT_FALSE(Shared->InTransaction);
    EXPECT_EQ(Count("k"), Case.Kept);
  }
}

}  // namespace
}  // namespace vorlex::testing
