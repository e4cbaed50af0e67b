// MD5 of a message given as runs of a source's bytes with zeros between and
// after them: a record's hash when some of its fields do not count, without
// building the record's image first.
#pragma once

#include <cstddef>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

// A run of a message's bytes taken from its source: Length bytes from Offset
// (both counted from the message's first byte). Made without values it
// holds none, so that an array of pieces costs nothing until it is filled.
class TMD5Piece {
 public:
  TMD5Piece() = default;
  constexpr TMD5Piece(std::size_t AOffset, std::size_t ALength)
      : PieceOffset(AOffset), PieceLength(ALength) {}
  constexpr std::size_t Offset() const { return PieceOffset; }
  constexpr std::size_t Length() const { return PieceLength; }
  constexpr std::size_t End() const { return PieceOffset + PieceLength; }

 private:
  std::size_t PieceOffset;
  std::size_t PieceLength;
};

// Digest of a Length-byte message that holds Source's bytes inside Pieces and
// zero everywhere else, as if those bytes had been copied into a cleared
// buffer first. Pieces come in ascending order, do not overlap and lie within
// the message; bytes of Source outside them are never read. Whole blocks
// inside one piece are counted straight from Source, the others are put
// together on the stack: no copy of the message is made.
TMD5Digest MD5Gather(const void* Source, std::size_t Length, const TMD5Piece* Pieces,
                     std::size_t Count);

}  // namespace vorlex
