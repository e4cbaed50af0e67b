// The packed byte form in which an expression tree crosses the wire (remote
// cursor filters, computed columns of remote result sets): node records in
// pre-order, and the renumbering of node kinds for peers of version 4.05 or older.
#pragma once

#include <cstdint>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/tree_depth.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// Peers of this engine version or older number node kinds the old way.
inline constexpr TCurrency LastOldKindsVersion = 40500;
constexpr bool UsesOldExpressionKinds(TCurrency PeerVersion) {
  return PeerVersion <= LastOldKindsVersion;
}

// Deepest nesting a received tree may have (the engine-wide tree bound);
// deeper input is treated as damaged so that reading and walking it stay
// within the stack.
inline constexpr int MaxPackedTreeDepth = MaxExpressionTreeDepth;

// Packs the tree into a buffer allocated with the engine's allocator (the
// caller frees it with DeAllocMem); returns its size, 0 for a null root. A null
// argument packs as an empty record, which unpacks as a null argument again.
std::int32_t PackExpressionTokens(TExpToken* Root, char*& Buffer);
// Packs Node's subtree at Offset; returns the offset just past the subtree.
std::int32_t PackNextExpressionToken(TExpToken* Node, char*& Buffer, std::int32_t& Capacity,
                                     std::int32_t Offset);

// Reads a packed tree of BufferSize bytes; returns the bytes consumed (0 and
// no tree for a null buffer). A truncated or damaged tree raises
// VORLEX_REMOTEINVREQUEST (11308) and leaves Root null.
std::int32_t UnpackExpressionTokens(const char* Buffer, std::int32_t BufferSize, TExpToken*& Root);
// The same without raising: -1 for a damaged tree.
std::int32_t TryUnpackExpressionTokens(const char* Buffer, std::int32_t BufferSize,
                                       TExpToken*& Root);
// Reads the subtree whose record starts at Offset; the offset past it, or -1
// (Node then null) for damaged input.
std::int32_t UnpackNextExpressionToken(const char* Buffer, std::int32_t BufferSize,
                                       std::int32_t Offset, TExpToken*& Node, int Depth = 0);

// Raises VORLEX_REMOTEINVREQUEST (11308) when a received tree, in this
// engine's numbering, has an operator node without the operands its kind
// needs (a unary one without its operand, a binary or comparing one
// without both): evaluation reads them without looking.
void CheckReceivedExpressionTokens(const TExpToken* Root);

// Renumber the kinds of every node in place for (from) an old peer.
void TranslateExpressionTokens(TExpToken* Root);
void UntranslateExpressionTokens(TExpToken* Root);

}  // namespace vorlex
