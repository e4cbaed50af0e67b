// Table objects of one process on several threads, as the sessions of a
// server use them: each has its own caches but all share one file object, so
// a reader must never see half of a record or a header that a writer on
// another thread is writing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/foundation/crypto/md5.h"
#include "engine/storage/datafile/record_image.h"
#include "tests/engine/storage/tablefiles/table_files_fixture.h"

namespace vorlex {
namespace {

using testing::TTestRow;
using testing::TTestTable;

class ThreadsTest : public testing::TFreshEngineTest, public ::testing::WithParamInterface<bool> {};

constexpr std::int32_t Records = 40;

// The record hash over the image from the end of the record header, with
// the BLOB fields left out as the test table computes it.
bool HashMatches(std::vector<std::uint8_t> Image) {
  std::memset(&Image[testing::MemoOffset], 0, 9);
  std::memset(&Image[testing::PhotoOffset], 0, 9);
  const TMD5Digest Hash =
      MD5Buffer(Image.data() + RecordHeaderSize, int(Image.size()) - RecordHeaderSize);
  return Hash == GetRecordHash(Image.data());
}

TEST_P(ThreadsTest, ReadersNeverSeeTornRecords) {
  const testing::TTestTableOptions Options{.InMemory = GetParam()};
  {
    TTestTable Table(PathOf("shared"), Options);
    Table.CreateTable();
    Table.OpenTable();
    for (std::int32_t I = 1; I <= Records; ++I) Table.InsertRecord({I, {}, "v0", {}});
    Table.CloseTable();
  }
  // One table object stays open so that an in-memory table keeps its files
  // between the threads' opens and closes.
  TTestTable Keeper(PathOf("shared"), Options);
  Keeper.OpenTable();

  std::atomic<bool> Done{false};
  std::atomic<int> Torn{0};
  std::atomic<int> Failures{0};
  std::atomic<int> ReadersReady{0};
  std::atomic<int> Detected{0};
  std::thread Writer([&] {
    try {
      TTestTable Table(PathOf("shared"), Options);
      Table.OpenTable();
      while (ReadersReady < 3) std::this_thread::yield();
      for (int Round = 1; Round <= 30; ++Round) {
        for (std::int32_t I = 1; I <= Records; ++I)
          Table.UpdateRecord(I, {I, {}, "v" + std::to_string(Round), {}});
      }
    } catch (const std::exception& E) {
      ++Failures;
      ADD_FAILURE() << E.what();
    }
    Done = true;
  });
  std::vector<std::thread> Readers;
  for (int R = 0; R < 3; ++R) {
    Readers.emplace_back([&] {
      try {
        TTestTable Table(PathOf("shared"), Options);
        Table.OpenTable();
        ++ReadersReady;
        while (!Done) {
          Table.PerformChangeDetection();
          for (std::int32_t I = 1; I <= Records; ++I) {
            const std::vector<std::uint8_t> Image = Table.RecordImage(I);
            const TTestRow Row = Table.ReadRow(I);
            if (!HashMatches(Image) || Row.ID != I || !Row.Name || Row.Name->at(0) != 'v') ++Torn;
          }
        }
        Detected += Table.ChangesDetected;
      } catch (const std::exception& E) {
        ++Failures;
        ADD_FAILURE() << E.what();
      }
    });
  }
  Writer.join();
  for (std::thread& Reader : Readers) Reader.join();
  EXPECT_EQ(Torn, 0);
  EXPECT_EQ(Failures, 0);
  EXPECT_GT(Detected, 0);  // the readers did read while the writer wrote
  EXPECT_TRUE(Keeper.PerformChangeDetection());
  for (std::int32_t I = 1; I <= Records; ++I)
    EXPECT_EQ(Keeper.ReadRow(I), (TTestRow{I, {}, "v30", {}}));
}

INSTANTIATE_TEST_SUITE_P(Places, ThreadsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "InMemory" : "OnDisk");
                         });

}  // namespace
}  // namespace vorlex
