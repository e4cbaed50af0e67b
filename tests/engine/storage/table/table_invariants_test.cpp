// The table's checked invariant of its record locks fires on a deliberately
// broken state: a record lock recorded both as the cursor's and as kept for
// the transaction.
#include "tests/engine/storage/table/table_fixture.h"
#include "tests/support/invariant_death.h"

namespace vorlex::testing {
namespace {

class TableInvariantsTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    if (IsSkipped()) return;
    CreateClosed("t");
    Table = OpenDatabase().NewTable("t");
    Table->OpenTable();
    Table->ReadUnlockTable();
  }

  TDataTable* Table = nullptr;
};

TEST_F(TableInvariantsTest, ARecordLockBelongsToTheCursorOrToTheTransactionNeverBoth) {
  Table->LockRecord(3);
  Table->ReadUnlockTable();
  Table->UnlockRecord(3);
  EXPECT_INVARIANT_FAILURE(
      {
        Table->LockRecord(3);
        Table->GetTransactionRecordLocks().SetNumOfBits(8);
        Table->GetTransactionRecordLocks().SetBit(3);
        Table->UnlockRecord(3);
      },
      "a record lock is the cursor's or kept for the transaction, never both");
}

}  // namespace
}  // namespace vorlex::testing
