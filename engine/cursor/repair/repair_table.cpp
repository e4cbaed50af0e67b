// Verify and repair of a whole table: the header check, one pass over the
// records in physical order (IDs, hashes, index keys, BLOB chains, deleted
// records), one walk of each index, the rebuild of the indexes when they
// do not match the records, and the header counters.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/maintenance/text_index_params_hook.h"
#include "engine/cursor/remote/remote_tables.h"
#include "engine/cursor/repair/index_walk.h"
#include "engine/cursor/repair/record_id_list.h"
#include "engine/cursor/repair/repair_lines.h"
#include "engine/cursor/repair/stepped_progress.h"
#include "engine/cursor/repair/table_repair.h"
#include "engine/cursor/repair/text_index_hooks.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_locale_id.h"
#include "engine/foundation/types/field_types.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

constexpr std::int32_t LargestInt32 = INT32_MAX;

// Offsets inside a BLOB field's stored value (after its null flag).
constexpr unsigned BlobFirstBlockOffset = 1;
constexpr unsigned BlobSignatureOffset = 5;

std::string NowText() {
  std::string Text;
  if (!TryFormatDateTime("c", OSLocalDateTime(), Text)) Text.clear();
  return Text;
}

std::string MessageOf(const std::exception& E) {
  if (const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E)) return Engine->ErrorMessage;
  return E.what();
}

// A record of the data file held for a scope, worked on as a copy: a
// verify never touches the cached record, a repair copies its changes back.
class TRecordCopy {
 public:
  TRecordCopy(TDataCursor& ACursor, std::int32_t Number) : Cursor(ACursor) {
    if (!Cursor.Records().GetRecord(Number, true, 1, Record, false) || Record == nullptr)
      Cursor.GetTable()->GetDataFile()->CorruptError();
    Image.assign(Record->Bytes(), Record->Bytes() + Cursor.GetTable()->GetRecordSize());
  }
  ~TRecordCopy() {
    if (Record != nullptr) Cursor.Records().PutRecord(Record);
  }
  TRecordCopy(const TRecordCopy&) = delete;
  TRecordCopy& operator=(const TRecordCopy&) = delete;

  std::uint8_t* Bytes() { return Image.data(); }
  // Writes the copy into the cached record, to be written at the flush.
  void Store() {
    std::memcpy(Record->Bytes(), Image.data(), Image.size());
    Record->Modified = true;
  }
  // Marks the cached record deleted and puts it on the free-record chain.
  void Free() {
    Store();
    Cursor.Records().SetNextFreeRecord(Record);
    Image.assign(Record->Bytes(), Record->Bytes() + Image.size());
  }

 private:
  TDataCursor& Cursor;
  TRecord* Record = nullptr;
  std::vector<std::uint8_t> Image;
};

// One verify or repair of the open table.
class TRepairRun {
 public:
  TRepairRun(TDataCursor& ACursor, TTableRepair& ARepair, const TRepairOptions& AOptions)
      : Cursor(ACursor),
        Repair(ARepair),
        Table(*ACursor.GetTable()),
        Options(AOptions),
        Mode(AOptions.Mode),
        Fixing(AOptions.Mode == TRepairMode::Repair),
        // Undeleting changes the table, which a verify never does.
        Recovering(AOptions.RecoverDeleted && AOptions.Mode == TRepairMode::Repair),
        Forced(AOptions.ForceIndexRebuild || Recovering) {}

  bool Run() {
    const std::string Name = Cursor.GetProperTableName();
    Log(StartLine(Mode, Name, NowText()));
    CheckHeaders();
    // The record pass reads the record header and every field at its stored
    // offset: a record size and definitions that a verify leaves as found,
    // or that the repair could not mend, must hold the header and lie inside
    // the record slot, or the table is refused as corrupt rather than read
    // out of bounds.
    if (!FieldsInsideRecord())
      RaiseEngineError(VORLEX_HEADERCORRUPT, {.DatabaseName = Table.GetProperDataDirectoryName(),
                                              .TableName = Table.GetProperTableName()});
    CheckTextIndexParams();
    Cursor.InternalSetIndexPos(PhysicalOrderPosition);
    FindFields();
    RecordPass();
    if (IndexesOK && !Forced) WalkIndexes();
    if (Forced || !IndexesOK) RebuildIndexes();
    CheckCounters();
    Log(CompletedLine(Mode, Name, NowText()));
    return Sound;
  }

 private:
  void Log(const std::string& Line) { Cursor.DoLog(Line.substr(0, MaxLogLineLength)); }

  void CheckHeaders() {
    TSteppedProgress Progress(Cursor, HeadersPhase(Mode));
    const THeaderRepairResult Headers = Repair.RepairHeaders(Mode);
    Sound = Headers.DataHeaderOK && Headers.IndexHeaderOK && Headers.BlobHeaderOK;
    IndexesOK = Headers.IndexHeaderOK;
    Progress.Finish();
  }

  void CheckTextIndexParams() {
    bool Readable = false;
    try {
      Readable = ReadTextIndexParamsHook(Cursor);
    } catch (const std::exception&) {
      Readable = false;
    }
    if (Readable) return;
    Log(TextParamsLine(Mode));
    if (Fixing) {
      StoreDefaultTextIndexParamsHook(Cursor);
      IndexesOK = false;
    }
    Sound = false;
  }

  // Every stored definition counts, also one marked calculated (damage the
  // header check reports): the passes read each at its stored offset.
  bool FieldsInsideRecord() {
    const int Size = Table.GetRecordSize();
    if (Size < RecordHeaderSize) return false;
    for (std::uint16_t Pos = 1; Pos <= Table.GetFieldCount(); ++Pos) {
      const TFieldDefinition* Field = Cursor.GetPhysicalFieldDefinitionByPos(Pos);
      if (Field == nullptr) continue;
      if (Field->Offset < RecordHeaderSize || Field->Offset + 1 + Field->PhysicalSize > Size)
        return false;
    }
    return true;
  }

  void FindFields() {
    for (std::uint16_t Pos = 1; Pos <= Table.GetFieldCount(); ++Pos) {
      const TFieldDefinition* Field = Cursor.GetPhysicalFieldDefinitionByPos(Pos);
      if (Field == nullptr) continue;
      if (Field->DataType == VORLEX_TYPE_BLOB) BlobFields.push_back(Field);
      if (Field->DataType == VORLEX_TYPE_INT32 && Field->SubType == VORLEX_SUBTYPE_AUTOINC)
        AutoIncFields.push_back(Field);
    }
    SecondaryCount = Table.GetIndexCount();
  }

  // --- The record pass ---------------------------------------------------------

  // The records the passes visit: the header's count, bounded by the slots
  // the file holds. A verify leaves a wrong count as found (the header check
  // has reported it, once), and a count past the file's end would have the
  // pass fail once for every missing record, for as long as the count says.
  std::int32_t RecordsHeld() {
    const std::int64_t Bytes =
        Table.GetDataFile()->GetSize() - Table.GetDataFile()->GetHeaderSize();
    const std::int64_t Slots = Bytes > 0 ? Bytes / Table.GetRecordSize() : 0;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max(Cursor.GetPhysicalRecordsUsed(), 0), Slots));
  }

  void RecordPass() {
    Used = RecordsHeld();
    StartID = Table.GetLastRecordID();
    NextID = StartID;
    IDs.Reserve(Used);
    Undeleted.assign(static_cast<std::size_t>(Used) + 1, false);
    // The deleted records are chained anew as the pass meets them.
    if (Fixing) Table.SetNextFreeRecordNumber(0);
    Key.assign(MaxKeyBufferSize, 0);
    TSteppedProgress Progress(Cursor, RecordsPhase(Mode));
    for (std::int32_t Number = 1; Number <= Used; ++Number) {
      std::int32_t ID = 0;
      try {
        CheckRecord(Number, ID);
      } catch (const std::exception& E) {
        Log(UnexpectedRecordErrorLine(Mode, MessageOf(E), Number, ID));
        Sound = false;
      }
      Progress.Update(Number, Used);
    }
    Progress.Finish();
  }

  // One record of the pass; ID is its (new) record ID as soon as known.
  void CheckRecord(std::int32_t Number, std::int32_t& ID) {
    TRecordCopy Record(Cursor, Number);
    ID = GetRecordID(Record.Bytes());
    bool Changed = false;
    bool Deleted = false;
    // What was found is written back also when a later check of the record
    // fails.
    const auto WriteBack = [&] {
      if (!Fixing) return;
      if (Deleted)
        Record.Free();
      else if (Changed)
        Record.Store();
    };
    try {
      CheckRecordID(Record.Bytes(), Number, ID, Changed);
      if (GetRecordStatus(Record.Bytes()) != RecordStatusLive) {
        Deleted = !Recovering;
        Changed = true;
        if (Recovering)
          UndeleteRecord(Record.Bytes(), Number, ID);
        else
          CheckDeletedRecord(Record.Bytes(), Number, ID);
      } else {
        CheckLiveRecord(Record.Bytes(), Number, ID, Changed);
      }
    } catch (...) {
      WriteBack();
      throw;
    }
    WriteBack();
  }

  void CheckRecordID(std::uint8_t* Image, std::int32_t Number, std::int32_t& ID, bool& Changed) {
    std::int32_t Position = 0;
    if (ID == 0 || IDs.Find(ID, Position)) {
      Log(InvalidRecordIDLine(Mode, ID, Number));
      Sound = false;
      if (Fixing) {
        ID = Table.GetNextRecordID();
        Changed = true;
      } else {
        // Only the copy carries it: nothing is written.
        NextID = WrapIncInteger(NextID);
        ID = NextID;
      }
      SetRecordID(Image, ID);
    }
    IDs.Add(ID);
    if (ID > HighestID) HighestID = ID;
  }

  void UndeleteRecord(std::uint8_t* Image, std::int32_t Number, std::int32_t ID) {
    SetRecordStatus(Image, RecordStatusLive);
    ++Live;
    Undeleted[static_cast<std::size_t>(Number)] = true;
    for (const TFieldDefinition* Field : BlobFields) {
      const unsigned At = Field->Offset;
      const std::int32_t Signature = GetImageInt32(Image, At + BlobSignatureOffset);
      if (Signature == 0) continue;
      std::int32_t First = 0;
      if (Repair.RecoverBlob(First, Signature)) {
        Image[At] = 1;
        PutImageInt32(Image, At + BlobFirstBlockOffset, First);
      } else {
        Log(UnrecoveredBlobLine(Field->Name, Number, ID));
        Image[At] = 0;
        PutImageInt32(Image, At + BlobFirstBlockOffset, 0);
      }
    }
  }

  void CheckDeletedRecord(std::uint8_t* Image, std::int32_t Number, std::int32_t ID) {
    for (const TFieldDefinition* Field : BlobFields) {
      const unsigned At = Field->Offset;
      if (GetImageInt32(Image, At + BlobFirstBlockOffset) == 0) continue;
      Log(InvalidBlobOffsetLine(Mode, Number, ID));
      Sound = false;
      // The signature stays: a later recovery looks for it.
      Image[At] = 0;
      PutImageInt32(Image, At + BlobFirstBlockOffset, 0);
    }
  }

  void CheckLiveRecord(std::uint8_t* Image, std::int32_t Number, std::int32_t ID, bool& Changed) {
    TMD5Digest Stored{};
    TMD5Digest Computed{};
    TCursorRecords::GetRecordHash(Image, Stored);
    Cursor.CalcRecordHash(Image, Computed);
    if (!MD5DigestCompare(Stored, Computed)) {
      Log(ChecksumLine(Mode, Number, ID));
      Sound = false;
      TCursorRecords::PutRecordHash(Computed, Image);
      Changed = true;
    }
    ++Live;
    if (!Forced && IndexesOK) CheckRecordKeys(Image, Number);
    for (const TFieldDefinition* Field : AutoIncFields) {
      if (Image[Field->Offset] == 0) continue;
      const std::int32_t Value = GetImageInt32(Image, Field->Offset + 1u);
      if (Value > HighestAutoInc) HighestAutoInc = Value;
    }
    CheckBlobFields(Image, Number, ID, Changed);
    if (!Forced && IndexesOK) {
      try {
        if (!VerifyTextIndexesHook(Cursor, Image, Number, TextKeys)) IndexesOK = false;
      } catch (const std::exception&) {
        IndexesOK = false;
      }
    }
  }

  void CheckRecordKeys(const std::uint8_t* Image, std::int32_t Number) {
    try {
      for (std::uint8_t Slot = 0; Slot <= SecondaryCount && IndexesOK; ++Slot) {
        Cursor.InternalSetIndexPos(Slot);
        Cursor.GetKeyValues(Image, Key.data());
        if (!Cursor.VerifyIndexKey(Key.data(), Number)) IndexesOK = false;
      }
    } catch (const std::exception&) {
      IndexesOK = false;
    }
  }

  void CheckBlobFields(std::uint8_t* Image, std::int32_t Number, std::int32_t ID, bool& Changed) {
    const std::int32_t BlocksUsed = Cursor.GetPhysicalBlocksUsed();
    for (const TFieldDefinition* Field : BlobFields) {
      const unsigned At = Field->Offset;
      const std::int32_t First = GetImageInt32(Image, At + BlobFirstBlockOffset);
      if (First == 0) continue;
      std::int32_t Kept = First;
      if (Image[At] == 0 || First < 0 || First > BlocksUsed) {
        Log(InvalidBlobOffsetLine(Mode, Number, ID));
        Sound = false;
        Kept = 0;
      } else {
        TBlobChainRef Chain{First, GetImageInt32(Image, At + BlobSignatureOffset), Number, ID};
        if (!Repair.RepairBlob(Mode, Chain, Options.IgnoreBlobSignatures)) Sound = false;
        Kept = Chain.FirstBlock;
      }
      if (Fixing && Kept != First) {
        PutImageInt32(Image, At + BlobFirstBlockOffset, Kept);
        if (Kept == 0) Image[At] = 0;
        Changed = true;
      }
    }
  }

  // --- Indexes -------------------------------------------------------------------

  void WalkIndexes() {
    TSteppedProgress Progress(Cursor, IndexPagesPhase(Mode));
    for (std::uint8_t Slot = 0; Slot <= SecondaryCount && IndexesOK; ++Slot) {
      if (!WalkIndex(Cursor, Slot, Live)) IndexesOK = false;
      if (SecondaryCount > 0) Progress.Update(Slot, SecondaryCount);
    }
    if (IndexesOK) {
      try {
        IndexesOK = VerifyTextIndexWalkHook(Cursor, TextKeys);
      } catch (const std::exception&) {
        IndexesOK = false;
      }
    }
    Progress.Finish();
  }

  void RebuildIndexes() {
    if (!Forced) {
      Log(IndexesInvalidLine(Mode, true));
      Sound = false;
    }
    if (!Fixing) return;
    // The full-text parameters are written back into the emptied file.
    KeepTextIndexParams(Cursor);
    TTableMaintenance(Cursor).EmptyIndex();
    TSteppedProgress Progress(Cursor, RebuildPhase(Forced));
    // Records that were live before come first: an undeleted record never
    // takes a unique key from one of them.
    std::int64_t Done = 0;
    for (const bool UndeletedPass : {false, true}) {
      if (UndeletedPass && !Recovering) break;
      for (std::int32_t Number = 1; Number <= Used; ++Number) {
        if (Undeleted[static_cast<std::size_t>(Number)] != UndeletedPass) continue;
        RebuildRecordKeys(Number);
        Progress.Update(++Done, Used);
      }
    }
    Progress.Finish();
    if (!Forced) Log(IndexesFixedLine());
  }

  void RebuildRecordKeys(std::int32_t Number) {
    std::int32_t ID = 0;
    try {
      TRecordCopy Record(Cursor, Number);
      std::uint8_t* Image = Record.Bytes();
      if (GetRecordStatus(Image) == RecordStatusDeleted) return;
      ID = GetRecordID(Image);
      if (ViolatesUniqueKey(Image)) {
        Log(Undeleted[static_cast<std::size_t>(Number)] ? UndeletedCollisionLine(Number, ID)
                                                        : KeyViolationDeletedLine(Number, ID));
        // The words are read while the memo chains still stand.
        RemoveTextIndexesHook(Cursor, Image);
        FreeBlobs(Image);
        Record.Free();
        --Live;
        Sound = false;
        return;
      }
      for (std::uint8_t Slot = 0; Slot <= SecondaryCount; ++Slot) {
        Cursor.InternalSetIndexPos(Slot);
        Cursor.GetKeyValues(Image, Key.data());
        Cursor.AddIndexKey(Key.data(), Number);
      }
      CreateTextIndexesHook(Cursor, Image, Number);
    } catch (const std::exception& E) {
      Log(UnexpectedRebuildErrorLine(MessageOf(E), Number, ID));
      Sound = false;
    }
  }

  bool ViolatesUniqueKey(const std::uint8_t* Image) {
    for (std::uint8_t Slot = 0; Slot <= SecondaryCount; ++Slot) {
      if (!Cursor.IsUniqueIndex(Slot)) continue;
      Cursor.InternalSetIndexPos(Slot);
      Cursor.GetKeyValues(Image, Key.data());
      if (Cursor.CheckForKeyViolation(Key.data())) return true;
    }
    return false;
  }

  // The BLOB chains of a record the rebuild deletes go back to the free
  // chain; the record keeps their signatures.
  void FreeBlobs(std::uint8_t* Image) {
    for (const TFieldDefinition* Field : BlobFields) {
      const unsigned At = Field->Offset;
      TBlobBuffer Buffer(&Cursor);
      Buffer.FirstBlock = GetImageInt32(Image, At + BlobFirstBlockOffset);
      Buffer.Signature = GetImageInt32(Image, At + BlobSignatureOffset);
      if (Buffer.FirstBlock != 0) RemoveBlobChain(*Table.GetBlobFile(), &Cursor, Buffer);
      Image[At] = 0;
      PutImageInt32(Image, At + BlobFirstBlockOffset, 0);
    }
  }

  // --- Counters --------------------------------------------------------------------

  void CheckCounters() {
    if (Fixing) {
      const std::int32_t Last = Table.GetLastRecordID();
      if (Last < HighestID || StartID == LargestInt32) {
        Log(NextRecordIDLine(Mode, Last));
        Table.SetLastRecordID(HighestID);
        Sound = false;
      }
    } else if (NextID < HighestID || NextID == LargestInt32) {
      Log(NextRecordIDLine(Mode, NextID));
      Sound = false;
    }
    const std::int32_t LastAutoInc = Table.GetLastAutoIncID();
    if (LastAutoInc < HighestAutoInc || LastAutoInc == LargestInt32) {
      Log(NextAutoIncLine(Mode, LastAutoInc));
      if (Fixing) Table.SetLastAutoIncID(HighestAutoInc);
      Sound = false;
    }
    const std::int32_t Count = Table.GetRecordCount();
    if (Count != Live) {
      Log(Recovering ? RecordCountAdjustedLine() : RecordCountLine(Mode, Count));
      if (Fixing) Table.SetRecordCount(Live);
      Sound = false;
    }
  }

  TDataCursor& Cursor;
  TTableRepair& Repair;
  TDataTable& Table;
  const TRepairOptions& Options;
  const TRepairMode Mode;
  const bool Fixing;
  const bool Recovering;
  const bool Forced;

  bool Sound = true;
  bool IndexesOK = true;
  std::vector<const TFieldDefinition*> BlobFields;
  std::vector<const TFieldDefinition*> AutoIncFields;
  std::uint8_t SecondaryCount = 0;
  std::vector<char> Key;
  TRecordIDList IDs;
  std::vector<bool> Undeleted;
  // The records the record pass visited.
  std::int32_t Used = 0;
  std::int32_t StartID = 0;
  std::int32_t NextID = 0;
  std::int32_t HighestID = 0;
  std::int32_t HighestAutoInc = 0;
  std::int32_t Live = 0;
  // The full-text keys the live records call for.
  std::int32_t TextKeys = 0;
};

}  // namespace

bool TTableRepair::RepairTable(const TRepairOptions& Options) {
  Cursor.CheckTransaction();
  Cursor.CheckNotOpen();
  Cursor.CheckExclusive();
  if (Options.Mode == TRepairMode::Repair) Cursor.CheckTableWritable();
  if (Cursor.GetIsRemote()) {
    // The server checks its files; progress and log lines come back when
    // asked for or when the cursor has callbacks to take them.
    const TCursorCallbacks& Callbacks = Cursor.Callbacks();
    return RemoteTableRequests(Cursor).RepairTable(
        Cursor,
        {.VerifyOnly = Options.Mode == TRepairMode::Verify,
         .IgnoreBlobSignatures = Options.IgnoreBlobSignatures,
         .WantsProgress = Options.WantsProgress || Callbacks.SteppedProgress().Function != nullptr,
         .WantsLog = Options.WantsLog || Callbacks.Log().Function != nullptr,
         .ForceIndexRebuild = Options.ForceIndexRebuild});
  }
  TCursorFlags& Flags = Cursor.Flags();
  Flags.RepairOpen = true;
  try {
    Cursor.OpenCursor();
  } catch (...) {
    Flags.RepairOpen = false;
    throw;
  }
  Flags.RepairOpen = false;
  bool Sound = false;
  try {
    // Keys are built by the table's locale: under a locale this system does
    // not know no index can be checked or rebuilt, so the table is refused
    // as its ordinary open refuses it, instead of being reported mended.
    const TDataTable& Table = *Cursor.GetTable();
    const std::int32_t LocaleID = Table.GetLocaleID();
    if (LocaleID != 0 && !OSValidLocale(static_cast<std::uint32_t>(LocaleID)))
      RaiseEngineError(VORLEX_CANNOTLOADLDDRV, {.DatabaseName = Table.GetProperDataDirectoryName(),
                                                .TableName = Table.GetProperTableName()});
    // A repair mends headers, cuts files, empties the index and builds it
    // anew: all of it one journaled unit, so that a repair that fails or is
    // killed at any moment leaves the old table, and one that ends the
    // repaired table. Refused, naming the table, before anything is written
    // when its writes could not be journaled.
    if (Options.Mode == TRepairMode::Repair) Cursor.GetTable()->BeginWholeUnit();
    Sound = TRepairRun(Cursor, *this, Options).Run();
    Cursor.GetTable()->CommitWholeUnit();
  } catch (...) {
    Cursor.GetTable()->AbandonWholeUnit();
    try {
      Cursor.CloseCursor(false);
    } catch (...) {
      // The repair's own failure is the one to report.
    }
    throw;
  }
  Cursor.CloseCursor(false);
  return Sound;
}

THeaderRepairResult TTableRepair::RepairHeaders(TRepairMode Mode) {
  TDataTable& Table = *Cursor.GetTable();
  const bool ReportOnly = Mode == TRepairMode::Verify;
  const TRepairLogFunction Log = [this](const std::string& Line) {
    Cursor.DoLog(Line.substr(0, MaxLogLineLength));
  };
  THeaderRepairResult Result;
  Result.DataHeaderOK = Table.GetDataFile()->RepairHeaderLogged(ReportOnly, Log);
  Table.GetDataFile()->LastRepairClean = Result.DataHeaderOK;
  Result.IndexHeaderOK = Table.GetIndexFile()->RepairHeaderLogged(ReportOnly, Log);
  Table.GetIndexFile()->LastRepairClean = Result.IndexHeaderOK;
  if (Table.GetBlobFieldCount() > 0) {
    Result.BlobHeaderOK = Table.GetBlobFile()->RepairHeaderLogged(ReportOnly, Log);
    Table.GetBlobFile()->LastRepairClean = Result.BlobHeaderOK;
  }
  return Result;
}

}  // namespace vorlex
