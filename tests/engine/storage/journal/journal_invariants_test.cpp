// The journal's checked invariant at its commit point fires on a
// deliberately broken state: a commit while journal records still wait
// unwritten, that is while a table region could have been written over
// before its before-image reached the journal file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/journal/rollback_journal.h"
#include "tests/support/engine_test.h"
#include "tests/support/invariant_death.h"

namespace vorlex::testing {
namespace {

class JournalInvariantsTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    if (IsSkipped()) return;
    Table.FileName = Path() + "t.dat";
    Table.Temporary = true;
    Table.CreateFile();
    const std::vector<char> Bytes(64, 'x');
    Table.Write(Bytes.data(), static_cast<int>(Bytes.size()));
  }
  void TearDown() override {
    Table.CloseFile();
    TFreshEngineTest::TearDown();
  }

  TEngineFile Table;
  static constexpr TJournalFileShape Shape{.HeaderSize = 32, .BlockSize = 16};
};

TEST_F(JournalInvariantsTest, ACommitFindsEveryRecordWritten) {
  {
    TRollbackJournal Journal(Path() + "t.jnl", {.UnitID = 7, .Members = {"t"}}, false);
    Journal.Cover(0, Table, "t.dat", Shape, 32, 16);
    Journal.Commit();
  }
  EXPECT_INVARIANT_FAILURE(
      {
        TRollbackJournal Journal(Path() + "t.jnl", {.UnitID = 7, .Members = {"t"}}, false);
        Journal.Cover(0, Table, "t.dat", Shape, 32, 16, false);
        Journal.Commit();
      },
      "a journal commits with no record left unwritten");
}

}  // namespace
}  // namespace vorlex::testing
