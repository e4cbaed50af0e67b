// TPhysicalFile: a disk file shared by every opener in the process over one
// operating-system handle. Each opener's handle keeps its own position; the
// shared object serialises every transfer. Byte-range locks go through the
// in-process lock table first (openers of this process exclude each other)
// and then to the system (other processes are excluded too).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/files/base_file.h"
#include "engine/foundation/os/files/os_file_view.h"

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
  // Reads are copies out of a view of the file once it has been read a few
  // times (see TOSFileView), and system calls where the view cannot serve
  // them: bytes past what the file is known to hold, a view the system
  // refuses or a temporary file. The answers are the system read's.
  std::int32_t Read(std::int32_t Handle, void* Buffer, std::int32_t Count) override;
  std::int32_t ReadAt(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                      std::int32_t Count) override;
  // A copy out of the view without FileSection where the view holds the
  // bytes (see TOSFileView::ReadShared); ReadAt's steps under it otherwise.
  std::int32_t ReadAtOffset(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                            std::int32_t Count) override;
  std::int32_t Write(std::int32_t Handle, const void* Buffer, std::int32_t Count) override;
  bool Flush(std::int32_t Handle) override;
  std::int64_t Seek(std::int32_t Handle, std::int64_t Offset, std::uint16_t Origin) override;
  bool Lock(std::int64_t Offset, std::int64_t Length) override;
  bool Unlock(std::int64_t Offset, std::int64_t Length) override;
  // One system call releases the whole range: the bytes between the locks
  // are held by no opener of this process, so releasing them changes
  // nothing.
  bool UnlockWithin(std::int64_t Offset, std::int64_t Length) override;
  // Served from the view of the file, made on the first call and dropped
  // whenever this object may make the file shorter (a cut, a close, a
  // create). Bytes past the first 4096 are never served.
  bool ReadMappedStart(std::int64_t Offset, void* Bytes, std::int32_t Count) override;
  // Served by the view when there is one; a read by the system gains
  // nothing from a hint.
  void Prefetch(std::int64_t Offset, std::int32_t Count) override;

  // The operating-system file handle shared by all handles; 0 when closed.
  std::int32_t Handle = 0;

 private:
  // Copies a read out of the view when it can serve it; under FileSection.
  bool ReadFromView(std::int64_t Offset, void* Buffer, std::int32_t Count);
  // After a read by the system that returned Done of Count bytes from
  // Offset: the view learns how far the file reaches, or is made once reads
  // show the file is read again and again. Under FileSection.
  void AfterSystemRead(std::int64_t Offset, std::int32_t Done, std::int32_t Count);
  // Maps the view unless the system refused it before; under FileSection.
  bool MakeView();
  // Drops the view before the file may become shorter; under FileSection.
  void DropView();

  // The system handle was opened for reading only.
  bool FHandleReadOnly = false;
  // The view of the file, or none yet.
  TOSFileView FView;
  // The system refused a view: not asked for again until this object
  // writes, cuts, closes or creates the file, as each attempt costs more
  // than the read it would spare.
  bool FViewRefused = false;
  // Reads by the system since the view was last dropped.
  std::int32_t FSystemReads = 0;
};

}  // namespace vorlex
