// Writing and reading packed expression trees.
#include "engine/expressions/tree/packed_tree.h"

#include <memory>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

namespace {

// The record a null argument packs as: an etNULL node with nothing set.
bool IsNullArgumentRecord(const TExpToken& Node) {
  // A null argument must keep its place in the list, so PackNullArgument writes an untouched
  // TExpToken for it, and unpacking turns a record that looks like one back into null.
  return Node.TokenType == etNULL && Node.TokenOperator == eoNOTDEFINED && Node.TokenText.empty() &&
         Node.FieldName.empty() && Node.DataSize == 0 && Node.PackLeftOffset == 0 &&
         Node.PackRightOffset == 0 && Node.Arguments.empty();
}

std::int32_t PackNullArgument(char*& Buffer, std::int32_t& Capacity, std::int32_t Offset) {
  TExpToken Empty;
  return Empty.CopyToBuffer(Buffer, Capacity, Offset);
}

// UntranslateKind maps these numbers back, so a change to one table needs the same change in the
// other. Kinds not listed keep their number.
TExpTokenType TranslateKind(TExpTokenType Type) {
  switch (Type) {
    case etEXTBINARY:
      return static_cast<TExpTokenType>(12);
    case etFIELD:
      return static_cast<TExpTokenType>(4);
    case etCONST:
      return static_cast<TExpTokenType>(5);
    case etTUPLE:
      return static_cast<TExpTokenType>(6);
    case etFUNC:
      return static_cast<TExpTokenType>(10);
    default:
      return Type;
  }
}

TExpTokenType UntranslateKind(TExpTokenType Type) {
  switch (static_cast<int>(Type)) {
    case 4:
      return etFIELD;
    case 5:
      return etCONST;
    case 6:
      return etTUPLE;
    case 10:
      return etFUNC;
    case 12:
      return etEXTBINARY;
    default:
      return Type;
  }
}

// Follows the links without looking at the kind, so it can walk a tree in either numbering.
template <class TMap>
void RenumberKinds(TExpToken* Node, TMap Map) {
  if (Node == nullptr) return;
  RenumberKinds(Node->LeftToken, Map);
  RenumberKinds(Node->RightToken, Map);
  for (TExpToken* Argument : Node->Arguments) RenumberKinds(Argument, Map);
  Node->TokenType = Map(Node->TokenType);
}

}  // namespace

std::int32_t PackNextExpressionToken(TExpToken* Node, char*& Buffer, std::int32_t& Capacity,
                                     std::int32_t Offset) {
  // A subtree is laid out as node, left, right, arguments, each starting where the one before
  // ended. The node is written last, once the offsets are known: at offset 0 with a size of 40 and
  // a left subtree of 30 bytes, the left offset is 40 and the right one 70.
  std::int32_t Next = Offset + Node->GetTotalPackSize();
  // Packing overwrites these fields of the node. An offset of 0 can mean no child, because a child
  // starts after its parent.
  Node->PackLeftOffset = 0;
  Node->PackRightOffset = 0;
  Node->PackArgumentsOffset = 0;
  if (Node->LeftToken != nullptr) {
    Node->PackLeftOffset = Next;
    Next = PackNextExpressionToken(Node->LeftToken, Buffer, Capacity, Next);
  }
  if (Node->RightToken != nullptr) {
    Node->PackRightOffset = Next;
    Next = PackNextExpressionToken(Node->RightToken, Buffer, Capacity, Next);
  }
  if (!Node->Arguments.empty()) Node->PackArgumentsOffset = Next;
  for (TExpToken* Argument : Node->Arguments) {
    Next = Argument != nullptr ? PackNextExpressionToken(Argument, Buffer, Capacity, Next)
                               : PackNullArgument(Buffer, Capacity, Next);
  }
  Node->CopyToBuffer(Buffer, Capacity, Offset);
  return Next;
}

// Returns the number of bytes used and leaves Buffer to the caller. A null tree gives 0 and a null
// buffer, which TryUnpackExpressionTokens reads back as a null tree.
std::int32_t PackExpressionTokens(TExpToken* Root, char*& Buffer) {
  Buffer = nullptr;
  if (Root == nullptr) return 0;
  std::int32_t Capacity = 0;
  try {
    return PackNextExpressionToken(Root, Buffer, Capacity, 0);
  } catch (...) {
    // Out of memory part way: the partly written buffer is not handed out.
    DeAllocMem(Buffer);
    throw;
  }
}

std::int32_t UnpackNextExpressionToken(const char* Buffer, std::int32_t BufferSize,
                                       std::int32_t Offset, TExpToken*& Node, int Depth) {
  Node = nullptr;
  // Limits the recursion, since the nesting of a received buffer is not known in advance.
  if (Depth >= MaxPackedTreeDepth) return -1;
  auto Result = std::make_unique<TExpToken>();
  std::int32_t Next = Result->CopyFromBuffer(Buffer, BufferSize, Offset);
  if (Next < 0) return -1;
  TExpToken* Built = Result.release();
  // From here the partial tree hangs off Built and is freed as a whole on
  // damage and when memory runs out.
  auto Fail = [&Built]() {
    FreeExpressionTokens(Built);
    return -1;
  };
  try {
    // The stored offset only tells whether a child is there; its position is the end of the record
    // read before. The reading order must therefore match the packing order.
    if (Built->PackLeftOffset != 0) {
      Next = UnpackNextExpressionToken(Buffer, BufferSize, Next, Built->LeftToken, Depth + 1);
      if (Next < 0) return Fail();
    }
    if (Built->PackRightOffset != 0) {
      Next = UnpackNextExpressionToken(Buffer, BufferSize, Next, Built->RightToken, Depth + 1);
      if (Next < 0) return Fail();
    }
    for (TExpToken*& Argument : Built->Arguments) {
      Next = UnpackNextExpressionToken(Buffer, BufferSize, Next, Argument, Depth + 1);
      if (Next < 0) return Fail();
      if (IsNullArgumentRecord(*Argument)) {
        delete Argument;
        Argument = nullptr;
      }
    }
  } catch (...) {
    Fail();
    throw;
  }
  // Set only on full success, so a caller that gets -1 has a null Node and nothing to free.
  Node = Built;
  return Next;
}

std::int32_t TryUnpackExpressionTokens(const char* Buffer, std::int32_t BufferSize,
                                       TExpToken*& Root) {
  Root = nullptr;
  if (Buffer == nullptr) return 0;
  if (BufferSize <= 0) return -1;
  return UnpackNextExpressionToken(Buffer, BufferSize, 0, Root);
}

// Unpacking only shows that the records can be read; this checks the shape and raises at an
// operator that lacks an operand. Null nodes pass, so null arguments are accepted.
void CheckReceivedExpressionTokens(const TExpToken* Root) {
  if (Root == nullptr) return;
  const bool Unary = Root->TokenType == etUNARY;
  const bool Binary =
      Root->TokenType == etBINARY || Root->TokenType == etCOMPARE || Root->TokenType == etEXTBINARY;
  if ((Unary || Binary) && Root->LeftToken == nullptr) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  if (Binary && Root->RightToken == nullptr) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  CheckReceivedExpressionTokens(Root->LeftToken);
  CheckReceivedExpressionTokens(Root->RightToken);
  for (const TExpToken* Argument : Root->Arguments) CheckReceivedExpressionTokens(Argument);
}

std::int32_t UnpackExpressionTokens(const char* Buffer, std::int32_t BufferSize, TExpToken*& Root) {
  const std::int32_t Consumed = TryUnpackExpressionTokens(Buffer, BufferSize, Root);
  if (Consumed < 0) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  return Consumed;
}

// Works in place, so code that branches on TokenType should see the tree again only after
// UntranslateExpressionTokens.
void TranslateExpressionTokens(TExpToken* Root) {
  RenumberKinds(Root, TranslateKind);
}

void UntranslateExpressionTokens(TExpToken* Root) {
  RenumberKinds(Root, UntranslateKind);
}

}  // namespace vorlex
