// TPhysicalFile: a disk file shared by every opener in the process over one
// operating-system handle. Each opener's handle keeps its own position; the
// shared object serialises every transfer. Byte-range locks go through the
// in-process lock table first (openers of this process exclude each other)
// and then to the system (other processes are excluded too).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/files/base_file.h"

namespace vorlex {

class TPhysicalFile : public TBaseFile {
 public:
  explicit TPhysicalFile(TDataEngine* AEngine);
  ~TPhysicalFile() override;

  std::int64_t GetFileSize() override;
  std::int32_t CreateNew() override;
  std::int32_t Open() override;
  void Close(std::int32_t Handle) override;
  std::int32_t Rename(const std::string& NewName) override;
  std::int32_t Delete() override;
  std::int32_t Read(std::int32_t Handle, void* Buffer, std::int32_t Count) override;
  // One system call: a block the cache misses costs its read alone.
  std::int32_t ReadAt(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                      std::int32_t Count) override;
  std::int32_t Write(std::int32_t Handle, const void* Buffer, std::int32_t Count) override;
  bool Flush(std::int32_t Handle) override;
  std::int64_t Seek(std::int32_t Handle, std::int64_t Offset, std::uint16_t Origin) override;
  bool Lock(std::int64_t Offset, std::int64_t Length) override;
  bool Unlock(std::int64_t Offset, std::int64_t Length) override;
  // Served from a view of the file's first page, made on the first call and
  // dropped whenever the file may become shorter than it (a cut, a close, a
  // create). Bytes past the first 4096 are never served.
  bool ReadMappedStart(std::int64_t Offset, void* Bytes, std::int32_t Count) override;

  // The operating-system file handle shared by all handles; 0 when closed.
  std::int32_t Handle = 0;

 private:
  // Drops the view of the first bytes; under FileSection.
  void DropStartView();

  // The system handle was opened for reading only.
  bool FHandleReadOnly = false;
  // The view of bytes 0 ... FStartViewLength - 1, or null.
  const std::uint8_t* FStartView = nullptr;
  std::int32_t FStartViewLength = 0;
  bool FStartViewRefused = false;
};

}  // namespace vorlex
