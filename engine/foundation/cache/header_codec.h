// How a table file's header travels between the header held in memory and
// its image at the start of the file. Each kind of table file (data, index,
// BLOB) describes its header with one codec; the buffered file reads, checks
// and writes every header through it (TBufferedFile::ReadHeaderWith and its
// siblings), so that the rules for the update stamp and the modified flag
// stand in one place.
#pragma once

#include <cstdint>

namespace vorlex {

class TBufferedFile;

// Bytes of the header image at the start of every table file (persistent).
inline constexpr int TableHeaderImageSize = 512;

// Whether the header image is stored enciphered with the table's password.
enum class THeaderImageCipher : std::uint8_t { Plain, Enciphered };

// THeader holds LastUpdateStamp (the change counter other openers watch) and
// HeaderModified (the in-memory changed flag).
template <class THeader>
struct THeaderCodec {
  // The header from its plain image, and into it (the stored layout).
  THeader (*Decode)(const std::uint8_t* Image);
  void (*Encode)(const THeader& Header, std::uint8_t* Image);
  // Moves the update stamp, and whatever else a write renews, forward before
  // the header is written.
  void (*Renew)(THeader& Header);
  THeaderImageCipher Cipher;
  // Reads Count bytes of the file at Offset; raises when they are not there.
  void (*ReadBytes)(TBufferedFile& File, std::int64_t Offset, void* Bytes, int Count);
  // Writes the image at offset 0, marks the table written and clears
  // HeaderModified; a failed write leaves HeaderModified set and raises.
  void (*WriteImage)(TBufferedFile& File, const void* Image, std::uint8_t& HeaderModified);
};

}  // namespace vorlex
