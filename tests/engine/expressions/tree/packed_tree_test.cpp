/*
 * Checks that expression trees turn into flat byte records and back without loss, and that damaged
 * bytes are refused. Expected bytes come from a separate writer and a fixed hexadecimal text, so
 * an error shared by packing and unpacking cannot hide. A node's record comes first, followed by
 * those of its operands or arguments. Reading returns the number of bytes used, or -1 with a null
 * root. Random trees and random damage use fixed seeds, so a failure can be repeated.
 */
#include "engine/expressions/tree/packed_tree.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/expressions/tree/tree_builders.h"

namespace vorlex {
namespace {

using namespace testing_trees;
using Bytes = std::vector<unsigned char>;

// Expected records written straight from the layout: each item a 32-bit
// little-endian length and its bytes.
class TRecordWriter {
 public:
  TRecordWriter& Item(const Bytes& Content) {
    Number(Content.size(), 4, Out);
    Out.insert(Out.end(), Content.begin(), Content.end());
    return *this;
  }
  TRecordWriter& Text(const std::string& Content) {
    return Item(Bytes(Content.begin(), Content.end()));
  }
  // A number is an item too and carries its own length: Num(1, 1) writes 01 00 00 00 01, five
  // bytes for one byte of content.
  TRecordWriter& Num(std::uint64_t Value, int Size) {
    Bytes Content;
    Number(Value, Size, Content);
    return Item(Content);
  }
  // A whole record; Value is the value item's bytes.
  TRecordWriter& Record(const std::string& TokenText, int Type, int Operator,
                        const std::string& FieldName, const Bytes& Value, int DataType,
                        std::uint32_t Left, std::uint32_t Right, std::uint32_t ArgCount,
                        std::uint32_t ArgOffset) {
    Text(TokenText).Num(Type, 1).Num(Operator, 1).Num(0, 1).Text(FieldName).Num(0, 2);
    // The value's size goes out twice, once as a number item of its own and once as the length in
    // front of the bytes. The reader requires the two to agree.
    Num(Value.size(), 4).Item(Value);
    Num(0, 1).Num(0, 4).Num(0, 1).Num(0, 1).Num(DataType, 1).Num(0, 1).Num(0, 1);
    // Left, Right and ArgOffset count from the start of the whole pack, and 0 stands for no
    // operand or no arguments. The root itself sits at 0, so no child can have that offset.
    return Num(Left, 4).Num(Right, 4).Num(ArgCount, 4).Num(ArgOffset, 4);
  }
  Bytes Out;

 private:
  static void Number(std::uint64_t Value, int Size, Bytes& To) {
    for (int i = 0; i < Size; ++i) To.push_back(static_cast<unsigned char>(Value >> (8 * i)));
  }
};

Bytes Packed(TExpToken* Root) {
  char* Buffer = nullptr;
  const std::int32_t Size = PackExpressionTokens(Root, Buffer);
  Bytes Result(Buffer, Buffer + Size);
  // PackExpressionTokens allocates the buffer and leaves it to the caller, so the bytes are copied
  // out before it is released.
  DeAllocMem(Buffer);
  return Result;
}

std::int32_t TryUnpack(const Bytes& Data, TTreeHolder& Into) {
  return TryUnpackExpressionTokens(reinterpret_cast<const char*>(Data.data()),
                                   static_cast<std::int32_t>(Data.size()), Into.Root);
}

// "a = 1" packed by an independent writer (Python's struct module, from the
// record layout), 341 bytes in hexadecimal.
const char* const kComparisonHex =
    "010000003d0100000002010000000301000000000000000002000000000004000000000000000000"
    "00000100000000040000000000000001000000000100000000010000000001000000000100000000"
    "040000007000000004000000e1000000040000000000000004000000000000000100000061010000"
    "00050100000000010000000001000000610200000000000400000000000000000000000100000000"
    "04000000000000000100000000010000000001000000000100000000010000000004000000000000"
    "00040000000000000004000000000000000400000000000000010000003101000000060100000000"
    "01000000000000000002000000000004000000040000000400000001000000010000000004000000"
    "00000000010000000001000000000100000006010000000001000000000400000000000000040000"
    "000000000004000000000000000400000000000000";

std::string Hex(const Bytes& Data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string Text;
  for (unsigned char Byte : Data) {
    Text += kDigits[Byte >> 4];
    Text += kDigits[Byte & 15];
  }
  return Text;
}

TEST(PackedTrees, SingleConstantIsOneRecordOf116Bytes) {
  TTreeHolder Five(IntConst(5));
  // The record has 19 items. Their lengths take 19 * 4 = 76 bytes, the fixed-size contents 35, the
  // text "5" one and the value four: 76 + 35 + 1 + 4 = 116.
  EXPECT_EQ(Five.Root->GetTotalPackSize(), 116);
  TRecordWriter Expected;
  Expected.Record("5", etCONST, eoNOTDEFINED, "", {5, 0, 0, 0}, VORLEX_TYPE_INT32, 0, 0, 0, 0);
  ASSERT_EQ(Expected.Out.size(), 116u);
  EXPECT_EQ(Packed(Five.Root), Expected.Out);
}

TEST(PackedTrees, ComparisonIsThreeRecordsInPreOrder) {
  TTreeHolder Tree(Binary(eoEQ, "=", Field("a"), IntConst(1)));
  const std::uint32_t Root = Tree.Root->GetTotalPackSize();
  const std::uint32_t A = Tree.Root->LeftToken->GetTotalPackSize();
  TRecordWriter Expected;
  // The left operand starts right after the root, at 112, and the right one after the left record
  // of 113 bytes, at 225. They appear in the hexadecimal text as 70 and e1.
  Expected.Record("=", etBINARY, eoEQ, "", {}, 0, Root, Root + A, 0, 0)
      .Record("a", etFIELD, eoNOTDEFINED, "a", {}, 0, 0, 0, 0, 0)
      .Record("1", etCONST, eoNOTDEFINED, "", {1, 0, 0, 0}, VORLEX_TYPE_INT32, 0, 0, 0, 0);
  EXPECT_EQ(Root, 112u);
  EXPECT_EQ(Packed(Tree.Root), Expected.Out);
  EXPECT_EQ(Hex(Packed(Tree.Root)), kComparisonHex);
}

TEST(PackedTrees, FunctionArgumentsFollowTheirFunction) {
  TTreeHolder Tree(Func(eoSUBSTRING, "SUBSTRING", {Field("s"), IntConst(2), IntConst(3)}));
  const std::uint32_t Own = Tree.Root->GetTotalPackSize();
  TRecordWriter Expected;
  // Only the offset of the first argument is stored, together with the count 3; the other
  // arguments are found by reading on, record after record.
  Expected.Record("SUBSTRING", etFUNC, eoSUBSTRING, "", {}, 0, 0, 0, 3, Own)
      .Record("s", etFIELD, eoNOTDEFINED, "s", {}, 0, 0, 0, 0, 0)
      .Record("2", etCONST, eoNOTDEFINED, "", {2, 0, 0, 0}, VORLEX_TYPE_INT32, 0, 0, 0, 0)
      .Record("3", etCONST, eoNOTDEFINED, "", {3, 0, 0, 0}, VORLEX_TYPE_INT32, 0, 0, 0, 0);
  EXPECT_EQ(Packed(Tree.Root), Expected.Out);
}

TEST(PackedTrees, NullRootAndNullBuffer) {
  // A made-up non-null address, so that the null found afterwards must have been written by the
  // call. It must not be read or freed.
  char* Buffer = reinterpret_cast<char*>(1);
  EXPECT_EQ(PackExpressionTokens(nullptr, Buffer), 0);
  EXPECT_EQ(Buffer, nullptr);
  TExpToken* Root = nullptr;
  EXPECT_EQ(UnpackExpressionTokens(nullptr, 0, Root), 0);
  EXPECT_EQ(Root, nullptr);
}

// Random trees of every node shape, with values, names and the packed flags.
class TRandomTrees {
 public:
  explicit TRandomTrees(unsigned Seed) : Random(Seed) {}

  TExpToken* Make(int Depth) {
    TExpToken* Token = new TExpToken;
    // At depth 0 the choice is limited to shapes 0 and 1, a field or a constant, which have no
    // children. That ends the recursion.
    const int Shape = Depth <= 0 ? Pick(2) : Pick(6);
    Token->TokenText = Text(Pick(12));
    Token->TokenOperator = static_cast<TExpOperator>(Pick(ExpOperatorCount));
    Token->OptimizeLevel = static_cast<TOptimizeLevel>(Pick(3));
    Token->PartialLength = static_cast<std::int32_t>(Random());
    Token->CaseInsensitive = Pick(2) == 1;
    Token->SubType = static_cast<std::uint8_t>(Pick(256));
    Token->Scale = static_cast<std::uint8_t>(Pick(20));
    Token->FieldNumber = static_cast<std::uint16_t>(Pick(65536));
    switch (Shape) {
      case 0:
        Token->TokenType = etFIELD;
        // Gives 0 to 255 characters, up to the longest name the reader accepts; the damage test
        // below has a longer one refused.
        Token->FieldName = Text(Pick(256));
        break;
      case 1: {
        Token->TokenType = etCONST;
        Token->DataType = static_cast<std::uint8_t>(Pick(19));
        Token->ValueIsNull = Pick(4) == 0;
        // About one value in three has 1016 bytes or more, so that buffers at and beyond the
        // minimum capacity are covered too; the others have 0 to 39.
        const int Size = Pick(3) == 0 ? 1016 + Pick(3000) : Pick(40);
        Token->SetDataSize(Size);
        // The bytes are written after SetDataSize, because setting the size may replace the
        // buffer. For size 0 there is no buffer, and the loop does not run.
        for (int i = 0; i < Size; ++i) Token->ValueData[i] = static_cast<char>(Random());
        break;
      }
      case 2:
        Token->TokenType = etUNARY;
        Token->LeftToken = Make(Depth - 1);
        break;
      case 3:
      case 4:
        Token->TokenType = Shape == 3 ? etBINARY : etCOMPARE;
        Token->LeftToken = Make(Depth - 1);
        Token->RightToken = Make(Depth - 1);
        break;
      default: {
        Token->TokenType = Pick(2) == 0 ? etFUNC : etEXTBINARY;
        const int Count = Pick(5);
        for (int i = 0; i < Count; ++i) {
          // Null arguments are mixed in because a list may have empty slots, and these must keep
          // their place through packing.
          Token->Arguments.push_back(Pick(8) == 0 ? nullptr : Make(Depth - 1));
        }
        break;
      }
    }
    return Token;
  }

 private:
  // Gives 0 to Count - 1. Count must be above zero, as it is the divisor.
  int Pick(int Count) { return static_cast<int>(Random() % static_cast<unsigned>(Count)); }
  std::string Text(int Length) {
    std::string Result;
    for (int i = 0; i < Length; ++i) Result += static_cast<char>(32 + Pick(223));
    return Result;
  }
  std::mt19937 Random;
};

TEST(PackedTrees, RandomTreesSurviveTheRoundTrip) {
  TRandomTrees Trees(20261212);
  for (int i = 0; i < 200; ++i) {
    TTreeHolder Source(Trees.Make(1 + i % 6));
    const Bytes Data = Packed(Source.Root);
    TTreeHolder Copy;
    ASSERT_EQ(TryUnpack(Data, Copy), static_cast<std::int32_t>(Data.size())) << "tree " << i;
    EXPECT_TRUE(CompareExpressionTokens(Source.Root, Copy.Root)) << "tree " << i;
    std::string SourceText, CopyText;
    BuildExpressionLiteral(Source.Root, SourceText);
    BuildExpressionLiteral(Copy.Root, CopyText);
    EXPECT_EQ(SourceText, CopyText);
    // Packing the copy again must give the same bytes. This also covers differences that
    // CompareExpressionTokens lets pass, such as the case of a column name.
    EXPECT_EQ(Packed(Copy.Root), Data) << "tree " << i;
  }
}

TEST(PackedTrees, OldPeersGetRenumberedKinds) {
  EXPECT_TRUE(UsesOldExpressionKinds(40500));
  EXPECT_FALSE(UsesOldExpressionKinds(40600));

  TTreeHolder Tree(Binary(eoAND, "AND", Ext(eoLIKE, "LIKE", {Field("n"), StrConst("a%")}),
                          Func(eoCURDATE, "CURRENT_DATE", {})));
  // Translation changes the nodes in place, so the untouched tree has to be copied first to
  // compare with at the end.
  TTreeHolder Original(CopyExpressionTokens(Tree.Root));
  TranslateExpressionTokens(Tree.Root);
  const Bytes Data = Packed(Tree.Root);
  // The kind item is the second item of each record: after the text's length and bytes.
  auto KindAt = [&Data](std::size_t RecordOffset) {
    // Reads only the lowest byte of the text length, which is enough for the short texts here. The
    // kind byte follows 4 length bytes, the text and the 4 length bytes of its own item.
    const std::size_t TextLength = Data[RecordOffset];
    return Data[RecordOffset + 4 + TextLength + 4];
  };
  // Offsets are added up in the order of packing: root, LIKE, its two arguments, then the
  // function. The root's own size is therefore the offset of LIKE.
  const std::size_t Like = Tree.Root->GetTotalPackSize();
  const std::size_t Column = Like + Tree.Root->LeftToken->GetTotalPackSize();
  const std::size_t Constant = Column + Tree.Root->LeftToken->Arguments[0]->GetTotalPackSize();
  const std::size_t Function = Constant + Tree.Root->LeftToken->Arguments[1]->GetTotalPackSize();
  EXPECT_EQ(KindAt(0), etBINARY);
  EXPECT_EQ(KindAt(Like), 12);
  EXPECT_EQ(KindAt(Column), 4);
  EXPECT_EQ(KindAt(Constant), 5);
  EXPECT_EQ(KindAt(Function), 10);

  TTreeHolder Received;
  ASSERT_GT(TryUnpack(Data, Received), 0);
  // Unpacking leaves the old numbers in the nodes; they match the original tree only after this
  // step.
  UntranslateExpressionTokens(Received.Root);
  EXPECT_TRUE(CompareExpressionTokens(Received.Root, Original.Root));
  TranslateExpressionTokens(nullptr);
  UntranslateExpressionTokens(nullptr);
}

TEST(PackedTrees, TruncatedPacksAreRefused) {
  TTreeHolder Tree(Binary(eoAND, "AND", Binary(eoEQ, "=", Field("a"), StrConst("xyz")),
                          Func(eoUPPER, "UPPER", {Field("b")})));
  const Bytes Data = Packed(Tree.Root);
  // Tries every cut from one byte up to one short of the full pack. Nodes already read before the
  // cut must not remain, so the root has to be null each time.
  for (std::size_t Length = 1; Length < Data.size(); ++Length) {
    TTreeHolder Copy;
    const Bytes Cut(Data.begin(), Data.begin() + Length);
    EXPECT_EQ(TryUnpack(Cut, Copy), -1) << "length " << Length;
    EXPECT_EQ(Copy.Root, nullptr);
  }
  TExpToken* Root = nullptr;
  try {
    // 50 bytes end inside the first record. This variant reports the refusal by throwing, where
    // TryUnpackExpressionTokens returns -1.
    UnpackExpressionTokens(reinterpret_cast<const char*>(Data.data()), 50, Root);
    ADD_FAILURE() << "a truncated tree was accepted";
  } catch (const EVORLEXEngineError& Error) {
    EXPECT_EQ(Error.ErrorCode, VORLEX_REMOTEINVREQUEST);
  }
  EXPECT_EQ(Root, nullptr);
}

// Overwrites the 32-bit number at Offset.
void Poke(Bytes& Data, std::size_t Offset, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) Data[Offset + i] = static_cast<unsigned char>(Value >> (8 * i));
}

TEST(PackedTrees, DamagedRecordsAreRefused) {
  TTreeHolder One(Func(eoUPPER, "UPPER", {Field("b")}));
  const Bytes Good = Packed(One.Root);
  const std::size_t Own = One.Root->GetTotalPackSize();
  // Offsets of the items of the first record (text "UPPER", no name, no value).
  const std::size_t Text = 0, Kind = 9, Operator = 14, Name = 24, Size = 34, Value = 42, Null = 46,
                    CaseFlag = 59, ArgCount = Own - 16;
  const struct {
    const char* What;
    std::size_t Offset;
    int Width;  // 1: a byte of content, 4: a 32-bit number
    std::uint32_t Value;
  } Damage[] = {
      {"text longer than the buffer", Text, 4, 1000000},
      {"negative text length", Text, 4, 0xFFFFFFF0},
      {"kind item of two bytes", Kind, 4, 2},
      {"operator beyond the last", Operator + 4, 1, 109},
      {"name longer than 255", Name, 4, 300},
      {"data size beyond the buffer", Size + 4, 4, 0x7FFFFFFF},
      {"negative data size", Size + 4, 4, 0xFFFFFFFF},
      {"value item not of the data size", Value, 4, 1},
      {"null flag not 0 or 1", Null + 4, 1, 7},
      {"case flag not 0 or 1", CaseFlag + 4, 1, 2},
      {"huge argument count", ArgCount + 4, 4, 0x7FFFFFFF},
      {"argument count without arguments offset", ArgCount + 8 + 4, 4, 0},
  };
  for (const auto& Case : Damage) {
    // Each case starts from the good bytes again, so that one damage at a time is the cause of the
    // refusal.
    Bytes Data = Good;
    if (Case.Width == 1) {
      Data[Case.Offset] = static_cast<unsigned char>(Case.Value);
    } else {
      Poke(Data, Case.Offset, Case.Value);
    }
    TTreeHolder Copy;
    EXPECT_EQ(TryUnpack(Data, Copy), -1) << Case.What;
    EXPECT_EQ(Copy.Root, nullptr) << Case.What;
  }
  TTreeHolder Copy;
  // The undamaged bytes must still be accepted, or the refusals above could have another cause
  // than the damage.
  EXPECT_EQ(TryUnpack(Good, Copy), static_cast<std::int32_t>(Good.size()));
}

TEST(PackedTrees, DeepChainsAreRefusedWithoutExhaustingTheStack) {
  // Records of unary nodes each announcing a left operand, far deeper than allowed.
  TExpToken Link;
  Link.TokenType = etUNARY;
  // The reader only needs the offset to be non-zero to expect an operand, and takes the next
  // record as that operand. This is why identical records with offset 1 form a chain.
  Link.PackLeftOffset = 1;
  char* Record = nullptr;
  std::int32_t Capacity = 0;
  const std::int32_t Size = Link.CopyToBuffer(Record, Capacity, 0);
  Bytes Data;
  for (int i = 0; i < 100000; ++i) Data.insert(Data.end(), Record, Record + Size);
  DeAllocMem(Record);
  TTreeHolder Copy;
  EXPECT_EQ(TryUnpack(Data, Copy), -1);

  // Within the limit the same chain, closed by a leaf, reads back.
  TExpToken Leaf;
  char* LeafRecord = nullptr;
  // The capacity still describes the first buffer, which has been released. It must be 0 again to
  // match the null LeafRecord.
  Capacity = 0;
  const std::int32_t LeafSize = Leaf.CopyToBuffer(LeafRecord, Capacity, 0);
  // Takes 100 links; the leaf added next has no operand offset and so ends the chain.
  Bytes Shallow(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(Size) * 100);
  Shallow.insert(Shallow.end(), LeafRecord, LeafRecord + LeafSize);
  DeAllocMem(LeafRecord);
  EXPECT_EQ(TryUnpack(Shallow, Copy), static_cast<std::int32_t>(Shallow.size()));
}

TEST(PackedTrees, RandomDamageNeverReadsPastTheBuffer) {
  TRandomTrees Trees(7);
  std::mt19937 Random(11);
  for (int i = 0; i < 100; ++i) {
    TTreeHolder Source(Trees.Make(3));
    const Bytes Good = Packed(Source.Root);
    for (int j = 0; j < 20; ++j) {
      Bytes Data = Good;
      const int Flips = 1 + static_cast<int>(Random() % 4);
      for (int k = 0; k < Flips; ++k)
        Data[Random() % Data.size()] = static_cast<unsigned char>(Random());
      TTreeHolder Copy;
      const std::int32_t Consumed = TryUnpack(Data, Copy);
      // Damage may hit a byte that does not matter or write the value already there, so acceptance
      // is allowed. What must hold is that no more bytes are used than exist, and that the root is
      // null exactly when the result is negative.
      EXPECT_LE(Consumed, static_cast<std::int32_t>(Data.size()));
      EXPECT_EQ(Consumed < 0, Copy.Root == nullptr);
    }
  }
}

}  // namespace
}  // namespace vorlex
