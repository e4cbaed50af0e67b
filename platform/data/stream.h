// TStream: a sequence of bytes with a position, read and written in blocks;
// TMemoryStream keeps the bytes in memory, TFileStream in a file opened
// through the engine's file layer (share modes as the engine's files have).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/object.h"

namespace vorlex {

// A stream that cannot do what it was asked: "Stream read error", "Stream
// write error", "Cannot create file "%s"", "Cannot open file "%s"".
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Reads or writes up to Count bytes at the position and moves past them;
  // returns how many were moved.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }
  virtual std::int64_t Size();
  // Grows or cuts the stream to Value bytes.
  virtual void SetSize(std::int64_t Value) = 0;

  // All Count bytes or EStreamError.
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  // Copies Count bytes from Source's position (0: all of Source from its
  // start); returns the bytes copied.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t Value) override;

  std::uint8_t* Memory() { return FData.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return FData; }
  void Clear();
  // Replaces the content by all of Source / writes the content to Dest.
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Dest);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

// Open modes and share modes of TFileStream, combined with "|".
inline constexpr std::uint32_t fmCreate = 0xFF00;
inline constexpr std::uint32_t fmOpenRead = 0x0000;
inline constexpr std::uint32_t fmOpenWrite = 0x0001;
inline constexpr std::uint32_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint32_t fmShareExclusive = 0x0010;
inline constexpr std::uint32_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint32_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
 public:
  // fmCreate makes the file anew (emptied when it exists); otherwise the file
  // is opened read-only (fmOpenRead) or for writing, exclusively under
  // fmShareExclusive and fmCreate, shared otherwise.
  TFileStream(const std::string& FileName, std::uint32_t Mode);
  ~TFileStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(std::int64_t Value) override;

  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  std::int32_t FHandle = -1;
};

}  // namespace vorlex
