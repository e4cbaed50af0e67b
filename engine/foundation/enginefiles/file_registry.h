// The engine's registry of shared file objects: one object per file name per
// process, a list for disk files and one for in-memory files, each sorted by
// name and guarded by its own lock. The engine object is the registry. Each operation holds
// the lock of the list that InMemory selects for its whole run. Results are
// handles (> 0), 0 for success or negated engine error codes; the registry
// never raises on its own (TEngineFile raises its results).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/enginefiles/copy_stream.h"
#include "engine/foundation/os/critical_section.h"
#include "engine/foundation/os/files/file_name_resolution.h"

namespace vorlex {

class TBaseFile;
class TDataEngine;
class TMemoryFile;
class TPhysicalFile;

// The two lists of shared file objects and their locks. The registry owns the
// file objects; each records FileOwner, the engine it was made for.
class TFileRegistry {
 public:
  explicit TFileRegistry(TDataEngine* FileOwner) : FileOwner_(FileOwner) {}
  // Frees the files still registered.
  ~TFileRegistry();
  TFileRegistry(const TFileRegistry&) = delete;
  TFileRegistry& operator=(const TFileRegistry&) = delete;

  void LockPhysicalFileList();
  void UnlockPhysicalFileList();
  void LockMemoryFileList();
  void UnlockMemoryFileList();
  // Free every registered file object, last first, and empty the list; the
  // caller holds the list's lock.
  void FreePhysicalFiles();
  void FreeMemoryFiles();
  // Both frees, each under its list's lock.
  void FreeAllFiles();
  TDataEngine* FileOwner() const { return FileOwner_; }

  // The lists, sorted by name; the caller holds the list's lock.
  const std::vector<TPhysicalFile*>& GetPhysicalFiles() const { return PhysicalFiles; }
  const std::vector<TMemoryFile*>& GetMemoryFiles() const { return MemoryFiles; }
  // The entry at Index of the list that InMemory selects; registering a file
  // object (made for this registry) at its sorted position, and removing one.
  // The caller holds the list's lock.
  TBaseFile* EntryAt(bool InMemory, int Index) const;
  void InsertEntry(bool InMemory, int Index, TBaseFile* File);
  void RemoveEntry(bool InMemory, int Index);

 private:
  std::vector<TPhysicalFile*> PhysicalFiles;
  std::vector<TMemoryFile*> MemoryFiles;
  TDataEngine* FileOwner_;
  TOSCriticalSection PhysicalFileListLock;
  TOSCriticalSection MemoryFileListLock;
};

// Where the engine's files (TEngineFile) find the process's registry: the
// process's engine registers this when it is built. A process without an
// engine uses a registry of its own.
using TFileRegistrySource = TFileRegistry& (*)();
void SetFileRegistrySource(TFileRegistrySource Source);
TFileRegistry& ProcessFileRegistry();

// Names (without path, and without extension unless WithExtension) of the
// files that match Mask: registered in-memory files, or the disk directory.
void GetFileNames(TFileRegistry& Engine, bool InMemory, const std::string& Mask, bool WithExtension,
                  std::vector<std::string>& List);

// Binary search of the list; Index is the entry or the insertion position.
// The caller holds the list's lock.
bool FindFile(TFileRegistry& Engine, const std::string& Name, bool InMemory, int& Index);

// Registered, or for disk files present on disk. Hidden is not used.
bool FileExists(TFileRegistry& Engine, const std::string& Name, bool InMemory, bool Hidden,
                TNameMatch Match = TNameMatch::AnyCase);

// A name in Directory that no file has: the directory, the first five digits
// of the calling thread's id, a counter from 0 and Extension. The name is
// taken by creating the file exclusively (an empty private file on disk, an
// empty closed entry in memory), so two callers never receive the same one.
// The caller may then create it, also as a temporary file. Empty when all
// 65,536 counters are taken.
std::string GetTempFileName(TFileRegistry& Engine, const std::string& Directory,
                            const std::string& Extension, bool InMemory, bool Hidden);

// Creates Name anew (emptied when it exists), open exclusively; -11013 when
// it is registered and open. Links: whether a link at the name is followed.
int CreateFile(TFileRegistry& Engine, const std::string& Name, bool InMemory, TBaseFile*& File,
               bool Temporary, bool Hidden, TNameMatch Match = TNameMatch::AnyCase,
               TLinkUse Links = TLinkUse::Follow);

// Opens Name, sharing the registered object when it is open already.
// ReadOnly (in: the caller's wish) comes back true when this opener may not
// write, for a disk file also when its shared system handle is read-only.
// Links: whether a link at the name is followed, by the open that makes the
// system handle.
int OpenFile(TFileRegistry& Engine, const std::string& Name, bool InMemory, TBaseFile*& File,
             bool& ReadOnlyAttribute, bool& ReadOnly, bool Exclusive, bool Temporary, bool Hidden,
             TLinkUse Links = TLinkUse::Follow);

// Closes one handle; the last close frees a disk file and deletes a
// temporary one, while an in-memory file keeps its contents registered.
int CloseFile(TFileRegistry& Engine, TBaseFile* File, bool InMemory, int Handle);

int RenameFile(TFileRegistry& Engine, const std::string& OldName, bool InMemory,
               const std::string& NewName);

int DeleteFile(TFileRegistry& Engine, const std::string& Name, bool InMemory,
               TNameMatch Match = TNameMatch::AnyCase);

// Copies the whole Source into a new file DestName as a stream at Level.
// DestName is a name of the engine's own (an index's backup beside its
// table): a link standing there is refused, never written through.
int CopyToFile(TFileRegistry& Engine, TBaseFile* Source, int SourceHandle, bool InMemory,
               const std::string& DestName, std::uint8_t Level, std::intptr_t Owner,
               pCopyFileCallback Callback, std::uint16_t Steps);

// Decodes the stream file SourceName into Dest from position 0.
int CopyFromFile(TFileRegistry& Engine, TBaseFile* Dest, int DestHandle, bool InMemory,
                 const std::string& SourceName, std::intptr_t Owner, pCopyFileCallback Callback,
                 std::uint16_t Steps);

}  // namespace vorlex
