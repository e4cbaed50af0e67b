// Keeping journal files open between units.
#include "engine/storage/journal/kept_journal_files.h"

#include <map>
#include <mutex>
#include <utility>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/files/physical_file.h"
#include "engine/foundation/os/files/os_file_identity.h"
#include "engine/foundation/os/files/os_path_kind.h"

namespace vorlex {

namespace {

// Most files kept at once: each holds a descriptor. Past it the oldest name
// in the map's order is closed (its next unit opens the file again).
constexpr std::size_t MaxKeptJournals = 256;

// Kept files by engine and name: each engine opens files through its own
// registry (tests run several, as several processes would), and a file is
// closed through the registry it was opened through. An engine's tables are
// closed before it goes, and their kept files with them.
using TKeptKey = std::pair<const TDataEngine*, std::string>;

struct TKeptJournals {
  std::mutex Guard;
  std::map<TKeptKey, std::unique_ptr<TEngineFile>> Files;
};

TKeptJournals& Kept() {
  static TKeptJournals* const Journals = new TKeptJournals;  // outlives every table
  return *Journals;
}

std::unique_ptr<TEngineFile> TakeKept(const std::string& FileName) {
  TKeptJournals& Journals = Kept();
  std::lock_guard<std::mutex> Lock(Journals.Guard);
  const auto Found = Journals.Files.find({&DataEngine(), FileName});
  if (Found == Journals.Files.end()) return nullptr;
  std::unique_ptr<TEngineFile> File = std::move(Found->second);
  Journals.Files.erase(Found);
  return File;
}

void CloseQuietly(TEngineFile& File) {
  if (!File.IsOpen) return;
  try {
    File.CloseFile();
  } catch (...) {
  }
}

// A journal file handle that remembers which file it has open: that never
// changes while it stays open, so a kept file asks the system only what
// its name leads to before each unit.
class TJournalFile : public TEngineFile {
 public:
  // The identity of the open file; false when the system cannot say.
  bool OwnIdentity(TOSFileIdentity& Identity) {
    if (!Known) {
      const auto* Physical = dynamic_cast<const TPhysicalFile*>(File);
      if (!IsOpen || Physical == nullptr || !OSFileIdentityOf(Physical->Handle, Own)) return false;
      Known = true;
    }
    Identity = Own;
    return true;
  }
  void CloseFile() override {
    Known = false;
    TEngineFile::CloseFile();
  }

 private:
  TOSFileIdentity Own;
  bool Known = false;
};

// The name leads to the open file File (which the system still knows by a
// name).
bool StillNamed(TEngineFile& File, const TOSFileIdentity& AtName) {
  TOSFileIdentity Own;
  if (auto* Journal = dynamic_cast<TJournalFile*>(&File)) {
    if (!Journal->OwnIdentity(Own)) return false;
  } else {
    const auto* Physical = dynamic_cast<const TPhysicalFile*>(File.File);
    if (Physical == nullptr || !OSFileIdentityOf(Physical->Handle, Own)) return false;
  }
  return Own == AtName;
}

void CutToEmpty(TEngineFile& File) {
  File.Seek(0, 0);
  File.Write(nullptr, 0);
}

std::unique_ptr<TEngineFile> NewHandle(const std::string& FileName) {
  std::unique_ptr<TEngineFile> File = std::make_unique<TJournalFile>();
  File->FileName = FileName;
  File->NameMatch = TNameMatch::Exact;
  File->Links = TLinkUse::Refuse;
  return File;
}

// Tries to open the file at FileName shared (making it first when there is
// none and Make): null when there is none to open, or when the file opened
// is no longer the one the name leads to. Size: the size found.
std::unique_ptr<TEngineFile> TryOpenNamed(const std::string& FileName, bool Make,
                                          std::int64_t& Size) {
  TOSFileIdentity AtName;
  if (!OSFileIdentityAt(FileName, AtName, Size)) {
    if (!Make) return nullptr;
    std::unique_ptr<TEngineFile> Made = NewHandle(FileName);
    // A folder whose permission bits take no new entry is read-only for
    // every user, the superuser too, as a table's read-only files are: the
    // journal is refused before anything of the table is written.
    if (!OSFolderTakesEntries(OSFolderOfName(FileName))) Made->RaiseFileError(VORLEX_OSEACCES);
    // Made exclusively, then opened again shared like every journal.
    Made->CreateFile();
    Made->CloseFile();
    if (!OSFileIdentityAt(FileName, AtName, Size)) return nullptr;
  }
  std::unique_ptr<TEngineFile> File = NewHandle(FileName);
  File->OpenFile();
  if (!StillNamed(*File, AtName)) {
    CloseQuietly(*File);
    return nullptr;
  }
  return File;
}

// The file at FileName, open shared; null when there is none and not Make.
// A closing process may delete an empty journal the moment before it is
// opened (holding its exclusive share lock meanwhile): the open is tried
// again, and the file opened is checked to be the one at the name.
std::unique_ptr<TEngineFile> OpenNamed(const std::string& FileName, bool Make, std::int64_t& Size) {
  // Something else than a file at the journal's name (a folder, a FIFO)
  // is no journal, and none can be made there.
  if (Make) {
    const TOSPathKind Kind = OSPathKind(FileName);
    if (Kind != TOSPathKind::Missing && Kind != TOSPathKind::File)
      NewHandle(FileName)->RaiseFileError(VORLEX_OSEACCES);
  }
  constexpr int Attempts = 8;
  for (int Attempt = 1;; ++Attempt) {
    try {
      std::unique_ptr<TEngineFile> File = TryOpenNamed(FileName, Make, Size);
      if (File) return File;
      TOSFileIdentity AtName;
      if (!Make && !OSFileIdentityAt(FileName, AtName, Size)) return nullptr;
      if (Attempt == Attempts) NewHandle(FileName)->RaiseFileError(VORLEX_OSEACCES);
    } catch (...) {
      if (Attempt == Attempts) throw;
    }
  }
}

// Deletes the file unless another opener holds it (then it stays, empty,
// for that opener's next unit).
void DeleteUnlessHeld(const std::string& FileName) {
  std::unique_ptr<TEngineFile> File = NewHandle(FileName);
  File->NameMatch = TNameMatch::AnyCase;
  try {
    File->DeleteFile();
  } catch (...) {
  }
}

}  // namespace

std::unique_ptr<TEngineFile> OpenJournalFile(const std::string& FileName) {
  std::unique_ptr<TEngineFile> File = TakeKept(FileName);
  std::int64_t Size = 0;
  if (File) {
    TOSFileIdentity AtName;
    if (!OSFileIdentityAt(FileName, AtName, Size) || !StillNamed(*File, AtName)) {
      CloseQuietly(*File);
      File.reset();
    }
  }
  if (!File) File = OpenNamed(FileName, true, Size);
  try {
    // Nothing is left of an earlier unit: a writer of the table empties its
    // journal when it ends, and an opener rolls back a dead writer's before
    // a unit starts. Cut all the same, as a file made anew would be.
    if (Size != 0) CutToEmpty(*File);
  } catch (...) {
    CloseQuietly(*File);
    throw;
  }
  return File;
}

void EmptyJournalFile(TEngineFile& File) {
  CutToEmpty(File);
}

void KeepJournalFile(std::unique_ptr<TEngineFile> File) {
  std::unique_ptr<TEngineFile> Displaced;
  {
    TKeptJournals& Journals = Kept();
    std::lock_guard<std::mutex> Lock(Journals.Guard);
    const TKeptKey Key{&DataEngine(), File->FileName};
    std::unique_ptr<TEngineFile>& Slot = Journals.Files[Key];
    Displaced = std::move(Slot);
    Slot = std::move(File);
    if (!Displaced && Journals.Files.size() > MaxKeptJournals) {
      auto Oldest = Journals.Files.begin();
      if (Oldest->first == Key) ++Oldest;
      Displaced = std::move(Oldest->second);
      Journals.Files.erase(Oldest);
    }
  }
  if (Displaced) CloseQuietly(*Displaced);
}

std::unique_ptr<TEngineFile> OpenJournalToRead(const std::string& FileName) {
  std::int64_t Size = 0;
  return OpenNamed(FileName, false, Size);
}

void DropKeptJournal(const std::string& FileName) {
  std::unique_ptr<TEngineFile> File = TakeKept(FileName);
  if (File) CloseQuietly(*File);
}

bool JournalIsLive(const std::string& FileName) {
  TOSFileIdentity AtName;
  std::int64_t Size = 0;
  return OSFileIdentityAt(FileName, AtName, Size) && Size > 0;
}

void RetireJournal(const std::string& FileName) {
  DropKeptJournal(FileName);
  std::int64_t Size = 0;
  std::unique_ptr<TEngineFile> File = OpenNamed(FileName, false, Size);
  if (!File) return;
  try {
    CutToEmpty(*File);
    // Rare: the emptied journal reaches the disk, so that it cannot come
    // back to undo again what units after the recovery write.
    File->FlushToDisk();
  } catch (...) {
    CloseQuietly(*File);
    throw;
  }
  File->CloseFile();
  DeleteUnlessHeld(FileName);
}

void ReleaseJournalFile(const std::string& FileName) {
  DropKeptJournal(FileName);
  TOSFileIdentity AtName;
  std::int64_t Size = 0;
  if (!OSFileIdentityAt(FileName, AtName, Size) || Size != 0) return;
  DeleteUnlessHeld(FileName);
}

}  // namespace vorlex
