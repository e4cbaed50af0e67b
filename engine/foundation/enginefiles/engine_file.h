// One opener's view of an engine file: the handle it holds on the shared file
// object of the registry, with every failure raised as an engine error that
// names the file. Table files, the page-cached files and the database lock
// file are built on it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/foundation/enginefiles/copy_stream.h"
#include "engine/foundation/os/files/file_name_resolution.h"

namespace vorlex {

class TBaseFile;

class TEngineFile {
 public:
  // Owner: whatever object uses the file (a table, the lock-file holder).
  explicit TEngineFile(void* OwnerObject = nullptr);
  virtual ~TEngineFile();

  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name that errors report; table files answer with their table's name.
  virtual std::string GetProperFileName();

  // Opens FileName through the registry; raises 11010 when it does not exist.
  virtual int OpenFile();
  virtual void CloseFile();
  // Creates FileName (emptied when it exists) and opens it exclusively.
  virtual int CreateFile();
  virtual void DeleteFile();
  virtual void RenameFile(const std::string& NewName);

  // Whole-file copies in the compressed copy stream form.
  virtual void CopyToFile(const std::string& DestName, std::uint8_t Level,
                          std::intptr_t CallbackOwner, pCopyFileCallback Callback,
                          std::uint16_t Steps);
  virtual void CopyFromFile(const std::string& SourceName, std::intptr_t CallbackOwner,
                            pCopyFileCallback Callback, std::uint16_t Steps);
  virtual void CopyTo(TEngineFile* Dest, std::uint8_t Level, std::intptr_t CallbackOwner,
                      pCopyFileCallback Callback, std::uint16_t Steps);
  virtual void CopyFrom(TEngineFile* Source, std::int64_t Size, std::intptr_t CallbackOwner,
                        pCopyFileCallback Callback, std::uint16_t Steps);
  virtual void SkipFrom(TEngineFile* Source, std::int64_t Size);

  // Reads at the handle's position; raises 9217 on a short read unless
  // AllowShort, and always when the file is not open.
  virtual int Read(void* Buffer, int Count, bool AllowShort);
  // Reads at Offset, as a seek there and Read in one step, under the same
  // rules; the position ends after the bytes read.
  virtual int ReadAt(std::int64_t Offset, void* Buffer, int Count, bool AllowShort);
  // ReadAt that leaves the position where it was (TBaseFile::ReadAtOffset):
  // for a reader that positions every read itself, as the page cache does.
  virtual int ReadAtOffset(std::int64_t Offset, void* Buffer, int Count, bool AllowShort);
  // A hint that Count bytes at Offset are about to be read (see
  // TBaseFile::Prefetch); nothing when the file is not open.
  void Prefetch(std::int64_t Offset, int Count);
  // Raises 9218 unless all Count bytes were written. Count 0 truncates.
  virtual int Write(const void* Buffer, int Count);
  virtual bool Flush();
  // Flushes to disk and raises the write error (9218) with the file name
  // when the system refuses: data the caller believes durable must be.
  void FlushToDisk();

  // Origin 0 from the start, 1 from the current position, 2 from the end.
  std::int64_t Seek(std::int64_t Offset, std::uint16_t Origin);
  std::int64_t GetPos();
  std::int64_t GetSize();
  // Takes (Lock) or releases a byte-range lock without waiting.
  bool LockRegion(bool Lock, std::int64_t Offset, std::int64_t Length);
  // Releases at once every lock taken within the range (see
  // TBaseFile::UnlockWithin).
  bool UnlockWithin(std::int64_t Offset, std::int64_t Length);
  bool Exists();
  // Held by the callers across a seek and the read or write that follows it.
  void LockFile();
  void UnlockFile();

  // Raises Code as an engine error with this file's name as the table.
  [[noreturn]] void RaiseFileError(int Code);

  void* Owner;
  bool InMemory = false;
  TBaseFile* File = nullptr;
  std::string FileName;
  std::int32_t Handle = 0;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool ReadOnlyAttribute = false;
  bool IsOpen = false;
  bool Temporary = false;
  bool Hidden = false;
  // How FileName finds its file (file_name_resolution.h): creating, asking
  // and deleting. Exact deletes without the sharing check.
  TNameMatch NameMatch = TNameMatch::AnyCase;
  // Whether opening and creating follow a link at FileName (TLinkUse).
  TLinkUse Links = TLinkUse::Follow;
};

// An engine file written or moved under a name of its own until it takes
// the place of the file it is for (a backup being written, a restored or
// rebuilt table's file): its errors name that file, the one the user knows,
// never the name it has meanwhile.
class TStagingFile : public TEngineFile {
 public:
  explicit TStagingFile(std::string AShownName) : ShownName(std::move(AShownName)) {}
  std::string GetProperFileName() override { return ShownName; }

 private:
  std::string ShownName;
};

}  // namespace vorlex
