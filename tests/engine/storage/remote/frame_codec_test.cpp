/*
 * Builds frames with TFramePacker, checks their bytes by position and reads them back with
 * TFrameUnpacker. A frame starts with 16 bytes of signature, 4 of total size, 1 for the
 * compression, 2 for the code and 4 for the payload size; the payload follows at byte 27 and zero
 * to seven bytes pad the whole to a multiple of 8. Each item in the payload has its 4-byte length
 * in front. Packing runs BeginPack, items, EndPack; reading runs Prepare, a copy into its buffer,
 * BeginUnpack, then the items in the order they were packed.
 */
#include "engine/storage/remote/frame_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"

namespace vorlex::testing {
namespace {

// Gives each test a new engine and a cipher made from a fixed key, so enciphered frames come out
// the same on every run. The cipher is freed before the engine is torn down.
class FrameCodecTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    const TMD5Digest Key = MD5String("quibmarzent");
    CryptoInit(Key.data(), static_cast<int>(Key.size()), Cipher, CipherSize);
  }
  void TearDown() override {
    // CipherSize starts at 0, so nothing is freed if SetUp ended before CryptoInit filled the two
    // fields.
    if (CipherSize > 0) DeAllocMem(Cipher);
    TFreshEngineTest::TearDown();
  }

  // A finished frame of one item of ItemSize bytes.
  std::vector<std::uint8_t> Frame(std::uint32_t ItemSize, const TEndPackOptions& Options,
                                  std::uint8_t Fill = 'a') {
    TFramePacker Packer;
    Packer.BeginPack();
    // UINT32_MAX asks for a frame without any item. A size of 0 is something else: it packs an
    // empty item, which still takes 4 bytes for its length.
    if (ItemSize != UINT32_MAX) {
      const std::string Item(ItemSize, static_cast<char>(Fill));
      Packer.PackText(Item);
    }
    Packer.EndPack(Options);
    return {Packer.Data(), Packer.Data() + Packer.Total()};
  }

  // Opens Bytes as a received frame.
  TUnpackStatus Open(TFrameUnpacker& Reader, const std::vector<std::uint8_t>& Bytes,
                     std::uint32_t Limit = 1u << 20, void* Key = nullptr) {
    // Prepare hands out room for the whole frame, and the bytes must be in it before BeginUnpack
    // looks at them. The same Reader can be opened again for another frame.
    std::memcpy(Reader.Prepare(static_cast<std::uint32_t>(Bytes.size())), Bytes.data(),
                Bytes.size());
    return Reader.BeginUnpack(Key, Limit);
  }

  // Copied byte by byte because the fields are not aligned; the payload size, for one, starts at
  // byte 23.
  static std::uint32_t U32At(const std::vector<std::uint8_t>& Bytes, std::size_t At) {
    std::uint32_t Value;
    std::memcpy(&Value, Bytes.data() + At, sizeof Value);
    return Value;
  }

  // Passed to packer and reader alike for an enciphered frame; a null pointer in its place means
  // plain.
  void* Cipher = nullptr;
  int CipherSize = 0;
};

TEST_F(FrameCodecTest, AnEmptyRequestIsThirtyTwoBytesAndOnlyWholeBlocksAreEnciphered) {
  const auto Plain = Frame(UINT32_MAX, {.Code = 50});
  // The 27 header bytes with no payload are rounded up to the next multiple of 8: (27 + 0 + 7) / 8
  // * 8 = 32.
  ASSERT_EQ(Plain.size(), 32u);
  const TMD5Digest& Signature = DataEngine().FileSettings().SignatureDigest;
  EXPECT_TRUE(std::equal(Signature.begin(), Signature.end(), Plain.begin()));
  EXPECT_EQ(U32At(Plain, 16), 32u);
  EXPECT_EQ(Plain[20], 0);
  // The code is stored low byte first, in two bytes that follow the compression byte.
  EXPECT_EQ(Plain[21] | (Plain[22] << 8), 50);
  EXPECT_EQ(U32At(Plain, 23), 0u);

  const auto Enciphered = Frame(UINT32_MAX, {.Code = 50, .Cipher = Cipher});
  ASSERT_EQ(Enciphered.size(), 32u);
  // Signature and total stay readable, since a receiver needs the total before it can fetch and
  // decipher the rest.
  EXPECT_TRUE(std::equal(Plain.begin(), Plain.begin() + 20, Enciphered.begin()));
  EXPECT_FALSE(std::equal(Plain.begin() + 20, Plain.begin() + 28, Enciphered.begin() + 20));
  // Enciphering starts at byte 20 and leaves 12 bytes of this frame. One block of 8 fits, bytes 20
  // to 27; the last 4 are less than a block and stay as they are.
  EXPECT_TRUE(std::equal(Plain.begin() + 28, Plain.end(), Enciphered.begin() + 28));

  TFrameUnpacker Reader;
  ASSERT_EQ(Open(Reader, Enciphered, 1u << 20, Cipher), TUnpackStatus::Ok);
  EXPECT_EQ(Reader.Code(), 50);
  EXPECT_EQ(Reader.RemainingReplySize(), 0u);
}

TEST_F(FrameCodecTest, SmallPayloadsAreCompressedLessAgainstPeersThatKnowReducedLevels) {
  struct TCase {
    std::uint32_t PayloadSize;
    bool ReduceSmall;
    std::uint8_t Code;
    bool Compressed;
  };
  // Where the level used differs from the configured one, the code byte holds both, configured
  // level first: 60 is level 6 configured and nothing deflated, 61 is level 6 configured and level
  // 1 used. A plain 6 means the configured level was used, which without ReduceSmall happens even
  // for 10 bytes.
  const TCase Cases[] = {
      {10, true, 60, false}, {500, true, 61, true}, {5000, true, 6, true},
      {10, false, 6, true},  {500, false, 6, true}, {5000, false, 6, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << Case.PayloadSize << (Case.ReduceSmall ? " 4.25" : " 4.10"));
    // The item's length field takes 4 bytes of the payload, so a payload of 10 holds an item of 6.
    const std::uint32_t ItemSize = Case.PayloadSize - 4;
    const auto Bytes =
        Frame(ItemSize, {.Code = 60, .Compression = 6, .ReduceSmall = Case.ReduceSmall}, 'x');
    EXPECT_EQ(Bytes[20], Case.Code);
    const std::uint32_t PayloadSize = U32At(Bytes, 23);
    // The size field counts the payload as sent, after compression, and leaves out the padding.
    // For 10 uncompressed bytes the frame has (27 + 10 + 7) / 8 * 8 = 40.
    EXPECT_EQ(Bytes.size(), (27 + PayloadSize + 7) / 8 * 8);
    // The spare 64 bytes let a stream that is too long inflate completely, so that it shows up as
    // a wrong size below.
    std::vector<std::uint8_t> Payload(Case.PayloadSize + 64);
    if (Case.Compressed) {
      uLongf Length = Payload.size();
      // Inflated with zlib directly, without the reader, so packer and reader cannot agree on a
      // mistake of their own.
      ASSERT_EQ(::uncompress(Payload.data(), &Length, Bytes.data() + 27, PayloadSize), Z_OK);
      Payload.resize(Length);
    } else {
      Payload.assign(Bytes.begin() + 27, Bytes.begin() + 27 + PayloadSize);
    }
    ASSERT_EQ(Payload.size(), Case.PayloadSize);
    EXPECT_EQ(U32At(Payload, 0), ItemSize);
    EXPECT_EQ(std::string(Payload.begin() + 4, Payload.end()), std::string(ItemSize, 'x'));

    TFrameUnpacker Reader;
    ASSERT_EQ(Open(Reader, Bytes), TUnpackStatus::Ok);
    const std::uint8_t* Item = nullptr;
    EXPECT_EQ(Reader.UnpackView(Item), ItemSize);
  }
}

// A connection keeps one compressor and one decompressor for all its
// frames. Whatever frames came before, each is byte for byte the frame a
// packer without one makes, with the code byte the level rules give and,
// as payload, zlib's own stream of the items at the level deflated (the
// configured one where a server answers so), and it reads back through the
// kept decompressor.
TEST_F(FrameCodecTest, AKeptCompressorMakesTheFramesAFreshOneMakes) {
  struct TCase {
    std::uint32_t PayloadSize;
    std::uint8_t Configured;
    bool ReduceSmall;
    bool DeflateAtConfigured;
    std::uint8_t Code;
    std::uint8_t Deflated;  // the level of the payload's stream; 0: none
  };
  // DeflateAtConfigured changes the stream but not the code byte: 500 bytes at level 6 give 61
  // either way, deflated at level 1 without it and at 6 with it. It does not bring compression to
  // a payload of 16 bytes, which stays as it is. The sizes 16 and 17 lie on either side of that
  // limit.
  const TCase Cases[] = {
      {10, 6, true, false, 60, 0},    {500, 6, true, false, 61, 1}, {5000, 6, true, false, 6, 6},
      {500, 6, true, true, 61, 6},    {16, 1, true, true, 10, 0},   {17, 9, true, true, 91, 9},
      {17, 9, true, false, 91, 1},    {1024, 1, true, false, 1, 1}, {1025, 3, true, true, 3, 3},
      {10, 9, false, false, 9, 9},    {2000, 9, false, true, 9, 9}, {300000, 6, true, true, 6, 6},
      {300000, 1, true, false, 1, 1}, {5000, 0, true, false, 0, 0},
  };
  // Both live through all the runs below, so anything one frame leaves behind in them would show
  // in a later one.
  TCompressor Kept;
  TDecompressor Inflater;
  auto Run = [&](const TCase& Case, bool Enciphered) {
    SCOPED_TRACE(::testing::Message() << Case.PayloadSize << " bytes at " << int(Case.Configured)
                                      << (Enciphered ? ", enciphered" : ""));
    std::string Item;
    // Seeded with the size, so a given size has the same item in both passes.
    std::mt19937 Random(Case.PayloadSize);
    // Mostly repeated text with single random bytes strewn in, which compresses well but not to
    // almost nothing. The last piece may run over, so the item is cut to its exact size
    // afterwards.
    while (Item.size() < Case.PayloadSize - 4)
      Item += Random() % 4 == 0 ? std::string(1, char(Random())) : "entry 12:30 ";
    Item.resize(Case.PayloadSize - 4);
    auto Pack = [&](TCompressor* Compressor) {
      TFramePacker Packer;
      Packer.BeginPack();
      Packer.PackText(Item);
      Packer.EndPack({.Code = 230,
                      .Compression = Case.Configured,
                      .ReduceSmall = Case.ReduceSmall,
                      .DeflateAtConfigured = Case.DeflateAtConfigured,
                      .Cipher = Enciphered ? Cipher : nullptr,
                      .Compressor = Compressor});
      return std::vector<std::uint8_t>(Packer.Data(), Packer.Data() + Packer.Total());
    };
    const std::vector<std::uint8_t> Bytes = Pack(&Kept);
    ASSERT_EQ(Bytes, Pack(nullptr));
    // From byte 20 on an enciphered frame cannot be read directly. Such frames are covered by the
    // comparison above and by reading them back below.
    if (!Enciphered) {
      EXPECT_EQ(Bytes[20], Case.Code);
      std::vector<std::uint8_t> Items(4 + Item.size());
      const auto Length = static_cast<std::uint32_t>(Item.size());
      std::memcpy(Items.data(), &Length, 4);
      std::memcpy(Items.data() + 4, Item.data(), Item.size());
      std::vector<std::uint8_t> Expected = Items;
      if (Case.Deflated != 0) {
        // compressBound gives the room compress2 may need at worst; the call then sets Size to the
        // length it really wrote.
        uLongf Size = compressBound(Items.size());
        Expected.resize(Size);
        ASSERT_EQ(compress2(Expected.data(), &Size, Items.data(), Items.size(), Case.Deflated),
                  Z_OK);
        Expected.resize(Size);
      }
      const std::uint32_t PayloadSize = U32At(Bytes, 23);
      ASSERT_EQ(Bytes.size(), (27 + PayloadSize + 7) / 8 * 8);
      // Equal bytes, not just equal contents after inflating, which is what ties the stream to the
      // level in Case.Deflated.
      EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), Bytes.begin() + 27,
                             Bytes.begin() + 27 + PayloadSize));
    }
    TFrameUnpacker Reader;
    std::memcpy(Reader.Prepare(static_cast<std::uint32_t>(Bytes.size())), Bytes.data(),
                Bytes.size());
    ASSERT_EQ(Reader.BeginUnpack(Enciphered ? Cipher : nullptr, 1u << 20, &Inflater),
              TUnpackStatus::Ok);
    EXPECT_EQ(Reader.Code(), 230);
    const std::uint8_t* Read = nullptr;
    ASSERT_EQ(Reader.UnpackView(Read), Item.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Read), Item.size()), Item);
  };
  for (const TCase& Case : Cases) Run(Case, false);
  // The second pass goes backwards, so the kept objects meet sizes and levels in another sequence
  // than in the first.
  for (auto Case = std::rbegin(Cases); Case != std::rend(Cases); ++Case) Run(*Case, true);
}

// Sizes in a frame come from the other end of the connection, so each must be checked before it
// decides how much memory is taken or how far the reader goes.
TEST_F(FrameCodecTest, APeersSizesAreCheckedBeforeAnythingIsAllocated) {
  EXPECT_FALSE(ValidFrameTotal(0, 1u << 20));
  EXPECT_FALSE(ValidFrameTotal(31, 1u << 20));
  // 36 is large enough and under the limit but no multiple of 8, so no frame can have it. The same
  // goes for 0xFFFFFFFF, which even the highest limit does not let in.
  EXPECT_FALSE(ValidFrameTotal(36, 1u << 20));
  EXPECT_FALSE(ValidFrameTotal(0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_FALSE(ValidFrameTotal((1u << 20) + 8, 1u << 20));
  EXPECT_TRUE(ValidFrameTotal(32, 1u << 20));

  // A payload size beyond the frame, and a code naming a level over 9.
  auto Bytes = Frame(8, {.Code = 0});
  // An 8-byte item gives a payload of 12 and a frame of 40 bytes. 40 - 26 = 14 is one more than
  // the 13 bytes that follow the header.
  const std::uint32_t Beyond = static_cast<std::uint32_t>(Bytes.size()) - 26;
  std::memcpy(Bytes.data() + 23, &Beyond, 4);
  TFrameUnpacker Reader;
  EXPECT_EQ(Open(Reader, Bytes), TUnpackStatus::BadFrame);
  Bytes = Frame(8, {.Code = 0});
  Bytes[20] = 100;
  EXPECT_EQ(Open(Reader, Bytes), TUnpackStatus::BadFrame);

  // A bomb: a small frame that inflates beyond the limit.
  Bytes = Frame(4u << 20, {.Code = 0, .Compression = 9}, 0);
  ASSERT_LT(Bytes.size(), 64u << 10);
  EXPECT_EQ(Open(Reader, Bytes, 1u << 20), TUnpackStatus::Undecompressible);
  // The refusal must come before the output is allocated: the reader's buffer stays no larger than
  // the small frame's bound, far from the 4 MiB the payload would fill.
  EXPECT_LE(Reader.Buffer().Size(), 64u << 10);
  // The same bytes pass under a limit of 8 MiB, so the limit alone caused the refusal.
  EXPECT_EQ(Open(Reader, Bytes, 8u << 20), TUnpackStatus::Ok);
}

TEST_F(FrameCodecTest, AnItemPastThePayloadOrTooLongForItsDestinationIsRefused) {
  TFramePacker Packer;
  Packer.BeginPack();
  Packer.PackValue<std::uint16_t>(7);
  Packer.PackText("abcdef");
  Packer.EndPack({});
  std::vector<std::uint8_t> Bytes(Packer.Data(), Packer.Data() + Packer.Total());
  TFrameUnpacker Reader;
  ASSERT_EQ(Open(Reader, Bytes), TUnpackStatus::Ok);
  std::uint8_t Small[4];
  EXPECT_EQ(Reader.UnpackValue<std::uint16_t>(), 7);
  // The item has 6 bytes and the destination 4. The error must come before anything is copied and
  // before the reader moves on.
  EXPECT_EQ(ErrorCodeOf([&] { Reader.Unpack(Small, sizeof Small); }), VORLEX_UNCOMPRESS);
  // The refused item is still there for a destination that fits.
  EXPECT_EQ(Reader.UnpackText(), "abcdef");
  EXPECT_EQ(ErrorCodeOf([&] { Reader.SkipUnpack(); }), VORLEX_UNCOMPRESS);

  // An item length that runs into the padding.
  const std::uint32_t Long = 9;
  // The first item takes 4 + 2 bytes, so the length of the second is at 27 + 6. Its 6 bytes end
  // the 16-byte payload, and 5 bytes of padding follow. A length of 9 ends 3 bytes into that
  // padding, still inside the frame, so a check against the frame's size would miss it.
  std::memcpy(Bytes.data() + 27 + 6, &Long, 4);
  ASSERT_EQ(Open(Reader, Bytes), TUnpackStatus::Ok);
  Reader.SkipUnpack();
  EXPECT_EQ(ErrorCodeOf([&] { Reader.SkipUnpack(); }), VORLEX_UNCOMPRESS);
}

// Random damage to valid frames, plain, compressed and enciphered: the
// reader answers a status or raises 15002, and never reads outside the frame
// (the sanitizers watch) nor holds more than the limit.
TEST_F(FrameCodecTest, DamagedFramesNeverTakeTheReaderOutsideItsFrame) {
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 Random(74);
  const std::uint32_t Limit = 1u << 20;
  for (int Round = 0; Round < 3000; ++Round) {
    TFramePacker Packer;
    Packer.BeginPack();
    const int Items = static_cast<int>(Random() % 5);
    for (int I = 0; I < Items; ++I) {
      std::string Item(Random() % 300, '\0');
      // Only four byte values occur, so the items compress well and damage often lands in a
      // deflated stream.
      for (char& C : Item) C = static_cast<char>(Random() % 4);
      Packer.PackText(Item);
    }
    const bool Enciphered = Random() % 3 == 0;
    Packer.EndPack({.Code = 0,
                    .Compression = static_cast<std::uint8_t>(Random() % 10),
                    .ReduceSmall = Random() % 2 == 0,
                    .Cipher = Enciphered ? Cipher : nullptr});
    std::vector<std::uint8_t> Bytes(Packer.Data(), Packer.Data() + Packer.Total());
    const int Damage = 1 + static_cast<int>(Random() % 4);
    for (int D = 0; D < Damage; ++D) {
      // Damage starts at byte 20. Signature and total stay whole, so the rounds get past them to
      // the compression byte, the sizes and the payload.
      Bytes[20 + Random() % (Bytes.size() - 20)] = static_cast<std::uint8_t>(Random());
    }
    TFrameUnpacker Reader;
    // Any status other than Ok is a proper answer to a damaged frame; the round ends there.
    if (Open(Reader, Bytes, Limit, Enciphered ? Cipher : nullptr) != TUnpackStatus::Ok) continue;
    EXPECT_LE(Reader.Buffer().Size(), Limit);
    try {
      std::uint8_t Destination[64];
      // Copying into 64 bytes and skipping take turns, so both ways of reading meet damaged
      // lengths. Items can have up to 299 bytes, so the copy also meets some that do not fit.
      for (int I = 0; I < 8 && Reader.RemainingReplySize() > 0; ++I) {
        if (I % 2 == 0) {
          Reader.Unpack(Destination, sizeof Destination);
        } else {
          Reader.SkipUnpack();
        }
      }
    } catch (const EVORLEXEngineError& E) {
      EXPECT_EQ(E.ErrorCode, VORLEX_UNCOMPRESS);
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
