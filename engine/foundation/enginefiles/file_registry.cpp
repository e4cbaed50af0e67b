// The engine's registry of shared file objects.
#include "engine/foundation/enginefiles/file_registry.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/files/file_compare.h"
#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/files/physical_file.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_listing.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/strings/pattern_match.h"

namespace vorlex {

namespace {

// Looks up, creates, opens, closes, renames and deletes files through shared objects kept in two
// name-sorted lists. An operation takes the list's lock, runs a binary search, and then acts on
// the entry found or, for an unregistered disk file, on a new object. The index from that search
// is also where an entry is inserted or removed, so search and change must happen under one hold
// of the lock. OpenCount decides what is allowed: an open entry may be shared but not recreated,
// renamed or deleted. Disk names claimed by GetTempFileName are remembered until CreateFile,
// RenameFile or DeleteFile drops them.
constexpr int NotFound = -static_cast<int>(VORLEX_OSENOENT);
// Given for conflicts that the registry detects by itself, such as deleting an open entry, before
// the system is asked.
constexpr int Refused = -static_cast<int>(VORLEX_OSEACCES);

// Holds the lock of the list that InMemory selects.
class TListLock {
 public:
  TListLock(TFileRegistry& Engine, bool InMemory) : Owner(Engine), Memory(InMemory) {
    if (Memory) {
      Owner.LockMemoryFileList();
    } else {
      Owner.LockPhysicalFileList();
    }
  }
  // Releasing in the destructor lets the operations return early or throw without leaving the list
  // locked.
  ~TListLock() {
    if (Memory) {
      Owner.UnlockMemoryFileList();
    } else {
      Owner.UnlockPhysicalFileList();
    }
  }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  TFileRegistry& Owner;
  bool Memory;
};

// Looks for Name by halving the range Low to High. With entries a, c, e and Name d, Middle is 1
// (c, too small), then 2 (e, too large), so the loop ends with Index 2, the place between c and e.
// An empty list starts with High at -1 and gives Index 0.
template <class TFile>
bool SearchList(const std::vector<TFile*>& List, const std::string& Name, int& Index) {
  int Low = 0;
  int High = static_cast<int>(List.size()) - 1;
  while (Low <= High) {
    const int Middle = Low + (High - Low) / 2;
    const int Order = CompareFileNames(List[static_cast<std::size_t>(Middle)], Name);
    if (Order == 0) {
      Index = Middle;
      return true;
    }
    if (Order < 0) {
      Low = Middle + 1;
    } else {
      High = Middle - 1;
    }
  }
  Index = Low;
  return false;
}

// The object is not registered yet. It stays in a unique_ptr so that a failed open or create frees
// it; callers release it when they hand it to the list.
std::unique_ptr<TBaseFile> NewFile(TFileRegistry& Engine, bool InMemory, const std::string& Name) {
  std::unique_ptr<TBaseFile> File;
  if (InMemory) {
    File = std::make_unique<TMemoryFile>(Engine.FileOwner());
  } else {
    File = std::make_unique<TPhysicalFile>(Engine.FileOwner());
  }
  File->FileName = Name;
  return File;
}

// Disk names that GetTempFileName claimed with an empty private file and
// that no CreateFile has taken over yet. Guarded by the disk list's lock.
std::set<std::string>& ClaimedNames() {
  static std::set<std::string> Names;
  return Names;
}

// The registered position of File itself (not merely of its name).
bool FindEntry(TFileRegistry& Engine, TBaseFile* File, bool InMemory, int& Index) {
  // Another object may be registered under the same name, so the pointers are compared too. A null
  // File is answered before its name is read.
  return File != nullptr && FindFile(Engine, File->FileName, InMemory, Index) &&
         Engine.EntryAt(InMemory, Index) == File;
}

// Atomic because it may be set and read by different threads without a lock; null means the
// process uses its own registry.
std::atomic<TFileRegistrySource> RegistrySource{nullptr};

}  // namespace

TFileRegistry::~TFileRegistry() {
  FreeAllFiles();
}

// The two locks are taken one after the other, never nested, so this imposes no lock order.
void TFileRegistry::FreeAllFiles() {
  LockPhysicalFileList();
  FreePhysicalFiles();
  UnlockPhysicalFileList();
  LockMemoryFileList();
  FreeMemoryFiles();
  UnlockMemoryFileList();
}

void TFileRegistry::LockPhysicalFileList() {
  OSEnterCriticalSection(&PhysicalFileListLock);
}

void TFileRegistry::UnlockPhysicalFileList() {
  OSLeaveCriticalSection(&PhysicalFileListLock);
}

void TFileRegistry::LockMemoryFileList() {
  OSEnterCriticalSection(&MemoryFileListLock);
}

void TFileRegistry::UnlockMemoryFileList() {
  OSLeaveCriticalSection(&MemoryFileListLock);
}

// Index is not checked; it must come from a search made under the same hold of the lock.
TBaseFile* TFileRegistry::EntryAt(bool InMemory, int Index) const {
  if (InMemory) return MemoryFiles[static_cast<std::size_t>(Index)];
  return PhysicalFiles[static_cast<std::size_t>(Index)];
}

// The casts are unchecked, so InMemory must match the object's real type. Inserting shifts the
// later entries, which makes indexes found earlier stale.
void TFileRegistry::InsertEntry(bool InMemory, int Index, TBaseFile* File) {
  if (InMemory) {
    MemoryFiles.insert(MemoryFiles.begin() + Index, static_cast<TMemoryFile*>(File));
  } else {
    PhysicalFiles.insert(PhysicalFiles.begin() + Index, static_cast<TPhysicalFile*>(File));
  }
}

// Drops the pointer without freeing the object: CloseFile and DeleteFile delete it afterwards,
// while RenameFile inserts it again.
void TFileRegistry::RemoveEntry(bool InMemory, int Index) {
  if (InMemory) {
    MemoryFiles.erase(MemoryFiles.begin() + Index);
  } else {
    PhysicalFiles.erase(PhysicalFiles.begin() + Index);
  }
}

// OpenCount is not consulted, so files still open are freed as well and their openers must not use
// the pointer again.
void TFileRegistry::FreePhysicalFiles() {
  while (!PhysicalFiles.empty()) {
    TPhysicalFile* File = PhysicalFiles.back();
    PhysicalFiles.pop_back();
    delete File;
  }
}

void TFileRegistry::FreeMemoryFiles() {
  while (!MemoryFiles.empty()) {
    TMemoryFile* File = MemoryFiles.back();
    MemoryFiles.pop_back();
    delete File;
  }
}

void SetFileRegistrySource(TFileRegistrySource Source) {
  RegistrySource.store(Source);
}

TFileRegistry& ProcessFileRegistry() {
  // Loaded once, so the pointer tested is the one called. Changing the source moves no files;
  // those opened earlier stay in the registry they were registered in.
  if (TFileRegistrySource Source = RegistrySource.load()) return Source();
  // Never destroyed, as a process's engine is not.
  static TFileRegistry* Own = new TFileRegistry(nullptr);
  return *Own;
}

void GetFileNames(TFileRegistry& Engine, bool InMemory, const std::string& Mask, bool WithExtension,
                  std::vector<std::string>& List) {
  List.clear();
  if (!InMemory) {
    OSListFiles(List, Mask, WithExtension);
    return;
  }
  TListLock Lock(Engine, true);
  for (const TMemoryFile* File : Engine.GetMemoryFiles()) {
    // The mask is compared with the whole registered name, directory included; the path is cut off
    // afterwards.
    if (!MatchString(File->FileName, Mask, false, "", false)) continue;
    const std::string& Full = File->FileName;
    const auto Separator = Full.find_last_of("/\\");
    // For "data/orders.dat" the separator is at 4, so the name starts at 5: "orders.dat".
    const std::string Name = Separator == std::string::npos ? Full : Full.substr(Separator + 1);
    List.push_back(WithExtension ? Name : ExtractFileRoot(Name, ""));
  }
}

bool FindFile(TFileRegistry& Engine, const std::string& Name, bool InMemory, int& Index) {
  if (InMemory) return SearchList(Engine.GetMemoryFiles(), Name, Index);
  return SearchList(Engine.GetPhysicalFiles(), Name, Index);
}

bool FileExists(TFileRegistry& Engine, const std::string& Name, bool InMemory, bool /*Hidden*/,
                TNameMatch Match) {
  {
    // The inner block ends the lock before the disk is queried, so a slow disk does not hold up
    // other users of the list.
    TListLock Lock(Engine, InMemory);
    int Index = 0;
    // A closed entry counts as existing too, for example an in-memory name taken by
    // GetTempFileName.
    if (FindFile(Engine, Name, InMemory, Index)) return true;
  }
  if (InMemory) return false;
  return Match == TNameMatch::Exact ? OSFileExistsExact(Name) : OSFileExists(Name);
}

std::string GetTempFileName(TFileRegistry& Engine, const std::string& Directory,
                            const std::string& Extension, bool InMemory, bool Hidden) {
  const std::string Base = AddBS(Directory);
  const auto Thread = static_cast<std::int32_t>(OSGetThreadID());
  // Widened before taking the absolute value, because the smallest 32-bit id has no positive
  // 32-bit counterpart. Ids 1234567 and 1234589 both give 12345, so the prefix alone does not keep
  // threads apart; taking the name does.
  const std::string Prefix =
      std::to_string(std::llabs(static_cast<long long>(Thread))).substr(0, 5);
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop instead of
  // wrapping to 0.
  for (std::uint32_t Counter = 0; Counter <= 0xFFFF; ++Counter) {
    const std::string Name = Base + Prefix + std::to_string(Counter) + Extension;
    if (InMemory) {
      // Registering an empty, closed entry takes the name under the list lock.
      TListLock Lock(Engine, true);
      int Index = 0;
      if (FindFile(Engine, Name, true, Index)) continue;
      // The failed search left Index at the insertion position, still valid because the lock is
      // held.
      Engine.InsertEntry(true, Index, NewFile(Engine, true, Name).release());
      return Name;
    }
    TListLock Lock(Engine, false);
    int Index = 0;
    if (FindFile(Engine, Name, false, Index)) continue;
    // Creating the file exclusively takes the name: a second caller, in this
    // process or another, finds it taken instead of sharing it.
    const std::int32_t Handle = OSFileCreate(Name, true, Hidden);
    if (Handle != -1) {
      OSFileClose(Handle);
      // Recorded so that CreateFile knows the empty file on disk is a claim it may replace, not
      // someone's data.
      ClaimedNames().insert(Name);
      return Name;
    }
    if (OSLastError() == EEXIST) continue;
    // Any other failure (a missing directory, no permission) is reported by
    // the create that follows.
    return Name;
  }
  return {};
}

int CreateFile(TFileRegistry& Engine, const std::string& Name, bool InMemory, TBaseFile*& File,
               bool Temporary, bool Hidden, TNameMatch Match, TLinkUse Links) {
  File = nullptr;
  TListLock Lock(Engine, InMemory);
  int Index = 0;
  std::unique_ptr<TBaseFile> Made;
  TBaseFile* Target = nullptr;
  // A closed entry is reused, with its settings overwritten below; one that is open is refused
  // because recreating it would empty it under its users.
  if (FindFile(Engine, Name, InMemory, Index)) {
    Target = Engine.EntryAt(InMemory, Index);
    if (Target->OpenCount != 0) return Refused;
  } else {
    Made = NewFile(Engine, InMemory, Name);
    Target = Made.get();
  }
  // CreateNew takes no arguments, so the settings have to be on the object before the call.
  Target->Exclusive = true;
  Target->ReadOnly = false;
  Target->Temporary = Temporary;
  Target->Hidden = Hidden;
  Target->NameMatch = Match;
  Target->Links = Links;
  const bool Claimed = !InMemory && ClaimedNames().count(Name) != 0;
  if (Claimed && Temporary) {
    // A temporary file must be new on disk: the empty file that claimed the
    // name for this caller makes way for it.
    TPhysicalFile Claim(Engine.FileOwner());
    Claim.FileName = Name;
    Claim.Delete();
  }
  const int Handle = Target->CreateNew();
  if (Handle < 0) return Handle;
  // The claim is forgotten after the create has succeeded, so a failed attempt can be repeated
  // with the name still known as claimed.
  if (Claimed) ClaimedNames().erase(Name);
  // A new object is registered after its file exists; on failure Made frees it and the list is
  // unchanged.
  if (Made) Engine.InsertEntry(InMemory, Index, Made.release());
  File = Target;
  return Handle;
}

int OpenFile(TFileRegistry& Engine, const std::string& Name, bool InMemory, TBaseFile*& File,
             bool& ReadOnlyAttribute, bool& ReadOnly, bool Exclusive, bool Temporary, bool Hidden,
             TLinkUse Links) {
  File = nullptr;
  TListLock Lock(Engine, InMemory);
  int Index = 0;
  TBaseFile* Target = nullptr;
  int Handle = 0;
  if (FindFile(Engine, Name, InMemory, Index)) {
    Target = Engine.EntryAt(InMemory, Index);
    // The first opener sets the sharing mode and the other settings; later openers join with those
    // in force.
    if (Target->OpenCount == 0) {
      Target->Exclusive = Exclusive;
      Target->Temporary = Temporary;
      Target->Hidden = Hidden;
      Target->Links = Links;
    } else if (Target->Exclusive || Exclusive) {
      return Refused;
    }
    // A disk file's Open answers read-only when the system handle that all
    // its openers share is read-only, whatever this opener wished.
    Target->ReadOnly = ReadOnly;
    Handle = Target->Open();
    if (Handle < 0) return Handle;
  } else {
    // An in-memory file exists only as its entry, so there is nowhere else to look.
    if (InMemory) return NotFound;
    std::unique_ptr<TBaseFile> Made = NewFile(Engine, false, Name);
    Made->Exclusive = Exclusive;
    Made->Temporary = Temporary;
    Made->Hidden = Hidden;
    Made->Links = Links;
    Made->ReadOnly = ReadOnly;
    Handle = Made->Open();
    if (Handle < 0) return Handle;
    Target = Made.release();
    Engine.InsertEntry(false, Index, Target);
  }
  // The outputs are written on success; after an error the caller's two flags keep their values
  // and File is null.
  ReadOnlyAttribute = Target->ReadOnlyAttribute;
  ReadOnly = Target->ReadOnly;
  File = Target;
  return Handle;
}

int CloseFile(TFileRegistry& Engine, TBaseFile* File, bool InMemory, int Handle) {
  TListLock Lock(Engine, InMemory);
  int Index = 0;
  // Also catches a close too many, when the entry is still registered but has no openers.
  if (!FindEntry(Engine, File, InMemory, Index) || File->OpenCount == 0) return NotFound;
  File->Close(Handle);
  if (File->OpenCount != 0) return 0;
  if (File->Temporary) {
    File->Delete();
  } else if (InMemory) {
    return 0;  // an in-memory file keeps its contents for the next open
  }
  // Reached after the last close of a disk file or a temporary one. The entry goes before the
  // object does, and the caller's File pointer is invalid from here on.
  Engine.RemoveEntry(InMemory, Index);
  delete File;
  return 0;
}

int RenameFile(TFileRegistry& Engine, const std::string& OldName, bool InMemory,
               const std::string& NewName) {
  TListLock Lock(Engine, InMemory);
  int Index = 0;
  // Any entry under NewName blocks the rename, even a closed one, since a list holds one object
  // per name.
  if (FindFile(Engine, NewName, InMemory, Index)) return Refused;
  if (FindFile(Engine, OldName, InMemory, Index)) {
    TBaseFile* Target = Engine.EntryAt(InMemory, Index);
    if (Target->OpenCount != 0) return Refused;
    const int Result = Target->Rename(NewName);
    if (Result != 0) return Result;
    // The entry must move to keep the list sorted, and removing it shifts positions, so the place
    // is searched again. Renaming a to d in a, c, e leaves c, e; the search gives 1, and the
    // result is c, d, e.
    Engine.RemoveEntry(InMemory, Index);
    FindFile(Engine, NewName, InMemory, Index);
    Engine.InsertEntry(InMemory, Index, Target);
    return 0;
  }
  if (InMemory) return NotFound;
  // An unregistered disk file needs an object just for this call, so it is never put in the list.
  TPhysicalFile Transient(Engine.FileOwner());
  Transient.FileName = OldName;
  const int Result = Transient.Rename(NewName);
  if (Result == 0) ClaimedNames().erase(OldName);
  return Result;
}

int DeleteFile(TFileRegistry& Engine, const std::string& Name, bool InMemory, TNameMatch Match) {
  TListLock Lock(Engine, InMemory);
  int Index = 0;
  if (FindFile(Engine, Name, InMemory, Index)) {
    TBaseFile* Target = Engine.EntryAt(InMemory, Index);
    if (Target->OpenCount != 0) return Refused;
    const int Result = Target->Delete();
    // The entry is dropped and freed even when the delete failed; the caller learns of that from
    // Result.
    Engine.RemoveEntry(InMemory, Index);
    delete Target;
    return Result;
  }
  if (InMemory) return NotFound;
  TPhysicalFile Transient(Engine.FileOwner());
  Transient.FileName = Name;
  Transient.NameMatch = Match;
  const int Result = Transient.Delete();
  if (Result == 0) ClaimedNames().erase(Name);
  return Result;
}

int CopyToFile(TFileRegistry& Engine, TBaseFile* Source, int SourceHandle, bool InMemory,
               const std::string& DestName, std::uint8_t Level, std::intptr_t Owner,
               pCopyFileCallback Callback, std::uint16_t Steps) {
  TBaseFile* Dest = nullptr;
  const int Handle = CreateFile(Engine, DestName, InMemory, Dest, false, false, TNameMatch::AnyCase,
                                TLinkUse::Refuse);
  if (Handle < 0) return Handle;
  try {
    // The list lock is not held during the copy, as CreateFile has released it; the exclusive open
    // keeps other openers away from Dest.
    CopyToHandle(Source, SourceHandle, Dest, Handle, Level, Owner, Callback, Steps);
  } catch (...) {
    // Without this close the entry would stay open exclusively and later uses of DestName would be
    // refused. The file is not temporary, so closing does not delete a partial copy.
    CloseFile(Engine, Dest, InMemory, Handle);
    throw;
  }
  CloseFile(Engine, Dest, InMemory, Handle);
  return 0;
}

int CopyFromFile(TFileRegistry& Engine, TBaseFile* Dest, int DestHandle, bool InMemory,
                 const std::string& SourceName, std::intptr_t Owner, pCopyFileCallback Callback,
                 std::uint16_t Steps) {
  TBaseFile* Source = nullptr;
  bool ReadOnlyAttribute = false;
  bool ReadOnly = false;
  // Opened exclusively, so the copy is refused if someone has the source open, and nobody can open
  // it through the registry while it is decoded.
  const int Handle = OpenFile(Engine, SourceName, InMemory, Source, ReadOnlyAttribute, ReadOnly,
                              true, false, false);
  if (Handle < 0) return Handle;
  try {
    DecodeFileStream(Dest, DestHandle, Source, Handle, Owner, Callback, Steps);
  } catch (...) {
    // Closes the source before the error travels on, since its handle is known only here.
    CloseFile(Engine, Source, InMemory, Handle);
    throw;
  }
  CloseFile(Engine, Source, InMemory, Handle);
  return 0;
}

}  // namespace vorlex
