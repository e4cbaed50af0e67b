#include "engine/server/config/config_file_store.h"

#include <cstdint>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_real_path.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/server/config/config_options.h"

namespace vorlex {

namespace {

constexpr char StagingSuffix[] = ".writing";
constexpr std::int32_t CopyBlockSize = 65536;

[[noreturn]] void RaiseOSFailure(const std::string& Name) {
  RaiseEngineError(static_cast<std::uint16_t>(DataEngine().OSError()), {.TableName = Name});
}

// The new content of one file while it is written under its staging name.
class TStagedFile {
 public:
  explicit TStagedFile(const std::string& Name) : FName(Name), FStaged(Name + StagingSuffix) {
    // A leftover of an interrupted write; a private create refuses any
    // existing name.
    if (OSFileExistsExact(FStaged)) OSFileDelete(FStaged);
    FHandle = OSFileCreate(FStaged, true, false, TNameMatch::Exact);
    if (FHandle == -1) RaiseOSFailure(FStaged);
  }
  ~TStagedFile() {
    if (FHandle != -1) {
      const std::uint32_t Saved = OSLastError();
      OSFileClose(FHandle);
      OSFileDeleteExact(FStaged);
      OSSetLastError(Saved);
    }
  }
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  void Write(const char* Bytes, std::int32_t Count) {
    if (Count > 0 && OSFileWrite(FHandle, Bytes, Count) != Count) RaiseOSFailure(FStaged);
  }

  // Flushes and closes the staged file and puts it in place.
  void Publish() {
    if (!OSFileFlush(FHandle)) RaiseOSFailure(FStaged);
    const std::int32_t Closing = FHandle;
    FHandle = -1;
    if (!OSFileClose(Closing)) {
      const std::uint32_t Saved = OSLastError();
      OSFileDeleteExact(FStaged);
      OSSetLastError(Saved);
      RaiseOSFailure(FStaged);
    }
    if (!OSFileReplace(FStaged, FName)) {
      const std::uint32_t Saved = OSLastError();
      OSFileDeleteExact(FStaged);
      OSSetLastError(Saved);
      RaiseOSFailure(FName);
    }
    if (!OSFlushFileDirectory(FName)) RaiseOSFailure(FName);
  }

 private:
  std::string FName;
  std::string FStaged;
  std::int32_t FHandle = -1;
};

// An open source file, closed on every road out.
class TSourceFile {
 public:
  explicit TSourceFile(const std::string& Name) : FName(Name) {
    FHandle = OSFileOpen(Name, true, true, false, false);
    if (FHandle == -1) RaiseOSFailure(Name);
  }
  ~TSourceFile() {
    const std::uint32_t Saved = OSLastError();
    OSFileClose(FHandle);
    OSSetLastError(Saved);
  }
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;

  std::int32_t Read(char* Buffer, std::int32_t Count) {
    const std::int32_t Got = OSFileRead(FHandle, Buffer, Count);
    if (Got == -1) RaiseOSFailure(FName);
    return Got;
  }

 private:
  std::string FName;
  std::int32_t FHandle = -1;
};

}  // namespace

void ReplaceFileWhole(const std::string& Name, const std::vector<char>& Bytes) {
  TStagedFile Staged(Name);
  Staged.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  Staged.Publish();
}

void CopyFileWhole(const std::string& Source, const std::string& Target) {
  TSourceFile From(Source);
  TStagedFile Staged(Target);
  std::vector<char> Block(CopyBlockSize);
  for (;;) {
    const std::int32_t Got = From.Read(Block.data(), CopyBlockSize);
    Staged.Write(Block.data(), Got);
    if (Got < CopyBlockSize) break;
  }
  Staged.Publish();
}

TConfigFileLock::TConfigFileLock(const std::string& FileName) {
  const std::string LockName = ConfigLockFileName(FileName);
  bool HeldElsewhere = false;
  FHandle = OSFileOpenLock(LockName, HeldElsewhere);
  if (FHandle != -1) return;
  if (!HeldElsewhere) {
    // No lock file, and none can be made (the folder is missing or cannot
    // be written): no server can save this configuration either, as a save
    // stages the new file beside it. The server runs on the file as it
    // reads it, and a failed save is logged as always.
    if (!OSFileExists(LockName)) return;
    RaiseOSFailure(LockName);
  }
  // The file as the system resolves it, so that the folder is named in
  // full whatever way the file was.
  std::string File;
  if (!OSRealPath(FileName, File)) File = FileName;
  const std::size_t Slash = File.rfind('/');
  const std::string Folder = Slash == std::string::npos ? "." : File.substr(0, Slash);
  throw EConfigFileInUse("another server uses the folder " + (Folder.empty() ? "/" : Folder) +
                         ": it holds the configuration file " + File);
}

TConfigFileLock::~TConfigFileLock() {
  OSFileClose(FHandle);
}

}  // namespace vorlex
