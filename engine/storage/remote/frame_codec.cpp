/*
 * Builds and opens the frames that carry requests and replies. The packer appends length-prefixed
 * items behind room left for the header; EndPack then compresses, pads, fills in the header and
 * enciphers, in that order. The unpacker reverses this: the caller fills the prepared buffer,
 * BeginUnpack deciphers and inflates it in place, and the item readers advance one shared position
 * towards the payload's end. Both sides reuse their buffer between frames, so its size may exceed
 * the current frame's.
 */
#include "engine/storage/remote/frame_codec.h"

#include <algorithm>
#include <limits>
#include <span>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/short_string.h"

namespace vorlex {

namespace {

constexpr std::uint32_t CompressionCodeOffset = 20;
constexpr std::uint32_t CodeOffset = 21;
constexpr std::uint32_t PayloadSizeOffset = 23;
constexpr std::uint32_t ItemLengthSize = 4;

template <typename T>
void Put(std::uint8_t* At, T Value) {
  // Copied bytewise because header fields such as those at 21 and 23 are not aligned for their
  // types.
  std::memcpy(At, &Value, sizeof Value);
}

template <typename T>
T Get(const std::uint8_t* At) {
  T Value;
  std::memcpy(&Value, At, sizeof Value);
  return Value;
}

// The engine's built-in signature, accepted from any peer.
const TMD5Digest& BuiltInSignatureDigest() {
  static const TMD5Digest Digest = MD5String("LXPYAD_QZS");
  return Digest;
}

}  // namespace

std::uint32_t FrameTotalFor(std::uint32_t PayloadSize) {
  // Adding 7 and clearing the low three bits rounds up: a payload of 5 gives 32, one of 6 gives
  // 40, and an empty one gives the minimum of 32.
  return (FrameHeaderSize + PayloadSize + 7u) & ~7u;
}

bool ValidFrameTotal(std::uint32_t Total, std::uint32_t Limit) {
  return Total >= FrameMinimumSize && Total % 8 == 0 && Total <= Limit;
}

bool KnownFrameSignature(const std::uint8_t* Bytes) {
  const TMD5Digest& Engine = DataEngine().FileSettings().SignatureDigest;
  return std::memcmp(Bytes, Engine.data(), Engine.size()) == 0 ||
         std::memcmp(Bytes, BuiltInSignatureDigest().data(), Engine.size()) == 0;
}

TFrameCompression ChooseFrameCompression(std::uint32_t PayloadSize, std::uint8_t Configured,
                                         bool ReduceSmall) {
  Configured = std::min<std::uint8_t>(Configured, 9);
  std::uint8_t Level = Configured;
  if (ReduceSmall && Configured != 0) {
    if (PayloadSize <= FrameUncompressedSize) {
      Level = 0;
    } else if (PayloadSize <= FrameLevelOneSize) {
      Level = 1;
    }
  }
  // With 6 configured and small payloads reduced, 10 bytes give level 0 and code 60, 500 bytes
  // level 1 and code 61, and 5,000 bytes level 6 and code 6. The clamp to 9 above keeps codes
  // below 100, which FrameCodeLevel requires.
  const std::uint8_t Code =
      Level == Configured ? Level : static_cast<std::uint8_t>(Level + 10 * Configured);
  return {Level, Code};
}

bool FrameCodeLevel(std::uint8_t Code, std::uint8_t& Level) {
  if (Code >= 100) return false;
  // The tens digit, the configured level, is dropped: 61 and 1 both mean level 1.
  Level = Code % 10;
  return true;
}

// --- Buffers -----------------------------------------------------------------

void TFrameBuffer::Resize(std::uint32_t Size, bool Shrink) {
  // A smaller request without Shrink changes nothing, so Size() is the room available and not the
  // length of the current content.
  if (Size == FSize || (Size < FSize && !Shrink)) return;
  if (Size == 0) {
    FData.reset();
    FSize = 0;
    return;
  }
  // Not zero-filled: every byte is written before it is read or sent (the
  // padding of a frame explicitly), and clearing megabytes per request cost
  // more than moving them.
  auto Data = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
  if (FData) std::memcpy(Data.get(), FData.get(), std::min(Size, FSize));
  FData = std::move(Data);
  FSize = Size;
}

void TFrameBuffer::ResizeZeroed(std::uint32_t Size, bool Shrink) {
  const std::uint32_t Old = FSize;
  Resize(Size, Shrink);
  // Bytes below the old size keep their content, even when the caller asked for fewer.
  if (FSize > Old) std::memset(FData.get() + Old, 0, FSize - Old);
}

std::unique_ptr<std::uint8_t[]> TFrameBuffer::Release() {
  FSize = 0;
  return std::move(FData);
}

// --- Packing -----------------------------------------------------------------

void TFramePacker::BeginPack() {
  FBuffer.Resize(FrameHeaderSize, false);
  FPosition = FrameHeaderSize;
  FPayloadSize = 0;
  FTotal = 0;
}

std::uint32_t TFramePacker::Pack(const void* Bytes, std::uint32_t Length) {
  // Summed in 64 bits so a huge Length cannot wrap past the check. The limit is the signed 32-bit
  // maximum because EndPack hands sizes on as int. Below, the old size is less than End, so even
  // doubled it fits 32 bits.
  const std::uint64_t End = std::uint64_t{FPosition} + ItemLengthSize + Length;
  if (End > std::numeric_limits<std::int32_t>::max()) RaiseEngineError(VORLEX_COMPRESS);
  if (End > FBuffer.Size()) {
    // Doubling keeps a request of many items from copying itself per item.
    FBuffer.Resize(static_cast<std::uint32_t>(std::max<std::uint64_t>(End, FBuffer.Size() * 2ull)),
                   false);
  }
  Put<std::uint32_t>(FBuffer.Data() + FPosition, Length);
  if (Length > 0) std::memcpy(FBuffer.Data() + FPosition + ItemLengthSize, Bytes, Length);
  FPosition = static_cast<std::uint32_t>(End);
  FPayloadSize += ItemLengthSize + Length;
  return Length;
}

void TFramePacker::Reserve(std::uint32_t Bytes) {
  // Bytes must include the 4 length bytes of each item, or Pack will have to grow the buffer after
  // all.
  const std::uint64_t End = std::uint64_t{FPosition} + Bytes;
  if (End > std::numeric_limits<std::int32_t>::max()) RaiseEngineError(VORLEX_COMPRESS);
  FBuffer.Resize(static_cast<std::uint32_t>(End), false);
}

void TFramePacker::EndPack(const TEndPackOptions& Options) {
  FCode = Options.Code;
  // Decided on the size before compression, since FPayloadSize is replaced by the compressed size
  // below.
  const TFrameCompression Compression =
      ChooseFrameCompression(FPayloadSize, Options.Compression, Options.ReduceSmall);
  if (Compression.Level != 0) {
    // With 6 configured and a 500-byte payload, DeflateAtConfigured deflates at 6 while the header
    // still carries code 61. A payload reduced to level 0 never gets here and stays uncompressed.
    const std::uint8_t Level = Options.DeflateAtConfigured
                                   ? std::min<std::uint8_t>(Options.Compression, 9)
                                   : Compression.Level;
    TCompressor OwnCompressor;
    TCompressor& Compressor = Options.Compressor != nullptr ? *Options.Compressor : OwnCompressor;
    const std::span<const std::uint8_t> Packed = Compressor.Compress(
        FBuffer.Data() + FrameHeaderSize, static_cast<int>(FPayloadSize), Level);
    // The compressed copy takes the items' place (it may be the longer).
    const auto PackedSize = static_cast<std::uint32_t>(Packed.size());
    FBuffer.Resize(FrameHeaderSize + PackedSize, false);
    if (PackedSize > 0) std::memcpy(FBuffer.Data() + FrameHeaderSize, Packed.data(), PackedSize);
    FPayloadSize = PackedSize;
    // Trimmed only after the copy, because Packed is a span that does not own its bytes.
    Compressor.Trim(FrameKeptBufferSize);
  }
  FTotal = FrameTotalFor(FPayloadSize);
  FBuffer.Resize(FTotal, false);
  // Padding is zero: the bytes carry nothing, but stale request bytes must
  // not travel in them.
  std::memset(FBuffer.Data() + FrameHeaderSize + FPayloadSize, 0,
              FTotal - FrameHeaderSize - FPayloadSize);
  // Taken after the last Resize, which may have moved the buffer.
  std::uint8_t* Header = FBuffer.Data();
  const TMD5Digest& Signature = DataEngine().FileSettings().SignatureDigest;
  std::memcpy(Header, Signature.data(), Signature.size());
  Put<std::uint32_t>(Header + FrameTotalOffset, FTotal);
  Header[CompressionCodeOffset] = Compression.Code;
  Put<std::uint16_t>(Header + CodeOffset, FCode);
  Put<std::uint32_t>(Header + PayloadSizeOffset, FPayloadSize);
  // Enciphering comes last so that it covers the codes, payload size and padding. The signature
  // and Total stay readable, as a receiver needs Total before it can decipher.
  if (Options.Cipher != nullptr) {
    Encrypt(Options.Cipher, reinterpret_cast<char*>(Header + FrameCipherOffset),
            static_cast<int>(FTotal - FrameCipherOffset));
  }
}

// --- Unpacking ---------------------------------------------------------------

std::uint8_t* TFrameUnpacker::Prepare(std::uint32_t Total) {
  // The frame overwrites what the buffer held: a larger one need not copy it.
  if (Total > FBuffer.Size()) FBuffer.Resize(0, true);
  FBuffer.Resize(Total, false);
  FTotal = Total;
  FPosition = 0;
  // With both positions at 0 there are no items to read until BeginUnpack has opened the frame.
  FEnd = 0;
  FCode = 0;
  FCompressionCode = 0;
  return FBuffer.Data();
}

TUnpackStatus TFrameUnpacker::BeginUnpack(void* Cipher, std::uint32_t Limit,
                                          TDecompressor* Decompressor) {
  FPosition = 0;
  FEnd = 0;
  std::uint8_t* Frame = FBuffer.Data();
  if (Cipher != nullptr) {
    // Works in place, so a frame must be opened only once after it was received; a second call
    // would decipher plain bytes.
    Decrypt(Cipher, reinterpret_cast<char*>(Frame + FrameCipherOffset),
            static_cast<int>(FTotal - FrameCipherOffset));
  }
  FCompressionCode = Frame[CompressionCodeOffset];
  FCode = Get<std::uint16_t>(Frame + CodeOffset);
  const std::uint32_t PayloadSize = Get<std::uint32_t>(Frame + PayloadSizeOffset);
  std::uint8_t Level = 0;
  // The subtraction relies on the caller having checked Total with ValidFrameTotal: at least 32,
  // it cannot wrap. A Total of 40 allows a payload of up to 13 bytes.
  if (PayloadSize > FTotal - FrameHeaderSize || !FrameCodeLevel(FCompressionCode, Level)) {
    return TUnpackStatus::BadFrame;
  }
  FPosition = FrameHeaderSize;
  if (Level == 0) {
    FEnd = FrameHeaderSize + PayloadSize;
    return TUnpackStatus::Ok;
  }
  // The inner min makes a Limit below the header size give 0 instead of wrapping; the outer one
  // keeps the bound within the int that Decompress takes.
  const std::uint32_t MaxPayload = std::min<std::uint32_t>(
      Limit - std::min(Limit, FrameHeaderSize), std::numeric_limits<std::int32_t>::max());
  TDecompressor OwnDecompressor;
  TDecompressor& Inflater = Decompressor != nullptr ? *Decompressor : OwnDecompressor;
  std::span<const std::uint8_t> Inflated;
  try {
    Inflated = Inflater.Decompress(Frame + FrameHeaderSize, static_cast<int>(PayloadSize),
                                   static_cast<int>(MaxPayload));
  } catch (...) {
    Inflater.Trim(FrameKeptBufferSize);
    return TUnpackStatus::Undecompressible;
  }
  const auto Size = static_cast<std::uint32_t>(Inflated.size());
  // Resize may move the buffer, so Frame must not be used from here on. FTotal keeps the size
  // received, not the inflated one.
  FBuffer.Resize(FrameHeaderSize + Size, false);
  if (Size > 0) std::memcpy(FBuffer.Data() + FrameHeaderSize, Inflated.data(), Size);
  Inflater.Trim(FrameKeptBufferSize);
  FEnd = FrameHeaderSize + Size;
  return TUnpackStatus::Ok;
}

std::unique_ptr<std::uint8_t[]> TFrameUnpacker::ReleaseBuffer() {
  // Callers must fetch ReadOffset and RemainingReplySize before this call, since both are 0
  // afterwards.
  FTotal = 0;
  FPosition = 0;
  FEnd = 0;
  return FBuffer.Release();
}

std::uint32_t TFrameUnpacker::UnpackView(const std::uint8_t*& Bytes) {
  if (RemainingReplySize() < ItemLengthSize) RaiseEngineError(VORLEX_UNCOMPRESS);
  const std::uint32_t Length = Get<std::uint32_t>(FBuffer.Data() + FPosition);
  // Compared by subtraction because adding 4 to a Length near the 32-bit maximum would wrap.
  // FPosition has not moved yet, so a refused item can be asked for again.
  if (Length > RemainingReplySize() - ItemLengthSize) RaiseEngineError(VORLEX_UNCOMPRESS);
  // Points into the frame's buffer, so the view lasts only until that buffer is refilled, resized
  // or freed.
  Bytes = FBuffer.Data() + FPosition + ItemLengthSize;
  FPosition += ItemLengthSize + Length;
  return Length;
}

std::uint32_t TFrameUnpacker::Unpack(void* Destination, std::uint32_t DestinationSize) {
  const std::uint32_t Start = FPosition;
  const std::uint8_t* Bytes = nullptr;
  const std::uint32_t Length = UnpackView(Bytes);
  if (Length > DestinationSize) {
    // Refused whole: the item stays unread, as if it had not been asked for.
    FPosition = Start;
    RaiseEngineError(VORLEX_UNCOMPRESS);
  }
  if (Length > 0) std::memcpy(Destination, Bytes, Length);
  return Length;
}

std::uint32_t TFrameUnpacker::SkipUnpack() {
  const std::uint8_t* Bytes = nullptr;
  return UnpackView(Bytes);
}

std::string TFrameUnpacker::UnpackText() {
  char Text[MaxShortStringLength];
  // A text longer than the array is refused by Unpack and stays unread, not cut.
  const std::uint32_t Length = Unpack(Text, sizeof Text);
  return std::string(Text, Length);
}

void TFrameUnpacker::UnpackTextList(std::vector<std::string>& List) {
  const auto Count = UnpackValue<std::uint32_t>();
  // Each text takes at least its 4 length bytes, so 40 remaining bytes allow a count of 10 at
  // most. This bounds the reserve below; a text that fails later leaves the ones before it in
  // List.
  if (Count > RemainingReplySize() / ItemLengthSize) RaiseEngineError(VORLEX_UNCOMPRESS);
  List.reserve(List.size() + Count);
  for (std::uint32_t I = 0; I < Count; ++I) List.push_back(UnpackText());
}

void TFramePacker::PackTextList(const std::vector<std::string>& List) {
  PackValue<std::uint32_t>(static_cast<std::uint32_t>(List.size()));
  // Entries go out at full length, so keep each within MaxShortStringLength, the most
  // UnpackTextList accepts.
  for (const std::string& Text : List) PackText(Text);
}

}  // namespace vorlex
