// The table stream: a self-describing memory image of records that a cursor
// saves and another cursor loads, matching fields by name. This header holds
// its layout and the two byte-level helpers that write and read it; what is
// written and how it is applied to a table live in TTableStreams.
//
// Layout (little-endian): the 16-byte signature digest, the writer's engine
// version as a 64-bit fixed-point number with four decimals, a signed 16-bit
// field count, per field its type code, stored size (one byte in streams
// older than 4.02), stored scale and a length-prefixed name; then the
// records. In modes 1 and 2 each record begins with its record number,
// record ID, record hash (not in streams older than 4.18) and status byte;
// every record carries, per field, a has-value byte and, when it is 1, the
// value: a 32-bit length and the bytes for a BLOB, the stored size in bytes
// otherwise.
//
// Persistent: streams are kept and exchanged between engines of different
// versions, so none of these values may ever change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

// What a stream carries and how its loading applies it. Persistent: the
// mode byte travels in remote requests.
enum class TStreamMode : std::uint8_t {
  Plain = 0,          // values only: loading appends new records
  Identity = 1,       // records keep their number, record ID and hash
  CachedChanges = 2,  // a cached-updates table's changes applied to its source
};

inline constexpr std::size_t StreamSignatureSize = 16;
// Engine versions as fixed-point numbers with four decimals.
inline constexpr std::int64_t StreamVersionCurrent = 42500;     // 4.25, what is written
inline constexpr std::int64_t StreamVersionWideSizes = 40200;   // 4.02: 2-byte field sizes
inline constexpr std::int64_t StreamVersionRecordHash = 41800;  // 4.18: record hashes
inline constexpr int StreamMaxFields = 1024;
inline constexpr std::size_t StreamHashSize = 16;
// Bytes collected before they are moved to the output in one go.
inline constexpr std::size_t StreamChunkSize = 65528;

// Builds a stream: items are collected in a chunk of StreamChunkSize bytes
// that is appended to the output whenever the next item would not fit; large
// values (BLOBs) go straight to the output after the chunk.
class TStreamWriter {
 public:
  TStreamWriter() { Chunk.reserve(StreamChunkSize); }

  void PutBytes(const void* Data, std::size_t Count);
  void PutUInt8(std::uint8_t Value) { PutBytes(&Value, 1); }
  void PutInt16(std::int16_t Value) { PutLittleEndian(Value); }
  void PutUInt16(std::uint16_t Value) { PutLittleEndian(Value); }
  void PutInt32(std::int32_t Value) { PutLittleEndian(Value); }
  void PutInt64(std::int64_t Value) { PutLittleEndian(Value); }
  // A length byte and up to 255 characters.
  void PutShortString(const std::string& Text);
  // Bytes written into the output directly, after what the chunk holds.
  void PutLarge(const void* Data, std::size_t Count);
  // The whole stream; the writer is empty afterwards.
  std::vector<std::uint8_t> Finish();

 private:
  template <class T>
  void PutLittleEndian(T Value);
  void FlushChunk();

  std::vector<std::uint8_t> Output;
  std::vector<std::uint8_t> Chunk;
};

// Reads a stream held by the caller. Every read answers false, consuming
// nothing, when fewer bytes remain than it needs.
class TStreamReader {
 public:
  TStreamReader(const std::uint8_t* AData, std::size_t ASize) : Data(AData), Size(ASize) {}

  bool GetBytes(void* Target, std::size_t Count);
  bool Skip(std::size_t Count);
  bool GetUInt8(std::uint8_t& Value) { return GetBytes(&Value, 1); }
  bool GetInt16(std::int16_t& Value) { return GetLittleEndian(Value); }
  bool GetUInt16(std::uint16_t& Value) { return GetLittleEndian(Value); }
  bool GetInt32(std::int32_t& Value) { return GetLittleEndian(Value); }
  bool GetInt64(std::int64_t& Value) { return GetLittleEndian(Value); }
  bool GetShortString(std::string& Text);
  // The next Count bytes in place (valid while the caller's buffer lives).
  const std::uint8_t* Peek() const { return Data + Position; }

  std::size_t GetPosition() const { return Position; }
  std::size_t GetRemaining() const { return Size - Position; }
  std::size_t GetSize() const { return Size; }

 private:
  template <class T>
  bool GetLittleEndian(T& Value);

  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Position = 0;
};

}  // namespace vorlex
