// Request and reply frames, the same for both ends of a connection: a 27-byte
// header (the engine signature's digest, Total, the compression code, the
// request or result code, the payload size) and a payload of items, each a
// 32-bit length and its bytes, padded to a multiple of 8. Bytes 20 to
// Total - 1 may be enciphered (whole 8-byte blocks, the chain restarted for
// every frame) and the payload compressed whole.
//
// Every number is little-endian and written field by field. Sizes that come
// from the peer are checked before anything is allocated for them: a frame
// can never make its reader hold more than the frame limit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vorlex {

class TCompressor;
class TDecompressor;

static_assert(std::endian::native == std::endian::little, "frames are copied as host numbers");

// These sizes and offsets are the wire format: never change them.
inline constexpr std::uint32_t FrameHeaderSize = 27;
inline constexpr std::uint32_t FrameMinimumSize = 32;
inline constexpr std::uint32_t FrameTotalOffset = 16;
inline constexpr std::uint32_t FrameCipherOffset = 20;
// Bytes moved by one socket call at most, both ways.
inline constexpr std::uint32_t FrameChunkSize = 65536;
// What a buffer keeps between requests.
inline constexpr std::uint32_t FrameKeptBufferSize = 65528;
// A payload of at most this many bytes goes uncompressed to peers that know
// reduced levels, and one of at most FrameLevelOneSize bytes at level 1.
inline constexpr std::uint32_t FrameUncompressedSize = 16;
inline constexpr std::uint32_t FrameLevelOneSize = 1024;
// The first peer version that understands reduced levels for small payloads.
inline constexpr std::int64_t FrameReducedLevelVersion = 41100;

// Frame size for a payload: 27 + PayloadSize rounded up to a multiple of 8.
std::uint32_t FrameTotalFor(std::uint32_t PayloadSize);
// Whether a Total read from a peer can be a frame: at least 32, a multiple
// of 8 and not beyond Limit.
bool ValidFrameTotal(std::uint32_t Total, std::uint32_t Limit);
// Whether the first 16 bytes of a frame are the engine signature's digest
// (or the digest of the engine's built-in signature).
bool KnownFrameSignature(const std::uint8_t* Bytes);

// The level a payload is compressed at, and the code byte that tells the
// peer both that level and the configured one (L + 10 x Configured when they
// differ).
struct TFrameCompression {
  std::uint8_t Level = 0;
  std::uint8_t Code = 0;
};
// Configured is the level 0-9 the session asks for; ReduceSmall when the
// peer is of version 4.11 or later (then at most 16 bytes go uncompressed and
// at most 1,024 at level 1). PayloadSize counts the items before compression.
TFrameCompression ChooseFrameCompression(std::uint32_t PayloadSize, std::uint8_t Configured,
                                         bool ReduceSmall);
// The level a code byte names; false for a code no frame may carry (100 and
// above: a configured level over 9).
bool FrameCodeLevel(std::uint8_t Code, std::uint8_t& Level);

// A byte buffer that keeps its allocation between frames.
class TFrameBuffer {
 public:
  std::uint8_t* Data() { return FData.get(); }
  const std::uint8_t* Data() const { return FData.get(); }
  std::uint32_t Size() const { return FSize; }
  // Grows to Size keeping the bytes it holds (the new ones are undefined);
  // shrinks only when Shrink is set; 0 with Shrink frees the buffer.
  void Resize(std::uint32_t Size, bool Shrink);
  // As Resize, with the new bytes zero.
  void ResizeZeroed(std::uint32_t Size, bool Shrink);
  // Gives the bytes away; the buffer is left empty.
  std::unique_ptr<std::uint8_t[]> Release();

 private:
  std::unique_ptr<std::uint8_t[]> FData;
  std::uint32_t FSize = 0;
};

// How EndPack finishes a frame.
struct TEndPackOptions {
  std::uint16_t Code = 0;
  // The configured compression level 0-9.
  std::uint8_t Compression = 0;
  // The peer knows reduced levels for small payloads (version 4.11 and on).
  bool ReduceSmall = false;
  // A payload that goes out at a reduced level above 0 is deflated at the
  // configured level all the same; the code byte still names the reduced
  // level. Servers answer so; a peer inflates whatever level it gets.
  bool DeflateAtConfigured = false;
  // When set, the cipher context bytes 20 to Total - 1 are enciphered with.
  void* Cipher = nullptr;
  // The compressor the connection keeps for its frames; none: one made for
  // this frame alone. The bytes are the same either way.
  TCompressor* Compressor = nullptr;
};

// Builds one frame: BeginPack, Pack each item, EndPack; then Data() holds
// Total() bytes ready to send. A finished frame can be sent again as it is.
class TFramePacker {
 public:
  void BeginPack();
  // Appends one item (its length, then its bytes); returns Length.
  std::uint32_t Pack(const void* Bytes, std::uint32_t Length);
  template <typename T>
  std::uint32_t PackValue(T Value) {
    return Pack(&Value, sizeof Value);
  }
  std::uint32_t PackText(const std::string& Text) {
    return Pack(Text.data(), static_cast<std::uint32_t>(Text.size()));
  }
  // A list: a 32-bit count item, then one text item per entry.
  void PackTextList(const std::vector<std::string>& List);
  // Room for Bytes more of items at once: a reply whose size is known
  // before packing is written into one buffer instead of being copied at
  // every doubling (and the memory it takes is touched once).
  void Reserve(std::uint32_t Bytes);
  // Compresses, writes the header and enciphers, as Options say.
  void EndPack(const TEndPackOptions& Options);

  std::uint16_t Code() const { return FCode; }
  std::uint32_t PayloadSize() const { return FPayloadSize; }
  std::uint32_t Total() const { return FTotal; }
  const std::uint8_t* Data() const { return FBuffer.Data(); }
  TFrameBuffer& Buffer() { return FBuffer; }

 private:
  TFrameBuffer FBuffer;
  std::uint32_t FPosition = FrameHeaderSize;
  std::uint32_t FPayloadSize = 0;
  std::uint32_t FTotal = 0;
  std::uint16_t FCode = 0;
};

// What opening a received frame found.
enum class TUnpackStatus {
  Ok,
  // A header no peer may send (payload beyond Total - 27, a level over 9):
  // the stream cannot be trusted any more.
  BadFrame,
  // A payload that does not inflate, or inflates beyond the frame limit.
  Undecompressible
};

// Reads one received frame: Prepare room, fill it, BeginUnpack, then the
// items in order. Reading past the payload or into a destination that is
// too small raises 15002 (VORLEX_UNCOMPRESS) and leaves the reader usable.
class TFrameUnpacker {
 public:
  // Room for a frame of Total bytes (checked by the caller with
  // ValidFrameTotal); the bytes go to Data().
  std::uint8_t* Prepare(std::uint32_t Total);
  // Deciphers with Cipher when set, reads the header and inflates the
  // payload; Limit bounds the inflated frame. Decompressor is the one the
  // connection keeps for its frames; none: one made for this frame alone.
  TUnpackStatus BeginUnpack(void* Cipher, std::uint32_t Limit,
                            TDecompressor* Decompressor = nullptr);

  std::uint16_t Code() const { return FCode; }
  std::uint8_t CompressionCode() const { return FCompressionCode; }
  std::uint32_t Total() const { return FTotal; }
  // The next item into Destination (at most DestinationSize bytes); returns
  // its length.
  std::uint32_t Unpack(void* Destination, std::uint32_t DestinationSize);
  // The next item's bytes in the frame, without copying; returns its length.
  std::uint32_t UnpackView(const std::uint8_t*& Bytes);
  std::uint32_t SkipUnpack();
  // A number of the item's width (a shorter item leaves the high bytes 0).
  template <typename T>
  T UnpackValue() {
    T Value{};
    Unpack(&Value, sizeof Value);
    return Value;
  }
  // A short string's characters (at most 255).
  std::string UnpackText();
  // A list (a 32-bit count, then that many texts) appended to List; a count
  // beyond what the rest of the payload can hold is refused (15002) before
  // anything is added.
  void UnpackTextList(std::vector<std::string>& List);
  // Bytes between the read position and the payload's end.
  std::uint32_t RemainingReplySize() const { return FEnd - FPosition; }
  // The bytes at the read position (RemainingReplySize of them).
  const std::uint8_t* RemainingReply() const { return FBuffer.Data() + FPosition; }
  // The read position's offset in the frame's buffer.
  std::uint32_t ReadOffset() const { return FPosition; }
  // Gives the frame's buffer away (its unread items are RemainingReplySize
  // bytes from ReadOffset), instead of a copy of a large reply; the reader
  // is left with no items and its codes.
  std::unique_ptr<std::uint8_t[]> ReleaseBuffer();
  const std::uint8_t* Data() const { return FBuffer.Data(); }
  TFrameBuffer& Buffer() { return FBuffer; }

 private:
  TFrameBuffer FBuffer;
  std::uint32_t FTotal = 0;
  std::uint32_t FPosition = 0;
  std::uint32_t FEnd = 0;
  std::uint16_t FCode = 0;
  std::uint8_t FCompressionCode = 0;
};

}  // namespace vorlex
