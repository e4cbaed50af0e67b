// Statements and filters served to a raw client, checked against what the
// same statement or filter gives in a local session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/filters/filter.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/cursor/remote/remote_filters.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "engine/cursor/wire/filter_wire.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/engine/server/dataserver/request_fixture.h"

namespace vorlex::testing {
namespace {

// Items of an error reply: eight texts, then the line and the column.
constexpr std::size_t ErrorLineItem = 8;

class StatementFilterTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Sql("CREATE TABLE t (ID INTEGER, Name VARCHAR(20))");
    for (int I = 1; I <= 40; ++I)
      Sql("INSERT INTO t (ID, Name) VALUES (" + std::to_string(I) + ", 'n" + std::to_string(I) +
          "')");
    Database = OpenDatabase();
  }

  std::string NewStatement() {
    EXPECT_EQ(Request(790, {Database}), 0);
    return Items.at(0);
  }
  std::uint16_t Prepare(const std::string& Statement, const std::string& Text,
                        std::int32_t Line = 1, std::int32_t Column = 1) {
    return Request(800, {Statement, Item<std::int32_t>(static_cast<std::int32_t>(Text.size())),
                         Text, Item<std::uint8_t>(0), Item<std::int32_t>(-1),
                         Item<std::int32_t>(Line), Item<std::int32_t>(Column)});
  }
  std::uint16_t Execute(const std::string& Statement, bool Progress = false) {
    return Request(
        810, {Statement, Item<std::uint16_t>(0), Item<std::uint8_t>(0),
              Item<std::uint8_t>(Progress ? 1 : 0), Item<std::uint8_t>(0), Item<std::uint8_t>(0)});
  }
  // The packed tree of a filter text prepared on a local cursor of t.
  std::string PackedFilter(const std::string& Text) {
    TDataCursor Cursor(LocalData, true);
    Cursor.SetTableName("t");
    Cursor.OpenCursor();
    TFilter* Filter = Cursor.AddFilter({.Text = Text});
    char* Buffer = nullptr;
    const std::int32_t Size = PackExpressionTokens(Filter->GetExpression(), Buffer);
    std::string Packed(Buffer, static_cast<std::size_t>(Size));
    DeAllocMem(Buffer);
    return Packed;
  }
  // The record count of a local cursor of t with the filter active.
  std::int32_t LocalCount(const std::string& Text) {
    TDataCursor Cursor(LocalData, true);
    Cursor.SetTableName("t");
    Cursor.OpenCursor();
    Cursor.ActivateFilter(Cursor.AddFilter({.Text = Text}));
    return Cursor.GetRecordCount();
  }

  std::string Database;
};

TEST_F(StatementFilterTest, StatementsChangeWhatALocalSessionSees) {
  const std::string Statement = NewStatement();
  ASSERT_EQ(Prepare(Statement, "DELETE FROM t WHERE ID > 30"), 0);
  EXPECT_EQ(ItemAs<std::uint8_t>(0), 4);  // DELETE
  ASSERT_EQ(Execute(Statement), 0);
  EXPECT_EQ(ItemAs<std::int32_t>(1), 10);
  EXPECT_EQ(Integers("SELECT COUNT(*) FROM t"), std::vector<std::int32_t>{30});

  // A SELECT's rows are counted as the local one counts them.
  ASSERT_EQ(Prepare(Statement, "SELECT ID FROM t WHERE ID <= 12 ORDER BY ID"), 0);
  EXPECT_EQ(ItemAs<std::uint8_t>(0), 1);
  ASSERT_EQ(Execute(Statement), 0);
  EXPECT_EQ(ItemAs<std::int32_t>(1),
            static_cast<std::int32_t>(Integers("SELECT ID FROM t WHERE ID <= 12").size()));
  EXPECT_EQ(Request(820, {Statement}), 0);
  EXPECT_EQ(Request(820, {Statement}), VORLEX_REMOTEINVREQUEST);
}

TEST_F(StatementFilterTest, ParseErrorsKeepTheirLineAndColumn) {
  const std::string Text = "SELECT *\nFROM t WHERE ID = = 3";
  TQueryStatement Here(LocalData);
  int Line = 0, Column = 0;
  try {
    Here.PrepareStatement(Text, 4, 7);
  } catch (const EVORLEXEngineError& E) {
    Line = E.ErrorLine;
    Column = E.ErrorColumn;
  }
  ASSERT_NE(Line, 0);
  const std::string Statement = NewStatement();
  EXPECT_EQ(Prepare(Statement, Text, 4, 7), VORLEX_SQLPARSE);
  ASSERT_GT(Items.size(), ErrorLineItem + 1);
  EXPECT_EQ(ItemAs<std::int32_t>(ErrorLineItem), Line);
  EXPECT_EQ(ItemAs<std::int32_t>(ErrorLineItem + 1), Column);
}

TEST_F(StatementFilterTest, AnInsertWithProgressReportsAbortProgress) {
  Sql("CREATE TABLE u (ID INTEGER, Name VARCHAR(20))");
  const std::string Statement = NewStatement();
  ASSERT_EQ(Prepare(Statement, "INSERT INTO u SELECT * FROM t"), 0);
  Raw->Send(810, {Statement, Item<std::uint16_t>(0), Item<std::uint8_t>(0), Item<std::uint8_t>(1),
                  Item<std::uint8_t>(0), Item<std::uint8_t>(0)});
  std::uint16_t Code = 0;
  int Questions = 0;
  while (Raw->Receive(Code, Items) && Code == VORLEX_REMOTECALLBACK) {
    // Abort progress waits for its answer (go on); plain progress would not.
    EXPECT_EQ(ItemAs<std::uint16_t>(0), 3);
    ++Questions;
    Raw->Send(780, {Item<std::uint8_t>(0)});
  }
  EXPECT_EQ(Code, 0);
  EXPECT_GT(Questions, 0);
  EXPECT_EQ(Integers("SELECT COUNT(*) FROM u"), std::vector<std::int32_t>{40});
}

TEST_F(StatementFilterTest, AnExpressionFilterShowsTheLocalRecords) {
  const std::string Text = "ID > 7 AND ID < 20";
  const std::string Packed = PackedFilter(Text);
  const std::string Cursor = OpenCursor(Database, "t");
  ASSERT_EQ(
      Request(720, {Cursor, Item<std::int32_t>(static_cast<std::int32_t>(Packed.size())), Packed,
                    Item<std::uint8_t>(1), Item<std::uint8_t>(0), Item<std::uint8_t>(0)}),
      0);
  const std::string Filter = Items.at(0);
  ASSERT_EQ(Request(750, AtPosition(Cursor, {Filter})), 0);
  // The execution time, then the cursor information: its record count third.
  EXPECT_EQ(ItemAs<std::int32_t>(3), LocalCount(Text));
  // A filter id the cursor does not hold.
  EXPECT_EQ(Request(760, AtPosition(Cursor, {Item<std::uint32_t>(99)})), VORLEX_NOSUCHFILTER);
  ASSERT_EQ(Request(740, AtPosition(Cursor, {Item<std::uint32_t>(0)})), 0);
  EXPECT_EQ(ItemAs<std::int32_t>(2), 40);
  EXPECT_EQ(Request(750, AtPosition(Cursor, {Filter})), VORLEX_NOSUCHFILTER);

  // A client of 4.10 sends one more byte between the options.
  TRawClient Old(Port());
  std::vector<std::string> Got;
  ASSERT_EQ(Old.Connect(41000, Got), 0);
  ASSERT_EQ(Old.Login("Tester", "Secret"), 0);
  ASSERT_EQ(Old.Request(60, {"Data", Item<std::uint8_t>(0)}, &Got), 0);
  ASSERT_EQ(Old.Request(140, {Got.at(0)}, &Got), 0);
  const std::string OldCursor = Got.at(0);
  ASSERT_EQ(Old.Request(150, {OldCursor, "t", Item<std::uint8_t>(0), Item<std::uint8_t>(0)}, &Got),
            0);
  EXPECT_EQ(Old.Request(720,
                        {OldCursor, Item<std::int32_t>(static_cast<std::int32_t>(Packed.size())),
                         Packed, Item<std::uint8_t>(1), Item<std::uint8_t>(0),
                         Item<std::uint8_t>(0), Item<std::uint8_t>(0)},
                        &Got),
            0);
}

TEST_F(StatementFilterTest, ACallbackFilterIsAnsweredRecordByRecord) {
  const std::string Cursor = OpenCursor(Database, "t");
  ASSERT_EQ(Request(730, {Cursor, Item<std::uint8_t>(0), Item<std::uint8_t>(0)}), 0);
  const std::string Filter = Items.at(0);
  Raw->Send(750, AtPosition(Cursor, {Filter}));
  std::uint16_t Code = 0;
  int Asked = 0;
  while (Raw->Receive(Code, Items) && Code == VORLEX_REMOTECALLBACK) {
    ASSERT_EQ(ItemAs<std::uint16_t>(0), 1);
    ++Asked;
    // Every third record passes.
    Raw->Send(780, {Item<std::uint8_t>(Asked % 3 == 0 ? 1 : 0)});
  }
  ASSERT_EQ(Code, 0);
  EXPECT_EQ(Asked, 40);
  EXPECT_EQ(ItemAs<std::int32_t>(3), 13);
}

// While a callback filter waits for its answer, the cursor is in the middle
// of evaluating its filters: a request that adds, drops, activates or
// deactivates a filter then would change the list being evaluated (a drop
// would free the filter being asked). Such requests are refused and the
// evaluation goes on as if they had not been sent.
TEST_F(StatementFilterTest, FilterChangesDuringACallbackAreRefused) {
  const std::string Cursor = OpenCursor(Database, "t");
  ASSERT_EQ(Request(730, {Cursor, Item<std::uint8_t>(0), Item<std::uint8_t>(0)}), 0);
  const std::string Filter = Items.at(0);
  const std::vector<std::pair<std::uint16_t, std::vector<std::string>>> Changes = {
      {740, AtPosition(Cursor, {Filter})},
      {750, AtPosition(Cursor, {Filter})},
      {760, AtPosition(Cursor, {Filter})},
      {730, {Cursor, Item<std::uint8_t>(0), Item<std::uint8_t>(0)}},
  };
  Raw->Send(750, AtPosition(Cursor, {Filter}));
  std::uint16_t Code = 0;
  int Asked = 0;
  while (Raw->Receive(Code, Items) && Code == VORLEX_REMOTECALLBACK) {
    ++Asked;
    if (Asked <= static_cast<int>(Changes.size())) {
      const auto& [ChangeCode, Sent] = Changes[Asked - 1];
      Raw->Send(ChangeCode, Sent);
      std::uint16_t Refused = 0;
      ASSERT_TRUE(Raw->Receive(Refused, Items));
      EXPECT_EQ(Refused, VORLEX_REMOTEINVREQUEST) << "request " << ChangeCode;
    }
    Raw->Send(780, {Item<std::uint8_t>(Asked % 3 == 0 ? 1 : 0)});
  }
  ASSERT_EQ(Code, 0);
  EXPECT_EQ(Asked, 40);
  EXPECT_EQ(ItemAs<std::int32_t>(3), 13);
}

}  // namespace
}  // namespace vorlex::testing

namespace vorlex::testing {
namespace {

bool EvenIDs(std::intptr_t, std::uint16_t, const std::uint8_t* Record, std::int32_t) {
  // ID is the first field: its null flag at 25, its value after it.
  std::int32_t ID = 0;
  std::memcpy(&ID, Record + 26, 4);
  return ID % 2 == 0;
}

class RemoteFilterTest : public StatementFilterTest {
 protected:
  void SetUp() override {
    StatementFilterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallRemoteCursorWire();
    InstallRemoteFilterWire();
    Client = NewClient();
    Client->Connect();
    Client->Login();
    RemoteData = Client->OpenDataDirectory("Data", "", false, false, false);
  }
  void TearDown() override {
    InstallRemoteFilterRequests(nullptr);
    InstallRemoteCursorRequests(nullptr);
    StatementFilterTest::TearDown();
  }

  TDataSession* Client = nullptr;
  TDataDirectory* RemoteData = nullptr;
};

TEST_F(RemoteFilterTest, ARemoteCursorsFiltersShowTheLocalRecords) {
  TDataCursor Cursor(RemoteData, false);
  Cursor.SetTableName("t");
  Cursor.OpenCursor();
  const std::string Text = "ID > 7 AND ID < 20";
  TFilter* Filter = Cursor.AddFilter({.Text = Text});
  EXPECT_NE(Filter->GetRemoteHandle(), 0u);
  Cursor.ActivateFilter(Filter);
  EXPECT_EQ(Cursor.GetRecordCount(), LocalCount(Text));
  Cursor.DeactivateFilter(Filter);
  EXPECT_EQ(Cursor.GetRecordCount(), 40);

  // A callback filter is asked record by record on the client.
  TFilter* Callback = Cursor.AddFilter({.Callback = EvenIDs});
  Cursor.ActivateFilter(Callback);
  EXPECT_EQ(Cursor.GetRecordCount(), 20);
  Cursor.DropFilter(nullptr);
  EXPECT_EQ(Cursor.Filters().GetFilterCount(), 0);
  EXPECT_EQ(Cursor.GetRecordCount(), 40);
}

}  // namespace
}  // namespace vorlex::testing
