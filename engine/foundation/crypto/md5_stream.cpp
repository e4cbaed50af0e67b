/*
 * Digests a stream or a file by feeding 4096-byte pieces into one MD5 context, so memory use does
 * not grow with the input. Scope guards undo what the reading changed, on return and on a throw:
 * one restores the caller's stream, the other closes the file handle.
 */
#include "engine/foundation/crypto/md5_stream.h"

#include <cstdint>

#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

constexpr int kPieceSize = 4096;

// Puts the stream back where it was, whatever happened in between.
class TStreamPositionGuard {
 public:
  explicit TStreamPositionGuard(std::istream& AStream)
      : Stream(AStream), State(AStream.rdstate()), Position(AStream.tellg()) {}
  ~TStreamPositionGuard() {
    // Cleared first because seekg does nothing on a failed stream, and MD5Stream's loop ends with
    // failbit set. The saved flags go back last, since seekg itself clears eofbit.
    Stream.clear();
    if (Position != std::streampos(-1)) Stream.seekg(Position);
    Stream.clear(State);
  }
  TStreamPositionGuard(const TStreamPositionGuard&) = delete;
  TStreamPositionGuard& operator=(const TStreamPositionGuard&) = delete;

 private:
  std::istream& Stream;
  std::ios_base::iostate State;
  std::streampos Position;
};

class TFileHandleGuard {
 public:
  explicit TFileHandleGuard(std::int32_t AHandle) : Handle(AHandle) {}
  ~TFileHandleGuard() { OSFileClose(Handle); }
  TFileHandleGuard(const TFileHandleGuard&) = delete;
  TFileHandleGuard& operator=(const TFileHandleGuard&) = delete;
  const std::int32_t Handle;
};

[[noreturn]] void RaiseFileError(const std::string& FileName) {
  TErrorContext Context;
  Context.TableName = FileName;
  // The system's error is fetched before unwinding runs OSFileClose, which could replace it.
  RaiseEngineError(OSLastNativeError(), Context);
}

}  // namespace

TMD5Digest MD5Stream(std::istream& Stream) {
  TStreamPositionGuard Guard(Stream);
  Stream.clear();
  Stream.seekg(0);
  TMD5Context Context;
  MD5Init(Context);
  char Piece[kPieceSize];
  while (Stream) {
    Stream.read(Piece, kPieceSize);
    const std::streamsize Count = Stream.gcount();
    // A short last read sets failbit, yet its bytes still count: 5000 bytes arrive as 4096 and
    // then 904, and only then does the loop stop.
    if (Count > 0) MD5Update(Context, Piece, std::size_t(Count));
  }
  return MD5Final(Context);
}

TMD5Digest MD5File(const std::string& FileName) {
  const std::int32_t Handle = OSFileOpen(FileName, true, false, false, false);
  if (Handle < 0) RaiseFileError(FileName);
  TFileHandleGuard Guard(Handle);
  TMD5Context Context;
  MD5Init(Context);
  char Piece[kPieceSize];
  for (;;) {
    const std::int32_t Count = OSFileRead(Handle, Piece, kPieceSize);
    if (Count < 0) RaiseFileError(FileName);
    if (Count == 0) break;
    MD5Update(Context, Piece, std::size_t(Count));
  }
  return MD5Final(Context);
}

}  // namespace vorlex
