// The data-lost question of a restructure, through a query and a table
// component, on a local database and on a server's over the loopback.
// Without an OnDataLost handler nobody is asked and the engine's own rule
// answers: a column the statement drops goes, a record a new unique index
// cannot keep stops the change with its error. A handler is asked with
// Continue true, so one that leaves it alone lets the change go on; one that
// answers Continue false leaves the table as it was.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/components/table/place_table_fixture.h"

namespace vorlex::testing {
namespace {

// What a handler was asked: the cause, the context and the Continue it saw.
struct TQuestions {
  std::vector<std::string> Asked;
  // What the handler answers; unset: it leaves Continue as it came.
  std::optional<bool> Answer;

  TDataLostEvent Handler() {
    return [this](TObject*, TDataLossCause Cause, const std::string& Context, bool& Continue,
                  bool& StopAsking) {
      Asked.push_back(std::to_string(static_cast<int>(Cause)) + " " + Context + " " +
                      (Continue ? "continue" : "stop") + (StopAsking ? " quiet" : ""));
      if (Answer) Continue = *Answer;
    };
  }
};

class DataLostQuestion : public PlaceTableTest {
 public:
  void SetUp() override {
    PlaceTableTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("CREATE TABLE t (id INTEGER, name VARCHAR(10), note VARCHAR(20), PRIMARY KEY (id))");
    Exec("INSERT INTO t VALUES (1, 'a', 'first')");
    Exec("INSERT INTO t VALUES (2, 'b', 'second')");
    Exec("INSERT INTO t VALUES (3, 'a', 'third')");
    Serve({"t"});
  }

  const std::vector<std::string> AllRows{"1|a|first", "2|b|second", "3|a|third"};
  const std::vector<std::string> WithoutNote{"1|a", "2|b", "3|a"};
};

TEST_P(DataLostQuestion, AQueryWithoutHandlerDropsTheColumnItNames) {
  Run("ALTER TABLE t DROP note");
  EXPECT_EQ(Read("t"), WithoutNote);
}

TEST_P(DataLostQuestion, AQueryHandlerIsAskedWithContinueAndItsAnswerDecides) {
  TQuestions Questions;
  Questions.Answer = false;
  auto Stopped = On("ALTER TABLE t DROP note");
  Stopped->OnDataLost = Questions.Handler();
  Stopped->ExecSQL();
  EXPECT_EQ(Questions.Asked, std::vector<std::string>{"3 note continue"});
  EXPECT_EQ(Read("t"), AllRows);

  // A handler that only listens lets the change go on, asked for each
  // record.
  Questions.Answer.reset();
  Questions.Asked.clear();
  auto Listened = On("ALTER TABLE t DROP note");
  Listened->OnDataLost = Questions.Handler();
  Listened->ExecSQL();
  EXPECT_EQ(Questions.Asked,
            (std::vector<std::string>{"3 note continue", "3 note continue", "3 note continue"}));
  EXPECT_EQ(Read("t"), WithoutNote);
}

TEST_P(DataLostQuestion, AUniqueIndexOverDuplicatesKeepsEveryRowUnlessAHandlerLetsThemGo) {
  EXPECT_EQ(ErrorCodeOf([&] { Run("CREATE UNIQUE INDEX byname ON t (name)"); }), VORLEX_KEYVIOL);
  EXPECT_EQ(Read("t"), AllRows);

  TQuestions Questions;
  auto Accepted = On("CREATE UNIQUE INDEX byname ON t (name)");
  Accepted->OnDataLost = Questions.Handler();
  Accepted->ExecSQL();
  EXPECT_EQ(Questions.Asked, std::vector<std::string>{"1 byname continue"});
  EXPECT_EQ(Read("t"), (std::vector<std::string>{"1|a|first", "2|b|second"}));
}

TEST_P(DataLostQuestion, ATableComponentDropsAFieldAsAQueryDoes) {
  auto Dropping = Table("t");
  Dropping->FieldDefs().Update();
  delete Dropping->FieldDefs().Find("note");
  TQuestions Questions;
  Questions.Answer = false;
  Dropping->OnDataLost = Questions.Handler();
  Dropping->AlterTable({});
  EXPECT_EQ(Questions.Asked, std::vector<std::string>{"3 note continue"});
  EXPECT_EQ(Read("t"), AllRows);

  auto Plain = Table("t");
  Plain->FieldDefs().Update();
  delete Plain->FieldDefs().Find("note");
  Plain->AlterTable({});
  EXPECT_EQ(Read("t"), WithoutNote);
}

INSTANTIATE_TEST_SUITE_P(Places, DataLostQuestion, ::testing::Bool(), PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
