#include "platform/data/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/os/files/os_file_io.h"
#include "platform/data/data_errors.h"

namespace vorlex {

std::int64_t TStream::Size() {
  const std::int64_t Here = Position();
  const std::int64_t End = Seek(0, TSeekOrigin::soEnd);
  Seek(Here, TSeekOrigin::soBeginning);
  return End;
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::vector<std::uint8_t> Block(static_cast<std::size_t>(std::min<std::int64_t>(Count, 61440)));
  std::int64_t Left = Count;
  while (Left > 0) {
    const std::int64_t N = std::min<std::int64_t>(Left, static_cast<std::int64_t>(Block.size()));
    Source.ReadBuffer(Block.data(), N);
    WriteBuffer(Block.data(), N);
    Left -= N;
  }
  return Count;
}

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= Size()) return 0;
  const std::int64_t N = std::min(Count, Size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(N));
  FPosition += N;
  return N;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  if (FPosition + Count > Size()) FData.resize(static_cast<std::size_t>(FPosition + Count));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition += Count;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t Base = 0;
  if (Origin == TSeekOrigin::soCurrent) Base = FPosition;
  if (Origin == TSeekOrigin::soEnd) Base = Size();
  FPosition = std::max<std::int64_t>(0, Base + Offset);
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t Value) {
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, Value)));
  if (FPosition > Value) FPosition = std::max<std::int64_t>(0, Value);
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  const std::int64_t N = Source.Size();
  SetSize(N);
  if (N != 0) Source.ReadBuffer(FData.data(), N);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Dest) {
  if (!FData.empty()) Dest.WriteBuffer(FData.data(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(File);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream File(FileName, fmCreate);
  SaveToStream(File);
}

TFileStream::TFileStream(const std::string& FileName, std::uint32_t Mode) : FFileName(FileName) {
  if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
    FHandle = OSFileCreate(FileName, false, false);
    if (FHandle < 0) throw EStreamError(FormatText("Cannot create file \"%s\"", {FileName}));
    return;
  }
  const bool ReadOnly = (Mode & 0x3) == fmOpenRead;
  const bool Exclusive = (Mode & 0xF0) == fmShareExclusive;
  FHandle = OSFileOpen(FileName, ReadOnly, Exclusive, false, false);
  if (FHandle < 0) throw EStreamError(FormatText("Cannot open file \"%s\"", {FileName}));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) OSFileClose(FHandle);
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t Done = 0;
  auto* Out = static_cast<std::uint8_t*>(Buffer);
  while (Done < Count) {
    const auto Step = static_cast<std::int32_t>(
        std::min<std::int64_t>(Count - Done, std::numeric_limits<std::int32_t>::max()));
    const std::int32_t N = OSFileRead(FHandle, Out + Done, Step);
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  std::int64_t Done = 0;
  const auto* In = static_cast<const std::uint8_t*>(Buffer);
  while (Done < Count) {
    const auto Step = static_cast<std::int32_t>(
        std::min<std::int64_t>(Count - Done, std::numeric_limits<std::int32_t>::max()));
    const std::int32_t N = OSFileWrite(FHandle, In + Done, Step);
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  return OSFileSeek(FHandle, Offset, static_cast<std::uint32_t>(Origin));
}

void TFileStream::SetSize(std::int64_t Value) {
  const std::int64_t Here = Position();
  Seek(Value, TSeekOrigin::soBeginning);
  if (!OSSetEndOfFile(FHandle)) throw EStreamError("Stream write error");
  Seek(std::min(Here, Value), TSeekOrigin::soBeginning);
}

}  // namespace vorlex
