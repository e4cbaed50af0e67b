// The digests of many independent messages at once. One message's digest is
// a chain of 64 dependent steps per block, so a processor mostly waits on
// it; eight messages side by side, one in each lane of two vectors, keep it
// busy for little more than the time of one. A SELECT storing its result
// digests its rows this way instead of one by one.
#pragma once

#include <cstddef>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/md5_gather.h"

namespace vorlex {

// One message as MD5Gather takes it: Length bytes that hold Source's bytes
// inside Pieces (ascending, apart, within the message) and zero everywhere
// else. Holds pointers only: Source and Pieces stay the caller's.
class TMD5Message {
 public:
  TMD5Message() = default;
  constexpr TMD5Message(const void* ASource, std::size_t ALength, const TMD5Piece* APieces,
                        std::size_t APieceCount)
      : FSource(ASource), FLength(ALength), FPieces(APieces), FPieceCount(APieceCount) {}
  const void* Source() const { return FSource; }
  std::size_t Length() const { return FLength; }
  const TMD5Piece* Pieces() const { return FPieces; }
  std::size_t PieceCount() const { return FPieceCount; }

 private:
  const void* FSource = nullptr;
  std::size_t FLength = 0;
  const TMD5Piece* FPieces = nullptr;
  std::size_t FPieceCount = 0;
};

// The messages digested side by side: two vectors of four lanes.
inline constexpr std::size_t MD5Lanes = 8;

// Digests[i] becomes MD5Gather's digest of Messages[i], for each of the
// Count messages, whatever their lengths and layouts. Messages of about the
// same length go best together: a group of lanes takes as many blocks as
// its longest message.
void MD5GatherMany(const TMD5Message* Messages, std::size_t Count, TMD5Digest* Digests);

}  // namespace vorlex
