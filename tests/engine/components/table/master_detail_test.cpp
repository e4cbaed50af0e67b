// A table as the detail of another through the master data link: the
// detail shows the master's rows, follows it, gives new rows the master's
// key, and what both post is on disk for another process.
#include <string>
#include <vector>

#include "platform/data/datasource.h"
#include "tests/engine/components/table/table_files.h"
#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

// Links an orders table to a customers table through a data source and checks which orders show as
// the customer changes. SetUp makes both tables in SQL, connects master, source and detail, and
// opens the master first, so each test starts on customer 1 with orders 10 and 12 showing. The
// tests then move, post to, close or relink the two components and compare the detail's rows as
// joined text.
class TableMasterDetail : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    Exec("CREATE TABLE customers (id INTEGER, name VARCHAR(20), PRIMARY KEY (id))");
    Exec(
        "CREATE TABLE orders (ordno INTEGER, custid INTEGER, item VARCHAR(20), "
        "PRIMARY KEY (ordno))");
    Exec("CREATE INDEX ByCustomer ON orders (custid)");
    Exec("INSERT INTO customers VALUES (1, 'Ann')");
    Exec("INSERT INTO customers VALUES (2, 'Bob')");
    Exec("INSERT INTO customers VALUES (3, 'Cid')");
    Exec("INSERT INTO orders VALUES (10, 1, 'pen')");
    Exec("INSERT INTO orders VALUES (11, 2, 'ink')");
    Exec("INSERT INTO orders VALUES (12, 1, 'pad')");
    Exec("INSERT INTO orders VALUES (13, 3, 'cap')");
    Master = MakeTable("customers");
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Master.get());
    Detail = MakeTable("orders");
    Detail->SetIndexName("ByCustomer");
    Detail->SetMasterSource(Source.get());
    // The two key fields have different names: the master's id is matched with custid, the field
    // of the detail's ByCustomer index.
    Detail->SetMasterFields("id");
    Master->Open();
    Detail->Open();
  }
  void TearDown() override {
    // Released from the dependent end: the detail refers to the source and the source to the
    // master. All three go before the base class tears down, as members would otherwise live on
    // until the fixture is destroyed.
    Detail.reset();
    Source.reset();
    Master.reset();
    TableTest::TearDown();
  }

  std::unique_ptr<TVORLEXTable> Master;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TVORLEXTable> Detail;
};

TEST_F(TableMasterDetail, DetailShowsTheMastersRowsAndFollowsItsScrolls) {
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"10|1|pen", "12|1|pad"}));
  Master->Next();
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"11|2|ink"}));
  Master->Last();
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"13|3|cap"}));
  // The link works as a range on the detail's index, so the range flag tells whether the master is
  // limiting the rows.
  EXPECT_TRUE(Detail->GetRanged());
  std::vector<TField*> Masters, Details;
  Detail->GetDetailLinkFields(Masters, Details);
  ASSERT_EQ(Masters.size(), 1u);
  ASSERT_EQ(Details.size(), 1u);
  // The vectors pair up by position, and these checks compare field objects, not names.
  EXPECT_EQ(Masters[0], Master->FieldByName("id"));
  EXPECT_EQ(Details[0], Detail->FieldByName("custid"));
  // Closing the master lets the detail show every row.
  Master->Close();
  EXPECT_FALSE(Detail->GetRanged());
  EXPECT_EQ(Rows(*Detail).size(), 4u);
}

TEST_F(TableMasterDetail, RowsPostedBothWaysReadBackAfterReopeningAndInAnotherProcess) {
  Master->Next();
  // A new detail row takes the master's key.
  Detail->Append();
  // Nothing has assigned custid yet; Append filled it from the master's current row, customer 2.
  EXPECT_EQ(Detail->FieldByName("custid")->AsInteger(), 2);
  Detail->FieldByName("ordno")->SetAsInteger(20);
  Detail->FieldByName("item")->SetAsString("nib");
  Detail->Post();
  // A new master row, then a detail row for it.
  Master->Append();
  Master->FieldByName("id")->SetAsInteger(4);
  Master->FieldByName("name")->SetAsString("Dee");
  Master->Post();
  // The posted master row stays current, and no order has customer 4 yet.
  EXPECT_TRUE(Rows(*Detail).empty());
  Detail->Insert();
  Detail->FieldByName("ordno")->SetAsInteger(21);
  Detail->FieldByName("item")->SetAsString("cup");
  Detail->Post();
  // custid was never set here, so the 4 shows that Insert takes the master's key just as Append
  // does.
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"21|4|cup"}));

  Detail->Close();
  Master->Close();
  Master->Open();
  Detail->Open();
  // Reopening put the master back on customer 1, so one step reaches customer 2 with its old order
  // and the new one.
  Master->Next();
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"11|2|ink", "20|2|nib"}));
  Master->Last();
  EXPECT_EQ(Row(*Master), "4|Dee");
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"21|4|cup"}));
  // Both components are still open here, so the other process must see the rows without waiting
  // for a close.
  EXPECT_TRUE(
      OtherProcessReads(Directory.Path(), "SELECT ordno, custid, item FROM orders ORDER BY ordno",
                        {"10|1|pen", "11|2|ink", "12|1|pad", "13|3|cap", "20|2|nib", "21|4|cup"}));
  EXPECT_TRUE(OtherProcessReads(Directory.Path(), "SELECT id, name FROM customers ORDER BY id",
                                {"1|Ann", "2|Bob", "3|Cid", "4|Dee"}));
}

TEST_F(TableMasterDetail, CircularLinksAreRefused) {
  TDataSource DetailSource(nullptr);
  DetailSource.SetDataSet(Detail.get());
  // A loop of two steps: the master would follow the detail, which already follows the master.
  EXPECT_EQ(DatabaseErrorOf([&] { Master->SetMasterSource(&DetailSource); }),
            "Circular data links are not allowed");
  // The shortest loop, a table as its own master.
  EXPECT_EQ(DatabaseErrorOf([&] { Detail->SetMasterSource(&DetailSource); }),
            "Circular data links are not allowed");
  // A refused assignment leaves the earlier link as it was: none for the master, Source for the
  // detail.
  EXPECT_EQ(Master->MasterSource(), nullptr);
  EXPECT_EQ(Detail->MasterSource(), Source.get());
}

TEST_F(TableMasterDetail, CachedUpdatesParkTheLinkAndGiveItBack) {
  Detail->BeginCachedUpdates();
  EXPECT_EQ(Detail->MasterSource(), nullptr);
  // The source reads as null while updates are cached, yet the detail keeps the rows of the
  // customer it was on.
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"10|1|pen", "12|1|pad"}));
  Detail->CancelCachedUpdates();
  EXPECT_EQ(Detail->MasterSource(), Source.get());
  EXPECT_EQ(Detail->MasterFields(), "id");
  // Moving the master shows that the link works again, beyond its properties reading as before.
  Master->Next();
  EXPECT_EQ(Rows(*Detail), (std::vector<std::string>{"11|2|ink"}));
}

}  // namespace
}  // namespace vorlex::testing
