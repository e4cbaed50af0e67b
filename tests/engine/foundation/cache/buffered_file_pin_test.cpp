// Pinning a buffer the caller knew: handed out as a cache hit hands it out
// while the file's hand-out count and its number of buffers stand still,
// and refused, without the buffer being looked at, once anything could have
// freed or reused it. The refusals run under the address sanitizer in the
// test build, which would report a look at a freed buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "tests/engine/foundation/cache/cache_test_files.h"

namespace vorlex::testing {
namespace {

int NextPinFileNumber = 0;

class BufferedFilePinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File = std::make_unique<TTestFile>(&Table,
                                       "memory/pin" + std::to_string(::getpid()) + "-" +
                                           std::to_string(++NextPinFileNumber) + ".dat",
                                       true);
    File->Temporary = true;
    File->CreateWith(8);
    File->Capacity = 8;
    File->InitializeBuffers();
  }
  void TearDown() override { File.reset(); }

  // Takes block Number and gives it back, as a walk leaves the blocks it
  // passed: the buffer, and the count and number of buffers after it.
  struct TKnown {
    TBuffer* Buffer = nullptr;
    std::uint64_t HandOuts = 0;
    std::int32_t Count = 0;
  };
  TKnown Visit(int Number) {
    TBuffer* Buffer = nullptr;
    EXPECT_TRUE(File->GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
    File->PutBuffer(Buffer);
    return {Buffer, File->HandOutCount(), File->CacheCount()};
  }
  TBuffer* Pin(const TKnown& Known, int Number) {
    return File->PinBuffer(Known.Buffer, Number, Known.HandOuts, Known.Count);
  }

  TStandInTable Table;
  std::unique_ptr<TTestFile> File;
};

TEST_F(BufferedFilePinTest, AStillCachedBlockIsHandedOutAsAHitWithoutARead) {
  Visit(2);
  const TKnown Known = Visit(5);
  const std::uint32_t Hits = File->Statistics().CacheHits;
  File->ReadLog.clear();

  TBuffer* Pinned = Pin(Known, 5);
  ASSERT_EQ(Pinned, Known.Buffer);
  EXPECT_EQ(Pinned->UseCount, 1);
  EXPECT_EQ(Pinned->Data[0], 5);
  EXPECT_EQ(File->HandOutCount(), Known.HandOuts + 1) << "a pin is a hand-out";
  EXPECT_EQ(File->Statistics().CacheHits, Hits + 1);
  EXPECT_TRUE(File->ReadLog.empty());
  // Made the most recent, as a hit is: trimming the cache keeps it.
  File->PutBuffer(Pinned);
  File->Capacity = 1;
  File->AdjustBuffers();
  EXPECT_EQ(File->FindBuffer(5), Pinned);

  // A change made through the pinned buffer is written by the next flush.
  TBuffer* Again = File->PinBuffer(Pinned, 5, File->HandOutCount(), File->CacheCount());
  ASSERT_EQ(Again, Pinned);
  std::string Bytes(static_cast<std::size_t>(File->BlockSize), 'p');
  Again->CopyBuffer(Bytes.data());
  File->PutBuffer(Again);
  ASSERT_TRUE(File->FlushBuffers(false));
  EXPECT_EQ(File->OnDisk(5), std::vector<char>(16, 'p'));
}

// Whatever happened to the cache since, the pin refuses and takes nothing;
// the block is then had the ordinary way.
TEST_F(BufferedFilePinTest, RefusedOnceTheCacheMayHaveFreedOrReusedTheBuffer) {
  struct TCase {
    const char* What;
    std::function<void(TTestFile&)> Since;
    int Number = 3;
  };
  const std::vector<TCase> Cases = {
      {"another block handed out",
       [](TTestFile& F) {
         TBuffer* Other = F.GetCachedBuffer(4);
         F.PutBuffer(Other);
       }},
      {"the cache dropped", [](TTestFile& F) { F.FreeBuffers(); }},
      {"the cache trimmed without a hand-out",
       [](TTestFile& F) {
         F.Capacity = 1;
         F.AdjustBuffers();
       }},
      {"before-images restored",
       [](TTestFile& F) {
         F.BeginBeforeImages();
         F.RestoreBeforeImages();
         F.DropBeforeImages();
       }},
      {"another block number asked for", [](TTestFile&) {}, 4},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    File->FreeBuffers();
    File->Capacity = 8;
    File->InitializeBuffers();
    Visit(4);
    Visit(1);
    const TKnown Known = Visit(3);
    Case.Since(*File);
    const std::uint64_t HandOuts = File->HandOutCount();
    EXPECT_EQ(Pin(Known, Case.Number), nullptr);
    EXPECT_EQ(File->HandOutCount(), HandOuts) << "a refusal counts nothing";
    if (TBuffer* Cached = File->FindBuffer(3)) {
      EXPECT_EQ(Cached->UseCount, 0);
    }
  }
}

// Inside a change that keeps before-images, the pin keeps the block's image
// as any first hand-out does, so that taking the change back restores it.
TEST_F(BufferedFilePinTest, APinnedBlockIsRestoredWhenItsChangeIsTakenBack) {
  const TKnown Known = Visit(6);
  File->BeginBeforeImages();
  TBuffer* Pinned = File->PinBuffer(Known.Buffer, 6, File->HandOutCount(), File->CacheCount());
  ASSERT_EQ(Pinned, Known.Buffer);
  std::string Bytes(static_cast<std::size_t>(File->BlockSize), 'c');
  Pinned->CopyBuffer(Bytes.data());
  File->PutBuffer(Pinned);
  File->RestoreBeforeImages();
  File->DropBeforeImages();
  TBuffer* Cached = File->FindBuffer(6);
  ASSERT_NE(Cached, nullptr);
  EXPECT_EQ(Cached->Data[0], 6);
}

}  // namespace
}  // namespace vorlex::testing
