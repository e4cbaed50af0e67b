// Writing, reading and skipping the compressed copy stream.
#include "engine/foundation/enginefiles/copy_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/files/base_file.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

const TMD5Digest& CopyStreamDigest() {
  static const TMD5Digest Digest = MD5String(CopyStreamSignature);
  return Digest;
}

namespace {

// Holds a file's section for the whole copy, so no other opener moves the
// shared position meanwhile.
class TSectionHold {
 public:
  explicit TSectionHold(TBaseFile* File) : Held(File) { Held->LockFileSection(); }
  ~TSectionHold() { Held->UnlockFileSection(); }
  TSectionHold(const TSectionHold&) = delete;
  TSectionHold& operator=(const TSectionHold&) = delete;

 private:
  TBaseFile* Held;
};

[[noreturn]] void RaiseFor(TBaseFile* File, std::uint16_t Code) {
  RaiseEngineError(Code, {.TableName = File->FileName});
}

// Up to Count bytes; a failed read is an error, not the end of the stream.
int ReadSome(TBaseFile* File, int Handle, void* Buffer, int Count) {
  const int Got = File->Read(Handle, Buffer, Count);
  if (Got < 0) RaiseFor(File, VORLEX_READERR);
  return Got;
}

void WriteAll(TBaseFile* File, int Handle, const void* Buffer, int Count) {
  if (Count <= 0) return;
  if (File->Write(Handle, Buffer, Count) != Count) RaiseFor(File, VORLEX_WRITEERR);
}

// Reports percent steps of Done out of Total, and 0 and 100.
class TProgress {
 public:
  TProgress(std::intptr_t Owner, pCopyFileCallback Callback, std::uint16_t Steps,
            const std::string& FileName)
      : OwnerValue(Owner), Report(Callback), Step(Steps), Name(FileName) {
    Send(0);
  }
  void Update(std::int64_t Done, std::int64_t Total) {
    if (Report == nullptr || Total <= 0) return;
    const std::int64_t Percent = std::clamp<std::int64_t>(Done * 100 / Total, 0, 100);
    if (Percent >= Last + Step && Percent != Last) Send(static_cast<std::uint16_t>(Percent));
  }
  void Finish() {
    if (Last != 100) Send(100);
  }

 private:
  void Send(std::uint16_t Percent) {
    Last = Percent;
    if (Report != nullptr) Report(OwnerValue, Name, Percent);
  }
  std::intptr_t OwnerValue;
  pCopyFileCallback Report;
  std::int64_t Step;
  std::string Name;
  std::int64_t Last = -1;
};

void PutLength(std::uint8_t* Bytes, std::uint32_t Value) {
  for (int Index = 0; Index < 4; ++Index)
    Bytes[Index] = static_cast<std::uint8_t>(Value >> (8 * Index));
}

std::uint32_t GetLength(const std::uint8_t* Bytes) {
  std::uint32_t Value = 0;
  for (int Index = 3; Index >= 0; --Index) Value = (Value << 8) | Bytes[Index];
  return Value;
}

// Reads the digest and level at the current position; 0 (and the position
// restored) when the stream carries no digest.
std::uint8_t ReadStreamLevel(TBaseFile* Source, int Handle, std::int64_t Start) {
  std::uint8_t Digest[16];
  const int Got = ReadSome(Source, Handle, Digest, 16);
  if (Got == 16 && std::memcmp(Digest, CopyStreamDigest().data(), 16) == 0) {
    std::uint8_t Level = 0;
    if (ReadSome(Source, Handle, &Level, 1) != 1 || Level == 0) RaiseFor(Source, VORLEX_UNCOMPRESS);
    return Level;
  }
  Source->Seek(Handle, Start, 0);
  return 0;
}

// Reads the next chunk and inflates it. False at the end of the stream (no
// further length, or a length below 1). A cut or damaged chunk, and one that
// would inflate to more than one chunk of source, raise 15002.
bool ReadChunk(TBaseFile* Source, int Handle, char* Buffer, TEngineBuffer& Output,
               std::int64_t& Consumed) {
  std::uint8_t LengthBytes[4];
  const int Got = ReadSome(Source, Handle, LengthBytes, 4);
  if (Got == 0) return false;
  if (Got < 4) RaiseFor(Source, VORLEX_UNCOMPRESS);
  const std::uint32_t Length = GetLength(LengthBytes);
  if (Length == 0 || Length > 0x7FFFFFFFu) return false;
  if (Length > static_cast<std::uint32_t>(CopyChunkLimit)) RaiseFor(Source, VORLEX_UNCOMPRESS);
  const int Count = static_cast<int>(Length);
  if (ReadSome(Source, Handle, Buffer, Count) != Count) RaiseFor(Source, VORLEX_UNCOMPRESS);
  DeAllocMem(Output.Data);
  Output.Size = 0;
  // Every chunk but the last holds CopyChunkSize source bytes.
  Decompress(Buffer, Count, Output.Data, Output.Size, CopyChunkSize, CopyChunkSize);
  Consumed += 4 + static_cast<std::int64_t>(Count);
  return true;
}

// Cuts Dest at its current position, so a copy never keeps bytes of what the
// file held before.
void TruncateHere(TBaseFile* Dest, int Handle) {
  if (Dest->Write(Handle, nullptr, 0) != 0) RaiseFor(Dest, VORLEX_WRITEERR);
}

}  // namespace

int CopyToHandle(TBaseFile* Source, int SourceHandle, TBaseFile* Dest, int DestHandle,
                 std::uint8_t Level, std::intptr_t Owner, pCopyFileCallback Callback,
                 std::uint16_t Steps) {
  TSectionHold SourceHold(Source);
  TSectionHold DestHold(Dest);
  std::vector<char> Buffer(CopyChunkSize);
  TProgress Progress(Owner, Callback, Steps, Source->FileName);
  if (Level > 0) {
    WriteAll(Dest, DestHandle, CopyStreamDigest().data(), 16);
    WriteAll(Dest, DestHandle, &Level, 1);
  }
  const std::int64_t Size = Source->Seek(SourceHandle, 0, 2);
  Source->Seek(SourceHandle, 0, 0);
  std::int64_t Done = 0;
  for (;;) {
    const int Got = ReadSome(Source, SourceHandle, Buffer.data(), CopyChunkSize);
    if (Got > 0) {
      if (Level > 0) {
        TEngineBuffer Packed;
        Compress(Buffer.data(), Got, Level, Packed.Data, Packed.Size);
        std::uint8_t LengthBytes[4];
        PutLength(LengthBytes, static_cast<std::uint32_t>(Packed.Size));
        WriteAll(Dest, DestHandle, LengthBytes, 4);
        WriteAll(Dest, DestHandle, Packed.Data, Packed.Size);
      } else {
        WriteAll(Dest, DestHandle, Buffer.data(), Got);
      }
      Done += Got;
      Progress.Update(Done, Size);
    }
    if (Got < CopyChunkSize) break;
  }
  Progress.Finish();
  return 0;
}

namespace {

// Decodes the stream that starts at Source's current position (a whole file:
// at position 0) into Dest from position 0. A whole file is read to its end,
// its progress counted over the source bytes consumed; an embedded stream is
// read until Size bytes are written, its progress counted over them.
void DecodeStream(TBaseFile* Dest, int DestHandle, TBaseFile* Source, int SourceHandle,
                  bool WholeFile, std::int64_t Size, std::intptr_t Owner,
                  pCopyFileCallback Callback, std::uint16_t Steps) {
  TSectionHold SourceHold(Source);
  TSectionHold DestHold(Dest);
  // Only what a read filled is used: the room is not cleared first.
  const auto Buffer = std::make_unique_for_overwrite<char[]>(CopyChunkLimit);
  TProgress Progress(Owner, Callback, Steps, Dest->FileName);
  std::int64_t Start = 0;
  std::int64_t Total = Size;
  if (WholeFile) {
    Total = Source->Seek(SourceHandle, 0, 2);
    Source->Seek(SourceHandle, 0, 0);
  } else {
    Start = Source->Seek(SourceHandle, 0, 1);
  }
  const std::uint8_t Level = ReadStreamLevel(Source, SourceHandle, Start);
  if (WholeFile && Level > 0) Total -= CopyStreamHeaderSize;
  Dest->Seek(DestHandle, 0, 0);
  std::int64_t Written = 0;
  std::int64_t Consumed = 0;
  const auto Wanted = [&] { return WholeFile || Written < Size; };
  const auto Report = [&] { Progress.Update(WholeFile ? Consumed : Written, Total); };
  if (Level > 0) {
    TEngineBuffer Output;
    while (Wanted() && ReadChunk(Source, SourceHandle, Buffer.get(), Output, Consumed)) {
      WriteAll(Dest, DestHandle, Output.Data, Output.Size);
      Written += Output.Size;
      Report();
    }
  } else {
    while (Wanted()) {
      const int Want =
          WholeFile ? CopyChunkSize
                    : static_cast<int>(std::min<std::int64_t>(CopyChunkSize, Size - Written));
      const int Got = ReadSome(Source, SourceHandle, Buffer.get(), Want);
      WriteAll(Dest, DestHandle, Buffer.get(), Got);
      Written += Got;
      Consumed += Got;
      Report();
      if (Got < Want) break;
    }
  }
  // An embedded stream's length is known: ending early is a damaged source,
  // not a shorter file.
  if (!WholeFile && Written < Size) RaiseFor(Source, VORLEX_READERR);
  TruncateHere(Dest, DestHandle);
  Progress.Finish();
}

}  // namespace

int CopyFromHandle(TBaseFile* Dest, int DestHandle, TBaseFile* Source, int SourceHandle,
                   std::int64_t Size, std::intptr_t Owner, pCopyFileCallback Callback,
                   std::uint16_t Steps) {
  DecodeStream(Dest, DestHandle, Source, SourceHandle, false, Size, Owner, Callback, Steps);
  return 0;
}

int SkipFromHandle(TBaseFile* Source, int SourceHandle, std::int64_t Size) {
  TSectionHold SourceHold(Source);
  const std::int64_t Start = Source->Seek(SourceHandle, 0, 1);
  const std::uint8_t Level = ReadStreamLevel(Source, SourceHandle, Start);
  if (Level == 0) {
    Source->Seek(SourceHandle, Size, 1);
    return 0;
  }
  const auto Buffer = std::make_unique_for_overwrite<char[]>(CopyChunkLimit);
  TEngineBuffer Output;
  std::int64_t Consumed = 0;
  std::int64_t Produced = 0;
  while (Produced < Size && ReadChunk(Source, SourceHandle, Buffer.get(), Output, Consumed)) {
    Produced += Output.Size;
  }
  if (Produced < Size) RaiseFor(Source, VORLEX_READERR);
  return 0;
}

void DecodeFileStream(TBaseFile* Dest, int DestHandle, TBaseFile* Source, int SourceHandle,
                      std::intptr_t Owner, pCopyFileCallback Callback, std::uint16_t Steps) {
  DecodeStream(Dest, DestHandle, Source, SourceHandle, true, 0, Owner, Callback, Steps);
}

}  // namespace vorlex
