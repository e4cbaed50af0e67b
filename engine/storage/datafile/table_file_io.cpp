#include "engine/storage/datafile/table_file_io.h"

#include "engine/foundation/cache/buffered_file.h"
#include "engine/storage/datafile/table_file_header.h"

namespace vorlex {

namespace {

// Holds the shared file's section on every way out of a scope.
class TFileSection {
 public:
  explicit TFileSection(TEngineFile& File) : FFile(File) { FFile.LockFile(); }
  ~TFileSection() { FFile.UnlockFile(); }
  TFileSection(const TFileSection&) = delete;
  TFileSection& operator=(const TFileSection&) = delete;

 private:
  TEngineFile& FFile;
};

}  // namespace

void ReadTableFileBytes(TBufferedFile& File, std::int64_t Offset, void* Bytes, int Count) {
  TFileSection Section(File);
  File.Seek(Offset, 0);
  File.Read(Bytes, Count, false);
}

void WriteTableFileBytes(TBufferedFile& File, std::int64_t Offset, const void* Bytes, int Count) {
  // A write of no bytes cuts the file: emptying a table is no flush.
  if (Count > 0)
    File.CacheTable().BeforeFileWrite(File, Offset, Count);
  else
    File.CacheTable().BeforeFileCut(File, Offset);
  TFileSection Section(File);
  File.Seek(Offset, 0);
  File.Write(Bytes, Count);
}

void WriteTableFileHeader(TBufferedFile& File, const void* Image, std::uint8_t& HeaderModified) {
  try {
    WriteTableFileBytes(File, 0, Image, TableFileHeaderSize);
  } catch (...) {
    HeaderModified = 1;
    throw;
  }
  File.CacheTable().MarkWritten();
  HeaderModified = 0;
}

void TruncateTableFile(TBufferedFile& File, std::int64_t Size) {
  // A write of no bytes cuts the file at the position.
  WriteTableFileBytes(File, Size, nullptr, 0);
  if (File.CacheTable().ForceBufferFlush()) File.FlushToDisk();
}

}  // namespace vorlex
