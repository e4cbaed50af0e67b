// Restructuring a table from the component's definitions: values follow
// their fields by number, added fields start NULL, and a dropped field asks
// before its values go.
#include <string>
#include <vector>

#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

class TableAlter : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    Exec("CREATE TABLE items (id INTEGER, name VARCHAR(20), qty INTEGER, PRIMARY KEY (id))");
    Exec("INSERT INTO items VALUES (1, 'one', 10)");
    Exec("INSERT INTO items VALUES (2, 'two', NULL)");
    Exec("INSERT INTO items VALUES (3, NULL, 30)");
  }
  std::vector<std::string> Read() {
    auto Table = MakeTable("items");
    Table->Open();
    return Rows(*Table);
  }
  std::vector<std::vector<std::uint8_t>> Files() {
    std::vector<std::vector<std::uint8_t>> Bytes;
    for (const char* Extension : {".dat", ".idx"})
      Bytes.push_back(ReadFileBytes(FilePath(std::string("items") + Extension)));
    return Bytes;
  }
};

TEST_F(TableAlter, RenamedAndAddedFieldsKeepOldValuesByNumberAndStartNull) {
  auto Table = MakeTable("items");
  Table->FieldDefs().Update();
  ASSERT_EQ(Table->FieldDefs().Count(), 3);
  // A field added at the end and one inserted before the others: both are
  // numbered above the highest, whatever their place.
  Table->FieldDefs().Find("name")->SetName("title");
  Table->FieldDefs().Add("price", ftFloat);
  Table->FieldDefs().Insert(1, 0, "code", ftString, 5);
  Table->AlterTable({});
  EXPECT_EQ(Read(),
            (std::vector<std::string>{"1|<null>|one|10|<null>", "2|<null>|two|<null>|<null>",
                                      "3|<null>|<null>|30|<null>"}));
  // The definitions are those of the table now, numbered by position.
  std::vector<std::string> Names;
  for (int I = 0; I < Table->FieldDefs().Count(); ++I)
    Names.push_back(std::to_string(Table->FieldDefs().Items(I)->FieldNo()) + ":" +
                    Table->FieldDefs().Items(I)->Name());
  EXPECT_EQ(Names, (std::vector<std::string>{"1:id", "2:code", "3:title", "4:qty", "5:price"}));
  // A second restructure on those definitions moves nothing.
  Table->FieldDefs().Find("title")->SetName("label");
  Table->AlterTable({});
  EXPECT_EQ(Read()[0], "1|<null>|one|10|<null>");
}

TEST_F(TableAlter, AddedFieldIsNumberedAboveTheHighest) {
  auto Table = MakeTable("items");
  Table->FieldDefs().Update();
  Table->FieldDefs().Items(2)->SetName("amount");
  Table->FieldDefs().Add("note", ftString, 10);
  Table->AlterTable({});
  EXPECT_EQ(Table->FieldDefs().Find("note")->FieldNo(), 4);
  EXPECT_EQ(Read()[2], "3|<null>|30|<null>");
}

TEST_F(TableAlter, DroppedFieldAsksAndAStopLeavesTheTableExactlyAsItWas) {
  const std::vector<std::string> Before = Read();
  const auto FilesBefore = Files();
  auto Table = MakeTable("items");
  Table->FieldDefs().Update();
  delete Table->FieldDefs().Find("qty");
  std::vector<std::string> Questions;
  bool Answer = false;
  Table->OnDataLost = [&](TObject*, TDataLossCause Cause, const std::string& Context,
                          bool& Continue, bool&) {
    Questions.push_back(std::to_string(static_cast<int>(Cause)) + ":" + Context);
    Continue = Answer;
  };
  Table->AlterTable({});
  ASSERT_FALSE(Questions.empty());
  EXPECT_EQ(Read(), Before);
  EXPECT_EQ(Files(), FilesBefore);
  // The definitions show the table as it still is.
  EXPECT_NE(Table->FieldDefs().TDefCollection::Find("qty"), nullptr);

  delete Table->FieldDefs().Find("qty");
  Answer = true;
  Table->AlterTable({});
  EXPECT_EQ(Read(), (std::vector<std::string>{"1|one", "2|two", "3|<null>"}));
}

}  // namespace
}  // namespace vorlex::testing
