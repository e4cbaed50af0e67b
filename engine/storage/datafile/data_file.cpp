/*
 * Holds a table's header and field definitions in memory, moves them to and from the file, and
 * gives the page cache below it the sizes, counts and buffers that make one record one block.
 * Opening reads the header first, because its field count and encryption flag decide how the
 * definitions are read. Local edits of counters and settings only set a modified flag; WriteHeader
 * and WriteFields put them on disk. Data received from a server is taken over without such a mark.
 * Locks stand apart from this state: a number is range-checked, then mapped to a byte region.
 */
#include "engine/storage/datafile/data_file.h"

#include <algorithm>
#include <limits>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/files/base_file.h"
#include "engine/foundation/literals/verify_basic_expression.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_locale_id.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/data_file_locks.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/datafile/table_file_header.h"
#include "engine/storage/datafile/table_file_io.h"

namespace vorlex {

namespace {

bool LocaleKnown(std::int32_t LocaleID) {
  return OSValidLocale(static_cast<std::uint32_t>(LocaleID));
}

// Shared by CheckHeader and RepairHeaderLogged, so a check and a repair judge locales and
// expressions by the same functions.
const TDataHeaderCheckHooks CheckHooks = {LocaleKnown, VerifyBasicExpression};

}  // namespace

TDataFile::TDataFile(TDataFileOwner* OwnerTable)
    : TBufferedFile(OwnerTable),
      DataOwner(OwnerTable),
      RecordIDDefinition(MakeRecordIDDefinition()),
      RecordHashDefinition(MakeRecordHashDefinition()) {}

// The close happens here because virtual calls made from the base destructor no longer reach this
// class's overrides.
TDataFile::~TDataFile() {
  try {
    TDataFile::CloseFile();
  } catch (...) {
    // A destructor cannot report a failed close.
  }
}

// The two parts are joined as they are, with no dot put between them.
std::string TDataFile::GetProperFileName() {
  return GetTableName() + DataEngine().FileSettings().TableDataExtension;
}

// --- Create, open, close -----------------------------------------------------

int TDataFile::CreateFile() {
  // The base creates the file first; the header started next must be in place before
  // InitializeBuffers, since the cache capacity is worked out from Header.RecordSize.
  const int Result = TBufferedFile::CreateFile();
  StartTableFileHeader(Header, DataEngine().FileSettings().SignatureDigest);
  Definitions.clear();
  InitializeBuffers();
  return Result;
}

// The order matters: version and signature are checked before other header values are relied on,
// the field count is bounded before it sizes an allocation, and the owner checks the password
// before the definitions are deciphered. The cache comes last, when the record size is known. A
// failure on the way raises and leaves the file open for the caller to close.
int TDataFile::OpenFile() {
  const int Result = TBufferedFile::OpenFile();
  Header = TDataHeader{};
  Definitions.clear();
  ReadHeader();
  CheckOpenedTableFile(*this, Header.VersionNum, Header.SignatureDigest);
  if (Header.FieldCount > MaxFieldCount) RaiseTableError(VORLEX_HEADERCORRUPT);
  if (Header.Encrypted != 0) DataOwner->VerifyDigest(Header.PasswordDigest);
  // ReadFields takes the length of its read from the size of this vector and assigns through its
  // pointers, so each entry must exist beforehand.
  Definitions.resize(Header.FieldCount);
  for (auto& Definition : Definitions) Definition = std::make_unique<TFieldDefinition>();
  ReadFields();
  InitializeBuffers();
  return Result;
}

void TDataFile::CloseFile() {
  Definitions.clear();
  TBufferedFile::CloseFile();
}

// --- Field definitions -------------------------------------------------------

std::uint16_t TDataFile::AddFields(std::uint16_t FieldCount,
                                   const TFieldDefinition* const* NewDefinitions) {
  if (FieldCount > MaxFieldCount) RaiseTableError(VORLEX_FLDLIMIT);
  // Copied before Definitions is cleared, so the caller may pass pointers to this file's own
  // definitions.
  std::vector<TFieldDefinition> Copies;
  Copies.reserve(FieldCount);
  for (int i = 0; i < FieldCount; ++i) Copies.push_back(*NewDefinitions[i]);
  const TRecordLayout Layout = ComputeRecordLayout(Copies);
  if (Layout.ErrorCode != VORLEX_NONE) RaiseTableError(Layout.ErrorCode);
  Definitions.clear();
  for (TFieldDefinition& Copy : Copies)
    Definitions.push_back(std::make_unique<TFieldDefinition>(std::move(Copy)));
  Header.FieldCount = FieldCount;
  Header.BlobFieldCount = Layout.BlobFieldCount;
  Header.RecordSize = Layout.RecordSize;
  MarkHeaderModified();
  FieldsModified = true;
  // The cache was sized for the slot size the file had before.
  if (CacheCount() == 0) InitializeBuffers();
  return Layout.RecordSize;
}

// Reads the definitions in one block directly behind the fixed header: definition i starts at i *
// FieldDefinitionSize within the block. With no fields the file is not touched.
void TDataFile::ReadFields() {
  const int Count = FieldDefinitionSize * static_cast<int>(Definitions.size());
  if (Count > 0) {
    std::vector<std::uint8_t> Block(static_cast<std::size_t>(Count));
    ReadTableFileBytes(*this, TableFileHeaderSize, Block.data(), Count);
    // WriteFields enciphers the block as a whole, so it is deciphered as a whole with the same
    // length, not definition by definition.
    if (Header.Encrypted != 0) DecipherImage(reinterpret_cast<char*>(Block.data()), Count);
    for (std::size_t i = 0; i < Definitions.size(); ++i)
      *Definitions[i] = ReadFieldDefinition(Block.data() + i * FieldDefinitionSize);
  }
  FieldsModified = false;
}

// Returns whether there was anything to write; with the flag set and no fields it still returns
// true.
bool TDataFile::WriteFields() {
  if (!FieldsModified) return false;
  const int Count = FieldDefinitionSize * static_cast<int>(Definitions.size());
  if (Count > 0) {
    std::vector<std::uint8_t> Block(static_cast<std::size_t>(Count));
    for (std::size_t i = 0; i < Definitions.size(); ++i)
      WriteFieldDefinition(*Definitions[i], Block.data() + i * FieldDefinitionSize);
    if (Header.Encrypted != 0) EncipherImage(reinterpret_cast<char*>(Block.data()), Count);
    WriteTableFileBytes(*this, TableFileHeaderSize, Block.data(), Count);
    if (CacheTable().ForceBufferFlush()) FlushToDisk();
  }
  // Cleared only after the write, so a write that raises leaves the definitions pending.
  FieldsModified = false;
  return true;
}

// Gives the header check and repair values they may alter, while the held definitions stay as they
// are until the result is taken over.
std::vector<TFieldDefinition> TDataFile::CopyDefinitions() const {
  std::vector<TFieldDefinition> Copies;
  Copies.reserve(Definitions.size());
  for (const auto& Definition : Definitions) Copies.push_back(*Definition);
  return Copies;
}

// The pointer belongs to this file and dies when AddFields, OpenFile, CloseFile or
// UnpackStaticTableInfo replaces the definitions. Position 1 is index 0. Unlike the lookups by
// number and name, this one does not refresh Position.
TFieldDefinition* TDataFile::GetFieldDefinitionByPos(std::int16_t Pos) {
  if (Pos == RecordIDPosition) return &RecordIDDefinition;
  if (Pos == RecordHashPosition) return &RecordHashDefinition;
  if (Pos < 1 || Pos > static_cast<int>(Definitions.size())) return nullptr;
  return Definitions[static_cast<std::size_t>(Pos - 1)].get();
}

TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(std::uint16_t FieldNo) {
  if (FieldNo == RecordIDFieldNo) return &RecordIDDefinition;
  if (FieldNo == RecordHashFieldNo) return &RecordHashDefinition;
  for (std::size_t i = 0; i < Definitions.size(); ++i) {
    if (Definitions[i]->FieldNo == FieldNo) {
      // Position follows from the place in the vector: index 0 gives 1.
      Definitions[i]->Position = static_cast<std::uint16_t>(i + 1);
      return Definitions[i].get();
    }
  }
  return nullptr;
}

TFieldDefinition* TDataFile::GetFieldDefinitionByName(const std::string& Name) {
  if (SameTextIgnoringCase(Name, RecordIDDefinition.Name)) return &RecordIDDefinition;
  if (SameTextIgnoringCase(Name, RecordHashDefinition.Name)) return &RecordHashDefinition;
  for (std::size_t i = 0; i < Definitions.size(); ++i) {
    if (SameTextIgnoringCase(Definitions[i]->Name, Name)) {
      Definitions[i]->Position = static_cast<std::uint16_t>(i + 1);
      return Definitions[i].get();
    }
  }
  return nullptr;
}

// Relies on GetFieldDefinitionByName having just set Position. The cast back to a signed number
// restores the system fields' negative positions: 65535 becomes -1.
std::int16_t TDataFile::GetFieldNumber(const std::string& Name) {
  const TFieldDefinition* Definition = GetFieldDefinitionByName(Name);
  if (Definition == nullptr) return 0;
  return static_cast<std::int16_t>(Definition->Position);
}

// Positions outside the list, the system fields' included, are ignored without an error.
// PhysicalSize and PhysicalDecimals are left alone and the record size is not recomputed, so this
// serves changes that keep the record layout.
void TDataFile::UpdateFieldDefinitionByPos(std::int16_t Pos, const TFieldDefinition& Source) {
  if (Pos < 1 || Pos > static_cast<int>(Definitions.size())) return;
  TFieldDefinition& Target = *Definitions[static_cast<std::size_t>(Pos - 1)];
  Target.FieldNo = Source.FieldNo;
  // Texts are cut to the lengths the stored definition allows, so the held text equals what a
  // later read returns.
  Target.Name = Source.Name.substr(0, FieldNameLength);
  Target.SubType = Source.SubType;
  Target.Description = Source.Description.substr(0, FieldTextLength);
  Target.Required = Source.Required;
  Target.MinValue = Source.MinValue.substr(0, FieldTextLength);
  Target.MaxValue = Source.MaxValue.substr(0, FieldTextLength);
  Target.DefaultValue = Source.DefaultValue.substr(0, FieldTextLength);
  FieldsModified = true;
}

// --- Header ------------------------------------------------------------------

void TDataFile::ReadHeader() {
  ReadHeaderWith(DataHeaderCodec, Header);
}

// With an unwritten change of its own, the held stamp proves nothing about the rest of the header,
// so the shortcut is skipped and the codec makes the full comparison.
bool TDataFile::CheckForChanges() {
  // Every write of the header moves its stamp: while the stamp on disk is
  // the one held, the header is as held and need not be read whole.
  if (IsOpen && !IsHeaderModified() && StoredStamp() == Header.LastUpdateStamp) return false;
  return HeaderChangedWith(DataHeaderCodec, Header);
}

std::int32_t TDataFile::StoredStamp() {
  std::uint8_t Stored[4] = {};
  // Looked at on every read of a cursor: the view of the file's start spares
  // the system call that a read of the bytes costs.
  if (File == nullptr || !File->ReadMappedStart(TableFileStampOffset, Stored, sizeof Stored))
    ReadTableFileBytes(*this, TableFileStampOffset, Stored, sizeof Stored);
  return GetImageInt32(Stored, 0);
}

bool TDataFile::StoredStampMoved() {
  if (!IsOpen || IsHeaderModified()) return false;
  return StoredStamp() != Header.LastUpdateStamp;
}

bool TDataFile::WriteHeader(bool Force) {
  return WriteHeaderWith(DataHeaderCodec, Header, Force);
}

void TDataFile::UpdateHeaderStamp() {
  StampTableFileHeader(Header, CacheTable());
}

// After this GetNextFreeRecordNumber gives 1, as the free chain is empty and the next new slot is
// the first. Definitions, locale, page sizes and the last BLOB signature are kept.
void TDataFile::ResetHeader() {
  Header.FreeChainHead = 0;
  Header.NextBufferNumber = 1;
  Header.LastRecordID = 0;
  Header.LastAutoIncID = 0;
  Header.RecordCount = 0;
  MarkHeaderModified();
}

// Works on copies, so a failed check leaves the held definitions unchanged. FieldsModified is not
// set: the recomputed values alone cause no write.
void TDataFile::CheckHeader() {
  std::vector<TFieldDefinition> Copies = CopyDefinitions();
  const std::uint16_t Code = CheckDataHeader(Header, Copies, GetSize(), CheckHooks);
  if (Code != VORLEX_NONE) RaiseTableError(Code);
  // The check recomputed the stored sizes and scales.
  for (std::size_t i = 0; i < Copies.size(); ++i) {
    Definitions[i]->PhysicalSize = Copies[i].PhysicalSize;
    Definitions[i]->PhysicalDecimals = Copies[i].PhysicalDecimals;
  }
}

bool TDataFile::RepairHeader(TDataCursor* /*Cursor*/, bool ReportOnly) {
  LastRepairClean = RepairHeaderLogged(ReportOnly, nullptr);
  return LastRepairClean;
}

// The repair works on copies, which a report-only run throws away. Otherwise they are assigned
// into the existing objects, so pointers handed out by the lookups stay valid.
bool TDataFile::RepairHeaderLogged(bool ReportOnly, const TRepairLogFunction& Log) {
  std::vector<TFieldDefinition> Copies = CopyDefinitions();
  const TDataHeaderRepairResult Result =
      RepairDataHeader(Header, Copies, GetSize(), ReportOnly, Log, CheckHooks);
  if (!ReportOnly) {
    for (std::size_t i = 0; i < Copies.size(); ++i) *Definitions[i] = Copies[i];
    // A negative TruncateTo means there is no partial slot to cut.
    if (Result.TruncateTo >= 0) TruncateTableFile(*this, Result.TruncateTo);
    // Both marks are set even when nothing was wrong, so a repair run is followed by a full write
    // of header and definitions.
    MarkHeaderModified();
    FieldsModified = true;
  }
  return Result.Clean;
}

void TDataFile::UpdateHeader(std::int32_t LocaleID, std::uint16_t UserMajorVersion,
                             std::uint16_t UserMinorVersion, bool Encrypted,
                             const TMD5Digest& PasswordDigest, const std::string& Description,
                             std::int32_t IndexPageSize, std::int32_t BlobBlockSize,
                             std::int32_t LastAutoIncID) {
  Header.LocaleID = LocaleID;
  Header.UserMajorVersion = UserMajorVersion;
  Header.UserMinorVersion = UserMinorVersion;
  // WriteFields enciphers the definitions by this flag, so it has to be set before they are
  // written.
  Header.Encrypted = Encrypted ? 1 : 0;
  Header.PasswordDigest = PasswordDigest;
  Header.Description = Description.substr(0, DataDescriptionLength);
  Header.IndexPageSize = IndexPageSize;
  Header.BlobBlockSize = BlobBlockSize;
  Header.LastAutoIncID = LastAutoIncID;
  MarkHeaderModified();
}

// --- Remote tables -------------------------------------------------------------

void TDataFile::UnpackStaticTableInfo(
    const std::vector<std::uint8_t>& HeaderItem,
    const std::vector<std::vector<std::uint8_t>>& DefinitionItems) {
  // All sizes and counts are checked before the first member changes, so a refused answer leaves
  // the previous header and definitions whole.
  if (HeaderItem.size() != TableFileHeaderSize) RaiseTableError(VORLEX_UNCOMPRESS);
  const TDataHeader Received = ReadDataHeader(HeaderItem.data());
  if (Received.FieldCount > MaxFieldCount || DefinitionItems.size() != Received.FieldCount)
    RaiseTableError(VORLEX_UNCOMPRESS);
  for (const auto& Item : DefinitionItems)
    if (Item.size() != FieldDefinitionSize) RaiseTableError(VORLEX_UNCOMPRESS);
  Header = Received;
  // The received image carries its own modified byte; clearing it keeps a remote table from
  // looking as if it had a header to write.
  Header.HeaderModified = 0;
  Definitions.clear();
  for (const auto& Item : DefinitionItems)
    Definitions.push_back(std::make_unique<TFieldDefinition>(ReadFieldDefinition(Item.data())));
  FieldsModified = false;
}

void TDataFile::UnpackVariableTableInfo(std::int32_t PhysicalRecordsUsed,
                                        std::int32_t LastAutoIncID, double LastUpdated,
                                        std::int32_t RecordCount) {
  // The server sends slots used, the header holds the next new one: 5 used gives 6.
  Header.NextBufferNumber = PhysicalRecordsUsed + 1;
  Header.LastAutoIncID = LastAutoIncID;
  // GetLastUpdated adds the same shift back, so callers see the value the server sent.
  Header.LastUpdated = LastUpdated - LastUpdatedDayShift;
  Header.RecordCount = RecordCount;
}

// --- Counters ----------------------------------------------------------------

std::int32_t TDataFile::GetNextFreeRecordNumber() const {
  return Header.FreeChainHead != 0 ? Header.FreeChainHead : Header.NextBufferNumber;
}

void TDataFile::SetNextFreeRecordNumber(std::int32_t Value) {
  // An unchanged value does not mark the header, which spares a needless write; the other setters
  // do the same.
  if (Header.FreeChainHead == Value) return;
  Header.FreeChainHead = Value;
  MarkHeaderModified();
}

void TDataFile::IncRecordCount() {
  ++Header.RecordCount;
  MarkHeaderModified();
}

void TDataFile::DecRecordCount() {
  --Header.RecordCount;
  MarkHeaderModified();
}

void TDataFile::SetRecordCount(std::int32_t Value) {
  if (Header.RecordCount == Value) return;
  Header.RecordCount = Value;
  MarkHeaderModified();
}

void TDataFile::SetLastRecordID(std::int32_t Value) {
  if (Header.LastRecordID == Value) return;
  Header.LastRecordID = Value;
  MarkHeaderModified();
}

// The new number is held in memory only until the header is written.
std::int32_t TDataFile::GetNextRecordID() {
  Header.LastRecordID = WrapIncInteger(Header.LastRecordID);
  MarkHeaderModified();
  return Header.LastRecordID;
}

void TDataFile::SetLastAutoIncID(std::int32_t Value) {
  if (Header.LastAutoIncID == Value) return;
  Header.LastAutoIncID = Value;
  MarkHeaderModified();
}

void TDataFile::SetLastBlobSignature(std::int32_t Value) {
  if (Header.LastBlobSignature == Value) return;
  Header.LastBlobSignature = Value;
  MarkHeaderModified();
}

std::int32_t TDataFile::GetNextBlobSignature() {
  Header.LastBlobSignature = WrapIncInteger(Header.LastBlobSignature);
  MarkHeaderModified();
  return Header.LastBlobSignature;
}

// --- Page cache hooks ----------------------------------------------------------

TBuffer* TDataFile::CreateBuffer() {
  // A record and its bytes in one heap block: a transaction keeps one for
  // every record it appends.
  return TBuffer::Make<TRecord>(this, RecordBytes());
}

TBuffer* TDataFile::CreateCachedBuffer(TBlockSlabs* Slabs) {
  // Not zero-filled: the cache's Initialize clears every new buffer, and a
  // transaction makes one for every record it appends, carved from slabs.
  if (Slabs != nullptr) return TBuffer::MakeCarved<TRecord>(*Slabs, this, RecordBytes(), false);
  return TBuffer::Make<TRecord>(this, RecordBytes(), false);
}

// The minimum keeps reads of a record's header inside the buffer even when the record size is
// smaller than that header.
std::size_t TDataFile::RecordBytes() {
  return std::max<std::size_t>(GetBufferSize(), static_cast<std::size_t>(RecordHeaderSize));
}

void TDataFile::CorruptError() {
  RaiseTableError(VORLEX_FILECORRUPT);
}

void TDataFile::CheckMaxBuffers() {
  // Asked before every record appended: the sizes are this file's own,
  // taken without the virtual calls of the general file size.
  const TDataEngine& Engine = DataEngine();
  const int Used = TDataFile::GetIOBlocksUsed();
  // Widened before multiplying: 50,000 records of 50,000 bytes make 2,500,000,000, more than a
  // 32-bit int holds.
  const std::int64_t Size =
      TDataFile::GetHeaderSize() + static_cast<std::int64_t>(Used) * TDataFile::GetIOBlockSize();
  if (Used >= Engine.Limits().MaxRecords || Size > Engine.Limits().MaxFileSize)
    RaiseTableError(VORLEX_TABLEFULL);
}

void TDataFile::IncNextBuffer() {
  ++Header.NextBufferNumber;
  MarkHeaderModified();
}

int TDataFile::CalculateCapacity() {
  const TDataEngine& Engine = DataEngine();
  return CalculateCacheCapacity(
      static_cast<std::uint32_t>(Engine.TableSettings().MaxTableDataBufferSize),
      static_cast<std::uint32_t>(Engine.TableSettings().MaxTableDataBufferCount), Header.RecordSize,
      static_cast<int>(sizeof(TRecord)));
}

// Half the cache, so one read ahead cannot push out everything else; a capacity of 9 gives 4, and
// a capacity of 1 gives 1 instead of 0.
int TDataFile::CalculateReadAhead() {
  return std::max(1, CalculateCapacity() / 2);
}

int TDataFile::GetReadAheadBuffers(TDataCursor* Cursor, std::uint8_t Direction) {
  if (Cursor == nullptr || ReadAheadCounter == nullptr || Direction == ReadNoDirection) return 1;
  const int Limit = std::max(ReadAheadCapacity(), 1);
  const int Span = GetReadAheadSpan();
  // The counter's answer is not relied on: 0 becomes 1 and anything above Span becomes Span.
  // GetReadAheadSpan is at least 1, as clamp needs its bounds in order.
  return std::clamp(ReadAheadCounter(Cursor, Limit, Span, Direction), 1, Span);
}

// With a buffer size of 65,536 bytes, records of 100 bytes and a read-ahead limit of 20, the span
// is 655. A record size of 0 counts as 1 to avoid dividing by zero.
int TDataFile::GetReadAheadSpan() {
  const int Size = std::max<int>(Header.RecordSize, 1);
  return std::max(
      {ReadAheadCapacity(), 1, DataEngine().TableSettings().MaxTableDataBufferSize / Size});
}

bool TDataFile::KeepsReadAhead(TDataCursor* Cursor, int Number, std::uint8_t Direction) {
  return Cursor == nullptr || ReadAheadChooser == nullptr ||
         ReadAheadChooser(Cursor, Number, Direction);
}

std::uint16_t TDataFile::GetIOBlockSize() {
  return Header.RecordSize;
}

std::uint16_t TDataFile::GetBufferSize() {
  return Header.RecordSize;
}

// Depends on the field count because the definitions lie between the fixed header and the record
// slots.
std::int64_t TDataFile::GetHeaderSize() {
  return DataFileHeaderSize(Header.FieldCount);
}

int TDataFile::GetIOBlocksUsed() {
  return BlocksInUse(Header.NextBufferNumber);
}

// --- Locks -------------------------------------------------------------------

namespace {

// Read from the engine limits on each call, so those limits must not change between a lock and its
// unlock, or the unlock would name other bytes.
TDataFileLockLayout EngineLockLayout() {
  const TDataEngine& Engine = DataEngine();
  TDataFileLockLayout Layout;
  Layout.DataFileMaxOffset = Engine.Limits().DataFileMaxOffset;
  Layout.TableLockSize = Engine.Limits().TableLockSize;
  Layout.SemaphoreLockOffset = Engine.Limits().SemaphoreLockOffset;
  Layout.MaxSemaphores = static_cast<std::int32_t>(Engine.Limits().MaxSemaphores);
  return Layout;
}

bool ValidRecordNumber(std::int32_t Number) {
  return Number >= 1 && Number <= DataEngine().Limits().TableLockSize;
}

bool ValidSemaphoreNumber(std::int32_t Number) {
  return Number >= 1 && Number <= DataEngine().Limits().MaxSemaphores;
}

}  // namespace

bool TDataFile::LockBytes(bool Lock, std::int64_t Offset, std::int64_t Length) {
  return LockRegion(Lock, Offset, Length);
}

// Numbers outside their ranges would lock bytes of another region (or past
// the highest offset), so they are refused like a conflicting lock.
bool TDataFile::LockRecord(std::int32_t Number) {
  if (!ValidRecordNumber(Number)) return false;
  const TLockRegion R = RecordLockRegion(EngineLockLayout(), Number);
  return LockBytes(true, R.Offset, R.Length);
}

bool TDataFile::UnlockRecord(std::int32_t Number) {
  if (!ValidRecordNumber(Number)) return false;
  const TLockRegion R = RecordLockRegion(EngineLockLayout(), Number);
  return LockBytes(false, R.Offset, R.Length);
}

std::int32_t TDataFile::LastLockableRecord() {
  const std::int64_t Size = DataEngine().Limits().TableLockSize;
  constexpr std::int64_t Largest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(Size > Largest ? Largest : Size);
}

// The end is tested by subtraction because First + Count could overflow. With a last record of
// 1000 and First 990, a Count of 11 passes (10 > 10 is false) and 12 is refused. ValidRecordNumber
// runs first, which keeps the difference from going negative.
bool TDataFile::LockRecordRun(std::int32_t First, std::int32_t Count) {
  if (Count < 1 || !ValidRecordNumber(First) || Count - 1 > LastLockableRecord() - First)
    return false;
  const TLockRegion R = RecordRunLockRegion(EngineLockLayout(), First, Count);
  return LockBytes(true, R.Offset, R.Length);
}

// Makes the same tests and computes the same region as LockRecordRun, since the release must match
// the lock's extent exactly.
bool TDataFile::UnlockRecordRun(std::int32_t First, std::int32_t Count) {
  if (Count < 1 || !ValidRecordNumber(First) || Count - 1 > LastLockableRecord() - First)
    return false;
  const TLockRegion R = RecordRunLockRegion(EngineLockLayout(), First, Count);
  return LockBytes(false, R.Offset, R.Length);
}

bool TDataFile::UnlockRecords(std::int32_t First, std::int32_t Count) {
  if (Count < 1 || !ValidRecordNumber(First) || Count - 1 > LastLockableRecord() - First)
    return false;
  const TLockRegion R = RecordRunLockRegion(EngineLockLayout(), First, Count);
  // UnlockWithin is used because the range holds separate single-record locks, which a plain
  // unlock of the whole region would not match.
  return UnlockWithin(R.Offset, R.Length);
}

bool TDataFile::LockTable() {
  const TLockRegion R = TableLockRegion(EngineLockLayout());
  return LockBytes(true, R.Offset, R.Length);
}

bool TDataFile::UnlockTable() {
  const TLockRegion R = TableLockRegion(EngineLockLayout());
  return LockBytes(false, R.Offset, R.Length);
}

// Semaphores have their own region and their own upper limit, so a number valid for a record may
// be refused here.
bool TDataFile::LockSemaphore(std::int32_t Number) {
  if (!ValidSemaphoreNumber(Number)) return false;
  const TLockRegion R = SemaphoreLockRegion(EngineLockLayout(), Number);
  return LockBytes(true, R.Offset, R.Length);
}

bool TDataFile::UnlockSemaphore(std::int32_t Number) {
  if (!ValidSemaphoreNumber(Number)) return false;
  const TLockRegion R = SemaphoreLockRegion(EngineLockLayout(), Number);
  return LockBytes(false, R.Offset, R.Length);
}

}  // namespace vorlex
