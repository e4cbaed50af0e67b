// CREATE INDEX: the definition resolved against the table's fields, the
// index built over the records, and what happens to records a new unique
// index cannot keep.
#include <gtest/gtest.h>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/indexfile/index_definition.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

// What the statement's data-loss callback was asked and answers.
struct TLossAnswers {
  // The loss is refused unless a test sets this to true.
  bool Accept = false;
  // One pair of cause and context for each call, in the order of the calls.
  std::vector<std::pair<int, std::string>> Asked;
};

// UserData carries the address of a TLossAnswers, so that object must outlive each run of the
// statement that holds the callback.
bool OnDataLost(std::intptr_t UserData, std::uint8_t Cause, const std::string& Context,
                bool& Continue, bool& StopAsking) {
  auto& Answers = *reinterpret_cast<TLossAnswers*>(UserData);
  Answers.Asked.emplace_back(Cause, Context);
  Continue = Answers.Accept;
  StopAsking = false;
  return true;
}

class CreateIndexTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    Run("CREATE TABLE t (id INTEGER, name VARCHAR(10), PRIMARY KEY (id))");
    // Names 2 and 4 differ only in case: distinct keys as written, but duplicates for a NOCASE
    // index.
    AppendRows("t", {{std::int32_t{1}, std::string("b")},
                     {std::int32_t{2}, std::string("A")},
                     {std::int32_t{3}, std::string("c")},
                     {std::int32_t{4}, std::string("a")}});
  }
  std::vector<std::int32_t> IdsInOrder(const std::string& Index) {
    std::vector<std::int32_t> Ids;
    for (const TRow& Row : Rows("t", Index)) Ids.push_back(std::get<std::int32_t>(Row[0]));
    return Ids;
  }
};

TEST_F(CreateIndexTest, UniqueAndNocaseInEitherOrderResolveAgainstTheTable) {
  for (const char* Text : {"CREATE NOCASE UNIQUE INDEX byname ON t (name DESC, RecordID)",
                           "CREATE UNIQUE NOCASE INDEX byname ON t (name DESC, RecordID)"}) {
    SCOPED_TRACE(Text);
    // Preparing changes nothing on disk, so both spellings can use the same index name. The new
    // index is entry 0 of the statement's own definitions, although the table already has a
    // primary key.
    const TIndexDefinition& Index = *WorkingDefinitions(Prepare(Text)).Indexes()[0];
    EXPECT_EQ(Index.Name, "byname");
    EXPECT_EQ(Index.Unique, 1);
    EXPECT_EQ(Index.CaseInsensitive, 1);
    EXPECT_EQ(Index.FieldCount, 2);
    // Field numbers count from 1, so name is 2; the pseudo-column RecordID has no field and gets
    // -1.
    EXPECT_EQ(Index.FieldNumbers[0], 2);
    EXPECT_EQ(Index.FieldNumbers[1], -1);
    EXPECT_EQ(Index.DescendingFields[0], 1);
    // One descending column is enough to set the flag for the whole index.
    EXPECT_EQ(Index.Descending, 1);
  }
}

TEST_F(CreateIndexTest, TheIndexIsBuiltOverTheRecords) {
  Run("CREATE NOCASE INDEX byname ON t (name, id)");
  // Without case the keys are (a,2), (a,4), (b,1) and (c,3); id settles the tie between the two
  // names.
  EXPECT_EQ(IdsInOrder("byname"), (std::vector<std::int32_t>{2, 4, 1, 3}));
  Run("CREATE INDEX IF NOT EXISTS byname ON t (id)");
  const auto Before = TableFiles("t");
  // The existing name is matched without regard to case, and the different column list does not
  // matter.
  EXPECT_EQ(Run("CREATE INDEX IF NOT EXISTS BYNAME ON t (id)"), 0);
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(RunError("CREATE INDEX byname ON t (id)").Code, VORLEX_INDEXEXISTS);
  EXPECT_EQ(TableFiles("t"), Before);
}

TEST_F(CreateIndexTest, ADuplicateKeyStopsTheBuildUnlessTheLossIsAccepted) {
  TLossAnswers Answers;
  // Only the fixture's statement gets the callback; Plain below is a second statement on the same
  // database and has none.
  Statement->SetDataLostCallback(reinterpret_cast<std::intptr_t>(&Answers), &OnDataLost);
  const auto Before = TableFiles("t");
  // Without a callback nobody accepts the loss.
  {
    TQueryStatement Plain(Database.get());
    Plain.PrepareStatement("CREATE UNIQUE NOCASE INDEX byname ON t (name)", 1, 1);
    std::string Plan;
    EXPECT_EQ(ErrorOf([&] { Plain.ExecuteStatement({}, {}, Plan); }).Code, VORLEX_KEYVIOL);
  }
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(RunError("CREATE UNIQUE NOCASE INDEX byname ON t (name)").Code, VORLEX_KEYVIOL);
  EXPECT_EQ(Answers.Asked.size(), 1u);
  EXPECT_EQ(TableFiles("t"), Before);
  Answers.Accept = true;
  // Forgets the refused run, so the next count covers the accepted one alone.
  Answers.Asked.clear();
  Run("CREATE UNIQUE NOCASE INDEX byname ON t (name)");
  ASSERT_EQ(Answers.Asked.size(), 1u);
  EXPECT_EQ(Answers.Asked[0].first, 1);  // a key violation
  // Records 2 and 4 share the key, and 4 is the one given up. The rest follow by name: A, b, c.
  EXPECT_EQ(IdsInOrder("byname"), (std::vector<std::int32_t>{2, 1, 3}));
}

TEST_F(CreateIndexTest, BadTargetsAreRefusedAndChangeNothing) {
  const auto Before = TableFiles("t");
  const auto Entries = DirectoryEntries();
  const TReportedError Unknown = RunError("CREATE INDEX byname ON t (name,\n  zz)");
  EXPECT_EQ(Unknown.Code, VORLEX_SQLPARSE);
  EXPECT_EQ(Unknown.Line, 2);
  EXPECT_EQ(Unknown.Column, 3);
  EXPECT_NE(RunError("CREATE INDEX byname ON missing (name)").Code, 0);
  // The table is in use elsewhere: no exclusive access.
  auto Elsewhere = OpenTable("t");
  EXPECT_NE(RunError("CREATE INDEX byname ON t (name)").Code, 0);
  Elsewhere.reset();
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(DirectoryEntries(), Entries);
}

}  // namespace
}  // namespace vorlex::testing
