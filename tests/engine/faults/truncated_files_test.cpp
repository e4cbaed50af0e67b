// Table files cut short, as a full disk or a copy broken off leaves them,
// after a writer filled the table: a data file cut inside a record slot is
// refused (8961) until a repair cuts the partial slot off; an index file cut
// inside its header is made anew at the next open; a BLOB file cut inside a
// block still opens, and reading the cut value raises instead of reading
// past the end of the file.
#include <filesystem>
#include <set>
#include <string>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/faults/fault_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::faults {
namespace {

class TruncatedFilesTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    ASSERT_EQ(RunWriter(Path(), "posts", {"count=9", "id=1"}, &Written), 0);
    Written.Done = false;
    Engine.Engine().Initialize("vorlex.lck");
    Session = std::make_unique<TDataSession>(&Engine.Engine());
    Database = std::make_unique<TDataDirectory>(Session.get(), "Cut", Path());
  }
  void TearDown() override {
    Database.reset();
    Session.reset();
  }

  void Cut(const std::string& Extension, std::uintmax_t Bytes) {
    const std::string Name = Path() + PostsTable + Extension;
    std::filesystem::resize_file(Name, std::filesystem::file_size(Name) - Bytes);
  }
  std::uintmax_t SizeOf(const std::string& Extension) {
    return std::filesystem::file_size(Path() + PostsTable + Extension);
  }
  bool Verifies(TRepairMode Mode = TRepairMode::Verify) {
    TDataCursor Cursor(Database.get(), false);
    Cursor.SetTableName(PostsTable);
    Cursor.Flags().Exclusive = true;
    return TTableRepair(Cursor).RepairTable({.Mode = Mode});
  }

  TReported Written;
  TScopedDataEngine Engine;
  std::unique_ptr<TDataSession> Session;
  std::unique_ptr<TDataDirectory> Database;
};

TEST_F(TruncatedFilesTest, ADataFileCutInsideASlotIsRefusedUntilTheRepairCutsTheSlot) {
  std::uint16_t RecordSize = 0;
  {
    auto Cursor = OpenFaultCursor(*Database, PostsTable);
    RecordSize = Cursor->GetTable()->GetRecordSize();
    Cursor->CloseCursor(false);
  }
  Cut(".dat", RecordSize / 2);
  EXPECT_EQ(testing::ErrorCodeOf([&] { OpenFaultCursor(*Database, PostsTable); }),
            VORLEX_HEADERCORRUPT);
  Verifies(TRepairMode::Repair);
  EXPECT_EQ(SizeOf(".dat") % RecordSize, 0u) << "the partial slot is gone";
  EXPECT_TRUE(Verifies());
  // The last post lost its slot; every other one is whole.
  const auto Posts = TChecker::Posts(*Database);
  EXPECT_EQ(Posts.size() + 1, Written.Posts.size());
  for (const auto& [Code, Post] : Posts)
    EXPECT_EQ(Post, PostOf(Code, Written.Posts.at(Code))) << "post " << Code;
}

TEST_F(TruncatedFilesTest, AnIndexFileCutInsideItsHeaderIsMadeAnew) {
  std::filesystem::resize_file(Path() + PostsTable + ".idx", 100);
  auto Cursor = OpenFaultCursor(*Database, PostsTable);
  auto Buffer = BufferOf(*Cursor);
  std::set<std::int32_t> Codes;
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(Buffer.data()) == 0) {
    TPost Post = ReadPost(*Cursor, Buffer);
    EXPECT_EQ(Post, PostOf(Post.Code, Written.Posts.at(Post.Code)));
    Codes.insert(Post.Code);
  }
  EXPECT_EQ(Codes.size(), Written.Posts.size()) << "the primary index was rebuilt";
  Cursor->CloseCursor(false);
  EXPECT_TRUE(Verifies());
}

TEST_F(TruncatedFilesTest, ABlobFileCutInsideABlockOpensAndRefusesTheCutValue) {
  Cut(".blb", PostBlobBlockSize / 2);
  auto Cursor = OpenFaultCursor(*Database, PostsTable);
  auto Buffer = BufferOf(*Cursor);
  int Whole = 0, Refused = 0;
  Cursor->SetIndexPos(PhysicalOrderPosition);
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(Buffer.data()) == 0) {
    const int Code = testing::ErrorCodeOf([&] {
      const TPost Post = ReadPost(*Cursor, Buffer);
      EXPECT_EQ(Post, PostOf(Post.Code, Written.Posts.at(Post.Code)));
    });
    Code == 0 ? ++Whole : ++Refused;
    Cursor->FreeAllBlobs(TBlobsToFree::All);
  }
  EXPECT_EQ(Refused, 1) << "only the value in the cut block";
  EXPECT_EQ(Whole + Refused, static_cast<int>(Written.Posts.size()));
}

}  // namespace
}  // namespace vorlex::faults
