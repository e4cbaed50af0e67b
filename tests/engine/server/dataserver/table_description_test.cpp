// Which replies describe a table to a raw client: a client reads a table's
// description once, with its first use of the table, whether that use is a
// cursor it opens or a live result of a statement; a canned result is a
// table of its own and always described. A reply that describes the table
// starts the description with a one-byte item where a reply that does not
// starts the cursor information with a four-byte one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/engine/server/dataserver/request_fixture.h"

namespace vorlex::testing {
namespace {

class TableDescriptionTest : public RequestTest {
 protected:
  // Whether the reply just received describes the table at Item.
  bool DescribedAt(std::size_t Item) const { return Items.at(Item).size() == 1; }

  // Runs one step and tells whether its reply described the table (false
  // for a step that opens nothing). Steps: "open A" opens cursor A on t
  // (made on first use), "close A" closes it; "live S" and "canned S"
  // prepare statement S (made on first use) as a live or a canned SELECT
  // of t, "free S" frees it.
  bool Step(const std::string& Text) {
    const std::string Verb = Text.substr(0, Text.find(' '));
    const std::string Name = Text.substr(Text.find(' ') + 1);
    if (Verb == "open") {
      std::string& Cursor = Cursors[Name];
      if (Cursor.empty()) Cursor = NewCursor(Database);
      EXPECT_EQ(Request(150, {Cursor, "t", Item<std::uint8_t>(0), Item<std::uint8_t>(0)}), 0);
      return DescribedAt(0);
    }
    if (Verb == "close") {
      EXPECT_EQ(Request(160, {Cursors.at(Name)}), 0);
      return false;
    }
    std::string& Statement = Statements[Name];
    if (Verb == "free") {
      EXPECT_EQ(Request(820, {Statement}), 0);
      Statement.clear();
      return false;
    }
    if (Statement.empty()) {
      EXPECT_EQ(Request(790, {Database}), 0);
      Statement = Items.at(0);
    }
    // Items of a SELECT's prepare reply before its result-set information:
    // kind, live, borrowed, select-all, parameter count, database name,
    // handle; then the six of that information.
    constexpr std::size_t ResultSetInfoItem = 7;
    constexpr std::size_t ResultSetInfoItems = 6;
    const bool Live = Verb == "live";
    const std::string SQL = "SELECT * FROM t";
    EXPECT_EQ(Request(800, {Statement, Item<std::int32_t>(static_cast<std::int32_t>(SQL.size())),
                            SQL, Item<std::uint8_t>(Live ? 1 : 0), Item<std::int32_t>(-1),
                            Item<std::int32_t>(1), Item<std::int32_t>(1)}),
              0);
    EXPECT_EQ(ItemAs<std::uint8_t>(1), Live ? 1 : 0);
    // A canned result names no database of its own before its information.
    const std::size_t Info = Live ? ResultSetInfoItem : ResultSetInfoItem - 2;
    return DescribedAt(Info + ResultSetInfoItems);
  }

  std::string Database;
  std::map<std::string, std::string> Cursors;
  std::map<std::string, std::string> Statements;
};

TEST_F(TableDescriptionTest, AClientsFirstUseOfATableDescribesIt) {
  MakeNamedRows("ID INTEGER, Name VARCHAR(20), PRIMARY KEY (ID)", 5);
  Database = OpenDatabase();
  // Each step with whether its reply describes the table.
  using TSteps = std::vector<std::pair<const char*, bool>>;
  const std::vector<std::pair<const char*, TSteps>> Cases = {
      {"a cursor, then another", {{"open A", true}, {"open B", false}}},
      {"a live result, then a cursor", {{"live S", true}, {"open A", false}}},
      {"a cursor, then a live result", {{"open A", true}, {"live S", false}}},
      {"a live result outlives the cursor",
       {{"open A", true},
        {"live S", false},
        {"close A", false},
        {"open A", false},
        {"close A", false},
        {"free S", false},
        {"open A", true}}},
      {"a cursor outlives the live result",
       {{"live S", true}, {"open A", false}, {"free S", false}, {"live S", false}}},
      {"a live result prepared again", {{"live S", true}, {"live S", true}, {"open A", false}}},
      {"canned results are tables of their own",
       {{"canned S", true}, {"open A", true}, {"canned T", true}, {"live U", false}}},
  };
  for (const auto& [What, Steps] : Cases) {
    SCOPED_TRACE(What);
    for (const auto& [Text, Described] : Steps) {
      SCOPED_TRACE(Text);
      EXPECT_EQ(Step(Text), Described);
    }
    // The next case starts with no use of the table.
    for (auto& [Name, Statement] : Statements)
      if (!Statement.empty()) Request(820, {Statement});
    for (auto& [Name, Cursor] : Cursors) Request(170, {Cursor});
    Statements.clear();
    Cursors.clear();
  }
}

}  // namespace
}  // namespace vorlex::testing
