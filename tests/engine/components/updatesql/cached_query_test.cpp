// Cached updates on a live query, with a second process as the other user:
// what is cached stays private until applied, cancelling leaves the table
// and brings back the filter, and a row the other user changed meanwhile
// reaches the error handler with the cached values.

#include "engine/components/dataset/vorlex_record.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/components/updatesql/other_process.h"
#include "tests/engine/components/updatesql/update_sql_fixture.h"

namespace vorlex::testing {
namespace {

// The tests share one pattern: open a live query, begin caching, change rows through Rename or
// directly, then apply or cancel. The result is read back in this process and, in most tests, from
// a second one as well.
class CachedQueryTest : public ItemsTest {
 public:
  // The live query filtered to quantities of at least 20 (rows 2 to 5).
  static std::unique_ptr<TVORLEXQuery> OpenFiltered() {
    auto Live = OpenLive();
    Live->SetFilter("qty >= 20");
    Live->SetFilteredValue(true);
    return Live;
  }
  static void Rename(TDataSet& DataSet, std::int32_t ID, const std::string& Name) {
    // A failed ASSERT here returns from Rename only, and the calling test runs on. Whether the
    // change is cached or stored depends on whether the caller has begun cached updates.
    ASSERT_TRUE(DataSet.Locate("id", Variant(ID), {}));
    DataSet.Edit();
    DataSet.FieldByName("name")->SetAsString(Name);
    DataSet.Post();
  }
};

TEST_F(CachedQueryTest, CachedChangesReachTheOtherProcessOnlyWhenApplied) {
  auto Live = OpenFiltered();
  Live->BeginCachedUpdates();
  // Caching switches Filtered off, yet the rows still lack row 1 with its quantity of 10: the
  // cached set holds only what the filter let through.
  EXPECT_FALSE(Live->Filtered());
  EXPECT_EQ(Rows(*Live),
            (std::vector<std::string>{"2|two|20", "3|three|20", "4|four|40", "5|five|50"}));
  // One update, one delete and one insert are cached, so applying has to carry out each kind of
  // change.
  Rename(*Live, 2, "cached");
  ASSERT_TRUE(Live->Locate("id", Variant(4), {}));
  Live->Delete();
  Live->Append();
  Live->FieldByName("id")->SetAsInteger(9);
  Live->FieldByName("name")->SetAsString("nine");
  Live->FieldByName("qty")->SetAsInteger(90);
  Live->Post();
  EXPECT_EQ(Stored(), Original());
  EXPECT_TRUE(OtherProcessReadsItems(Directory.Path(), Original()));

  Live->ApplyCachedUpdates();
  EXPECT_FALSE(Live->CachingUpdates());
  EXPECT_TRUE(Live->Filtered());
  EXPECT_EQ(Live->Filter(), "qty >= 20");
  Live->Close();
  // Row 1, hidden by the filter, is untouched; row 2 has its new name, row 4 is gone and row 9 is
  // added.
  const std::vector<std::string> Applied = {"1|one|10", "2|cached|20", "3|three|20", "5|five|50",
                                            "9|nine|90"};
  EXPECT_EQ(Stored(), Applied);
  EXPECT_TRUE(OtherProcessReadsItems(Directory.Path(), Applied));
}

TEST_F(CachedQueryTest, CancellingLeavesTheStoredRowsAndBringsBackTheFilter) {
  auto Live = OpenFiltered();
  Live->BeginCachedUpdates();
  Rename(*Live, 3, "cached");
  ASSERT_TRUE(Live->Locate("id", Variant(5), {}));
  Live->Delete();
  Live->CancelCachedUpdates();
  EXPECT_FALSE(Live->CachingUpdates());
  EXPECT_TRUE(Live->Filtered());
  EXPECT_EQ(Live->Filter(), "qty >= 20");
  // The rename of row 3 and the delete of row 5 have vanished from the query itself, not just from
  // the table.
  EXPECT_EQ(Rows(*Live),
            (std::vector<std::string>{"2|two|20", "3|three|20", "4|four|40", "5|five|50"}));
  Live->Close();
  EXPECT_EQ(Stored(), Original());
  EXPECT_TRUE(OtherProcessReadsItems(Directory.Path(), Original()));
}

TEST_F(CachedQueryTest, TheOtherUsersChangeReachesTheHandlerWhichRetriesOrSkips) {
  auto Live = OpenLive();
  Live->BeginCachedUpdates();
  // All three renames are cached before the other process writes, so rows 2 and 3 are stale when
  // applied. Row 5 has no conflict and must go through without the handler.
  Rename(*Live, 2, "mine 2");
  Rename(*Live, 3, "mine 3");
  Rename(*Live, 5, "mine 5");
  ASSERT_TRUE(OtherProcessChangesOneRow(Directory.Path(),
                                        "UPDATE items SET name = 'theirs 2' WHERE id = 2"));
  ASSERT_TRUE(OtherProcessChangesOneRow(Directory.Path(),
                                        "UPDATE items SET name = 'theirs 3' WHERE id = 3"));
  std::vector<std::string> Seen;
  Live->OnCachedUpdateError = [&](TObject*, TVORLEXRecord* Record, const std::exception& E,
                                  TUpdateType Type, TUpdateAction& Action) {
    const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E);
    EXPECT_TRUE(Engine != nullptr && Engine->ErrorCode == VORLEX_KEYORRECDELETED);
    EXPECT_EQ(Type, utUpdate);
    const std::int32_t ID = Record->FieldValues("id").AsInteger();
    Seen.push_back(Record->FieldValues("name").AsString());
    if (ID == 2) {
      // A retry writes the record as the handler leaves it, so row 2 ends as "2|mine 2|22": the
      // cached name over "theirs 2", with the new quantity.
      Record->FieldByName("qty")->SetAsInteger(22);
      Action = uaRetry;
    } else {
      // Skipping drops only this cached change; "theirs 3" stays stored and applying goes on to
      // row 5.
      Action = uaSkip;
    }
  };
  Live->ApplyCachedUpdates();
  // There is one entry per conflict, so the retried row 2 did not fail again.
  EXPECT_EQ(Seen, (std::vector<std::string>{"mine 2", "mine 3"}));
  Live->Close();
  const std::vector<std::string> Expected = {"1|one|10", "2|mine 2|22", "3|theirs 3|20",
                                             "4|four|40", "5|mine 5|50"};
  EXPECT_EQ(Stored(), Expected);
  EXPECT_TRUE(OtherProcessReadsItems(Directory.Path(), Expected));
}

TEST_F(CachedQueryTest, WithoutAHandlerTheFirstFailureRaisesAndTheQueryIsBackOnItsCursor) {
  auto Live = OpenLive();
  // The cursor is noted before caching begins, so that the test can check that a failed apply puts
  // the query back on this very one.
  TDataCursor* Source = Live->Handle();
  Live->BeginCachedUpdates();
  Rename(*Live, 2, "mine 2");
  Rename(*Live, 4, "mine 4");
  ASSERT_TRUE(OtherProcessChangesOneRow(Directory.Path(),
                                        "UPDATE items SET name = 'theirs 2' WHERE id = 2"));
  try {
    Live->ApplyCachedUpdates();
    ADD_FAILURE() << "the other user's change was not raised";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_KEYORRECDELETED);
  }
  EXPECT_FALSE(Live->CachingUpdates());
  EXPECT_EQ(Live->Handle(), Source);
  Live->Close();
  // Index 1 is the row with id 2, where the other user's name must have survived the failed apply.
  EXPECT_EQ(Stored()[1], "2|theirs 2|20");
}

}  // namespace
}  // namespace vorlex::testing
