// The guards of the maintenance operations: the three refusals with their
// codes and names, and the commit of an open transaction.
#include "engine/cursor/structure/cursor_guards.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/structure/structure_fixture.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex {
namespace {

using testing::OutcomeOf;
using testing::TestNames;

// Each guard appears once with the state it accepts, where code 0 means that no error was raised,
// and once with the state it refuses.
TEST(CursorGuardsTest, RefusalsWithTheirCodesAndNames) {
  struct Case {
    const char* What;
    std::function<void()> Guard;
    int Code;
  };
  const std::vector<Case> Cases = {
      {"exclusive", [] { CheckExclusive(TestNames, true); }, 0},
      {"shared", [] { CheckExclusive(TestNames, false); }, VORLEX_NEEDEXCLACCESS},
      {"writable", [] { CheckNotReadOnly(TestNames, false); }, 0},
      {"read-only", [] { CheckNotReadOnly(TestNames, true); }, VORLEX_OSEACCES},
      {"closed", [] { CheckNotOpen(TestNames, false); }, 0},
      {"open", [] { CheckNotOpen(TestNames, true); }, VORLEX_TABLEOPEN},
  };
  for (const Case& C : Cases) {
    // OutcomeOf runs the guard and turns what it throws into plain values, so one loop can handle
    // both kinds of case.
    const auto Outcome = OutcomeOf(C.Guard);
    EXPECT_EQ(Outcome.Code, C.Code) << C.What;
    // The database and table names are compared only after a refusal, as an accepted state raises
    // no error to carry them.
    if (C.Code == 0) continue;
    EXPECT_EQ(Outcome.Database, "Main") << C.What;
    EXPECT_EQ(Outcome.Table, "Orders") << C.What;
  }
}

class CursorTransactionGuardTest : public testing::DatabaseTest {};

// The source-table flag outweighs the result-set flag: with both set, the transaction is ended
// just as for a table cursor.
TEST_F(CursorTransactionGuardTest, AnOpenTransactionIsCommittedUnlessThePlainResultSetAsks) {
  struct Case {
    const char* What;
    TCursorRole Role;
    bool StillInTransaction;
  };
  const std::vector<Case> Cases = {
      {"table cursor", {}, false},
      {"result set", {.IsResultSet = true}, true},
      {"result set over a source table", {.IsResultSet = true, .IsSourceTable = true}, false},
      {"source table", {.IsSourceTable = true}, false},
  };
  auto Database = OpenDatabase();
  MakeTable("Orders");
  for (const Case& C : Cases) {
    Database->StartTransaction(false);
    // Without this, a transaction that never started would look like one the guard had ended.
    ASSERT_TRUE(Database->InTransaction);
    CheckTransaction(*Database, C.Role);
    EXPECT_EQ(Database->InTransaction, C.StillInTransaction) << C.What;
    // The plain result set leaves its transaction open, and it has to end before the next case
    // starts another.
    if (Database->InTransaction) Database->RollbackTransaction(false);
  }
  // Without a transaction there is nothing to do.
  CheckTransaction(*Database, {});
  EXPECT_FALSE(Database->InTransaction);
}

}  // namespace
}  // namespace vorlex
