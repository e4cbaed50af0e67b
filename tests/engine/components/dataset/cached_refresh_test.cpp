// Refreshing a dataset while it caches updates: another session's committed
// changes come into view, the changes not applied yet stay as they were,
// and applying them afterwards still finds a conflict with a record the
// other session changed too.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_record.h"
#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {
namespace {

class CachedRefreshTest : public DataSetTest {
 public:
  // The dataset ranged to keys 100 to 199.
  std::unique_ptr<TPeopleDataSet> OpenRanged() {
    auto DataSet = OpenDataSet();
    DataSet->SetKeyFields(kiRangeStart, {Variant(100)});
    DataSet->SetKeyFields(kiRangeEnd, {Variant(199)});
    DataSet->SetCursorRange();
    return DataSet;
  }
  // Key -> name of every row the dataset shows.
  static std::map<std::int32_t, std::string> Names(TDataSet& DataSet) {
    std::map<std::int32_t, std::string> Result;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
      Result[DataSet.FieldByName("id")->AsInteger()] = DataSet.FieldByName("name")->AsString();
    return Result;
  }
  static void Rename(TDataSet& DataSet, std::int32_t ID, const std::string& Name) {
    ASSERT_TRUE(DataSet.Locate("id", Variant(ID), {}));
    DataSet.Edit();
    DataSet.FieldByName("name")->SetAsString(Name);
    DataSet.Post();
  }
};

TEST_F(CachedRefreshTest, OtherSessionsCommitsAppearAndPendingChangesStay) {
  const std::vector<TPerson> Original = ReadPeople(Handle());
  auto DataSet = OpenRanged();
  DataSet->BeginCachedUpdates();
  Rename(*DataSet, 122, "mine 122");
  Rename(*DataSet, 150, "mine 150");
  ASSERT_TRUE(DataSet->Locate("id", Variant(130), {}));
  DataSet->Delete();
  DataSet->Append();
  DataSet->FieldByName("id")->SetAsInteger(5000);
  DataSet->FieldByName("name")->SetAsString("added");
  DataSet->Post();

  // Another session commits a rename of a row left alone here and of one
  // renamed here too.
  ASSERT_TRUE(OtherProcessRenames(Directory.Path(), 140, "theirs 140"));
  ASSERT_TRUE(OtherProcessRenames(Directory.Path(), 150, "theirs 150"));
  EXPECT_EQ(Names(*DataSet)[140], *Original[139].Name);

  ASSERT_TRUE(DataSet->Locate("id", Variant(160), {}));
  DataSet->Refresh();
  EXPECT_TRUE(DataSet->CachingUpdates());
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), 160);
  std::map<std::int32_t, std::string> Expected;
  for (std::int32_t ID = 100; ID <= 199; ++ID) Expected[ID] = Original[ID - 1].Name.value_or("");
  Expected[140] = "theirs 140";
  Expected[122] = "mine 122";
  Expected[150] = "mine 150";
  Expected.erase(130);
  Expected[5000] = "added";
  EXPECT_EQ(Names(*DataSet), Expected);
  // Refreshing twice changes nothing more.
  DataSet->Refresh();
  EXPECT_EQ(Names(*DataSet), Expected);
  // Nothing reached the table yet.
  std::vector<TPerson> Theirs = Original;
  Theirs[139].Name = "theirs 140";
  Theirs[149].Name = "theirs 150";
  EXPECT_EQ(ReadPeople(Handle()), Theirs);

  // The change of row 150 was made on the row as it was before their
  // commit: applying it is a conflict, which the handler skips.
  std::vector<std::int32_t> Conflicts;
  DataSet->OnCachedUpdateError = [&](TObject*, TVORLEXRecord* Record, const std::exception&,
                                     TUpdateType, TUpdateAction& Action) {
    Conflicts.push_back(Record->FieldValues("id").AsInteger());
    Action = uaSkip;
  };
  DataSet->ApplyCachedUpdates();
  EXPECT_EQ(Conflicts, std::vector<std::int32_t>{150});
  DataSet->Close();

  std::vector<TPerson> Stored = Theirs;
  Stored[121].Name = "mine 122";
  std::erase_if(Stored, [](const TPerson& Row) { return Row.ID == 130; });
  const std::vector<TPerson> Rows = ReadPeople(Handle());
  ASSERT_EQ(Rows.size(), Stored.size() + 1);
  EXPECT_TRUE(std::equal(Stored.begin(), Stored.end(), Rows.begin()));
  EXPECT_EQ(Rows.back().ID, 5000);
  EXPECT_EQ(Rows.back().Name, "added");
}

TEST_F(CachedRefreshTest, WithoutPendingChangesARefreshIsTheTableAsCommitted) {
  auto DataSet = OpenRanged();
  DataSet->BeginCachedUpdates();
  ASSERT_TRUE(OtherProcessRenames(Directory.Path(), 101, "theirs"));
  DataSet->First();
  DataSet->Refresh();
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), 100);
  EXPECT_EQ(Names(*DataSet)[101], "theirs");
  DataSet->ApplyCachedUpdates();
  EXPECT_EQ(ReadPeople(Handle())[100].Name, "theirs");
}

}  // namespace
}  // namespace vorlex::testing
