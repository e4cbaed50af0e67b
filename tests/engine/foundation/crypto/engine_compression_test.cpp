/*
 * Checks the engine's one-shot Compress and Decompress and its reusable TCompressor and
 * TDecompressor against stock zlib. Sample builds payloads, StockCompress and StockUncompress
 * supply the reference side, and OurDecompress wraps the one-shot call and frees its buffer.
 * EngineErrorOf turns a thrown engine error into a code that a test can compare. The last tests
 * swap zlib for byte-reversing callbacks registered on the shared DataEngine(), which the fixture
 * must remove again so that other tests still reach zlib.
 */
#include "engine/foundation/crypto/engine_compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {
namespace {

using TBytes = std::vector<unsigned char>;

// Text-like data with some noise, so every level has work to do.
TBytes Sample(std::size_t Size, unsigned Seed = 1) {
  // A fixed seed makes the payload identical on each run, so a failing size and level can be
  // reproduced.
  std::mt19937 Random(Seed);
  static const std::string Words[] = {"Hourloom ", "project ", "time ", "entry ", "12:30 "};
  TBytes Bytes;
  while (Bytes.size() < Size) {
    // About one append in eight is a single random byte; the others are whole words, which give
    // the matcher repeats to find.
    if (Random() % 8 == 0) {
      Bytes.push_back(static_cast<unsigned char>(Random()));
    } else {
      const std::string& Word = Words[Random() % 5];
      Bytes.insert(Bytes.end(), Word.begin(), Word.end());
    }
  }
  // The last word may overshoot, so the tail is cut: for Size 1 a first "time " leaves just "t".
  Bytes.resize(Size);
  return Bytes;
}

TBytes StockCompress(const TBytes& Source, int Level) {
  // compressBound gives the worst-case size; compress2 then overwrites Size with the real length,
  // which the resize below uses.
  uLongf Size = compressBound(uLong(Source.size()));
  TBytes Out(Size);
  EXPECT_EQ(compress2(Out.data(), &Size, Source.data(), uLong(Source.size()), Level), Z_OK);
  Out.resize(Size);
  return Out;
}

TBytes StockUncompress(const void* Source, int SourceSize, std::size_t Expected) {
  uLongf Size = uLongf(Expected);
  // The spare byte keeps data() a real pointer when Expected is 0. Size still passes only Expected
  // as capacity, so a stream holding more than that fails the Z_OK check.
  TBytes Out(Expected + 1);
  EXPECT_EQ(uncompress(Out.data(), &Size, static_cast<const Bytef*>(Source), uLong(SourceSize)),
            Z_OK);
  Out.resize(Size);
  return Out;
}

// Ours, returned as a vector; the engine buffer is freed here.
TBytes OurDecompress(const TBytes& Source, int MaxDestSize, int KnownSize = 0) {
  // If Decompress throws, the copy and the free below are skipped and the exception goes on to the
  // caller, usually EngineErrorOf.
  void* Dest = nullptr;
  int DestSize = -1;
  Decompress(Source.data(), int(Source.size()), Dest, DestSize, MaxDestSize, KnownSize);
  const auto* Bytes = static_cast<const unsigned char*>(Dest);
  TBytes Out(Bytes, Bytes + DestSize);
  DeAllocMem(Dest);
  return Out;
}

// Returns 0 when nothing was thrown, so a call that wrongly succeeds shows up as a mismatch with
// the expected code. Other exception types are not caught and fail the test by themselves.
template <typename TCall>
int EngineErrorOf(TCall Call) {
  try {
    Call();
  } catch (const EVORLEXEngineError& E) {
    return E.ErrorCode;
  }
  return 0;
}

TEST(CompressionTest, OurStreamsInflateWithStockZlib) {
  for (std::size_t Size : {std::size_t(0), std::size_t(1), std::size_t(512), std::size_t(65536),
                           std::size_t(300000)}) {
    const TBytes Source = Sample(Size);
    for (int Level = 0; Level <= 9; ++Level) {
      void* Dest = nullptr;
      int DestSize = 0;
      Compress(Source.data(), int(Source.size()), std::uint8_t(Level), Dest, DestSize);
      // Holds for the empty payload too, since a zlib stream always carries a header and a
      // trailer.
      ASSERT_GT(DestSize, 0);
      EXPECT_EQ(StockUncompress(Dest, DestSize, Size), Source) << Size << " at " << Level;
      DeAllocMem(Dest);
    }
  }
}

TEST(CompressionTest, StockStreamsInflateWithOurs) {
  for (std::size_t Size :
       {std::size_t(0), std::size_t(7), std::size_t(4096), std::size_t(200000)}) {
    const TBytes Source = Sample(Size, 7);
    for (int Level : {0, 1, 6, 9}) {
      const TBytes Stream = StockCompress(Source, Level);
      // The bound equals the payload size here, so it is inclusive; the next line repeats the call
      // with a bound far above it.
      EXPECT_EQ(OurDecompress(Stream, int(Size)), Source) << Size << " at " << Level;
      EXPECT_EQ(OurDecompress(Stream, 1 << 30), Source) << Size << " at " << Level;
    }
  }
}

TEST(CompressionTest, OutputBoundIsEnforced) {
  const TBytes Source = Sample(100000, 3);
  const TBytes Stream = StockCompress(Source, 6);
  EXPECT_EQ(OurDecompress(Stream, 100000).size(), 100000u);
  // 99999 is one byte short of the payload, the closest bound that must still be refused; 0 is the
  // extreme.
  for (int Max : {99999, 65536, 4096, 1, 0}) {
    EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Stream, Max); }), VORLEX_UNCOMPRESS) << Max;
  }
  // A stream of 64 MiB of zeros is a few dozen KiB; it must be refused
  // against a small bound rather than inflated.
  const TBytes Bomb = StockCompress(TBytes(64u << 20, 0), 9);
  ASSERT_LT(Bomb.size(), 100000u);
  EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Bomb, 1 << 20); }), VORLEX_UNCOMPRESS);
  // The empty stream fits any bound.
  void* Dest = reinterpret_cast<void*>(1);
  // Both outputs start at values that a correct call cannot leave behind, so the null and the 0
  // checked below prove that Decompress set them.
  int DestSize = -1;
  const TBytes Empty = StockCompress({}, 6);
  Decompress(Empty.data(), int(Empty.size()), Dest, DestSize, 0);
  EXPECT_EQ(Dest, nullptr);
  EXPECT_EQ(DestSize, 0);
}

TEST(CompressionTest, AKnownSizeRightOrWrongGivesTheSameBytesWithinTheBound) {
  for (std::size_t Size : {std::size_t(1), std::size_t(4096), std::size_t(100000)}) {
    const TBytes Source = Sample(Size, 11);
    const TBytes Stream = StockCompress(Source, 6);
    const int Exact = int(Size);
    // For a size of 4096 the hints are 4096, 1, 2049, 4097 and 12288: exact, far too small, about
    // half, one over and triple.
    for (int Known : {Exact, 1, Exact / 2 + 1, Exact + 1, Exact * 3}) {
      SCOPED_TRACE(Known);
      EXPECT_EQ(OurDecompress(Stream, Exact, Known), Source);
      EXPECT_EQ(OurDecompress(Stream, 1 << 30, Known), Source);
      // The bound holds whatever size the caller believes in.
      EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Stream, Exact - 1, Known); }), VORLEX_UNCOMPRESS);
      // A stream cut short fails even when the buffer is exactly full.
      const TBytes Cut(Stream.begin(), Stream.end() - 1);
      // The missing byte is the last one of the Adler-32 trailer, so the whole payload can be
      // decoded and only the unfinished checksum reveals the cut.
      EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Cut, 1 << 30, Known); }), VORLEX_UNCOMPRESS);
    }
  }
}

TEST(CompressionTest, DamagedInputFailsWithTheEngineError) {
  const TBytes Source = Sample(3000, 5);
  const TBytes Stream = StockCompress(Source, 6);
  // Runs over each proper prefix, the empty one included; the full stream is left out because it
  // would succeed.
  for (std::size_t Length = 0; Length < Stream.size(); ++Length) {
    const TBytes Truncated(Stream.begin(), Stream.begin() + std::ptrdiff_t(Length));
    ASSERT_EQ(EngineErrorOf([&] { OurDecompress(Truncated, 1 << 20); }), VORLEX_UNCOMPRESS)
        << "truncated to " << Length;
  }
  for (std::size_t At = 0; At < Stream.size(); At += 7) {
    // A new copy for each position keeps the damage to one byte. The XOR mask is not zero, so that
    // byte really changes.
    TBytes Damaged = Stream;
    Damaged[At] ^= 0x5A;
    // Any single damaged byte is caught by the header check, the deflate
    // decoder or the Adler-32 trailer.
    EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Damaged, 1 << 20); }), VORLEX_UNCOMPRESS)
        << "byte " << At;
  }
  // The first two bytes, "th", are 0x7468 or 29800, which leaves 9 when divided by 31, so the text
  // already fails the zlib header check.
  const std::string NotZlib = "this is no zlib stream";
  const TBytes Plain(NotZlib.begin(), NotZlib.end());
  EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Plain, 1 << 20); }), VORLEX_UNCOMPRESS);
  EXPECT_EQ(EngineErrorOf([&] {
              void* Dest;
              int DestSize;
              Decompress(nullptr, -1, Dest, DestSize, 100);
            }),
            VORLEX_UNCOMPRESS);
}

TEST(CompressionTest, BadArgumentsFailWithTheCompressError) {
  const TBytes Source = Sample(100);
  void* Dest = nullptr;
  int DestSize = 0;
  // Level 10 is one past the highest valid level; the second call has a valid level but a negative
  // size.
  EXPECT_EQ(EngineErrorOf([&] { Compress(Source.data(), 100, 10, Dest, DestSize); }),
            VORLEX_COMPRESS);
  EXPECT_EQ(EngineErrorOf([&] { Compress(Source.data(), -1, 6, Dest, DestSize); }),
            VORLEX_COMPRESS);
  EXPECT_EQ(Dest, nullptr);
}

TEST(CompressionTest, LevelZeroStillMakesAValidStream) {
  const TBytes Source = Sample(1000);
  void* Dest = nullptr;
  int DestSize = 0;
  Compress(Source.data(), 1000, 0, Dest, DestSize);
  // Stored data can only grow: 1000 bytes plus a 2-byte header, at least 5 bytes of block header
  // and a 4-byte trailer make at least 1011.
  EXPECT_GT(DestSize, 1000) << "stored, not compressed";
  const auto* Bytes = static_cast<const unsigned char*>(Dest);
  // The format requires the first two bytes, read high byte first, to be a multiple of 31; 0x78
  // 0x01, for example, is 30721 = 31 * 991.
  EXPECT_EQ((Bytes[0] * 256 + Bytes[1]) % 31, 0) << "zlib header check";
  EXPECT_EQ(OurDecompress(TBytes(Bytes, Bytes + DestSize), 1000), Source);
  DeAllocMem(Dest);
}

// The payloads a connection's kept compressor sees, small frames and large.
std::vector<TBytes> KeptPayloads() {
  // Random bytes leave deflate nothing to shorten, so this payload covers output slightly larger
  // than its input.
  TBytes Incompressible(100 * 1024);
  std::mt19937 Random(23);
  for (unsigned char& Byte : Incompressible) Byte = static_cast<unsigned char>(Random());
  return {{}, {42}, Sample(1024, 2), Incompressible, Sample(1 << 20, 3)};
}

// Levels 1 to 9 upwards, then jumping between the ends, so that each level
// follows streams of lower and of higher ones (9 then 1 among them).
const int KeptLevels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 9, 2, 8, 3, 7, 4, 6, 5, 1};

TEST(KeptCompressorTest, EveryStreamIsTheOneFreshZlibMakesAtThatLevel) {
  const std::vector<TBytes> Payloads = KeptPayloads();
  // Caches the stock streams by payload index and level, as the levels in KeptLevels come up more
  // than once.
  std::map<std::pair<std::size_t, int>, TBytes> Fresh;
  TCompressor Kept;
  TDecompressor Inflater;
  for (int Level : KeptLevels) {
    for (std::size_t Index = 0; Index < Payloads.size(); ++Index) {
      const TBytes& Payload = Payloads[Index];
      SCOPED_TRACE(::testing::Message() << Payload.size() << " bytes at " << Level);
      TBytes& Expected = Fresh[{Index, Level}];
      // A finished stream is never empty, so an empty entry means that it has not been computed
      // yet.
      if (Expected.empty()) Expected = StockCompress(Payload, Level);
      const std::span<const std::uint8_t> Stream =
          Kept.Compress(Payload.data(), int(Payload.size()), std::uint8_t(Level));
      ASSERT_EQ(TBytes(Stream.begin(), Stream.end()), Expected);
      // And the kept inflater gives the payload back, as fresh zlib does.
      const std::span<const std::uint8_t> Plain =
          Inflater.Decompress(Stream.data(), int(Stream.size()), 1 << 21);
      // The 2 MiB bound is twice the largest payload, so it cannot be what makes this step fail.
      ASSERT_EQ(TBytes(Plain.begin(), Plain.end()), Payload);
      // Trimming comes after both spans have been compared. The next round then shows that a
      // trimmed object still produces the right bytes.
      Kept.Trim(65536);
      Inflater.Trim(65536);
    }
  }
  // Level 0 (stored) and back: the same as the one-shot function.
  for (int Level : {0, 6, 0, 1}) {
    const TBytes& Payload = Payloads[2];
    const std::span<const std::uint8_t> Stream =
        Kept.Compress(Payload.data(), int(Payload.size()), std::uint8_t(Level));
    EXPECT_EQ(TBytes(Stream.begin(), Stream.end()), StockCompress(Payload, Level)) << Level;
  }
}

TEST(KeptCompressorTest, FailuresRaiseTheEngineErrorsAndLeaveThemUsable) {
  const TBytes Source = Sample(5000, 4);
  const TBytes Stream = StockCompress(Source, 6);
  TCompressor Kept;
  TDecompressor Inflater;
  EXPECT_EQ(EngineErrorOf([&] { Kept.Compress(Source.data(), 100, 10); }), VORLEX_COMPRESS);
  EXPECT_EQ(EngineErrorOf([&] { Kept.Compress(Source.data(), -1, 6); }), VORLEX_COMPRESS);
  // The same object has just refused two calls, so matching the stock stream shows that neither
  // left anything behind in it.
  const std::span<const std::uint8_t> Packed = Kept.Compress(Source.data(), 5000, 6);
  EXPECT_EQ(TBytes(Packed.begin(), Packed.end()), Stream);

  // A bound too small, a stream cut short, a damaged one: each refused, and
  // a kept output larger than the bound never lets more through.
  ASSERT_EQ(Inflater.Decompress(Stream.data(), int(Stream.size()), 5000).size(), 5000u);
  EXPECT_EQ(EngineErrorOf([&] { Inflater.Decompress(Stream.data(), int(Stream.size()), 4999); }),
            VORLEX_UNCOMPRESS);
  EXPECT_EQ(
      EngineErrorOf([&] { Inflater.Decompress(Stream.data(), int(Stream.size()) - 1, 1 << 20); }),
      VORLEX_UNCOMPRESS);
  TBytes Damaged = Stream;
  Damaged[Damaged.size() / 2] ^= 0x5A;
  EXPECT_EQ(
      EngineErrorOf([&] { Inflater.Decompress(Damaged.data(), int(Damaged.size()), 1 << 20); }),
      VORLEX_UNCOMPRESS);
  // Succeeds after three refusals on the same inflater, and with a size hint of 100 for a payload
  // of 5000 bytes.
  const std::span<const std::uint8_t> Plain =
      Inflater.Decompress(Stream.data(), int(Stream.size()), 5000, 100);
  EXPECT_EQ(TBytes(Plain.begin(), Plain.end()), Source);
  // The empty stream fits a bound of 0.
  const TBytes Empty = StockCompress({}, 6);
  EXPECT_TRUE(Inflater.Decompress(Empty.data(), int(Empty.size()), 0).empty());
  // Released, they start anew on the next call.
  Kept.Release();
  Inflater.Release();
  const std::span<const std::uint8_t> Again = Kept.Compress(Source.data(), 5000, 1);
  EXPECT_EQ(TBytes(Again.begin(), Again.end()), StockCompress(Source, 1));
  EXPECT_EQ(Inflater.Decompress(Again.data(), int(Again.size()), 5000).size(), 5000u);
}

// Replacement compressor: reverses the bytes; can be told to fail after it
// has allocated its output, or to produce more than asked for.
enum class TMode { Normal, ThrowAfterAlloc, Oversize };
// The callbacks are plain functions without access to the fixture, so the tests steer and count
// them through these two globals, which SetUp resets.
TMode Mode = TMode::Normal;
int Calls = 0;

// Reversing twice restores the input, so this one function serves as both compressor and
// decompressor.
bool Reverse(const void* Source, int SourceSize, void*& Dest, int& DestSize) {
  ++Calls;
  DestSize = Mode == TMode::Oversize ? SourceSize * 2 : SourceSize;
  // The output comes from AllocMem because the receiving side releases it with DeAllocMem.
  Dest = AllocMem(std::size_t(DestSize));
  const auto* In = static_cast<const unsigned char*>(Source);
  auto* Out = static_cast<unsigned char*>(Dest);
  for (int i = 0; i < SourceSize; ++i) Out[i] = In[SourceSize - 1 - i];
  // Dest is already set at this point, so the engine is left holding an allocated block when the
  // exception reaches it.
  if (Mode == TMode::ThrowAfterAlloc) throw std::runtime_error("compressor");
  return true;
}
bool ToyCompress(std::intptr_t, const void* Source, int SourceSize, std::uint8_t, void*& Dest,
                 int& DestSize) {
  return Reverse(Source, SourceSize, Dest, DestSize);
}
bool ToyDecompress(std::intptr_t, const void* Source, int SourceSize, void*& Dest, int& DestSize) {
  return Reverse(Source, SourceSize, Dest, DestSize);
}

class ReplacementCompressorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mode = TMode::Normal;
    Calls = 0;
    DataEngine().SetCompressCallback(1, ToyCompress);
    DataEngine().SetDecompressCallback(1, ToyDecompress);
  }
  // Runs even after a failed assertion, so a broken test here cannot leave the callbacks in place
  // for later ones.
  void TearDown() override {
    DataEngine().SetCompressCallback(0, nullptr);
    DataEngine().SetDecompressCallback(0, nullptr);
  }
};

TEST_F(ReplacementCompressorTest, CallbacksReplaceZlib) {
  const TBytes Source = {1, 2, 3, 4};
  void* Dest = nullptr;
  int DestSize = 0;
  Compress(Source.data(), 4, 6, Dest, DestSize);
  ASSERT_EQ(DestSize, 4);
  EXPECT_EQ(static_cast<unsigned char*>(Dest)[0], 4);
  const TBytes Packed(static_cast<unsigned char*>(Dest), static_cast<unsigned char*>(Dest) + 4);
  DeAllocMem(Dest);
  EXPECT_EQ(OurDecompress(Packed, 4), Source);
  // One call for Compress and one for OurDecompress; the kept pair below brings the count to 4.
  EXPECT_EQ(Calls, 2);

  // Kept compressors go to the callbacks as well while they are set.
  TCompressor Kept;
  TDecompressor Inflater;
  const std::span<const std::uint8_t> Reversed = Kept.Compress(Source.data(), 4, 6);
  EXPECT_EQ(TBytes(Reversed.begin(), Reversed.end()), TBytes({4, 3, 2, 1}));
  const std::span<const std::uint8_t> Back = Inflater.Decompress(Reversed.data(), 4, 4);
  EXPECT_EQ(TBytes(Back.begin(), Back.end()), Source);
  EXPECT_EQ(Calls, 4);
}

TEST_F(ReplacementCompressorTest, FailuresMapToTheEngineErrorsAndFreeTheOutput) {
  const TBytes Source(64, 9);
  void* Dest = nullptr;
  int DestSize = 0;
  Mode = TMode::ThrowAfterAlloc;
  // The callback throws std::runtime_error, which EngineErrorOf does not catch, so this passes
  // only if the engine translates it.
  EXPECT_EQ(EngineErrorOf([&] { Compress(Source.data(), 64, 6, Dest, DestSize); }),
            VORLEX_COMPRESS);
  EXPECT_EQ(Dest, nullptr);
  EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Source, 64); }), VORLEX_UNCOMPRESS);
  TCompressor Kept;
  EXPECT_EQ(EngineErrorOf([&] { Kept.Compress(Source.data(), 64, 6); }), VORLEX_COMPRESS);
  Mode = TMode::Oversize;
  // Oversize turns 64 bytes into 128, above the bound of 100. The last check allows 128 and
  // passes, so it is the bound that decides, not the growth.
  EXPECT_EQ(EngineErrorOf([&] { OurDecompress(Source, 100); }), VORLEX_UNCOMPRESS);
  TDecompressor Inflater;
  EXPECT_EQ(EngineErrorOf([&] { Inflater.Decompress(Source.data(), 64, 100); }), VORLEX_UNCOMPRESS);
  EXPECT_EQ(OurDecompress(Source, 128).size(), 128u);
}

}  // namespace
}  // namespace vorlex
