#include "engine/server/config/config_file_store.h"

#include <cstdint>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_file_identity.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_path_kind.h"
#include "engine/foundation/os/files/os_real_path.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/server/config/config_options.h"
#include "engine/server/config/config_paths.h"

namespace vorlex {

namespace {

constexpr char StagingSuffix[] = ".writing";
constexpr std::int32_t CopyBlockSize = 65536;

[[noreturn]] void RaiseOSFailure(const std::string& Name) {
  RaiseEngineError(static_cast<std::uint16_t>(DataEngine().OSError()), {.TableName = Name});
}

// The file a save of Name replaces: the target of a symbolic link, so that
// the link stays and leads to the new content.
std::string SavedFileOf(const std::string& Name) {
  std::string Target;
  if (!OSLinkTarget(Name, Target)) RaiseOSFailure(Name);
  return Target;
}

// The new content of one file while it is written under its staging name
// beside the file it replaces.
class TStagedFile {
 public:
  explicit TStagedFile(const std::string& Name)
      : FName(SavedFileOf(Name)), FStaged(FName + StagingSuffix) {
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

namespace {

// The folder that holds the configuration file FileName.
std::string ConfigFolderOf(const std::string& FileName) {
  const std::size_t Slash = FileName.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? std::string("/") : FileName.substr(0, Slash);
}

// Why no file can be made in the folder of FileName; empty when one can.
std::string FolderSaveProblem(const std::string& FileName) {
  return FolderWriteProblem("the folder", ConfigFolderOf(FileName));
}

struct TConfigFile {
  const char* What;
  std::string Name;
  // A save puts a new file in its place.
  bool Replaced;
  // The server makes the file under this very name (the lock, the names
  // a save writes under): a link there cannot be one that leads nowhere.
  bool Made;
};

// Every file of the configuration file FileName, with what it is called.
std::vector<TConfigFile> ConfigFilesOf(const std::string& FileName) {
  const std::string Previous = PreviousConfigFileName(FileName);
  return {
      {"the configuration file", FileName, true, false},
      {"its previous copy", Previous, true, false},
      {"its lock file", ConfigLockFileName(FileName), false, true},
      {"the file it is first written as", FileName + StagingSuffix, false, true},
      {"the file its previous copy is first written as", Previous + StagingSuffix, false, true}};
}

// Why File is of a kind the configuration cannot be kept in; empty when
// it is a regular file or missing.
std::string ConfigFileKindProblem(const TConfigFile& File) {
  if (std::string Problem = FilePathProblem(File.What, File.Name, true); !Problem.empty())
    return Problem;
  if (File.Made && OSIsDanglingLink(File.Name))
    return std::string(File.What) + " " + File.Name +
           " is a symbolic link that leads nowhere, not a file";
  return {};
}

}  // namespace

void CheckConfigFileKinds(const std::string& FileName) {
  for (const TConfigFile& File : ConfigFilesOf(FileName)) {
    const std::string Problem = ConfigFileKindProblem(File);
    if (!Problem.empty()) throw EConfigFileKind(Problem);
  }
}

std::string FileContentDigest(const std::string& Name) {
  if (OSPathKind(Name) == TOSPathKind::Missing) return {};
  TSourceFile File(Name);
  TMD5Context Context;
  MD5Init(Context);
  std::vector<char> Block(CopyBlockSize);
  for (;;) {
    const std::int32_t Got = File.Read(Block.data(), CopyBlockSize);
    MD5Update(Context, Block.data(), static_cast<std::size_t>(Got));
    if (Got < CopyBlockSize) break;
  }
  return MD5DigestToString(MD5Final(Context));
}

std::string BytesDigest(const std::vector<char>& Bytes) {
  TMD5Context Context;
  MD5Init(Context);
  MD5Update(Context, Bytes.data(), Bytes.size());
  return MD5DigestToString(MD5Final(Context));
}

std::string ConfigSaveProblem(const std::string& FileName) {
  if (std::string Problem = FolderSaveProblem(FileName); !Problem.empty()) return Problem;
  for (const TConfigFile& File : ConfigFilesOf(FileName)) {
    if (std::string Problem = ConfigFileKindProblem(File); !Problem.empty()) return Problem;
    // A read-only file is kept as it is, as its attribute asks, whoever
    // runs the server.
    if (File.Replaced && OSFileAttr(File.Name) == 1)
      return std::string(File.What) + " " + File.Name + " is read-only";
  }
  return {};
}

TConfigFileLock::TConfigFileLock(const std::string& FileName)
    : FFileName(FileName), FLockName(ConfigLockFileName(FileName)) {
  // No lock file, and none may be made: no server can save this
  // configuration either, as a save makes the new file beside it. The server
  // runs on the file as it reads it, says that its changes will not be
  // kept, and takes the lock once it can save (Take).
  if (OSPathKind(FLockName) == TOSPathKind::Missing && !FolderSaveProblem(FileName).empty()) return;
  Take();
}

TConfigFileLock::~TConfigFileLock() {
  Release();
}

void TConfigFileLock::Take() {
  if (Held() || FLost) return;
  bool HeldElsewhere = false;
  FHandle = OSFileOpenLock(FLockName, HeldElsewhere, &FMade);
  if (FHandle != -1) return;
  if (!HeldElsewhere) RaiseOSFailure(FLockName);
  // The file as the system resolves it, so that the folder is named in
  // full whatever way the file was.
  std::string File;
  if (!OSRealPath(FFileName, File)) File = FFileName;
  throw EConfigFileInUse("another server uses the folder " + ConfigFolderOf(File) +
                         ": it holds the configuration file " + File);
}

bool TConfigFileLock::StillNamed() const {
  TOSFileIdentity Locked, Named;
  std::int64_t Size = 0;
  // No identity: the file's last name is gone.
  if (!OSFileIdentityOf(FHandle, Locked)) return false;
  return OSFileIdentityAt(FLockName, Named, Size) && Named == Locked;
}

TConfigFileLock::TWatch TConfigFileLock::Watch() {
  if (FLost) return TWatch::TakenByAnother;
  if (!Held() || StillNamed()) return TWatch::Kept;
  bool HeldElsewhere = false;
  bool Made = false;
  const std::int32_t Handle = OSFileOpenLock(FLockName, HeldElsewhere, &Made);
  if (Handle != -1) {
    // The old file is no longer found by its name: its lock keeps nobody out.
    OSFileClose(FHandle);
    FHandle = Handle;
    FMade = Made;
    return TWatch::TakenBack;
  }
  if (!HeldElsewhere) return TWatch::Astray;
  OSFileClose(FHandle);
  FHandle = -1;
  FMade = false;
  FLost = true;
  return TWatch::TakenByAnother;
}

void TConfigFileLock::Release() {
  if (FHandle == -1) return;
  // Removed while it is still held, so that no other holder can have it
  // (OSFileOpenLock); never another holder's file put at the name.
  if (FMade && !FKept && StillNamed()) OSFileDeleteExact(FLockName);
  OSFileClose(FHandle);
  FHandle = -1;
  FMade = false;
}

}  // namespace vorlex
