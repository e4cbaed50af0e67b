/*
 * Checks the items in which a parameter block travels: a 2-byte count, all field definitions, then
 * the slots in order, with the bytes of a BLOB right behind its slot. Item and DefinitionItem
 * spell these out by hand, and Payload returns what PackParameters really wrote, so the two can be
 * compared byte for byte. UnpackRaw goes the other way and puts any bytes into a frame, which lets
 * the tests hand UnpackParameters blocks that no packer would produce.
 */
#include "engine/storage/remote/parameter_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/remote/frame_codec.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"

namespace vorlex::testing {
namespace {

// Offset keeps its default here; adding the definition to a block gives it its place among the
// slots.
TFieldDefinition Definition(std::uint8_t DataType, std::uint16_t PhysicalSize,
                            const std::string& Name) {
  TFieldDefinition D;
  D.Name = Name;
  D.DataType = DataType;
  D.Size = PhysicalSize;
  D.PhysicalSize = PhysicalSize;
  return D;
}

// Repeats by hand what the packer puts into a payload for one item: a 4-byte length, then the
// bytes.
std::string Item(const std::string& Bytes) {
  const auto Length = static_cast<std::uint32_t>(Bytes.size());
  return std::string(reinterpret_cast<const char*>(&Length), 4) + Bytes;
}

std::string DefinitionItem(const TFieldDefinition& D) {
  TFieldDefinitionImage Image{};
  WriteFieldDefinition(D, Image.data());
  return Item(std::string(reinterpret_cast<const char*>(Image.data()), Image.size()));
}

// The payload of a frame of the items Pack writes.
std::string Payload(const std::function<void(TFramePacker&)>& Pack) {
  TFramePacker Packer;
  Packer.BeginPack();
  Pack(Packer);
  Packer.EndPack({.Code = 1251});
  // Starts behind the header and takes PayloadSize bytes, so the padding at the end is left out.
  // No compression is asked for, so the items can be compared as they are.
  return std::string(reinterpret_cast<const char*>(Packer.Data()) + FrameHeaderSize,
                     Packer.PayloadSize());
}

// Reads a block from a frame whose items are the raw bytes given.
void UnpackRaw(const std::string& Items, TParameterBlock& Block) {
  TFramePacker Packer;
  Packer.BeginPack();
  Packer.EndPack({.Code = 1251});
  // The header of an empty frame, with the payload put in by hand.
  std::vector<std::uint8_t> Frame(Packer.Data(), Packer.Data() + FrameHeaderSize);
  Frame.insert(Frame.end(), Items.begin(), Items.end());
  // Grows the frame to its full size with zeros as padding. The size has to be a multiple of 8 for
  // the reader to accept it.
  Frame.resize(FrameTotalFor(static_cast<std::uint32_t>(Items.size())), 0);
  const auto Total = static_cast<std::uint32_t>(Frame.size());
  const auto PayloadSize = static_cast<std::uint32_t>(Items.size());
  // The copied header still describes an empty frame, so the total and the payload size are both
  // overwritten with those of the new payload.
  std::memcpy(Frame.data() + FrameTotalOffset, &Total, 4);
  std::memcpy(Frame.data() + 23, &PayloadSize, 4);
  TFrameUnpacker Unpacker;
  std::memcpy(Unpacker.Prepare(Total), Frame.data(), Total);
  // The frame itself must be accepted, so that an error in the tests below comes from
  // UnpackParameters and its items.
  ASSERT_EQ(Unpacker.BeginUnpack(nullptr, 1u << 24), TUnpackStatus::Ok);
  UnpackParameters(Unpacker, Block);
}

class ParameterWireTest : public TFreshEngineTest {};

TEST_F(ParameterWireTest, ABlockTravelsAsCountDefinitionsSlotsAndBlobBytes) {
  TParameterBlock Block;
  const std::int32_t Seven = 7;
  Block.SetValue(Block.Add(Definition(VORLEX_TYPE_INT32, 4, "N")), &Seven, 4);
  Block.SetValue(Block.Add(Definition(VORLEX_TYPE_ZSTRING, 4, "S")), "ab", 3);
  Block.Add(Definition(VORLEX_TYPE_INT16, 2, "Null"));
  Block.SetBlob(Block.Add(Definition(VORLEX_TYPE_BLOB, 8, "Empty")), "");
  Block.SetBlob(Block.Add(Definition(VORLEX_TYPE_BLOB, 8, "Bytes")), "xyz");

  std::string Expected = Item(std::string("\x05\x00", 2));
  for (const TFieldDefinition& D : Block.Definitions()) Expected += DefinitionItem(D);
  // A slot is one byte that says whether there is a value, followed by the value in its physical
  // size: 1 + 4 bytes for the 7.
  Expected += Item(std::string("\x01\x07\x00\x00\x00", 5));
  // The literal is split because a and b are hex digits and would otherwise be read as part of the
  // \x escape.
  Expected +=
      Item(std::string("\x01"
                       "ab\x00\x00",
                       5));
  // A null keeps its full slot, 1 + 2 bytes for the 16-bit field, with all of them 0.
  Expected += Item(std::string(3, '\0'));
  // A BLOB slot has the value byte, 4 bytes of length and 4 of registry id. An empty BLOB is
  // marked as a value with length 0 and is still followed by an item, an empty one.
  Expected += Item(std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00", 9));
  Expected += Item("");
  // The length stays, the sender's registry id does not travel.
  Expected += Item(std::string("\x01\x03\x00\x00\x00\x00\x00\x00\x00", 9));
  Expected += Item("xyz");
  EXPECT_EQ(Payload([&](TFramePacker& P) { PackParameters(P, Block); }), Expected);
  // Slots lie one after the other: 5 + 5 + 3 + 9 + 9 bytes.
  EXPECT_EQ(Block.Values().size(), 31u);
  // The four slots before it take 5 + 5 + 3 + 9 = 22 bytes.
  EXPECT_EQ(Block.Definition(4).Offset, 22);

  TParameterBlock Read;
  UnpackRaw(Expected, Read);
  ASSERT_EQ(Read.Count(), 5);
  EXPECT_EQ(Read.Definition(1).Name, "S");
  EXPECT_EQ(std::string(Read.Value(1)), "ab");
  EXPECT_TRUE(Read.IsNull(2));
  EXPECT_FALSE(Read.IsNull(3));
  // Starts with other contents, so the empty string below must have been put there by GetBlob.
  std::string Bytes = "?";
  EXPECT_TRUE(Read.GetBlob(3, Bytes));
  EXPECT_EQ(Bytes, "");
  EXPECT_TRUE(Read.GetBlob(4, Bytes));
  EXPECT_EQ(Bytes, "xyz");
  // The reading end's copy is its own and goes with its block.
  std::uint32_t Id = 0;
  // Value points behind the value byte, so the length is at 0 and the id at 4.
  std::memcpy(&Id, Read.Value(4) + 4, 4);
  EXPECT_NE(Id, 0u);
  Read.Clear();
  // Clearing the block also removes its BLOB from the registry; otherwise every block read would
  // leave its bytes behind.
  EXPECT_FALSE(LookupParameterValue(Id, Bytes));
}

TEST_F(ParameterWireTest, AnEmptyBlockIsItsCountAlone) {
  const TParameterBlock Empty;
  const std::string Count0 = Item(std::string(2, '\0'));
  EXPECT_EQ(Payload([&](TFramePacker& P) { PackParameters(P, Empty); }), Count0);
  TParameterBlock Read;
  UnpackRaw(Count0, Read);
  EXPECT_EQ(Read.Count(), 0);
  EXPECT_TRUE(Read.Values().empty());
}

// Apart from the first row, which fails on the count, the rows break a definition, a slot or the
// bytes of a BLOB, and these all end in VORLEX_UNCOMPRESS.
TEST_F(ParameterWireTest, MalformedBlocksAreRefused) {
  const TFieldDefinition Int = Definition(VORLEX_TYPE_INT32, 4, "N");
  TFieldDefinition Shifted = Int;
  Shifted.Offset = 1;  // its slot would end past the 5-byte buffer
  TFieldDefinition ShortBlob = Definition(VORLEX_TYPE_BLOB, 4, "B");
  const TFieldDefinition Blob = Definition(VORLEX_TYPE_BLOB, 8, "B");
  const std::string One = Item(std::string("\x01\x00", 2));
  const std::string IntSlot = Item(std::string("\x01\x07\x00\x00\x00", 5));
  const std::string BlobSlot3 = Item(std::string("\x01\x03\x00\x00\x00\x00\x00\x00\x00", 9));
  std::string TooMany = Item(std::string("\x00\x04", 2));  // 1,024
  // All 1,024 definitions and slots are really there, so the count is the only thing wrong with
  // this block.
  for (int I = 0; I < 1024; ++I) TooMany += DefinitionItem(Int);
  for (int I = 0; I < 1024; ++I) TooMany += IntSlot;
  const struct {
    const char* What;
    std::string Items;
    int Code;
  } Cases[] = {
      {"1,024 values", TooMany, VORLEX_REMOTEINVREQUEST},
      {"a short definition", One + Item(std::string(767, '\0')) + IntSlot, VORLEX_UNCOMPRESS},
      {"an offset past the buffer", One + DefinitionItem(Shifted) + IntSlot, VORLEX_UNCOMPRESS},
      {"a slot item shorter than its slot", One + DefinitionItem(Int) + Item(std::string(4, '\1')),
       VORLEX_UNCOMPRESS},
      {"a slot item longer than its slot", One + DefinitionItem(Int) + Item(std::string(6, '\1')),
       VORLEX_UNCOMPRESS},
      {"a BLOB slot of another size",
       One + DefinitionItem(ShortBlob) + Item(std::string(5, '\0')) + Item(""), VORLEX_UNCOMPRESS},
      {"BLOB bytes shorter than the slot says", One + DefinitionItem(Blob) + BlobSlot3 + Item("xy"),
       VORLEX_UNCOMPRESS},
      {"BLOB bytes missing", One + DefinitionItem(Blob) + BlobSlot3, VORLEX_UNCOMPRESS},
      {"a slot missing", One + DefinitionItem(Int), VORLEX_UNCOMPRESS},
  };
  for (const auto& Case : Cases) {
    TParameterBlock Read;
    EXPECT_EQ(ErrorCodeOf([&] { UnpackRaw(Case.Items, Read); }), Case.Code) << Case.What;
    // The block must be empty after a refusal, even where the count and the definitions had been
    // read before the bad item.
    EXPECT_EQ(Read.Count(), 0) << Case.What;
  }
}

TEST_F(ParameterWireTest, ABlockHoldsAtMost1023Values) {
  TParameterBlock Block;
  for (int I = 0; I < MaxParameterCount; ++I) Block.Add(Definition(VORLEX_TYPE_INT16, 2, "P"));
  // The sender is stopped with the same code a reader gives for a count of 1,024. The full block
  // below still makes the whole trip, so the limit itself is allowed at both ends.
  EXPECT_EQ(ErrorCodeOf([&] { Block.Add(Definition(VORLEX_TYPE_INT16, 2, "P")); }),
            VORLEX_REMOTEINVREQUEST);
  TParameterBlock Read;
  UnpackRaw(Payload([&](TFramePacker& P) { PackParameters(P, Block); }), Read);
  EXPECT_EQ(Read.Count(), MaxParameterCount);
}

}  // namespace
}  // namespace vorlex::testing
