// The cached-update error handler of a table component, asked about changes
// that fail, are retried and fail again, on a local database and on a
// server's over the loopback. Each time it is asked it must see the change
// in hand and, for an update, the record it meets in the table; its answers
// (retry, skip, abort) act alike on both. A server is told only the answer:
// the values a handler corrects, and the record hash that lets a retried
// update win over another user's change, stay in this process, so there a
// retry fails as the first try did and the handler is asked again.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_record.h"
#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/errors/abort.h"
#include "tests/engine/components/query/place_fixture.h"

namespace vorlex::testing {
namespace {

std::string TextOf(const Variant& Value) {
  return Value.IsNull() ? "<null>" : Value.AsString();
}

// How an apply ended: "" or the failure's text, or "abort".
template <typename TAction>
std::string Outcome(TAction&& Action) {
  try {
    Action();
  } catch (const EAbort&) {
    return "abort";
  } catch (const std::exception& Failure) {
    return Failure.what();
  }
  return "";
}

class CachedErrorHandler : public PlaceTest {
 public:
  std::unique_ptr<TVORLEXTable> People() const {
    auto Made = std::make_unique<TVORLEXTable>(nullptr);
    Made->SetSessionName(SessionName());
    Made->SetDatabaseName(PlaceDatabase());
    Made->SetTableName("people");
    Made->Open();
    return Made;
  }
  static void EditRecord(TVORLEXTable& Table, int Id, int NewId, const std::string& Name,
                         const std::string& Note = "") {
    ASSERT_TRUE(Table.Locate("id", Variant(Id), {}));
    Table.Edit();
    Table.FieldByName("id")->SetAsInteger(NewId);
    Table.FieldByName("name")->SetAsString(Name);
    if (!Note.empty()) Table.FieldByName("note")->SetAsString(Note);
    Table.Post();
  }

  // What the handler was shown, one line a question: the kind of change,
  // the change's id, name and memo and, for an update, the name and memo
  // the table holds.
  std::vector<std::string> Shown;
  // The answers to give, by the kind of change and its id, first first; a
  // handler that has a change retried names it "handled" first.
  std::map<std::string, std::vector<TUpdateAction>> Answers;

  void Handle(TVORLEXRecord* Record, TUpdateType Type, TUpdateAction& Action) {
    TField* Id = Record->FieldByName("id");
    TField* Name = Record->FieldByName("name");
    TField* Note = Record->FieldByName("note");
    const char* Kind = Type == utInsert ? "insert" : Type == utUpdate ? "update" : "delete";
    std::string Line = std::string(Kind) + " " + TextOf(Id->AsVariant()) + " '" +
                       TextOf(Name->AsVariant()) + "' '" + TextOf(Note->AsVariant()) + "'";
    if (Type == utUpdate)
      Line += " over '" + TextOf(Name->OldValue()) + "' '" + TextOf(Note->OldValue()) + "'";
    Shown.push_back(Line);
    const std::string Key =
        Type == utDelete ? std::string(Kind) : std::string(Kind) + " " + TextOf(Id->AsVariant());
    std::vector<TUpdateAction>& Left = Answers[Key];
    Action = Left.empty() ? uaFail : Left.front();
    if (!Left.empty()) Left.erase(Left.begin());
    if (Action == uaRetry && Type != utDelete)
      Name->SetAsString("handled " + TextOf(Id->AsVariant()));
  }
};

TEST_P(CachedErrorHandler, RetriedChangesThatFailAgainAreShownAndAnsweredEachTime) {
  Serve({});
  Run("CREATE TABLE people (id INTEGER, name VARCHAR(20), note MEMO, PRIMARY KEY (id))");
  for (int Id = 1; Id <= 6; ++Id) {
    const std::string N = std::to_string(Id);
    Run("INSERT INTO people VALUES (" + N + ", 'p" + N + "', 'note " + N + "')");
  }
  auto Table = People();
  Table->OnCachedUpdateError = [&](TObject*, TVORLEXRecord* Record, const std::exception&,
                                   TUpdateType Type,
                                   TUpdateAction& Action) { Handle(Record, Type, Action); };

  // Four changes in the cache, each of which another user's work makes
  // fail: a rename over the other's rename, a new key the other took, a
  // delete of a record the other deleted, an insert of a key the other
  // inserted. They are applied in that order.
  Table->BeginCachedUpdates();
  EditRecord(*Table, 3, 3, "mine 3", "my note 3");
  EditRecord(*Table, 4, 40, "mine 4");
  ASSERT_TRUE(Table->Locate("id", Variant(5), {}));
  Table->Delete();
  Table->Append();
  Table->FieldByName("id")->SetAsInteger(100);
  Table->FieldByName("name")->SetAsString("new 100");
  Table->FieldByName("note")->SetAsString("my note 100");
  Table->Post();
  Run("UPDATE people SET name = 'theirs 3' WHERE id = 3");
  Run("INSERT INTO people VALUES (40, 'theirs 40', NULL)");
  Run("DELETE FROM people WHERE id = 5");
  Run("INSERT INTO people VALUES (100, 'theirs 100', NULL)");

  Answers = {{"update 3", {uaRetry, uaSkip}},
             {"update 40", {uaRetry, uaRetry, uaSkip}},
             {"delete", {uaRetry, uaSkip}},
             {"insert 100", {uaRetry, uaRetry, uaAbort}}};
  EXPECT_EQ(Outcome([&] { Table->ApplyCachedUpdates(); }), "abort");
  // Locally the corrected rename wins; a server retries the rename as it
  // was first sent, meets the other's change again and asks once more.
  // Each retry of the others fails again on both, and a local retry shows
  // the correction the handler made before it. A server's question
  // carries no BLOB value of the change; the table's own are read.
  const bool Far = OnServer();
  const std::string Note3 = Far ? "'<null>'" : "'my note 3'";
  const std::string Note4 = Far ? "'<null>'" : "'note 4'";
  const std::string Name40 = Far ? "'mine 4'" : "'handled 40'";
  const std::string New100 = Far ? "'new 100' '<null>'" : "'handled 100' 'my note 100'";
  std::vector<std::string> Expected = {"update 3 'mine 3' " + Note3 + " over 'theirs 3' 'note 3'"};
  if (Far) Expected.push_back(Expected.back());
  for (const std::string& Line :
       {"update 40 'mine 4' " + Note4 + " over 'p4' 'note 4'",
        "update 40 " + Name40 + " " + Note4 + " over 'p4' 'note 4'",
        "update 40 " + Name40 + " " + Note4 + " over 'p4' 'note 4'",
        std::string("delete <null> '<null>' '<null>'"),
        std::string("delete <null> '<null>' '<null>'"),
        "insert 100 'new 100' " + std::string(Far ? "'<null>'" : "'my note 100'"),
        "insert 100 " + New100, "insert 100 " + New100})
    Expected.push_back(Line);
  EXPECT_EQ(Shown, Expected);
  EXPECT_EQ(Read("people"),
            (std::vector<std::string>{
                "1|p1|note 1", "2|p2|note 2", Far ? "3|theirs 3|note 3" : "3|handled 3|my note 3",
                "4|p4|note 4", "6|p6|note 6", "40|theirs 40|<null>", "100|theirs 100|<null>"}));

  // A second apply asks the same kept record object again, now over a new
  // change: it shows that change, not the last one of the first apply.
  Shown.clear();
  Table->BeginCachedUpdates();
  EditRecord(*Table, 6, 6, "again 6");
  Run("UPDATE people SET name = 'theirs 6' WHERE id = 6");
  Answers = {{"update 6", {uaSkip}}};
  EXPECT_EQ(Outcome([&] { Table->ApplyCachedUpdates(); }), "");
  EXPECT_EQ(Shown, (std::vector<std::string>{"update 6 'again 6' " +
                                             std::string(Far ? "'<null>'" : "'note 6'") +
                                             " over 'theirs 6' 'note 6'"}));

  // A handler that fails ends the apply with its failure, and the session
  // goes on.
  Table->BeginCachedUpdates();
  EditRecord(*Table, 2, 2, "again 2");
  Run("UPDATE people SET name = 'theirs 2' WHERE id = 2");
  Table->OnCachedUpdateError = [&](TObject*, TVORLEXRecord*, const std::exception&, TUpdateType,
                                   TUpdateAction&) { throw std::runtime_error("handler gave up"); };
  EXPECT_EQ(Outcome([&] { Table->ApplyCachedUpdates(); }), "handler gave up");
  EXPECT_EQ(Read("people")[1], "2|theirs 2|note 2");
  Table->Close();
}

INSTANTIATE_TEST_SUITE_P(Places, CachedErrorHandler, ::testing::Values(false, true),
                         PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
