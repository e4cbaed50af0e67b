// Whole-table operations of the table component: verification and repair
// with their reports, index changes on the open table, and the operations
// that move, copy, rebuild, empty and stream the table.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/components/params/vorlex_params.h"
#include "engine/foundation/errors/error_codes.h"
#include "platform/data/stream.h"
#include "tests/engine/components/table/table_files.h"
#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

// Builds a 600-row table before each test, then runs whole-table calls on it and checks what comes
// back: return values, handler reports, files on disk and rows read again. SetUp's component goes
// out of scope once the rows are posted, so each test works through a component of its own made
// for the same name. Handlers push into vectors local to the test, which are mostly checked only
// for being non-empty. Expected values such as "item 0" and 49 follow from the formulas in SetUp,
// so the two must change together.
class TableMaintenance : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    auto Table = MakeTable("stock");
    Table->FieldDefs().Add("id", ftInteger, 0, true);
    Table->FieldDefs().Add("name", ftString, 20);
    Table->FieldDefs().Add("qty", ftInteger);
    Table->IndexDefs().Add("", "id", {ixPrimary});
    Table->IndexDefs().Add("ByName", "name", {ixCaseInsensitive});
    Table->IndexDefs().Add("ByQty", "qty", {ixDescending});
    Table->CreateTable();
    Table->Open();
    for (int I = 1; I <= RowCount; ++I) {
      Table->Append();
      Table->FieldByName("id")->SetAsInteger(I);
      // As 37 and 600 share no factor, the 600 names are distinct and out of id order: id 1 gives
      // "item 37", id 17 gives 629 % 600 = "item 29", and id 600 gives "item 0".
      Table->FieldByName("name")->SetAsString("item " + std::to_string((I * 37) % RowCount));
      Table->FieldByName("qty")->SetAsInteger(I % 50);
      Table->Post();
    }
  }
  // A multiple of 50, so the last row has qty 0. A multiple of 37 would make names repeat, which
  // the tests on name order do not expect.
  static constexpr int RowCount = 600;
};

TEST_F(TableMaintenance, VerifyFindsATruncatedIndexFileAndRepairMendsIt) {
  const std::string Index = FilePath("stock.idx");
  // Only the index file is cut; the data file keeps its rows, which is why the full count can be
  // expected after the repair.
  std::filesystem::resize_file(Index, std::filesystem::file_size(Index) / 2);
  auto Table = MakeTable("stock");
  // Without handlers the cursor is asked for no reports.
  EXPECT_FALSE(Table->VerifyTable());
  std::vector<std::string> Lines, Steps;
  Table->OnVerifyLog = [&](TObject*, const std::string& Line) { Lines.push_back(Line); };
  Table->OnVerifyProgress = [&](TObject*, const std::string& Step, std::uint16_t) {
    Steps.push_back(Step);
  };
  EXPECT_FALSE(Table->VerifyTable());
  EXPECT_FALSE(Lines.empty());
  EXPECT_FALSE(Steps.empty());

  std::vector<std::string> RepairLines;
  Table->OnRepairLog = [&](TObject*, const std::string& Line) { RepairLines.push_back(Line); };
  Table->RepairTable();
  EXPECT_FALSE(RepairLines.empty());
  Lines.clear();
  EXPECT_TRUE(Table->VerifyTable());
  Table->SetIndexName("ByName");
  Table->Open();
  EXPECT_EQ(Table->RecordCount(), RowCount);
  // "item 0" sorts before every other name, so finding it first shows that the rebuilt ByName
  // index orders the rows; by id the first row would be "item 37".
  EXPECT_EQ(Table->FieldByName("name")->AsString(), "item 0");
  EXPECT_EQ(Table->DBFlags(), 1);
}

TEST_F(TableMaintenance, IndexChangesOnTheOpenTableKeepTheDatasetInStep) {
  auto Table = MakeTable("stock");
  Table->SetExclusive(true);
  // The order is chosen by field, not by index name, so ByName, the index on that field, is the
  // one in use when it is deleted below.
  Table->SetIndexFieldNames("name");
  Table->Open();
  EXPECT_EQ(Table->FieldByName("name")->AsString(), "item 0");
  // Deleting the index that orders the table returns it to the default order.
  Table->DeleteIndex("ByName");
  Table->IndexDefs().Update();
  EXPECT_EQ(Table->IndexFieldNames(), "");
  EXPECT_EQ(Table->IndexName(), "");
  EXPECT_EQ(Table->FieldByName("id")->AsInteger(), 1);
  Table->Next();
  EXPECT_EQ(Table->FieldByName("id")->AsInteger(), 2);
  // The base class lookup is named explicitly because this check needs a null result for a missing
  // index.
  EXPECT_EQ(Table->IndexDefs().TDefCollection::Find("ByName"), nullptr);

  std::vector<std::uint16_t> Percents;
  Table->OnIndexProgress = [&](TObject*, std::uint16_t Percent) { Percents.push_back(Percent); };
  // The unique index can be built because no two rows share a name. Only qty, given again in the
  // fourth argument, runs descending.
  Table->AddIndex("ByNameQty", "name;qty", {ixUnique}, "qty", icDuplicateByte);
  EXPECT_FALSE(Percents.empty());
  Table->IndexDefs().Update();
  ASSERT_NE(Table->IndexDefs().TDefCollection::Find("ByNameQty"), nullptr);
  EXPECT_EQ(Table->IndexDefs().Find("ByNameQty")->DescFields(), "qty");
  Table->SetIndexName("ByNameQty");
  Table->First();
  EXPECT_EQ(Table->FieldByName("name")->AsString(), "item 0");

  // This takes the primary index and the active ByNameQty too. What is then listed is a single
  // index on RecordID, and the rows are untouched.
  Table->DeleteAllIndexes();
  EXPECT_EQ(Table->IndexName(), "");
  Table->IndexDefs().Update();
  EXPECT_EQ(Table->IndexDefs().Count(), 1);
  EXPECT_EQ(Table->IndexDefs().Items(0)->Fields(), "RecordID");
  EXPECT_EQ(Table->RecordCount(), RowCount);
  Table->Close();
  // On a closed table the operations take a cursor of their own.
  Table->AddIndex("Down", "qty", {ixDescending});
  Table->Open();
  Table->SetIndexName("Down");
  Table->First();
  // qty is id % 50, so its highest value is 49, which a descending index puts first.
  EXPECT_EQ(Table->FieldByName("qty")->AsInteger(), 49);
}

TEST_F(TableMaintenance, RenameCopyOptimizeEmptyAndDelete) {
  auto Table = MakeTable("stock");
  Table->RenameTable("goods");
  EXPECT_EQ(Table->TableName(), "goods");
  EXPECT_TRUE(Table->GetExists());
  EXPECT_FALSE(MakeTable("stock")->GetExists());

  std::vector<std::uint16_t> Copied, Optimized;
  Table->OnCopyProgress = [&](TObject*, std::uint16_t Percent) { Copied.push_back(Percent); };
  // Locally the database is a directory path, or empty for the table's own.
  Table->CopyTable("", "copied");
  EXPECT_FALSE(Copied.empty());
  Table->OnOptimizeProgress = [&](TObject*, std::uint16_t Percent) {
    Optimized.push_back(Percent);
  };
  // The second argument asks for no backup, hence the check that no goods.dbk is left behind.
  Table->OptimizeTable("ByName", true);
  EXPECT_FALSE(Optimized.empty());
  EXPECT_FALSE(std::filesystem::exists(FilePath("goods.dbk")));
  auto Copy = MakeTable("copied");
  Copy->SetIndexName("ByQty");
  Copy->Open();
  EXPECT_EQ(Copy->RecordCount(), RowCount);
  // Opening by ByQty and finding 49 first shows that the copy brought the indexes along with the
  // rows.
  EXPECT_EQ(Copy->FieldByName("qty")->AsInteger(), 49);

  Copy->Close();
  // The table is closed first so that it can be reopened exclusively; EmptyTable is then called on
  // the open table, unlike in the stream test, where it is closed.
  Copy->SetExclusive(true);
  Copy->Open();
  Copy->EmptyTable();
  EXPECT_TRUE(Copy->IsEmpty());
  EXPECT_EQ(Copy->RecordCount(), 0);
  Copy->Close();
  Copy->DeleteTable();
  EXPECT_FALSE(Copy->GetExists());
  EXPECT_FALSE(std::filesystem::exists(FilePath("copied.dat")));
  // Operations that need the table closed refuse an open one.
  Table->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { Table->DeleteTable(); }),
            "Cannot perform this operation on an open dataset");
}

TEST_F(TableMaintenance, StreamsAndTextFilesGoThroughTheDatasetServices) {
  auto Table = MakeTable("stock");
  Table->Open();
  TMemoryStream Stream;
  Table->SaveToStream(Stream);
  EXPECT_GT(Stream.Size(), 0);
  const std::string File = FilePath("stock.txt");
  Table->ExportTable(File, ',', true, nullptr, "yyyy-mm-dd", "hh:mm:ss", '.');
  Table->Close();
  Table->EmptyTable();
  Table->Open();
  // An empty table here proves that the 600 rows counted after the load come from the stream.
  EXPECT_EQ(Table->GetPhysicalRecordCount(), 0);
  Table->Close();

  Table->LoadFromStream(Stream);
  Table->Open();
  EXPECT_EQ(Table->RecordCount(), RowCount);
  Table->Close();
  // Emptied again so that the rows counted after the import can come only from the text file.
  Table->EmptyTable();
  std::vector<std::uint16_t> Percents;
  Table->OnImportProgress = [&](TObject*, std::uint16_t Percent) { Percents.push_back(Percent); };
  // The separator, flag, formats and decimal sign repeat those of the export, so that the file is
  // read the way it was written.
  Table->ImportTable(File, ',', true, nullptr, "yyyy-mm-dd", "hh:mm:ss", '.');
  Table->Open();
  EXPECT_EQ(Table->RecordCount(), RowCount);
  Table->Last();
  // In id order the last row is 600: its name is 600 * 37 % 600 = 0 and its qty 600 % 50 = 0.
  EXPECT_EQ(Row(*Table), "600|item 0|0");
}

TEST_F(TableMaintenance, AParameterAssignedFromTheTableAndBackReproducesIt) {
  const std::vector<std::string> Before = RowsOf("SELECT * FROM stock ORDER BY id");
  // Stops the test if the snapshot is short, since an empty one would equal an empty table at the
  // end.
  ASSERT_EQ(Before.size(), static_cast<std::size_t>(RowCount));
  auto Table = MakeTable("stock");
  TVORLEXParams Params;
  TVORLEXParam* Param = Params.CreateParam(ftUnknown, "rows");
  // The parameter starts with an unknown type; assigning a table makes it a BLOB that holds the
  // rows after the table itself is emptied.
  Param->Assign(Table.get());
  EXPECT_EQ(Param->DataType(), ftBlob);
  Table->EmptyTable();
  EXPECT_TRUE(RowsOf("SELECT * FROM stock").empty());
  Table->Assign(Param);
  EXPECT_EQ(RowsOf("SELECT * FROM stock ORDER BY id"), Before);
}

TEST_F(TableMaintenance, UpgradeOfACurrentTableLeavesItAlone) {
  auto Table = MakeTable("stock");
  std::vector<std::string> Lines;
  Table->OnUpgradeLog = [&](TObject*, const std::string& Line) { Lines.push_back(Line); };
  Table->UpgradeTable();
  // The log gets lines even when there is nothing to upgrade, so log output does not mean that the
  // table was changed.
  EXPECT_FALSE(Lines.empty());
  Table->Open();
  EXPECT_EQ(Table->RecordCount(), RowCount);
}

}  // namespace
}  // namespace vorlex::testing
