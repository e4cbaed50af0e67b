// The swap of a rebuilt table's files: whichever rename fails, afterwards
// the table opens and verifies with every record, never missing, and the
// error names a file of the table, not the rebuilt table's temporary name.
#include <cerrno>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/cursor/copy/copy_fixture.h"

namespace vorlex::testing {
namespace {

class TableSwapTest : public CopyTest {};

TEST_F(TableSwapTest, AFailedRenameAtAnyStepLeavesTheOldOrTheNewTableWhole) {
  // Optimise renames three files aside and three in; the undo of a failure
  // renames again. Failing the Nth rename, for every N up to past the last,
  // must leave a whole table under the name each time.
  for (const TReplacedFiles Replaced : {TReplacedFiles::Delete, TReplacedFiles::KeepAsBackup}) {
    for (int Nth = 1; Nth <= 7; ++Nth) {
      SCOPED_TRACE(::testing::Message() << "rename " << Nth << ", backup "
                                        << (Replaced == TReplacedFiles::KeepAsBackup));
      const std::string Name =
          "T" + std::to_string(Nth) + (Replaced == TReplacedFiles::Delete ? "d" : "b");
      Fill(SampleItems(12, 700), Name);
      const std::vector<TItemRow> Before = Rows(Name);
      bool Raised = false;
      {
        OSFailureInjection::Scope Disarm;
        OSFailureInjection::Arm("OSFileRename", Nth, EIO);
        try {
          TTableCopy(Closed(Name)).OptimizeTable({.OldFiles = Replaced});
        } catch (const EVORLEXEngineError& Failure) {
          Raised = true;
          EXPECT_EQ(Failure.ErrorTableName.rfind(Path() + Name + ".", 0), 0u)
              << Failure.ErrorTableName;
        }
      }
      EXPECT_EQ(Raised, Nth <= 6);
      EXPECT_TRUE(Sound(Name));
      EXPECT_EQ(Rows(Name), Before);
    }
  }
  // Nothing of a failed swap is left over: only the tables themselves
  // (and the kept backups) remain in the directory.
  EXPECT_EQ(FilesWith(".dat").size(), 14u);
}

}  // namespace
}  // namespace vorlex::testing
