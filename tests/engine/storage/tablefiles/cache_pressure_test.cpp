// Many records and BLOB values through caches of a few buffers: eviction
// writes dirty blocks early, read-ahead in both directions meets blocks that
// exist only in the cache, and everything still reads back after reopening.
#include <gtest/gtest.h>

#include <map>

#include "engine/foundation/engine/data_engine.h"
#include "tests/engine/storage/tablefiles/table_files_fixture.h"

namespace vorlex {
namespace {

using testing::TextValue;
using testing::TTestRow;
using testing::TTestTable;

struct Case {
  const char* Name;
  bool Exclusive;
  bool InMemory;
  const char* Password;
};

class CachePressureTest : public testing::TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    TDataEngine& E = Engine->Engine();
    E.MutableTableSettings().MaxTableDataBufferCount = 6;
    E.MutableTableSettings().MaxTableIndexBufferCount = 2;
    E.MutableTableSettings().MaxTableBlobBufferCount = 3;
  }
};

TTestRow RowFor(std::int32_t I, char Salt) {
  TTestRow Row;
  Row.ID = I;
  Row.Name = "Row " + std::to_string(I) + "/" + std::to_string(Salt);
  Row.Memo = TextValue(static_cast<std::size_t>(I * 37 % 2000), Salt);
  if (I % 5 == 0) Row.Photo = TextValue(5000, Salt);
  return Row;
}

class CachePressureTableTest : public CachePressureTest,
                               public ::testing::WithParamInterface<Case> {};

TEST_P(CachePressureTableTest, EverythingSurvivesEvictionAndReadAhead) {
  const Case& C = GetParam();
  const testing::TTestTableOptions Options{.InMemory = C.InMemory, .Exclusive = C.Exclusive};
  std::map<std::int32_t, TTestRow> Model;
  std::vector<std::vector<std::uint8_t>> Images;
  {
    TTestTable Table(PathOf("busy"), Options);
    Table.CreateTable(C.Password);
    Table.OpenTable();
    Table.Data->ReadAhead = 4;
    for (std::int32_t I = 1; I <= 120; ++I) Model[Table.InsertRecord(RowFor(I, 0))] = RowFor(I, 0);
    for (std::int32_t N = 7; N <= 120; N += 7) {
      Table.DeleteRecord(N);
      Model.erase(N);
    }
    for (std::int32_t N = 5; N <= 120; N += 10) {
      if (!Model.count(N)) continue;
      Model[N] = RowFor(N * 3, 1);
      Table.UpdateRecord(N, Model[N]);
    }
    for (std::int32_t I = 200; I < 210; ++I) {
      const std::int32_t N = Table.InsertRecord(RowFor(I, 2));
      EXPECT_EQ(N % 7, 0);  // a freed slot
      Model[N] = RowFor(I, 2);
    }
    EXPECT_LE(Table.Data->CacheCount(), 6 + 64);
    EXPECT_GT(Table.Data->Statistics().Writes, 0u);  // evictions wrote early
    EXPECT_GT(Table.Blob->Statistics().Writes, 0u);
    for (const auto& [N, Row] : Model) ASSERT_EQ(Table.ReadRow(N), Row) << N;
    Images = Table.ScanImages(false);
    EXPECT_EQ(Table.ScanImages(true), Images);
    EXPECT_EQ(Table.Data->GetRecordCount(), static_cast<std::int32_t>(Model.size()));
    Table.CloseTable();
  }
  TTestTable Table(PathOf("busy"), {.InMemory = C.InMemory});
  Table.SessionPasswords = {C.Password};
  Table.OpenTable();
  Table.Data->ReadAhead = 5;
  EXPECT_EQ(Table.ScanImages(true), Images);
  EXPECT_EQ(Table.ScanImages(false), Images);
  for (const auto& [N, Row] : Model) ASSERT_EQ(Table.ReadRow(N), Row) << N;
}

// An exclusive table's newest records live only in its cache: a read-ahead
// that reaches them comes up short on disk, which is accepted, and leaves the
// cached records as they are.
TEST_F(CachePressureTest, ReadAheadPastThePhysicalEndKeepsCachedRecords) {
  TTestTable Table(PathOf("busy"), {.Exclusive = true});
  Table.CreateTable();
  Table.OpenTable();
  Table.Data->ReadAhead = 6;
  // Six buffers: the seventh insert writes records 1 to 6 and reuses the
  // buffer of 1, the eighth that of 2; 7 and 8 stay unwritten.
  for (std::int32_t I = 1; I <= 8; ++I) Table.InsertRecord(RowFor(I, 0));
  ASSERT_EQ(std::filesystem::file_size(PathOf("busy.dat")),
            std::uintmax_t(Table.Data->BlockOffset(7)));
  TBuffer* Buffer = nullptr;
  ASSERT_TRUE(Table.Data->GetBuffer(nullptr, 0, 2, true, ReadForward, Buffer));  // blocks 2 to 7
  Table.Data->PutBuffer(Buffer);
  for (std::int32_t N = 1; N <= 8; ++N) EXPECT_EQ(Table.ReadRow(N), RowFor(N, 0)) << N;
  Table.CloseTable();
  TTestTable Reader(PathOf("busy"));
  Reader.OpenTable();
  for (std::int32_t N = 1; N <= 8; ++N) EXPECT_EQ(Reader.ReadRow(N), RowFor(N, 0)) << N;
}

INSTANTIATE_TEST_SUITE_P(Tables, CachePressureTableTest,
                         ::testing::Values(Case{"Exclusive", true, false, ""},
                                           Case{"Shared", false, false, ""},
                                           Case{"ExclusiveEncrypted", true, false, "pw"},
                                           Case{"MemoryExclusive", true, true, ""}),
                         [](const ::testing::TestParamInfo<Case>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
}  // namespace vorlex
