// Writing a table's swap record, swapping its files under it, and finishing
// the work of a record that a failed or dead operation left.
#include "engine/storage/journal/table_swap_record.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_path_kind.h"
#include "engine/foundation/os/invariant.h"
#include "engine/storage/journal/journal_recovery.h"
#include "engine/storage/journal/rollback_journal.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "engine/storage/lockfile/data_table_locks.h"

namespace vorlex {

namespace {

// Phases (persistent).
using TPhase = std::uint8_t;
constexpr TPhase Building = 0;
constexpr TPhase Swapping = 1;
constexpr TPhase Swapped = 2;

// File flags (persistent).
constexpr std::uint8_t MovesAside = 1;
constexpr std::uint8_t MovesIn = 2;

constexpr char SwapMagic[8] = {'V', 'X', 'S', 'W', 'A', 'P', '\r', '\n'};
// Version 2 adds the source table of a rename; a record without one is
// written as version 1.
constexpr std::uint32_t SwapVersion = 1;
constexpr std::uint32_t RenameSwapVersion = 2;
// Where the phase and the three flags lie: after the magic, the version and
// the id. They are written in place, in one write.
constexpr std::int64_t StateOffset = 8 + 4 + 8;
constexpr std::size_t StateBytes = 1 + JournalFileKinds;
// A record is a few names long; a longer file is none.
constexpr std::int64_t MaxRecordSize = 1 << 20;

using TFlags = std::array<std::uint8_t, JournalFileKinds>;

// A record as written or read back.
struct TSwapState {
  TTableSwapPlan Plan;
  TPhase Phase = Building;
  TFlags Flags{};
  std::uint64_t ID = 0;
  // The new table's names are an earlier build's temporary names (digits,
  // then a dot, not drawn from the id), which another table of the folder
  // may bear: they are put back where free but never deleted.
  bool NewNamesShared = false;
};

[[noreturn]] void RaiseTableError(const TSwapTable& Table, std::uint16_t Code) {
  RaiseEngineError(Code, {.DatabaseName = Table.DatabaseName, .TableName = Table.ShownName});
}

// --- Files ----------------------------------------------------------------------

bool Exists(const std::string& Name, bool InMemory) {
  if (Name.empty()) return false;
  TEngineFile File;
  File.FileName = Name;
  File.InMemory = InMemory;
  return File.Exists();
}

// Errors name Shown: the file of the replaced table a step is about, never a
// name it has meanwhile.
void Rename(const std::string& From, const std::string& To, bool InMemory,
            const std::string& Shown) {
  TStagingFile File(Shown);
  File.FileName = From;
  File.InMemory = InMemory;
  File.RenameFile(To);
}

void Delete(const std::string& Name, bool InMemory, const std::string& Shown) {
  TStagingFile File(Shown);
  File.FileName = Name;
  File.InMemory = InMemory;
  if (File.Exists()) File.DeleteFile();
}

// True when the file is gone (or never was).
bool DeleteQuietly(const std::string& Name, bool InMemory) {
  if (Name.empty()) return true;
  try {
    Delete(Name, InMemory, Name);
    return true;
  } catch (...) {
    return false;
  }
}

// Whether the file at the old name of Kind is the new one, read from the
// files: an old file that moved aside stands at its aside name (none stood
// there when the moves began).
bool NewAtOld(const TTableSwapPlan& Plan, const TFlags& Flags, std::size_t Kind) {
  const bool InMemory = Plan.Table.InMemory;
  return (Flags[Kind] & MovesAside) != 0
             ? Exists(Plan.Aside[Kind], InMemory) && Exists(Plan.Old[Kind], InMemory)
             : Exists(Plan.Old[Kind], InMemory);
}

// A record whose new names may be another table's (an earlier build's) is
// acted on only where the files agree with it: no new file stands at an old
// name while a file also stands at its new name, which a put-back could
// then neither take back nor delete.
bool SharedNamesAgree(const TSwapState& State) {
  if (!State.NewNamesShared) return true;
  for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind)
    if ((State.Flags[Kind] & MovesIn) != 0 && !State.Plan.New[Kind].empty() &&
        NewAtOld(State.Plan, State.Flags, Kind) &&
        Exists(State.Plan.New[Kind], State.Plan.Table.InMemory))
      return false;
  return true;
}

// Puts back every file that moved: the new files that stand at the old
// names go back to theirs (or go, when theirs is not known, unless they are
// a renamed table's own, which stay), then the old files come back from
// aside. Which moves were made is read from the files: an old file that
// moved aside stands at its aside name (none stood there when the moves
// began), and only then is a file at its old name a new one. With Shared
// (the new names may be another table's) a new file goes back only where
// its name is free, and none is deleted.
void RollBackFiles(const TTableSwapPlan& Plan, const TFlags& Flags, bool Shared = false) {
  const bool InMemory = Plan.Table.InMemory;
  const bool Renamed = !Plan.Source.empty();
  for (std::size_t Kind = JournalFileKinds; Kind-- > 0;) {
    if ((Flags[Kind] & MovesIn) == 0) continue;
    const std::string& Old = Plan.Old[Kind];
    if (!NewAtOld(Plan, Flags, Kind)) continue;
    if (!Plan.New[Kind].empty() && !Exists(Plan.New[Kind], InMemory))
      Rename(Old, Plan.New[Kind], InMemory, Renamed ? Plan.New[Kind] : Old);
    else if (!Renamed && !Shared)
      Delete(Old, InMemory, Old);
  }
  for (std::size_t Kind = JournalFileKinds; Kind-- > 0;) {
    if ((Flags[Kind] & MovesAside) == 0) continue;
    const std::string& Old = Plan.Old[Kind];
    if (Exists(Plan.Aside[Kind], InMemory) && !Exists(Old, InMemory))
      Rename(Plan.Aside[Kind], Old, InMemory, Old);
  }
}

// The old files moved aside go; true when none is left.
bool DropAside(const TTableSwapPlan& Plan, const TFlags& Flags) {
  bool Gone = true;
  for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind)
    if ((Flags[Kind] & MovesAside) != 0)
      Gone = DeleteQuietly(Plan.Aside[Kind], Plan.Table.InMemory) && Gone;
  return Gone;
}

// The new table's files go, with its journal; true when none is left. A
// renamed table's files are its own: they never go, nor do names that may
// be another table's (Shared).
bool DropNew(const TTableSwapPlan& Plan, bool Shared = false) {
  if (Shared) return true;
  bool Gone = true;
  if (Plan.Source.empty())
    for (const std::string& Name : Plan.New)
      Gone = DeleteQuietly(Name, Plan.Table.InMemory) && Gone;
  return DeleteQuietly(Plan.NewJournal, Plan.Table.InMemory) && Gone;
}

// --- The stored form ------------------------------------------------------------

void AppendLE(std::vector<char>& Out, std::uint64_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

// The name within the table's folder; empty for none, or for a file in
// another folder.
std::string Relative(const std::string& Path, const std::string& Name) {
  if (Name.size() <= Path.size() || Name.compare(0, Path.size(), Path) != 0) return {};
  std::string Bare = Name.substr(Path.size());
  if (Bare.find_first_of("/\\") != std::string::npos) return {};
  return Bare;
}

void PutName(std::vector<char>& Out, const std::string& Name) {
  AppendLE(Out, Name.size(), 2);
  Out.insert(Out.end(), Name.begin(), Name.end());
}

std::uint32_t Checksum(const std::vector<char>& Image) {
  // The phase and flags change in place: the checksum leaves them out.
  std::vector<char> Fixed(Image.begin(), Image.begin() + StateOffset);
  Fixed.insert(Fixed.end(), Image.begin() + StateOffset + StateBytes, Image.end());
  std::uint64_t ID = 0;
  for (int i = 0; i < 8; ++i)
    ID |= static_cast<std::uint64_t>(static_cast<unsigned char>(Image[12 + i])) << (8 * i);
  return JournalChecksum(ID, Fixed.data(), Fixed.size());
}

std::vector<char> Encode(const TSwapState& State) {
  const TTableSwapPlan& Plan = State.Plan;
  const std::string& Path = Plan.Table.Path;
  const bool Renamed = !Plan.Source.empty();
  std::vector<char> Out(std::begin(SwapMagic), std::end(SwapMagic));
  AppendLE(Out, Renamed ? RenameSwapVersion : SwapVersion, 4);
  AppendLE(Out, State.ID, 8);
  Out.push_back(static_cast<char>(State.Phase));
  for (const std::uint8_t Flag : State.Flags) Out.push_back(static_cast<char>(Flag));
  Out.push_back(static_cast<char>(Plan.Fate));
  AppendLE(Out, Plan.UnitID, 8);
  PutName(Out, Plan.Leader);
  AppendLE(Out, Plan.Members.size(), 2);
  for (const std::string& Member : Plan.Members) PutName(Out, Member);
  if (Renamed) PutName(Out, Plan.Source);
  for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind) {
    PutName(Out, Relative(Path, Plan.Old[Kind]));
    PutName(Out, Relative(Path, Plan.Aside[Kind]));
    PutName(Out, Relative(Path, Plan.New[Kind]));
  }
  PutName(Out, Relative(Path, Plan.NewJournal));
  AppendLE(Out, Checksum(Out), 4);
  return Out;
}

bool EndsWith(const std::string& Name, const char* Extension) {
  const std::string Tail = Extension;
  return Name.size() >= Tail.size() && SameFileName(Name.substr(Name.size() - Tail.size()), Tail);
}

// A table name a record may name: a bare name, within the table's folder.
bool BareTableName(const std::string& Name) {
  return !Name.empty() && Name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         Name != "." && Name != "..";
}

// What a name in a record may stand for.
enum class TNamed : std::uint8_t {
  Own,          // a file of the table
  File,         // a file of the table or of the swap's temporary table
  SourceFile,   // a file of the renamed (source) table only
  TempJournal,  // the journal of the swap's temporary table
};

// True when Name is Root's file: Root, a dot and one extension (no further
// dot), and with Suffixes a name the engine gives such a file meanwhile.
bool FileOf(const std::string& Name, const std::string& Root, bool Suffixes) {
  std::string Bare = Name;
  if (Suffixes) {
    for (const char* Suffix : {SwapAsideSuffix, SwapStagingSuffix})
      if (EndsWith(Bare, Suffix)) {
        Bare.resize(Bare.size() - std::string(Suffix).size());
        break;
      }
  }
  return Bare.size() > Root.size() + 1 && Bare[Root.size()] == '.' &&
         SameFileName(Bare.substr(0, Root.size()), Root) &&
         Bare.find('.', Root.size() + 1) == std::string::npos;
}

// An earlier build's temporary table name: digits, then a dot and one
// extension; never one a swap's id gives.
bool EarlierTemporaryName(const std::string& Name) {
  const std::size_t Dot = Name.find('.');
  if (Dot == 0 || Dot == std::string::npos || Dot >= SwapTableName(0).size() ||
      Name.find('.', Dot + 1) != std::string::npos || Dot + 1 == Name.size())
    return false;
  for (std::size_t At = 0; At < Dot; ++At)
    if (Name[At] < '0' || Name[At] > '9') return false;
  return true;
}

// A name a record may move or delete: a bare name, neither a swap record
// nor the database's lock file nor a journal (but the temporary table's),
// and as Named says: a file of the table, of the swap's own temporary table
// (named after its id), or of the source table only.
bool Acceptable(const std::string& Name, const std::string& TableName, TNamed Named,
                std::uint64_t ID) {
  if (Name.empty() || Name.find_first_of(std::string("/\\\0", 3)) != std::string::npos ||
      Name == "." || Name == "..")
    return false;
  if (SameFileName(Name, DataEngine().FileSettings().LockFileName)) return false;
  if (EndsWith(Name, SwapRecordExtension)) return false;
  if (Named == TNamed::TempJournal) return SameFileName(Name, SwapTableName(ID) + JournalExtension);
  if (EndsWith(Name, JournalExtension)) return false;
  return FileOf(Name, TableName, true) ||
         (Named == TNamed::File && FileOf(Name, SwapTableName(ID), false));
}

std::optional<TSwapState> Decode(const std::vector<char>& Image, const TSwapTable& Table) {
  std::size_t At = 0;
  const auto Get = [&](int Bytes, std::uint64_t& Value) {
    if (Image.size() - At < static_cast<std::size_t>(Bytes)) return false;
    Value = 0;
    for (int i = 0; i < Bytes; ++i)
      Value |= static_cast<std::uint64_t>(static_cast<unsigned char>(Image[At + i])) << (8 * i);
    At += static_cast<std::size_t>(Bytes);
    return true;
  };
  const auto GetName = [&](std::string& Name) {
    std::uint64_t Length = 0;
    if (!Get(2, Length) || Image.size() - At < Length) return false;
    Name.assign(Image.data() + At, Length);
    At += Length;
    return true;
  };
  if (Image.size() < StateOffset + StateBytes + 1 + 4 ||
      !std::equal(std::begin(SwapMagic), std::end(SwapMagic), Image.begin()))
    return std::nullopt;
  At = sizeof SwapMagic;
  std::uint64_t Version = 0, Value = 0;
  TSwapState State;
  if (!Get(4, Version) || (Version != SwapVersion && Version != RenameSwapVersion) ||
      !Get(8, State.ID))
    return std::nullopt;
  if (!Get(1, Value) || Value > Swapped) return std::nullopt;
  State.Phase = static_cast<TPhase>(Value);
  for (std::uint8_t& Flag : State.Flags) {
    if (!Get(1, Value) || Value > (MovesAside | MovesIn)) return std::nullopt;
    Flag = static_cast<std::uint8_t>(Value);
  }
  if (!Get(1, Value) || Value > static_cast<std::uint8_t>(TSwapAside::Keep)) return std::nullopt;
  TTableSwapPlan& Plan = State.Plan;
  Plan.Table = Table;
  Plan.Fate = static_cast<TSwapAside>(Value);
  std::uint64_t Count = 0;
  if (!Get(8, Plan.UnitID) || !GetName(Plan.Leader) ||
      (!Plan.Leader.empty() && !BareTableName(Plan.Leader)) || !Get(2, Count))
    return std::nullopt;
  for (std::uint64_t Member = 0; Member < Count; ++Member) {
    std::string Name;
    if (!GetName(Name) || !BareTableName(Name)) return std::nullopt;
    Plan.Members.push_back(std::move(Name));
  }
  // A rename's source: another table of the folder.
  if (Version == RenameSwapVersion && (!GetName(Plan.Source) || !BareTableName(Plan.Source) ||
                                       SameFileName(Plan.Source, Table.TableName)))
    return std::nullopt;
  // An earlier build's temporary table, when the new names are its: their
  // digits and dot. Such a table is one table: every new name is its own.
  std::string EarlierStem;
  bool IdNamed = false;
  const auto Take = [&](std::string& Full, bool Needed, const std::string& Of, TNamed Named) {
    std::string Name;
    if (!GetName(Name)) return false;
    if (Name.empty()) return !Needed;
    const bool New = Named == TNamed::File || Named == TNamed::TempJournal;
    if (Acceptable(Name, Of, Named, State.ID)) {
      IdNamed = IdNamed || (New && !FileOf(Name, Of, true));
    } else {
      // A record an earlier build left names its temporary table so: the
      // table's own files are put back by it, and nothing of that name goes.
      if (!New || !EarlierTemporaryName(Name) ||
          (Named == TNamed::TempJournal) != EndsWith(Name, JournalExtension))
        return false;
      const std::string Stem = Name.substr(0, Name.find('.') + 1);
      if (!EarlierStem.empty() && !SameFileName(Stem, EarlierStem)) return false;
      EarlierStem = Stem;
    }
    Full = Table.Path + Name;
    return true;
  };
  const bool Renamed = !Plan.Source.empty();
  for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind) {
    if (!Take(Plan.Old[Kind], true, Table.TableName, TNamed::Own) ||
        !Take(Plan.Aside[Kind], true, Table.TableName, TNamed::Own) ||
        !Take(Plan.New[Kind], false, Renamed ? Plan.Source : Table.TableName,
              Renamed ? TNamed::SourceFile : TNamed::File))
      return std::nullopt;
  }
  // A rename makes no table, so has no new table's journal.
  if (!Take(Plan.NewJournal, false, Table.TableName, TNamed::TempJournal) ||
      (Renamed && !Plan.NewJournal.empty()))
    return std::nullopt;
  if (!EarlierStem.empty() && IdNamed) return std::nullopt;
  State.NewNamesShared = !EarlierStem.empty();
  const std::size_t Body = At;
  std::uint64_t Stored = 0;
  if (!Get(4, Stored) || At != Image.size()) return std::nullopt;
  const std::vector<char> Covered(Image.begin(), Image.begin() + static_cast<std::ptrdiff_t>(Body));
  if (Checksum(Covered) != Stored) return std::nullopt;
  return State;
}

void WriteAt(TEngineFile& File, std::int64_t Offset, const char* Bytes, std::size_t Count,
             bool ForceSync) {
  File.Seek(Offset, 0);
  File.Write(Bytes, static_cast<int>(Count));
  if (ForceSync) File.FlushToDisk();
}

void WriteStateBytes(TEngineFile& File, TPhase Phase, const TFlags& Flags, bool ForceSync) {
  std::array<char, StateBytes> Bytes{};
  Bytes[0] = static_cast<char>(Phase);
  for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind)
    Bytes[1 + Kind] = static_cast<char>(Flags[Kind]);
  WriteAt(File, StateOffset, Bytes.data(), Bytes.size(), ForceSync);
}

std::unique_ptr<TEngineFile> RecordHandle(const TSwapTable& Table) {
  auto File = std::make_unique<TEngineFile>();
  File->FileName = SwapRecordFileName(Table.Path, Table.TableName);
  File->InMemory = Table.InMemory;
  File->NameMatch = TNameMatch::Exact;
  File->Links = TLinkUse::Refuse;
  File->Exclusive = true;
  return File;
}

void CloseRecordQuietly(TEngineFile& File) {
  try {
    File.CloseFile();
  } catch (...) {
  }
}

}  // namespace

std::string SwapRecordFileName(const std::string& Path, const std::string& TableName) {
  return TableSideFileName(Path, TableName, SwapRecordExtension);
}

std::string SwapTableName(std::uint64_t SwapID) {
  // Digits, as the engine's temporary tables have them; all twenty, so that
  // no two ids give one name.
  char Digits[21];
  std::snprintf(Digits, sizeof Digits, "%020llu", static_cast<unsigned long long>(SwapID));
  return Digits;
}

// --- The operation's side ---------------------------------------------------------

TTableSwapRecord::TTableSwapRecord(TTableSwapPlan APlan)
    : FPlan(std::move(APlan)), FID(NewJournalUnitID()) {}

TTableSwapRecord::~TTableSwapRecord() {
  Abandon();
}

void TTableSwapRecord::Begin() {
  const TSwapTable& Table = FPlan.Table;
  VORLEX_ASSERT(FPhase == Building && !FEnded, "a swap record is written before its swap");
  if (!FRecord) {
    // A record a failed or dead operation left is dealt with first.
    RecoverTableSwap(Table);
    std::unique_ptr<TEngineFile> Made = RecordHandle(Table);
    // A folder that takes no new file is what stops the operation, as it
    // stops a table being made there: the refusal names it.
    if (!Table.InMemory && !OSFolderTakesEntries(OSFolderOfName(Made->FileName)))
      RaiseEngineError(VORLEX_OSEACCES,
                       {.DatabaseName = Table.DatabaseName, .TableName = Table.DatabaseName});
    try {
      // One still there is a live operation's, which refuses this one, or
      // one made since by an operation that died at once, written over.
      if (Made->Exists())
        Made->OpenFile();
      else
        Made->CreateFile();
    } catch (const EVORLEXEngineError& E) {
      RaiseTableError(Table, E.ErrorCode);
    }
    FRecord = std::move(Made);
  }
  if (FPlan.UnitID == 0) FPlan.UnitID = FID;
  const TSwapState State{FPlan, Building, {}, FID};
  const std::vector<char> Image = Encode(State);
  try {
    WriteAt(*FRecord, 0, Image.data(), Image.size(), FPlan.ForceSync);
    // Written again with other names: nothing of the former ones is left.
    FRecord->Seek(static_cast<std::int64_t>(Image.size()), 0);
    FRecord->Write(nullptr, 0);
  } catch (const EVORLEXEngineError& E) {
    // Nothing was made under a record never written whole; one written
    // before stays this operation's, whose end removes what it made.
    if (!FWritten) Close(true);
    RaiseTableError(Table, E.ErrorCode);
  }
  FWritten = true;
}

void TTableSwapRecord::WriteState(std::uint8_t Phase) {
  try {
    WriteStateBytes(*FRecord, Phase, FFlags, FPlan.ForceSync);
  } catch (const EVORLEXEngineError& E) {
    // The record is the engine's own: its failure is the table's.
    RaiseTableError(FPlan.Table, E.ErrorCode);
  }
  FPhase = Phase;
}

void TTableSwapRecord::HoldMoment() {
  TDataDirectoryLocks* Locks = FPlan.Table.Locks;
  if (FMoment != nullptr || Locks == nullptr || Locks->NoLocking ||
      Locks->HoldsAllTableWriteLocks())
    return;
  try {
    TDataTableLocks* Entry = Locks->AddDataTable(FPlan.Table.TableName);
    // Already held through this database object: nobody else looks
    // meanwhile.
    if ((Entry->HeldLocks & HeldWriteLock) != 0) return;
    Entry->WriteLock(false);
    FMoment = Entry;
  } catch (const EVORLEXEngineError& E) {
    RaiseTableError(FPlan.Table, E.ErrorCode);
  }
}

void TTableSwapRecord::ReleaseMoment() noexcept {
  if (FMoment == nullptr) return;
  try {
    FMoment->WriteUnlock(false);
  } catch (...) {
  }
  FMoment = nullptr;
}

void TTableSwapRecord::Swap() {
  VORLEX_ASSERT(FRecord != nullptr && FPhase == Building && !FEnded,
                "a swap runs under its record, once");
  const bool InMemory = FPlan.Table.InMemory;
  HoldMoment();
  for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind) {
    FFlags[Kind] = static_cast<std::uint8_t>(
        (Exists(FPlan.Old[Kind], InMemory) ? MovesAside : 0) |
        (!FPlan.New[Kind].empty() && Exists(FPlan.New[Kind], InMemory) ? MovesIn : 0));
    // Older kept files are replaced: none may stand where an old file goes,
    // so that one standing there later tells that it moved. Nothing has
    // moved yet when one cannot go.
    try {
      Delete(FPlan.Aside[Kind], InMemory, FPlan.Old[Kind]);
    } catch (const EVORLEXEngineError& E) {
      RaiseTableError(FPlan.Table, E.ErrorCode);
    }
  }
  WriteState(Swapping);
  try {
    for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind)
      if ((FFlags[Kind] & MovesAside) != 0)
        Rename(FPlan.Old[Kind], FPlan.Aside[Kind], InMemory, FPlan.Old[Kind]);
    // A renamed table's failure names its own file.
    const bool Renamed = !FPlan.Source.empty();
    for (std::size_t Kind = 0; Kind < JournalFileKinds; ++Kind)
      if ((FFlags[Kind] & MovesIn) != 0)
        Rename(FPlan.New[Kind], FPlan.Old[Kind], InMemory,
               Renamed ? FPlan.New[Kind] : FPlan.Old[Kind]);
    if (FPlan.ForceSync && !InMemory && !OSFlushFileDirectory(FPlan.Old[JournalDataFile]))
      RaiseTableError(FPlan.Table, VORLEX_WRITEERR);
  } catch (const EVORLEXEngineError& E) {
    PutBack();
    // A file the folder would not move is the table's refusal: the user
    // knows the table, not its files.
    RaiseTableError(FPlan.Table, E.ErrorCode);
  } catch (...) {
    PutBack();
    throw;
  }
}

void TTableSwapRecord::PutBack() noexcept {
  // What cannot be put back now stays in the record for the next user.
  try {
    RollBackFiles(FPlan, FFlags);
    WriteState(Building);
  } catch (...) {
  }
  ReleaseMoment();
}

void TTableSwapRecord::Commit() {
  VORLEX_ASSERT(FRecord != nullptr && FPhase == Swapping && !FEnded,
                "a swap commits once its files moved");
  WriteState(Swapped);
  // A unit's other tables stand new once their leader commits.
  if (FPlan.Leader.empty()) ReleaseMoment();
}

void TTableSwapRecord::Finish() noexcept {
  if (FEnded) return;
  FEnded = true;
  if (!FRecord) return;
  bool Done = FPhase == Swapped;
  if (Done && FPlan.Fate == TSwapAside::Drop) Done = DropAside(FPlan, FFlags);
  Done = DeleteQuietly(FPlan.NewJournal, FPlan.Table.InMemory) && Done;
  Close(Done);
}

bool TTableSwapRecord::Abandon(bool KeepRecord) noexcept {
  if (FEnded) return true;
  FEnded = true;
  if (!FRecord) return true;
  if (FPhase != Building) {
    // The files move back unseen, as they moved; should the lock not come,
    // they move back all the same.
    try {
      HoldMoment();
    } catch (...) {
    }
    try {
      // Marked first: an end on the way leaves a record that undoes the
      // swap, not one that completes it.
      WriteState(Swapping);
      RollBackFiles(FPlan, FFlags);
      if (!KeepRecord) WriteState(Building);
    } catch (...) {
      Close(false);
      return false;
    }
  }
  const bool Dropped = DropNew(FPlan);
  Close(Dropped && !KeepRecord);
  return true;
}

void TTableSwapRecord::Close(bool DeleteRecord) noexcept {
  ReleaseMoment();
  if (!FRecord) return;
  CloseRecordQuietly(*FRecord);
  if (DeleteRecord) DeleteQuietly(FRecord->FileName, FPlan.Table.InMemory);
  FRecord.reset();
}

// --- Records left behind ----------------------------------------------------------

namespace {

// The record of Table read and held open exclusively; nothing when there is
// none, a live operation holds it, or it is not whole.
struct THeldRecord {
  std::unique_ptr<TEngineFile> File;
  TSwapState State;
};

// The open record's state; nothing when it is not whole or cannot be read.
std::optional<TSwapState> ReadRecord(TEngineFile& Record, const TSwapTable& Table) {
  try {
    const std::int64_t Size = Record.GetSize();
    if (Size <= 0 || Size > MaxRecordSize) return std::nullopt;
    std::vector<char> Image(static_cast<std::size_t>(Size));
    Record.Seek(0, 0);
    Record.Read(Image.data(), static_cast<int>(Size), false);
    return Decode(Image, Table);
  } catch (const EVORLEXEngineError&) {
    return std::nullopt;
  }
}

std::optional<THeldRecord> HoldRecord(const TSwapTable& Table) {
  std::unique_ptr<TEngineFile> Record = RecordHandle(Table);
  if (!Record->Exists()) return std::nullopt;
  // Held open by the operation that writes it: a live swap, not this
  // opener's business.
  try {
    Record->OpenFile();
  } catch (const EVORLEXEngineError&) {
    return std::nullopt;
  }
  std::optional<TSwapState> State = ReadRecord(*Record, Table);
  if (State && !SharedNamesAgree(*State)) State.reset();
  // One that cannot be read was cut short as it was first written, before
  // any file moved, or names files that are not its own: nothing is done
  // by it, and it goes. Its writer, were it live, would hold it: a writer
  // holds its record from the moment it is made (and one that met its new
  // record gone before it held it makes another).
  if (!State) {
    CloseRecordQuietly(*Record);
    DeleteQuietly(Record->FileName, Table.InMemory);
    return std::nullopt;
  }
  return THeldRecord{std::move(Record), std::move(*State)};
}

TSwapTable OtherTable(const TSwapTable& Table, const std::string& Name) {
  TSwapTable Other = Table;
  Other.TableName = Name;
  Other.ShownName = Name;
  return Other;
}

// The phase of a unit's leader record as another table of the unit reads
// it: swapped when it is gone or another unit's (the unit committed);
// nothing when it cannot be read now (a live or recovering holder).
std::optional<TPhase> LeaderPhase(const TSwapTable& Table, const std::string& Leader,
                                  std::uint64_t UnitID) {
  const TSwapTable LeaderTable = OtherTable(Table, Leader);
  std::unique_ptr<TEngineFile> Record = RecordHandle(LeaderTable);
  Record->Exclusive = false;
  Record->ReadOnly = true;
  if (!Record->Exists()) return Swapped;
  try {
    Record->OpenFile();
  } catch (const EVORLEXEngineError&) {
    return std::nullopt;
  }
  const std::optional<TSwapState> State = ReadRecord(*Record, LeaderTable);
  CloseRecordQuietly(*Record);
  if (!State || State->Plan.UnitID != UnitID || !State->Plan.Leader.empty()) return Swapped;
  return State->Phase;
}

// Finishes a held record's work on the files as Phase decides (the
// record's own, or its unit's): before the commit every moved file goes
// back, after it the old files go as planned; the new table's leftovers go
// either way. True when all of that is done. Raises 11013 naming the table
// when its files cannot be put back (the record closed, kept).
bool SettleFiles(THeldRecord& Held, TPhase Phase) {
  TSwapState& State = Held.State;
  bool Done = true;
  if (Phase != Swapped) {
    try {
      RollBackFiles(State.Plan, State.Flags, State.NewNamesShared);
      if (State.Phase != Building) {
        WriteStateBytes(*Held.File, Building, State.Flags, State.Plan.ForceSync);
        State.Phase = Building;
      }
    } catch (const EVORLEXEngineError&) {
      CloseRecordQuietly(*Held.File);
      RaiseTableError(State.Plan.Table, VORLEX_OSEACCES);
    }
  } else if (State.Plan.Fate == TSwapAside::Drop) {
    Done = DropAside(State.Plan, State.Flags);
  }
  // New names are never the table's own: whatever is left under them goes
  // (a renamed table's files excepted, DropNew).
  return DropNew(State.Plan, State.NewNamesShared) && Done;
}

// The record's work is over: it closes, and goes when Done.
void Release(THeldRecord& Held, bool Done) {
  CloseRecordQuietly(*Held.File);
  if (Done) DeleteQuietly(Held.File->FileName, Held.State.Plan.Table.InMemory);
}

void Settle(THeldRecord& Held, TPhase Phase) {
  Release(Held, SettleFiles(Held, Phase));
}

}  // namespace

bool RecoverTableSwap(const TSwapTable& Table) {
  std::optional<THeldRecord> Held = HoldRecord(Table);
  if (!Held) return false;
  const TTableSwapPlan& Plan = Held->State.Plan;
  TPhase Phase = Held->State.Phase;
  if (!Plan.Leader.empty()) {
    // Another table of a unit: its leader decides.
    const std::optional<TPhase> Decided = LeaderPhase(Table, Plan.Leader, Plan.UnitID);
    if (!Decided) {
      CloseRecordQuietly(*Held->File);
      return false;
    }
    if (*Decided == Swapped) {
      Settle(*Held, Swapped);
      return true;
    }
    // The unit did not commit: this table's files go back first, then the
    // leader's, which brings the rest of the unit back (this record, held,
    // is left to this call). It stays until the leader is back: a renamed
    // table's files come back with the leader's, and its record is what
    // leads a user of its name there.
    const bool Done = SettleFiles(*Held, *Decided);
    try {
      RecoverTableSwap(OtherTable(Table, Plan.Leader));
    } catch (const EVORLEXEngineError&) {
      CloseRecordQuietly(*Held->File);
      RaiseTableError(Table, VORLEX_OSEACCES);
    }
    Release(*Held, Done);
    return true;
  }
  // A leader going back brings its others back first, then its own files;
  // the records go only then, its own last: until every file is back they
  // tell the unit's tables (a renamed table's too) where their files are.
  std::vector<std::pair<THeldRecord, bool>> Others;
  const auto Refuse = [&] {
    for (auto& [Other, Done] : Others) CloseRecordQuietly(*Other.File);
    CloseRecordQuietly(*Held->File);
    RaiseTableError(Table, VORLEX_OSEACCES);
  };
  if (Phase != Swapped) {
    for (const std::string& Member : Plan.Members) {
      std::optional<THeldRecord> Other = HoldRecord(OtherTable(Table, Member));
      if (!Other) continue;
      if (Other->State.Plan.Leader.empty() || Other->State.Plan.UnitID != Plan.UnitID) {
        CloseRecordQuietly(*Other->File);
        continue;
      }
      try {
        const bool Done = SettleFiles(*Other, Phase);
        Others.emplace_back(std::move(*Other), Done);
      } catch (const EVORLEXEngineError&) {
        Refuse();
      }
    }
  }
  bool Done = false;
  try {
    Done = SettleFiles(*Held, Phase);
  } catch (const EVORLEXEngineError&) {
    Refuse();
  }
  for (auto& [Other, OtherDone] : Others) Release(Other, OtherDone);
  Release(*Held, Done);
  return true;
}

// --- Looks at a table's files -----------------------------------------------------

namespace {

// The lock file's entry of TableName: added when Add, else as listed now
// (none when it is not).
TDataTableLocks* ListedEntry(TDataDirectoryLocks& Locks, const std::string& TableName, bool Add) {
  if (Add) return Locks.AddDataTable(TableName);
  Locks.ReadLockFile();
  try {
    Locks.ReadDataTables();
  } catch (...) {
    Locks.ReadUnlockFile();
    throw;
  }
  Locks.ReadUnlockFile();
  const int Index = Locks.FindDataTable(TableName);
  return Index < 0 ? nullptr : Locks.Tables[static_cast<std::size_t>(Index)].get();
}

}  // namespace

TSwapLook::TSwapLook(const TSwapTable& Table)
    : FRecordName(SwapRecordFileName(Table.Path, Table.TableName)), FInMemory(Table.InMemory) {
  TDataDirectoryLocks* Locks = Table.Locks;
  // A database object that holds every table's write lock is the only one
  // that moves files meanwhile.
  if (Locks != nullptr && !Locks->NoLocking && !Locks->HoldsAllTableWriteLocks()) {
    // A swap holds the table's write lock in the lock file while the files
    // move, and its record stands from before: a table that is neither
    // listed nor has a record is no swap's now. Only a record adds the name
    // to the list: looks at the many names that are no table's add none.
    try {
      const bool Record = Exists(SwapRecordFileName(Table.Path, Table.TableName), Table.InMemory);
      TDataTableLocks* Entry = ListedEntry(*Locks, Table.TableName, Record);
      if (Entry != nullptr && Entry->ReadLock()) FEntry = Entry;
    } catch (const EVORLEXEngineError& E) {
      RaiseTableError(Table, E.ErrorCode);
    }
  }
  try {
    FRecovered = RecoverTableSwap(Table);
  } catch (...) {
    Release();
    throw;
  }
}

TSwapLook::~TSwapLook() {
  Release();
}

bool TSwapLook::Moving() const {
  return FEntry == nullptr && Exists(FRecordName, FInMemory);
}

void TSwapLook::Release() noexcept {
  if (FEntry == nullptr) return;
  try {
    FEntry->ReadUnlock();
  } catch (...) {
  }
  FEntry = nullptr;
}

}  // namespace vorlex
