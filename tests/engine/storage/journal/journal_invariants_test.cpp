// The journal's checked invariants at its commit point fire on a
// deliberately broken state: a commit while journal records still wait
// unwritten, that is while a table region could have been written over
// before its before-image reached the journal file; and a commit of a
// journal whose started flag and file disagree, which would leave a
// journal file behind or empty one the journal never opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/journal/rollback_journal.h"
#include "tests/support/engine_test.h"
#include "tests/support/invariant_death.h"

namespace vorlex {

// Parts a journal's started flag from its file, as no path of the journal
// itself does.
class TRollbackJournalTestPeer {
 public:
  static void DropFile(TRollbackJournal& Journal) { Journal.FJournal.reset(); }
  static void ForgetStarted(TRollbackJournal& Journal) { Journal.FStarted = false; }
};

}  // namespace vorlex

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

TEST_F(JournalInvariantsTest, ACommitFindsAStartedJournalWithItsFileOpen) {
  struct TCase {
    const char* Broken;
    void (*Break)(TRollbackJournal&);
  };
  const TCase Cases[] = {
      {"started, its file gone", &TRollbackJournalTestPeer::DropFile},
      {"file open, not started", &TRollbackJournalTestPeer::ForgetStarted},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Broken);
    EXPECT_INVARIANT_FAILURE(
        {
          TRollbackJournal Journal(Path() + "t.jnl", {.UnitID = 7, .Members = {"t"}}, false);
          Journal.Cover(0, Table, "t.dat", Shape, 32, 16);
          Case.Break(Journal);
          Journal.Commit();
        },
        "a started journal has its file open");
  }
}

}  // namespace
}  // namespace vorlex::testing
