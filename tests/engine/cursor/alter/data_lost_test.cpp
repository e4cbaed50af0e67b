// The data-lost questions of an alter and what their answers do: accepted
// losses go, StopAsking accepts the rest without asking, and Continue false
// leaves every file of the table byte for byte as it was, also when the
// table's caches had to write changes out. Without a callback nothing is
// lost silently except a dropped column or an unconvertible value.
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/cursor/alter/alter_fixture.h"

namespace vorlex::testing {
namespace {

class DataLostTest : public AlterTest {
 protected:
  // Caches too small for the table, so that an index rebuild must evict.
  void UseSmallCaches() {
    TDataEngine& Settings = Engine->Engine();
    Settings.MutableTableSettings().MaxTableDataBufferCount = MinTableDataBufferCount;
    Settings.MutableTableSettings().MaxTableIndexBufferCount = MinTableIndexBufferCount;
    Settings.MutableTableSettings().MaxTableBlobBufferCount = MinTableBlobBufferCount;
  }
  std::vector<std::string> TableNames() const { return FilesWith(".dat"); }
};

struct TAnswerCase {
  const char* What;
  std::vector<TAnswer> Answers;
  std::size_t Asked;
  bool Changed;  // false: the table's files stay as they were
};

TEST_F(DataLostTest, AnswersToADroppedFieldInATableRebuild) {
  const TAnswerCase Cases[] = {
      {"every loss accepted", {}, 12, true},
      {"stop asking at the first", {{true, true}}, 1, true},
      {"stopped at the third", {{}, {}, {false, false}}, 3, false},
  };
  for (const TAnswerCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Cursors.clear();
    if (Database->DataTableExists("Items", false, false)) Database->DeleteDataTable("Items");
    Fill(SampleItems(12, 400));
    const auto Files = TableFiles();
    const std::vector<TItemRow> Before = Rows();
    Questions.clear();
    Answers = Case.Answers;
    TItemsStructure Structure;
    Structure.Fields.erase(Structure.Fields.begin() + (fName - 1));
    Structure.IndexCount = 1;  // ByName goes with its field
    TAlterTableRequest Request = SameSettings();
    Request.OldFiles = TReplacedFiles::Delete;
    Alter(Structure, Request);

    ASSERT_EQ(Questions.size(), Case.Asked);
    for (const TQuestion& Question : Questions)
      EXPECT_EQ(Question, (TQuestion{DataLossFieldDeletion, "Name"}));
    EXPECT_EQ(TableNames(), std::vector<std::string>{"Items"}) << "no temporary table left";
    if (!Case.Changed) {
      EXPECT_EQ(TableFiles(), Files);
      continue;
    }
    std::vector<TItemRow> Expected = WithoutHashes(Before);
    for (TItemRow& Row : Expected) Row.Name.clear();
    EXPECT_EQ(WithoutHashes(Rows()), Expected);
    EXPECT_TRUE(Sound());
  }
}

TEST_F(DataLostTest, AnswersToDuplicatesOfAnIndexMadeUnique) {
  UseSmallCaches();
  const TAnswerCase Cases[] = {
      {"every loss accepted", {}, 293, true},
      {"stop asking at the first", {{true, true}}, 1, true},
      {"stopped at the first", {{false, false}}, 1, false},
  };
  for (const TAnswerCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Cursors.clear();
    if (Database->DataTableExists("Items", false, false)) Database->DeleteDataTable("Items");
    Fill(SampleItems(300, 300));  // seven names over 300 records
    const auto Files = TableFiles();
    std::vector<TItemRow> Firsts;  // the first record of each name stays
    for (const TItemRow& Row : Rows())
      if (std::none_of(Firsts.begin(), Firsts.end(),
                       [&](const TItemRow& Kept) { return Kept.Name == Row.Name; }))
        Firsts.push_back(Row);
    Questions.clear();
    Answers = Case.Answers;
    TItemsStructure Structure;
    Structure.Indexes[2].Unique = 1;
    TAlterTableRequest Request = SameSettings();
    Request.OldFiles = TReplacedFiles::Delete;
    Alter(Structure, Request);

    ASSERT_EQ(Questions.size(), Case.Asked);
    for (const TQuestion& Question : Questions)
      EXPECT_EQ(Question, (TQuestion{DataLossKeyViolation, "ByName"}));
    EXPECT_TRUE(FilesWith(".ibk").empty());
    if (!Case.Changed) {
      EXPECT_EQ(TableFiles(), Files);
      EXPECT_TRUE(Sound());
      continue;
    }
    EXPECT_EQ(Rows(), Firsts);
    EXPECT_EQ(Header().RecordCount, 7);
    EXPECT_TRUE(Sound());
  }
}

TEST_F(DataLostTest, WithoutACallbackOnlyValuesMayBeLost) {
  Fill({{1, "12", ""}, {2, "abc", ""}, {3, "", ""}});
  const auto Files = TableFiles();

  // A required field without a default cannot be filled: nothing changes,
  // and the record's error is raised.
  TItemsStructure Required;
  TFieldDefinition Extra;
  Extra.FieldNo = 100;
  Extra.Name = "Extra";
  Extra.DataType = VORLEX_TYPE_INT32;
  Extra.Required = 1;
  Required.Fields.push_back(Extra);
  const auto Error = ErrorOf([&] { Alter(Required, SameSettings(), false); });
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(Error->ErrorCode, VORLEX_REQDERR);
  EXPECT_EQ(TableFiles(), Files);
  EXPECT_EQ(FilesWith(".dat"), std::vector<std::string>{"Items"});

  // Making Name unique over two empty names: the same.
  TItemsStructure Unique;
  Unique.Indexes[2].Unique = 1;
  Unique.Indexes[2].FieldNumbers[0] = fLower;  // NULL in every record
  EXPECT_EQ(ErrorOf([&] { Alter(Unique, SameSettings(), false); })->ErrorCode, VORLEX_KEYVIOL);
  EXPECT_EQ(TableFiles(), Files);

  // A string that reads as no number becomes NULL: the record stays.
  TItemsStructure Numeric;
  Numeric.Fields[fName - 1].DataType = VORLEX_TYPE_INT32;
  Numeric.Fields[fName - 1].Size = 0;
  Numeric.IndexCount = 1;
  Alter(Numeric, SameSettings(), false);
  TDataCursor& Cursor = NewCursor();
  Cursor.OpenCursor();
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  std::vector<std::pair<bool, std::int32_t>> Values;
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Buffer.data()) == 0) {
    std::int32_t Value = 0;
    bool IsNull = false;
    Cursor.GetField(fName, Buffer.data(), &Value, IsNull);
    Values.emplace_back(IsNull, IsNull ? 0 : Value);
  }
  Cursor.CloseCursor(false);
  EXPECT_EQ(Values,
            (std::vector<std::pair<bool, std::int32_t>>{{false, 12}, {true, 0}, {true, 0}}));
  EXPECT_TRUE(Sound());
}

TEST_F(DataLostTest, AConversionIsAskedAboutByFieldName) {
  Fill({{1, "12", ""}, {2, "abc", ""}});
  TItemsStructure Numeric;
  Numeric.Fields[fName - 1].DataType = VORLEX_TYPE_INT32;
  Numeric.Fields[fName - 1].Size = 0;
  Numeric.IndexCount = 1;
  Alter(Numeric);
  EXPECT_EQ(Questions, (std::vector<TQuestion>{{DataLossFieldConversion, "Name"}}));
  EXPECT_EQ(Rows().size(), 2u);
}

}  // namespace
}  // namespace vorlex::testing
