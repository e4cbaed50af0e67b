/*
 * Runs whole-table work and record copying on one cursor for the datasets. Simple calls go
 * straight to the cursor, while text files, table streams and cached updates go through a helper
 * object built on the cursor for the length of one call. What must last between calls, such as
 * callbacks and the dataset's record object, is therefore kept by the cursor and not here.
 */
#include "engine/components/dataset/cursor_services.h"

#include "engine/cursor/core/attached_record.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

namespace {

// The data type code HasBlobFields looks for.
constexpr std::uint8_t BlobType = 3;

}  // namespace

std::uint16_t TCursorServices::PhysicalFieldCount() const {
  return FCursor->Records().GetPhysicalFieldCount();
}

const TFieldDefinition* TCursorServices::PhysicalFieldDefinition(std::uint16_t FieldNo) const {
  return FCursor->GetPhysicalFieldDefinition(FieldNo);
}

// Field numbers run from 1 to the count, and a number without a definition is skipped. A cursor
// with no fields answers false.
bool TCursorServices::HasBlobFields() const {
  const std::uint16_t Count = FCursor->GetFieldCount();
  for (std::uint16_t N = 1; N <= Count; ++N) {
    const TFieldDefinition* Definition = FCursor->GetFieldDefinition(N);
    if (Definition != nullptr && Definition->DataType == BlobType) return true;
  }
  return false;
}

// The first match wins: with fields Id, Name and NAME, a search for "name" returns field 2.
const TFieldDefinition* TCursorServices::FindFieldDefinition(const std::string& Name) const {
  const std::uint16_t Count = FCursor->GetFieldCount();
  for (std::uint16_t N = 1; N <= Count; ++N) {
    const TFieldDefinition* Definition = FCursor->GetFieldDefinition(N);
    if (Definition != nullptr && SameTextIgnoringCase(Definition->Name, Name)) return Definition;
  }
  return nullptr;
}

// The result is dereferenced at once, relying on the cursor to raise the error for an unknown
// name. Use FindFieldDefinition where a missing field is acceptable.
const TFieldDefinition& TCursorServices::FieldDefinitionByName(const std::string& Name) const {
  return *FCursor->GetFieldDefinitionByName(Name);
}

void TCursorServices::SetProgressCallback(std::intptr_t UserData, pPercentCallback Function) const {
  FCursor->SetProgressCallback(UserData, Function);
}

void TCursorServices::SetSteppedProgressCallback(std::intptr_t UserData,
                                                 pStepPercentCallback Function) const {
  FCursor->SetSteppedProgressCallback(UserData, Function);
}

void TCursorServices::SetLogCallback(std::intptr_t UserData, pLogLineCallback Function) const {
  FCursor->SetLogCallback(UserData, Function);
}

void TCursorServices::SetDataLostCallback(std::intptr_t UserData,
                                          pDataLossCallback Function) const {
  FCursor->SetDataLostCallback(UserData, Function);
}

// This slot lives in the cursor's cache state, unlike the four callbacks above, which are set on
// the cursor directly.
void TCursorServices::SetCacheErrorCallback(std::intptr_t UserData,
                                            pCachedChangeCallback Function) const {
  FCursor->CacheState().SetCacheErrorCallback(UserData, Function);
}

std::int32_t TCursorServices::ImportTable(const std::string& FileName,
                                          const TTextFileOptions& Options) const {
  return TTextImportExport(*FCursor).ImportTable(FileName, Options);
}

std::int32_t TCursorServices::ExportTable(const std::string& FileName,
                                          const TTextFileOptions& Options) const {
  return TTextImportExport(*FCursor).ExportTable(FileName, Options);
}

std::vector<std::uint8_t> TCursorServices::SaveToStream(bool WantsProgress) const {
  return TTableStreams(*FCursor).SaveToStream(TStreamMode::Plain, WantsProgress);
}

// Reads the same Plain mode that SaveToStream writes, so the two must change together.
void TCursorServices::LoadFromStream(const std::uint8_t* Buffer, std::size_t Size,
                                     bool WantsProgress) const {
  TTableStreams(*FCursor).LoadFromStream(Buffer, Size, TStreamMode::Plain,
                                         {.WantsProgress = WantsProgress});
}

// The helper returns a reference, so the pointer is not null. It stays usable after the temporary
// helper is gone.
TDataCursor* TCursorServices::GetCachedUpdatesCursor() const {
  return &TCachedUpdates(*FCursor).GetCachedUpdatesCursor();
}

void TCursorServices::RefreshCachedUpdates() const {
  TCachedUpdates(*FCursor).RefreshCachedUpdates();
}

// Here FCursor is the cache and Source receives the changes; Source must not be null.
void TCursorServices::ApplyCachedUpdatesTo(TDataCursor* Source) const {
  TCachedUpdates(*FCursor).ApplyCachedUpdatesToCursor(*Source);
}

// The result is a code to be checked before Buffer is used. CreateBlobCopies can then give the
// clone BLOB values of its own.
std::uint16_t TCursorServices::CloneCurrentRecord(std::uint8_t* Buffer) const {
  return FCursor->CloneCurrentRecord(Buffer);
}

void TCursorServices::CreateBlobCopies(std::uint8_t* Record) const {
  FCursor->CreateBlobCopies(Record);
}

// Only the hash moves; the field values of Record stay as they are.
void TCursorServices::AdoptRecordHash(std::uint8_t* Record, const std::uint8_t* From) {
  TMD5Digest Hash{};
  TCursorRecords::GetRecordHash(From, Hash);
  TCursorRecords::PutRecordHash(Hash, Record);
}

TAttachedRecord* TCursorServices::DatasetRecord() const {
  return FCursor->GetDatasetRecord();
}

// Ownership passes to the cursor, so the pointer DatasetRecord returns is borrowed and must not be
// deleted by the caller.
void TCursorServices::SetDatasetRecord(std::unique_ptr<TAttachedRecord> Record) const {
  FCursor->SetDatasetRecord(std::move(Record));
}

}  // namespace vorlex
