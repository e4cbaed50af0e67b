// A detail query that follows a master query through a data source.

#include <gtest/gtest.h>

#include "platform/data/datasource.h"
#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {
namespace {

// Checks a detail query whose parameter is fed from the current record of a master query. The
// fixture makes two tables sharing masterID, with one detail row for master 1 and two for master
// 2. The test moves the master and reads the detail, then puts the master in set-key state, binds
// the parameter by hand and tries to close the link into a circle.
class QueryDetailTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Exec(
        "CREATE TABLE master (masterID INTEGER, name VARCHAR(10));\n"
        "CREATE TABLE detail (masterID INTEGER, v INTEGER);\n"
        "INSERT INTO master VALUES (1, 'one');\n"
        "INSERT INTO master VALUES (2, 'two');\n"
        "INSERT INTO detail VALUES (1, 11);\n"
        "INSERT INTO detail VALUES (2, 21);\n"
        "INSERT INTO detail VALUES (2, 22)");
  }
};

TEST_F(QueryDetailTest, DetailFollowsTheMasterButNotInSetKeyState) {
  auto Master = MakeQuery("SELECT * FROM master ORDER BY masterID", true);
  TDataSource Source(nullptr);
  Source.SetDataSet(Master.get());
  auto Detail = MakeQuery("SELECT v FROM detail WHERE masterID = :masterID ORDER BY v");
  Detail->SetDataSource(&Source);
  int Openings = 0;
  Detail->AfterOpen = [&](TDataSet*) { ++Openings; };

  Master->Open();
  Detail->Open();
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"11"}));
  // The value 1 came over the link, so the parameter still counts as unbound and the master's next
  // move can replace it.
  EXPECT_FALSE(Detail->ParamByName("masterID")->Bound());
  Master->Next();
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"21", "22"}));
  const int Before = Openings;
  Master->SetKeyBuffer(kiLookup, true);
  EXPECT_EQ(Openings, Before);
  Master->Cancel();

  std::vector<TField*> MasterFields;
  std::vector<TField*> DetailFields;
  Detail->GetDetailLinkFields(MasterFields, DetailFields);
  ASSERT_EQ(MasterFields.size(), 1u);
  // The link is reported by the master's field alone: masterID is a parameter of the detail and v
  // its one result column.
  EXPECT_EQ(MasterFields[0], Master->FieldByName("masterID"));
  EXPECT_TRUE(DetailFields.empty());

  // A value the user binds stays.
  Detail->Close();
  Detail->ParamByName("masterID")->SetAsInteger(1);
  Detail->Open();
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"11"}));

  // The link may not run in a circle.
  TDataSource Back(nullptr);
  Back.SetDataSet(Detail.get());
  EXPECT_EQ(DatabaseErrorOf([&] { Master->SetDataSource(&Back); }),
            "Circular data links are not allowed");
  Detail->SetDataSource(nullptr);
}

}  // namespace
}  // namespace vorlex::testing
