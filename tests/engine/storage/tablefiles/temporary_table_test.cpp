// Temporary tables, in memory and on disk: created, shared by two openers
// while in use, and gone with all three files after the last close.
#include <gtest/gtest.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/storage/tablefiles/table_files_fixture.h"

namespace vorlex {
namespace {

using testing::CharsOf;
using testing::ErrorOf;
using testing::TextValue;
using testing::TTestRow;
using testing::TTestTable;

class TemporaryTableTest : public testing::TFreshEngineTest,
                           public ::testing::WithParamInterface<bool> {
 protected:
  bool AnyFileExists(const TTestTable& Table) const {
    const bool InMemory = GetParam();
    for (const std::string& Name :
         {Table.DataFileName(), Table.IndexFileName(), Table.BlobFileName()}) {
      if (FileExists(DataEngine(), Name, InMemory, false)) return true;
      if (std::filesystem::exists(Name)) return true;
    }
    return false;
  }
};

TEST_P(TemporaryTableTest, GoneAfterTheLastClose) {
  const testing::TTestTableOptions Options{.InMemory = GetParam(), .Temporary = true};
  const TTestRow Row{7, TextValue(4000), "Scratch", TextValue(6000, 2)};
  TTestTable First(PathOf("sorted"), Options);
  First.CreateTable();
  EXPECT_TRUE(AnyFileExists(First));  // creating gives no temporary attribute yet
  First.OpenTable();
  First.InsertRecord(Row);
  First.WriteByIDRoot({{7, 1}});

  TTestTable Second(PathOf("sorted"), Options);
  Second.OpenTable();
  EXPECT_EQ(Second.ReadRow(1), Row);
  First.CloseTable();
  EXPECT_TRUE(AnyFileExists(Second));  // still open in Second
  EXPECT_EQ(Second.PageKeys(1).size(), 1u);
  Second.CloseTable();

  EXPECT_FALSE(AnyFileExists(Second));
  TTestTable Again(PathOf("sorted"), Options);
  EXPECT_EQ(ErrorOf([&] { Again.OpenTable(); }).Code, VORLEX_OSENOENT);
}

// A plain in-memory table, by contrast, keeps its contents after the last
// close for as long as the engine lives, and never touches the disk.
class InMemoryTableTest : public testing::TFreshEngineTest {};

TEST_F(InMemoryTableTest, OutlivesItsLastClose) {
  const testing::TTestTableOptions Options{.InMemory = true};
  {
    TTestTable Table(PathOf("kept"), Options);
    Table.CreateTable("pw");
    Table.OpenTable();
    Table.InsertRecord({1, CharsOf("kept"), "Kept", {}});
    Table.CloseTable();
  }
  EXPECT_TRUE(std::filesystem::is_empty(Directory.Path()));
  TTestTable Table(PathOf("kept"), Options);
  Table.SessionPasswords = {"pw"};
  Table.OpenTable();
  EXPECT_EQ(Table.ReadRow(1), (TTestRow{1, CharsOf("kept"), "Kept", {}}));
}

INSTANTIATE_TEST_SUITE_P(Places, TemporaryTableTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "InMemory" : "OnDisk");
                         });

}  // namespace
}  // namespace vorlex
