// The in-memory file: chunked storage, the size bookkeeping of reads and
// writes, and truncation.

#include "engine/foundation/files/memory_file.h"

#include "engine/foundation/errors/error_codes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace vorlex {
namespace {

class MemoryFileTest : public ::testing::Test {
 protected:
  TMemoryFile File{nullptr};
  std::int32_t H = 0;
  void SetUp() override {
    File.FileName = "memory/test.dat";
    H = File.CreateNew();
    ASSERT_GT(H, 0);
  }
  std::string ReadAt(std::int64_t Position, std::int32_t Count) {
    std::string out(static_cast<std::size_t>(Count), '\0');
    File.Seek(H, Position, 0);
    out.resize(static_cast<std::size_t>(File.Read(H, out.data(), Count)));
    return out;
  }
};

TEST_F(MemoryFileTest, ReadsStopAtTheEnd) {
  ASSERT_EQ(File.Write(H, "0123456789", 10), 10);
  EXPECT_EQ(ReadAt(4, 3), "456");
  EXPECT_EQ(ReadAt(7, 10), "789") << "a read across the end gets the bytes up to it";
  EXPECT_EQ(File.Seek(H, 0, 1), 10);
  EXPECT_EQ(ReadAt(10, 5), "");
  EXPECT_EQ(ReadAt(50, 5), "") << "past the end reads nothing";
  EXPECT_EQ(File.Seek(H, 0, 1), 50) << "and leaves the position";
  EXPECT_EQ(ReadAt(-3, 5), "");
}

TEST_F(MemoryFileTest, StorageGrowsInWholeChunks) {
  std::vector<char> data(70000);
  std::iota(data.begin(), data.end(), 0);
  ASSERT_EQ(File.Write(H, data.data(), 70000), 70000);
  EXPECT_EQ(File.Chunks.size(), 2u);
  EXPECT_EQ(File.AllocatedSize, 131056);
  EXPECT_EQ(File.GetFileSize(), 70000);
  // Bytes on both sides of the chunk border come back as written.
  std::string back = ReadAt(65500, 100);
  EXPECT_EQ(back, std::string(data.begin() + 65500, data.begin() + 65600));
}

TEST_F(MemoryFileTest, TruncationKeepsChunksButNotTheirBytes) {
  ASSERT_EQ(File.Write(H, std::string(100, 'x').data(), 100), 100);
  File.Seek(H, 10, 0);
  EXPECT_EQ(File.Write(H, nullptr, 0), 0);
  EXPECT_EQ(File.GetFileSize(), 10);
  EXPECT_EQ(File.AllocatedSize, TMemoryFile::ChunkSize) << "the storage never shrinks";
  // Growing over the cut part again must show zeros, not the old bytes.
  File.Seek(H, 50, 0);
  ASSERT_EQ(File.Write(H, "y", 1), 1);
  EXPECT_EQ(ReadAt(0, 51), std::string(10, 'x') + std::string(40, '\0') + "y");
  File.Seek(H, 0, 0);
  EXPECT_EQ(File.Write(H, nullptr, 0), 0);
  EXPECT_EQ(File.AllocatedSize, 0) << "truncation to 0 frees everything";
  EXPECT_TRUE(File.Chunks.empty());
}

TEST_F(MemoryFileTest, TruncationAcrossAChunkBorderClearsBothSides) {
  ASSERT_EQ(File.Write(H, std::string(70000, 'x').data(), 70000), 70000);
  File.Seek(H, 65000, 0);
  ASSERT_EQ(File.Write(H, nullptr, 0), 0);
  File.Seek(H, 70000, 0);
  ASSERT_EQ(File.Write(H, nullptr, 0), 0) << "grows again without writing";
  EXPECT_EQ(ReadAt(64990, 20), std::string(10, 'x') + std::string(10, '\0'));
  EXPECT_EQ(ReadAt(65500, 4500), std::string(4500, '\0')) << "the cut bytes of both chunks";
}

TEST_F(MemoryFileTest, TruncationCanMoveTheEndOutwards) {
  File.Seek(H, 70000, 0);
  EXPECT_EQ(File.Write(H, nullptr, 0), 0);
  EXPECT_EQ(File.GetFileSize(), 70000);
  EXPECT_EQ(File.AllocatedSize, 131056);
  EXPECT_EQ(ReadAt(69990, 20), std::string(10, '\0'));
}

TEST_F(MemoryFileTest, SeekOriginsAndUnknownHandles) {
  ASSERT_EQ(File.Write(H, std::string(100, 'z').data(), 100), 100);
  EXPECT_EQ(File.Seek(H, -8, 2), 92);
  EXPECT_EQ(File.Seek(H, 3, 1), 95);
  EXPECT_EQ(File.Seek(H, 1, 9), 95);
  EXPECT_EQ(File.GetHandlePos(H + 100), -1);
  EXPECT_EQ(File.Seek(H + 100, 5, 0), 0);
  char c;
  EXPECT_EQ(File.Read(H + 100, &c, 1), 0);
  EXPECT_EQ(File.Write(H + 100, &c, 1), 0);
}

TEST_F(MemoryFileTest, WritesThatCannotBeStoredChangeNothing) {
  File.Seek(H, -5, 0);
  EXPECT_EQ(File.Write(H, "abc", 3), 0) << "before the start";
  File.Seek(H, TMemoryFile::MaxSize - 1, 0);
  EXPECT_EQ(File.Write(H, "abc", 3), 0) << "beyond the 32-bit size limit";
  // A seek may go as far as a 64-bit position reaches; the end of a write
  // from there does not fit in one.
  const std::int64_t far = std::numeric_limits<std::int64_t>::max() - 1;
  ASSERT_EQ(File.Seek(H, far, 0), far);
  EXPECT_EQ(File.Write(H, "abc", 3), 0) << "the end of the write overflows";
  EXPECT_EQ(File.Write(H, nullptr, 0), 0);
  EXPECT_EQ(File.GetFileSize(), 0);
  EXPECT_EQ(File.AllocatedSize, 0);
}

TEST_F(MemoryFileTest, HandlesKeepTheirOwnPositionsAndCreateEmpties) {
  std::int32_t second = File.Open();
  EXPECT_EQ(second, H + 1);
  EXPECT_EQ(File.OpenCount, 2);
  ASSERT_EQ(File.Write(H, "abcdef", 6), 6);
  char buffer[3];
  ASSERT_EQ(File.Read(second, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  File.Close(second);
  File.Close(H);
  File.Close(H);  // unknown by now: nothing happens
  EXPECT_EQ(File.OpenCount, 0);

  std::int32_t again = File.CreateNew();
  EXPECT_EQ(again, H + 2) << "ids are never reused";
  EXPECT_EQ(File.GetFileSize(), 0);
  EXPECT_EQ(File.AllocatedSize, 0);
}

TEST(MemoryFileThreads, SizeReadWhileAnotherThreadWrites) {
  TMemoryFile file(nullptr);
  file.FileName = "memory/growing.dat";
  const std::int32_t h = file.CreateNew();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) file.Write(h, "12345678", 8);
    done = true;
  });
  // The size is shared state of the object: read under its section, it only
  // ever shows whole writes and never goes back.
  std::int64_t last = 0;
  while (!done) {
    const std::int64_t size = file.GetFileSize();
    EXPECT_GE(size, last);
    EXPECT_EQ(size % 8, 0);
    last = size;
  }
  writer.join();
  EXPECT_EQ(file.GetFileSize(), 16000);
}

TEST(BaseFileHandles, WriteBookkeepingNearTheLargestPosition) {
  // The plain bookkeeping that the in-memory file builds on.
  TBaseFile file(nullptr);
  std::int32_t h = file.CreateNew();
  const std::int64_t far = std::numeric_limits<std::int64_t>::max() - 1;
  ASSERT_EQ(file.Seek(h, far, 0), far);
  EXPECT_EQ(file.Write(h, nullptr, 5), 0) << "no end position to move to";
  EXPECT_EQ(file.GetFileSize(), 0);
  EXPECT_EQ(file.Seek(h, 0, 1), far);
  EXPECT_EQ(file.Write(h, nullptr, 1), 1) << "the last byte a position reaches";
  EXPECT_EQ(file.GetFileSize(), std::numeric_limits<std::int64_t>::max());
}

TEST(BaseFileHandles, IdsWrapAroundWithoutMeetingOpenOnes) {
  TBaseFile file(nullptr);
  std::int32_t first = file.Open();
  ASSERT_EQ(first, 1);
  // A long-lived in-memory file may give out every positive id in its life.
  file.LastHandle = std::numeric_limits<std::int32_t>::max() - 1;
  EXPECT_EQ(file.Open(), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(file.Open(), 2) << "past the largest id: the smallest one not in use";
  EXPECT_EQ(file.OpenCount, 3);
}

TEST(BaseFileHandles, OpenCountNeverWraps) {
  TMemoryFile file(nullptr);
  file.FileName = "memory/crowded.dat";
  ASSERT_GT(file.CreateNew(), 0);
  for (int i = 1; i < 0xFFFF; ++i) ASSERT_GT(file.Open(), 0) << i;
  EXPECT_EQ(file.OpenCount, 0xFFFF);
  // One more would bring the 16-bit count back to 0, and the file would look
  // closed to the registry while every opener still uses it.
  EXPECT_EQ(file.Open(), -static_cast<std::int32_t>(VORLEX_OSEMFILE));
  EXPECT_EQ(file.OpenCount, 0xFFFF);
  EXPECT_EQ(file.Handles.size(), 0xFFFFu);
  file.Close(file.Handles.back().Handle);
  EXPECT_GT(file.Open(), 0) << "a closed handle makes room again";
}

}  // namespace
}  // namespace vorlex
