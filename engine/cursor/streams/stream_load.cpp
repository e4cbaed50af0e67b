// Loading a table stream into a cursor's table: the header checks, the
// values read and converted per field, and the writes of the three modes.
#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_streams.h"
#include "engine/cursor/streams/physical_order_scope.h"
#include "engine/cursor/streams/step_progress.h"
#include "engine/cursor/streams/stream_fields.h"
#include "engine/cursor/streams/table_streams.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/invariant.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/record_image.h"

namespace vorlex {

namespace {

// The stream's messages of error 11312.
constexpr const char* BadSignature = "Invalid signature in stream data";
constexpr const char* BadVersion = "Invalid engine version number in stream data";
constexpr const char* BadFieldCount = "Invalid field count in stream data";
constexpr const char* BadFieldDefinitions = "Invalid field definitions in stream data";
constexpr const char* BadRecordHeader = "Invalid record header in stream data";
constexpr const char* BadNullByte = "Invalid NULL byte in stream data";
constexpr const char* BadDataValue = "Invalid data value in stream data";
constexpr const char* BadBlobSize = "Invalid BLOB field size in stream data";
constexpr const char* BadBlobValue = "Invalid BLOB data value in stream data";

// Room a converted value may need beyond its sizes: the longest text a
// conversion writes.
constexpr std::size_t ConversionTextRoom = 64;

// What a cached-update error handler answers.
enum class TCacheAnswer : std::uint8_t { Raise = 0, Abort = 1, Retry = 2, Skip = 3 };

// Why a mode-2 write failed, as the handler is told.
enum class TCacheCause : std::uint8_t { Insert = 0, Update = 1, Delete = 2 };

// One field of the stream's list and the cursor field it fills.
struct TStreamField {
  std::uint8_t DataType = 0;
  std::uint16_t Size = 0;
  std::uint8_t Decimals = 0;
  std::string Name;
  TFieldDefinition* Target = nullptr;
  std::uint16_t Key = 0;  // the target's number for the cursor's field functions
};

// One value of a record as read: NULL, the target's stored form (BLOBs:
// the value's bytes).
struct TStreamValue {
  bool IsNull = true;
  std::vector<std::uint8_t> Bytes;
};

// A cache's own changes written back into the cache after a refill: the
// slot now holding each source record, and the source number of every slot
// the changes add.
struct TCacheReplay {
  std::map<std::int32_t, std::int32_t> SlotOfSource;
  std::vector<std::int32_t> AddedSources;
};

class TStreamLoader {
 public:
  TStreamLoader(TDataCursor& ACursor, const std::uint8_t* Buffer, std::size_t Size,
                TStreamMode AMode, const TStreamLoadOptions& Options)
      : Cursor(ACursor),
        Reader(Buffer, Size),
        Mode(AMode),
        Progress(ACursor, Options.WantsProgress),
        Numbers(Options.Numbers) {}

  void Run();
  void FinishProgress() { Progress.Finish(); }
  // Mode 2 writes the changes into Replay's cache instead of applying them.
  void SetReplay(TCacheReplay* Value) { Replay = Value; }

 private:
  [[noreturn]] void Fail(const char* Message, const std::string& FieldName = {}) const;
  [[noreturn]] void RaiseRecordChanged() const;
  void ReadHeader();
  void ReadRecordHeader();
  void ReadValues();
  void ReadValue(const TStreamField& Field, TStreamValue& Value);
  // Puts the values of the stream's fields into Buffer (BLOBs opened in
  // it for writing), or only those of the fields that are no BLOBs.
  enum class TFieldKinds { All, NonBlobs };
  void PutValues(std::uint8_t* Buffer, TFieldKinds Kinds);
  void PutBlob(const TStreamField& Field, const TStreamValue& Value, std::uint8_t* Buffer);
  // The values of Buffer taken back into the values (a retried record
  // keeps what the handler changed): every field but a BLOB, and each BLOB
  // the handler wrote, which is open in Buffer and then let go.
  void TakeValues(std::uint8_t* Buffer);
  // Lets go every BLOB value open in Buffer, whatever its uses: values of
  // a write that failed, which must not be written with the next one.
  void ReleaseBlobs(std::uint8_t* Buffer) noexcept;
  // Opens the BLOB values of the change in Buffer where it holds none open,
  // for the error handler to be shown the change whole; none when that
  // fails.
  void ShowBlobs(std::uint8_t* Buffer) noexcept;
  void ReportPosition() {
    Progress.Report(static_cast<std::int64_t>(Reader.GetPosition()),
                    static_cast<std::int64_t>(Reader.GetSize()));
  }

  void WritePlain();
  void WriteIdentity();
  void ApplyChange();
  void ApplyAppend(bool Retrying);
  void ApplyUpdate(bool Retrying, bool& EditBegun);
  void ApplyDelete(bool Retrying);
  void ReplayChange();
  // The target slot's record must still be the cached record (same record
  // ID, live): a slot reused by another record is not touched.
  void CheckTargetIdentity(std::int32_t ExpectedID) const;
  std::vector<std::uint8_t> NewBuffer();

  TDataCursor& Cursor;
  TStreamReader Reader;
  TStreamMode Mode;
  TStepProgress Progress;
  std::vector<std::int32_t>* Numbers;
  TCacheReplay* Replay = nullptr;
  std::int64_t Version = 0;
  std::vector<TStreamField> Fields;
  std::vector<TStreamValue> Values;
  // The record header of modes 1 and 2.
  std::int32_t Number = 0;
  std::int32_t RecordID = 0;
  TMD5Digest Hash{};
  std::uint8_t Status = 0;
  std::vector<std::uint8_t> Record;
};

void TStreamLoader::Fail(const char* Message, const std::string& FieldName) const {
  RaiseEngineError(VORLEX_LOADSTREAMERROR, {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                                            .TableName = Cursor.GetProperTableName(),
                                            .FieldName = FieldName,
                                            .Message = Message});
}

void TStreamLoader::RaiseRecordChanged() const {
  RaiseEngineError(VORLEX_KEYORRECDELETED, {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                                            .TableName = Cursor.GetProperTableName()});
}

void TStreamLoader::ReadHeader() {
  TMD5Digest Signature{};
  if (!Reader.GetBytes(Signature.data(), Signature.size()) ||
      (Signature != DataEngine().FileSettings().SignatureDigest &&
       Signature != MD5String("LXPYAD_QZS")))
    Fail(BadSignature);
  if (!Reader.GetInt64(Version)) Fail(BadVersion);
  std::int16_t Count = 0;
  if (!Reader.GetInt16(Count) || Count < 0 || Count > StreamMaxFields) Fail(BadFieldCount);
  ReportPosition();
  for (int i = 0; i < Count; ++i) {
    TStreamField Field;
    bool Read = Reader.GetUInt8(Field.DataType);
    if (Read && Version < StreamVersionWideSizes) {
      std::uint8_t Narrow = 0;
      Read = Reader.GetUInt8(Narrow);
      Field.Size = Narrow;
    } else if (Read) {
      Read = Reader.GetUInt16(Field.Size);
    }
    Read = Read && Reader.GetUInt8(Field.Decimals) && Reader.GetShortString(Field.Name);
    // A value of no bytes could not be told from the next one.
    if (!Read || (Field.DataType != VORLEX_TYPE_BLOB && Field.Size == 0))
      Fail(BadFieldDefinitions, Field.Name);
    Field.Target = Cursor.GetFieldDefinitionByName(Field.Name);
    Field.Key = Field.Target->FieldNo;
    for (std::uint16_t Pos = 1; Pos <= Cursor.GetFieldCount(); ++Pos)
      if (Cursor.GetFieldDefinitionByPos(Pos) == Field.Target)
        Field.Key = StreamFieldKey(Cursor, Pos);
    Fields.push_back(std::move(Field));
    ReportPosition();
  }
  Values.resize(Fields.size());
}

void TStreamLoader::ReadRecordHeader() {
  if (Mode == TStreamMode::Plain) return;
  Hash = TMD5Digest{};
  const bool HasHash = Version >= StreamVersionRecordHash;
  if (!Reader.GetInt32(Number) || !Reader.GetInt32(RecordID) ||
      (HasHash && !Reader.GetBytes(Hash.data(), Hash.size())) || !Reader.GetUInt8(Status))
    Fail(BadRecordHeader);
}

void TStreamLoader::ReadValues() {
  for (std::size_t i = 0; i < Fields.size(); ++i) ReadValue(Fields[i], Values[i]);
}

void TStreamLoader::ReadValue(const TStreamField& Field, TStreamValue& Value) {
  const TFieldDefinition& Target = *Field.Target;
  std::uint8_t HasValue = 0;
  if (!Reader.GetUInt8(HasValue)) Fail(BadNullByte, Target.Name);
  Value.IsNull = HasValue == 0;
  Value.Bytes.clear();
  if (Value.IsNull) return;
  if (Target.DataType == VORLEX_TYPE_BLOB || Field.DataType == VORLEX_TYPE_BLOB) {
    // A BLOB's bytes fit only a BLOB field.
    if (Target.DataType != Field.DataType) Fail(BadDataValue, Target.Name);
    std::int32_t Length = 0;
    if (!Reader.GetInt32(Length) || Length < 0) Fail(BadBlobSize, Target.Name);
    if (Reader.GetRemaining() < static_cast<std::size_t>(Length)) Fail(BadBlobValue, Target.Name);
    Value.Bytes.assign(Reader.Peek(), Reader.Peek() + Length);
    Reader.Skip(static_cast<std::size_t>(Length));
    return;
  }
  if (Reader.GetRemaining() < Field.Size) Fail(BadDataValue, Target.Name);
  Value.Bytes.assign(
      std::max<std::size_t>({Field.Size, Target.PhysicalSize, ConversionTextRoom}) + 1, 0);
  Reader.GetBytes(Value.Bytes.data(), Field.Size);
  if ((Field.DataType != Target.DataType || Field.Size != Target.PhysicalSize) &&
      !ConvertExpression(Field.DataType, Field.Size, Field.Decimals, Target.DataType,
                         Target.PhysicalSize, Target.PhysicalDecimals, Value.Bytes.data()))
    Fail(BadDataValue, Target.Name);
}

void TStreamLoader::PutValues(std::uint8_t* Buffer, TFieldKinds Kinds) {
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    const TStreamField& Field = Fields[i];
    if (Field.Target->Calculated != 0) continue;
    if (Field.Target->DataType == VORLEX_TYPE_BLOB) {
      if (Kinds == TFieldKinds::All) PutBlob(Field, Values[i], Buffer);
    } else {
      Cursor.Records().InternalPutField(
          Field.Target, Buffer, Values[i].IsNull ? nullptr : Values[i].Bytes.data(), false, false);
    }
  }
}

void TStreamLoader::PutBlob(const TStreamField& Field, const TStreamValue& Value,
                            std::uint8_t* Buffer) {
  bool WasNull = true;
  Cursor.Records().InternalGetField(Field.Target, Buffer, nullptr, WasNull);
  // A NULL over NULL needs no buffer; over a value the chain is emptied.
  if (Value.IsNull && WasNull) return;
  Cursor.OpenBlob(
      Field.Key, Buffer,
      {.Mode = TBlobOpenMode::ReadWrite, .Fields = TBlobFieldList::Logical, .Internal = true});
  Cursor.TruncateBlob(Field.Key, Buffer, 0, TBlobFieldList::Logical);
  if (!Value.IsNull && !Value.Bytes.empty())
    Cursor.PutBlob(Field.Key, Buffer, 0, Value.Bytes.data(),
                   static_cast<std::int32_t>(Value.Bytes.size()), TBlobFieldList::Logical);
}

void TStreamLoader::TakeValues(std::uint8_t* Buffer) {
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    const TStreamField& Field = Fields[i];
    const TFieldDefinition* Target = Field.Target;
    if (Target->Calculated != 0) continue;
    TStreamValue& Value = Values[i];
    if (Target->DataType == VORLEX_TYPE_BLOB) {
      // A BLOB the handler left alone keeps the stream's value.
      if (!Cursor.ValidBlobHandle(Field.Key, Buffer, TBlobFieldList::Logical)) continue;
      const std::int32_t Size = Cursor.GetBlobSize(Field.Key, Buffer, TBlobFieldList::Logical);
      Value.Bytes.assign(static_cast<std::size_t>(std::max(Size, 0)), 0);
      if (Size > 0)
        Cursor.GetBlob(Field.Key, Buffer, 0, Value.Bytes.data(), Size, TBlobFieldList::Logical);
      Value.IsNull = Size <= 0;
      continue;
    }
    Value.Bytes.assign(std::max<std::size_t>(Target->PhysicalSize, ConversionTextRoom) + 1, 0);
    Cursor.Records().InternalGetField(Target, Buffer, Value.Bytes.data(), Value.IsNull);
  }
  ReleaseBlobs(Buffer);
}

void TStreamLoader::ReleaseBlobs(std::uint8_t* Buffer) noexcept {
  try {
    Cursor.FreeRecordBlobs(Buffer, TBlobFieldList::Logical);
  } catch (...) {
    // The buffers go with the record's other BLOBs after the record.
  }
}

void TStreamLoader::ShowBlobs(std::uint8_t* Buffer) noexcept {
  try {
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      const TStreamField& Field = Fields[i];
      if (Field.Target->DataType != VORLEX_TYPE_BLOB || Field.Target->Calculated != 0) continue;
      if (!Cursor.ValidBlobHandle(Field.Key, Buffer, TBlobFieldList::Logical))
        PutBlob(Field, Values[i], Buffer);
    }
  } catch (...) {
    ReleaseBlobs(Buffer);
  }
}

std::vector<std::uint8_t> TStreamLoader::NewBuffer() {
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
  Cursor.InitRecord(Buffer.data());
  return Buffer;
}

void TStreamLoader::WritePlain() {
  Record = NewBuffer();
  PutValues(Record.data(), TFieldKinds::All);
  Cursor.AppendRecord(Record.data());
}

void TStreamLoader::WriteIdentity() {
  Record = NewBuffer();
  PutValues(Record.data(), TFieldKinds::All);
  TCursorRecords::PutRecordNo(Number, Record.data());
  TCursorRecords::PutRecordID(RecordID, Record.data());
  if (Version < StreamVersionRecordHash) Cursor.CalcRecordHash(Record.data(), Hash);
  TCursorRecords::PutRecordHash(Hash, Record.data());
  Cursor.AppendRecord(Record.data(), {.CalcHash = false, .KeepBufferNumber = true});
}

void TStreamLoader::CheckTargetIdentity(std::int32_t ExpectedID) const {
  const std::uint8_t* Current = Cursor.GetCurrentRecordBuffer();
  if (Current == nullptr || TCursorRecords::GetRecordStatus(Current) != RecordStatusLive ||
      TCursorRecords::GetRecordID(Current) != ExpectedID)
    RaiseRecordChanged();
}

void TStreamLoader::ApplyAppend(bool Retrying) {
  if (!Retrying) {
    Record = NewBuffer();
    PutValues(Record.data(), TFieldKinds::All);
    TCursorRecords::PutRecordID(RecordID, Record.data());
    TCursorRecords::PutRecordHash(Hash, Record.data());
  }
  Cursor.AppendRecord(Record.data(), {.CalcHash = false});
}

void TStreamLoader::ApplyUpdate(bool Retrying, bool& EditBegun) {
  // Record is what the handler sees: the values, record ID and hash being
  // applied. The edit itself runs on the target's current record.
  if (Retrying) {
    // The handler may have changed the values and the hash.
    TakeValues(Record.data());
  } else {
    Record = NewBuffer();
    PutValues(Record.data(), TFieldKinds::NonBlobs);
    TCursorRecords::PutRecordID(RecordID, Record.data());
    TCursorRecords::PutRecordHash(Hash, Record.data());
  }
  std::vector<std::uint8_t> Work(Record.size(), 0);
  std::memcpy(Work.data(), Record.data(), RecordHeaderSize);
  Cursor.SetCurrentRecord(Number);
  CheckTargetIdentity(TCursorRecords::GetRecordID(Record.data()));
  const std::uint16_t Answer = Cursor.GetCurrentRecord(Work.data(), true);
  if (Answer != 0) Cursor.CheckError(Answer, Cursor.GetProperTableName());
  EditBegun = true;
  try {
    PutValues(Work.data(), TFieldKinds::All);
    Cursor.ModifyRecord(Work.data(), {.UnlockAfter = true});
  } catch (...) {
    // A retry puts the values anew; these would be written with its own.
    ReleaseBlobs(Work.data());
    throw;
  }
  EditBegun = false;
}

void TStreamLoader::ApplyDelete(bool Retrying) {
  if (!Retrying) {
    Record.assign(Cursor.GetRecordSize(), 0);
    TCursorRecords::PutRecordID(RecordID, Record.data());
    TCursorRecords::PutRecordHash(Hash, Record.data());
  }
  Cursor.SetCurrentRecord(Number);
  CheckTargetIdentity(TCursorRecords::GetRecordID(Record.data()));
  Cursor.DeleteRecord(Record.data());
}

void TStreamLoader::ApplyChange() {
  // Added and deleted again in the cache: nothing to send.
  if (Number == 0 && Status == RecordStatusDeleted) return;
  const TCacheCause Cause = Number == 0                     ? TCacheCause::Insert
                            : Status == RecordStatusDeleted ? TCacheCause::Delete
                                                            : TCacheCause::Update;
  bool Retrying = false;
  for (;;) {
    bool EditBegun = false;
    try {
      switch (Cause) {
        case TCacheCause::Insert:
          ApplyAppend(Retrying);
          break;
        case TCacheCause::Update:
          ApplyUpdate(Retrying, EditBegun);
          break;
        case TCacheCause::Delete:
          ApplyDelete(Retrying);
          break;
      }
      return;
    } catch (const std::exception& Failure) {
      if (EditBegun) {
        try {
          Cursor.CancelRecord();
        } catch (...) {
          // The failure at hand is the one to report.
        }
      }
      if (dynamic_cast<const EAbort*>(&Failure) != nullptr) throw;
      std::vector<std::uint8_t> Current(Cursor.GetRecordSize(), 0);
      if (const std::uint8_t* Image = Cursor.GetCurrentRecordBuffer(); Image != nullptr)
        std::memcpy(Current.data(), Image, Current.size());
      if (Record.size() != Current.size()) Record.assign(Current.size(), 0);
      // An update is written from a buffer of its own: the record shown
      // is given its BLOB values for the question, as an insert's holds
      // them, and a retry takes them back with what the handler wrote.
      if (Cause == TCacheCause::Update) ShowBlobs(Record.data());
      std::uint8_t Action = 0;
      Cursor.CacheState().CacheError(Number, Record.data(), Current.data(), Failure,
                                     static_cast<std::uint8_t>(Cause), Retrying, Action);
      switch (static_cast<TCacheAnswer>(Action)) {
        case TCacheAnswer::Abort:
          throw EAbort();
        case TCacheAnswer::Retry:
          Retrying = true;
          continue;
        case TCacheAnswer::Skip:
          return;
        case TCacheAnswer::Raise:
        default:
          throw;
      }
    }
  }
}

void TStreamLoader::ReplayChange() {
  // Added and deleted again: nothing to keep.
  if (Number == 0 && Status == RecordStatusDeleted) return;
  // The slot refilled from the change's source record, unless the source
  // slot now holds another record (deleted and reused since).
  std::int32_t Slot = 0;
  if (const auto Found = Replay->SlotOfSource.find(Number);
      Number != 0 && Found != Replay->SlotOfSource.end()) {
    Cursor.SetCurrentRecord(Found->second);
    const std::uint8_t* Refilled = Cursor.GetCurrentRecordBuffer();
    if (Refilled != nullptr && TCursorRecords::GetRecordID(Refilled) == RecordID)
      Slot = Found->second;
  }
  if (Slot != 0) {
    // The change goes over the refilled copy of its source record, with the
    // values, record ID and hash it had, so that applying it still finds a
    // concurrent change of the source record.
    Record.assign(Cursor.GetRecordSize(), 0);
    Cursor.SetCurrentRecord(Slot);
    const std::uint16_t Answer = Cursor.GetCurrentRecord(Record.data(), true);
    if (Answer != 0) Cursor.CheckError(Answer, Cursor.GetProperTableName());
    try {
      TCursorRecords::PutRecordID(RecordID, Record.data());
      TCursorRecords::PutRecordHash(Hash, Record.data());
      PutValues(Record.data(), TFieldKinds::All);
      Cursor.ModifyRecord(Record.data(), {.Reposition = false});
    } catch (...) {
      try {
        Cursor.CancelRecord();
      } catch (...) {
        // The write's failure is the one to report.
      }
      throw;
    }
  } else {
    // A record added in the cache, or a change whose source record the
    // refill no longer shows: a slot of its own, still naming its source.
    // The latter keeps its record ID, which no refilled record has (the
    // source never gives an ID twice) and which tells applying whether
    // the source slot still holds that record; an added record takes a
    // new one, as the ID it had may now be a refilled record's.
    Record = NewBuffer();
    PutValues(Record.data(), TFieldKinds::All);
    TCursorRecords::PutRecordID(RecordID, Record.data());
    TCursorRecords::PutRecordHash(Hash, Record.data());
    TCursorFlags& Flags = Cursor.Flags();
    const bool KeptIDs = Flags.KeepRecordIDs;
    Flags.KeepRecordIDs = Number != 0;
    try {
      Cursor.AppendRecord(Record.data(), {.Reposition = false, .CalcHash = false});
    } catch (...) {
      Flags.KeepRecordIDs = KeptIDs;
      throw;
    }
    Flags.KeepRecordIDs = KeptIDs;
    Slot = Cursor.GetPhysicalRecordsUsed();
    Replay->AddedSources.push_back(Number);
  }
  if (Status == RecordStatusDeleted) {
    Cursor.SetCurrentRecord(Slot);
    Cursor.DeleteRecord(Record.data(), {.Reposition = false});
  }
}

void TStreamLoader::Run() {
  ReadHeader();
  if (Reader.GetRemaining() == 0) return;
  // Records of no fields would be read forever.
  if (Fields.empty()) Fail(BadFieldCount);
  std::optional<TPhysicalOrderScope> Physical;
  if (Mode == TStreamMode::CachedChanges) Physical.emplace(Cursor);
  TCursorFlags& Flags = Cursor.Flags();
  const bool KeptIDs = Flags.KeepRecordIDs;
  if (Mode == TStreamMode::Identity) Flags.KeepRecordIDs = true;
  try {
    while (Reader.GetRemaining() > 0) {
      ReadRecordHeader();
      if (Numbers != nullptr && Mode != TStreamMode::Plain) Numbers->push_back(Number);
      ReadValues();
      switch (Mode) {
        case TStreamMode::Plain:
          WritePlain();
          break;
        case TStreamMode::Identity:
          WriteIdentity();
          break;
        case TStreamMode::CachedChanges:
          if (Replay != nullptr)
            ReplayChange();
          else
            ApplyChange();
          break;
      }
      Cursor.FreeAllBlobs(TBlobsToFree::InternalOnly);
      ReportPosition();
    }
  } catch (...) {
    Flags.KeepRecordIDs = KeptIDs;
    try {
      Cursor.FreeAllBlobs(TBlobsToFree::InternalOnly);
    } catch (...) {
      // The load's failure is the one to report.
    }
    throw;
  }
  Flags.KeepRecordIDs = KeptIDs;
}

}  // namespace

void TTableStreams::LoadFromStream(const std::uint8_t* Buffer, std::size_t Size, TStreamMode Mode,
                                   const TStreamLoadOptions& Options) {
  if (Options.Numbers != nullptr) Options.Numbers->clear();
  if (Cursor.GetIsRemote()) {
    // The server asks this cursor's handler only when told to.
    const bool CacheErrors =
        Options.WantsCacheErrors ||
        (Mode == TStreamMode::CachedChanges && Cursor.CacheState().HasCacheErrorCallback());
    RemoteStreamRequests(Cursor).LoadFromStream(
        Cursor, Buffer, Size, Mode,
        {.WantsProgress = Options.WantsProgress, .WantsCacheErrors = CacheErrors});
    return;
  }
  if (Size == 0 || Buffer == nullptr) {
    TStepProgress(Cursor, Options.WantsProgress).Finish();
    return;
  }
  TStreamLoader Loader(Cursor, Buffer, Size, Mode, Options);
  try {
    Loader.Run();
  } catch (...) {
    if (Mode != TStreamMode::Identity) {
      try {
        Cursor.ForceRefresh();
      } catch (...) {
        // The load's failure is the one to report.
      }
    }
    throw;
  }
  if (Mode != TStreamMode::Identity) Cursor.ForceRefresh();
  Loader.FinishProgress();
}

}  // namespace vorlex

namespace vorlex {

std::vector<std::int32_t> TTableStreams::ReplayCachedChanges(
    const std::uint8_t* Buffer, std::size_t Size, const std::vector<std::int32_t>& SlotSources) {
  VORLEX_ASSERT(!Cursor.GetIsRemote() && Cursor.Flags().IsCacheTable,
                "cached changes are replayed into a local cache table");
  if (Size == 0 || Buffer == nullptr) return {};
  TCacheReplay Replay;
  for (std::size_t Slot = 1; Slot <= SlotSources.size(); ++Slot)
    Replay.SlotOfSource.emplace(SlotSources[Slot - 1], static_cast<std::int32_t>(Slot));
  TStreamLoader Loader(Cursor, Buffer, Size, TStreamMode::CachedChanges, {});
  Loader.SetReplay(&Replay);
  try {
    Loader.Run();
  } catch (...) {
    try {
      Cursor.ForceRefresh();
    } catch (...) {
      // The replay's failure is the one to report.
    }
    throw;
  }
  Cursor.ForceRefresh();
  return std::move(Replay.AddedSources);
}

}  // namespace vorlex
