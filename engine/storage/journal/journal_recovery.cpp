// Recovery of journals left by dead writers.
#include "engine/storage/journal/journal_recovery.h"

#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/storage/journal/kept_journal_files.h"
#include "engine/storage/journal/rollback_journal.h"

namespace vorlex {

namespace {

[[noreturn]] void RaiseHostile(const std::string& TableName) {
  RaiseEngineError(VORLEX_FILECORRUPT, {.TableName = TableName});
}

// The whole journal file; nothing when it does not exist.
std::optional<std::vector<char>> ReadJournalFile(const std::string& FileName) {
  std::unique_ptr<TEngineFile> File = OpenJournalToRead(FileName);
  if (!File) return std::nullopt;
  std::vector<char> Image;
  try {
    const std::int64_t Size = File->GetSize();
    if (Size > INT32_MAX) File->RaiseFileError(VORLEX_FILECORRUPT);
    Image.resize(static_cast<std::size_t>(Size));
    File->Seek(0, 0);
    if (Size > 0) File->Read(Image.data(), static_cast<int>(Size), false);
  } catch (...) {
    try {
      File->CloseFile();
    } catch (...) {
    }
    throw;
  }
  File->CloseFile();
  return Image;
}

// What a member's journal asks for, every record checked against
// TableName's own files.
struct TMemberRecovery {
  // The old size of each file by kind (-1: the journal names no such file).
  std::array<std::int64_t, JournalFileKinds> OldSizes{};
  // The size each file is cut to when the unit goes forward (-1: not cut).
  std::array<std::int64_t, JournalFileKinds> CutSizes{};
  // Every cut record of the unit is there: its files are cut, and the
  // writes before them stay.
  bool Forward = false;
};

// Raises before anything is written when a record is hostile.
TMemberRecovery CheckRecords(const std::string& TableName, const TJournalContents& Journal) {
  const auto Names = TableFileNames(TableName);
  TMemberRecovery Out;
  Out.OldSizes.fill(-1);
  Out.CutSizes.fill(-1);
  std::size_t Cuts = 0;
  std::uint8_t CutCount = 0;
  for (const TJournalRecord& Record : Journal.Records) {
    if (Record.Kind >= JournalFileKinds) RaiseHostile(TableName);
    std::int64_t& OldSize = Out.OldSizes[Record.Kind];
    // Cut records come last, and only in a unit of one table (a unit of
    // several is rolled back as a whole).
    if (Record.Type != JournalCutRecord && Cuts > 0) RaiseHostile(TableName);
    if (Record.Type == JournalFileRecord) {
      if (OldSize >= 0 || Record.Offset < 0 || Record.Name != Names[Record.Kind])
        RaiseHostile(TableName);
      OldSize = Record.Offset;
    } else if (Record.Type == JournalCutRecord) {
      std::int64_t& CutSize = Out.CutSizes[Record.Kind];
      if (Journal.Unit.Members.size() != 1 || OldSize < 0 || CutSize >= 0 || Record.Offset < 0 ||
          Record.Offset > OldSize || Record.CutCount == 0 || Record.CutCount > JournalFileKinds ||
          (Cuts > 0 && Record.CutCount != CutCount))
        RaiseHostile(TableName);
      CutSize = Record.Offset;
      CutCount = Record.CutCount;
      ++Cuts;
    } else {
      const auto Length = static_cast<std::int64_t>(Record.Bytes.size());
      if (OldSize < 0 || Record.Offset < 0 || Length > OldSize || Record.Offset > OldSize - Length)
        RaiseHostile(TableName);
    }
  }
  // Fewer than the unit wrote: the journal was torn while they were
  // written, before any cut, and the unit is rolled back.
  Out.Forward = Cuts > 0 && Cuts == CutCount;
  return Out;
}

// Puts a member's files back as they were (its before-images written, each
// file cut to its old size), or, for a unit that went forward, makes its
// cuts and keeps what was written.
void RecoverMember(const std::string& Path, const std::string& TableName,
                   const TJournalContents& Journal, const TJournalOwnFiles& OwnFiles,
                   bool ForceSync) {
  const TMemberRecovery Recovery = CheckRecords(TableName, Journal);
  const auto Names = TableFileNames(TableName);
  for (int Kind = 0; Kind < JournalFileKinds; ++Kind) {
    const auto Slot = static_cast<std::size_t>(Kind);
    if (Recovery.OldSizes[Slot] < 0) continue;
    if (Recovery.Forward && Recovery.CutSizes[Slot] < 0) continue;
    TEngineFile* File = OwnFiles[Slot];
    std::unique_ptr<TEngineFile> Opened;
    if (File == nullptr || !File->IsOpen) {
      Opened = std::make_unique<TEngineFile>();
      Opened->FileName = Path + Names[Slot];
      // A file that is gone cannot be restored, nor be read half-written.
      if (!Opened->Exists()) continue;
      Opened->OpenFile();
      File = Opened.get();
    }
    if (Recovery.Forward) {
      CutFileTo(*File, Recovery.CutSizes[Slot]);
    } else {
      File->LockFile();
      try {
        for (const TJournalRecord& Record : Journal.Records) {
          if (Record.Type != JournalImageRecord || Record.Kind != Kind) continue;
          File->Seek(Record.Offset, 0);
          File->Write(Record.Bytes.data(), static_cast<int>(Record.Bytes.size()));
        }
        File->Seek(Recovery.OldSizes[Slot], 0);
        File->Write(nullptr, 0);
      } catch (...) {
        File->UnlockFile();
        throw;
      }
      File->UnlockFile();
    }
    // Recovery is rare: the restored files reach the disk before the journal
    // that could restore them again goes.
    (void)ForceSync;
    File->FlushToDisk();
    if (Opened) Opened->CloseFile();
  }
}

void CheckMemberNames(const TJournalUnitInfo& Unit, const std::string& TableName) {
  for (const std::string& Name : Unit.Members)
    if (Name.empty() || !OSValidTableName(Name)) RaiseHostile(TableName);
}

}  // namespace

std::string JournalFileName(const std::string& Path, const std::string& TableName) {
  return TableSideFileName(Path, TableName, JournalExtension);
}

std::string TableSideFileName(const std::string& Path, const std::string& TableName,
                              const char* Extension) {
  // Every spelling of a table name gives the one name, so that it is found
  // by its exact name (one stat per lock, no search of the directory).
  static const std::array<char, 256> Lower = [] {
    std::array<char, 256> Table{};
    std::array<bool, 256> Taken{};
    for (int Code = 0; Code < 256; ++Code)
      Table[static_cast<std::size_t>(Code)] = static_cast<char>(Code);
    for (int Code = 0; Code < 256; ++Code) {
      const char Upper = FoldFileNameChar(static_cast<char>(Code));
      const auto Slot = static_cast<unsigned char>(Upper);
      if (Upper == static_cast<char>(Code) || Taken[Slot]) continue;
      Table[Slot] = static_cast<char>(Code);
      Taken[Slot] = true;
    }
    return Table;
  }();
  std::string Name = Path;
  Name.reserve(Path.size() + TableName.size() + std::char_traits<char>::length(Extension));
  for (const char C : TableName) Name += Lower[static_cast<unsigned char>(FoldFileNameChar(C))];
  return Name + Extension;
}

std::array<std::string, JournalFileKinds> TableFileNames(const std::string& TableName) {
  const TDataEngine& Engine = DataEngine();
  return {TableName + Engine.FileSettings().TableDataExtension,
          TableName + Engine.FileSettings().TableIndexExtension,
          TableName + Engine.FileSettings().TableBlobExtension};
}

bool JournalRollsForward(const std::string& FileName, const std::string& TableName) {
  const std::optional<std::vector<char>> Image = ReadJournalFile(FileName);
  if (!Image || Image->empty()) return false;
  const std::optional<TJournalContents> Contents = DecodeJournal(*Image);
  return Contents && CheckRecords(TableName, *Contents).Forward;
}

bool RecoverJournal(const std::string& Path, const std::string& TableName, TJournalLocker& Locker,
                    const TJournalOwnFiles& OwnFiles, bool ForceSync) {
  const std::string OwnName = JournalFileName(Path, TableName);
  const std::optional<std::vector<char>> Image = ReadJournalFile(OwnName);
  // Empty: a writer's between its units (perhaps a live one): nothing to do.
  if (!Image || Image->empty()) return false;
  const std::optional<TJournalContents> Own = DecodeJournal(*Image);
  if (!Own) {
    // Its header never reached the file: no table write followed.
    RetireJournal(OwnName);
    return true;
  }
  CheckMemberNames(Own->Unit, TableName);
  if (!SameFileName(Own->Unit.Members[Own->Unit.MemberIndex], TableName)) RaiseHostile(TableName);

  // Member 0's journal decides: gone (or another unit's), the unit committed.
  TJournalContents Root = *Own;
  const std::string& RootTable = Own->Unit.Members[0];
  if (Own->Unit.MemberIndex != 0) {
    Locker.LockTable(RootTable);
    const auto RootImage = ReadJournalFile(JournalFileName(Path, RootTable));
    std::optional<TJournalContents> Decoded;
    if (RootImage) Decoded = DecodeJournal(*RootImage);
    if (!Decoded || Decoded->Unit.UnitID != Own->Unit.UnitID) {
      RetireJournal(OwnName);
      return true;
    }
    CheckMemberNames(Decoded->Unit, TableName);
    if (Decoded->Unit.MemberIndex != 0) RaiseHostile(TableName);
    Root = std::move(*Decoded);
  }

  // Not committed: every member is rolled back, member 0 last, so that a
  // recovery cut short by another crash is taken up again from it.
  const TJournalOwnFiles NoFiles{};
  for (std::size_t Index = Root.Unit.Members.size(); Index-- > 1;) {
    const std::string& Member = Root.Unit.Members[Index];
    const bool Opener = SameFileName(Member, TableName);
    if (!Opener) Locker.LockTable(Member);
    const std::string FileName = JournalFileName(Path, Member);
    const auto MemberImage = Opener ? Image : ReadJournalFile(FileName);
    if (!MemberImage || MemberImage->empty()) continue;
    const std::optional<TJournalContents> Contents = DecodeJournal(*MemberImage);
    // A journal that is not this unit's (another unit's, or one whose header
    // is torn) was left after no table write of its own.
    if (Contents && Contents->Unit.UnitID == Root.Unit.UnitID)
      RecoverMember(Path, Member, *Contents, Opener ? OwnFiles : NoFiles, ForceSync);
    if (!Contents || Contents->Unit.UnitID == Root.Unit.UnitID) RetireJournal(FileName);
  }
  RecoverMember(Path, RootTable, Root, SameFileName(RootTable, TableName) ? OwnFiles : NoFiles,
                ForceSync);
  RetireJournal(JournalFileName(Path, RootTable));
  return true;
}

}  // namespace vorlex
