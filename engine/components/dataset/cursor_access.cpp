/*
 * Forwards record, field, BLOB, index, range and filter calls to one table cursor, turning plain
 * flags into the cursor's own option records and enums on the way. The instance methods are const
 * because they change the cursor behind the pointer and not the front, so copies of a front share
 * one cursor and its position. Callers supply the record, key and bookmark buffers. The pointer is
 * followed without a check, so a front that may hold null must be tested with its bool operator
 * first. CloseAndFree ends the cursor's life unless it belongs to a result set.
 */
#include "engine/components/dataset/cursor_access.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/os/invariant.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// A default TBlobAccess gives a read-only open of a logical field for an ordinary caller; Write
// and Physical both set give ReadWrite on the Physical list.
TBlobOpenOptions BlobOptions(const TBlobAccess& Access) {
  TBlobOpenOptions Options;
  Options.Mode = Access.Write ? TBlobOpenMode::ReadWrite : TBlobOpenMode::Read;
  Options.Fields = Access.Physical ? TBlobFieldList::Physical : TBlobFieldList::Logical;
  Options.Internal = Access.ForEngine;
  return Options;
}

// One field number can mean different fields in the two lists, so the open, read and free of one
// BLOB must agree on Physical.
TBlobFieldList FieldList(bool Physical) {
  return Physical ? TBlobFieldList::Physical : TBlobFieldList::Logical;
}

}  // namespace

std::uint16_t TCursorAccess::RecordSize() const {
  return FCursor->GetRecordSize();
}
std::uint16_t TCursorAccess::FieldCount() const {
  return FCursor->GetFieldCount();
}
std::uint16_t TCursorAccess::BookmarkSize() const {
  return FCursor->GetBookmarkSize();
}
// Either flag is enough: a cursor on read-only files answers true even when its own ReadOnly flag
// is not set.
bool TCursorAccess::ReadOnly() const {
  return FCursor->Flags().ReadOnly || FCursor->Flags().FilesReadOnly;
}
bool TCursorAccess::Exclusive() const {
  return FCursor->Flags().Exclusive;
}
bool TCursorAccess::IsResultSet() const {
  return FCursor->Flags().IsResultSet;
}
bool TCursorAccess::IsSourceTable() const {
  return FCursor->Flags().IsSourceTable;
}
bool TCursorAccess::InTransaction() const {
  return FCursor->GetInTransaction();
}
bool TCursorAccess::HasCalculatedFields() const {
  return FCursor->Records().GetHasCalculatedFields();
}
const TFieldDefinition* TCursorAccess::FieldDefinition(std::uint16_t FieldNo) const {
  return FCursor->GetFieldDefinition(FieldNo);
}
const TFieldDefinition* TCursorAccess::PhysicalFieldDefinitionForName(
    const std::string& Name) const {
  return FCursor->Records().GetPhysicalFieldDefinitionForFieldName(Name);
}
std::uint8_t TCursorAccess::IndexPos() const {
  return FCursor->GetIndexPos();
}
const TIndexDefinition* TCursorAccess::IndexDefinition(std::uint8_t Pos) const {
  return FCursor->Records().GetIndexDefinition(Pos);
}

void TCursorAccess::SetToBegin() const {
  FCursor->SetToBegin();
}
void TCursorAccess::SetToEnd() const {
  FCursor->SetToEnd();
}
std::uint16_t TCursorAccess::GetNextRecord(std::uint8_t* Buffer) const {
  return FCursor->GetNextRecord(Buffer);
}
std::uint16_t TCursorAccess::GetPriorRecord(std::uint8_t* Buffer) const {
  return FCursor->GetPriorRecord(Buffer);
}
std::uint16_t TCursorAccess::GetCurrentRecord(std::uint8_t* Buffer, bool Lock) const {
  return FCursor->GetCurrentRecord(Buffer, Lock);
}
std::int32_t TCursorAccess::RecordNumber() const {
  return FCursor->GetRecordNumber();
}
bool TCursorAccess::SetToRecordNumber(std::int32_t Number) const {
  return FCursor->SetToRecordNumber(Number);
}
// The cursor takes bookmarks as char, hence the casts here and in the next two methods. Bookmark
// must have room for BookmarkSize() bytes.
void TCursorAccess::GetBookmark(std::uint8_t* Bookmark) const {
  FCursor->GetBookmark(reinterpret_cast<char*>(Bookmark));
}
int TCursorAccess::CompareBookmarks(const std::uint8_t* A, const std::uint8_t* B) const {
  return FCursor->CompareBookmarks(reinterpret_cast<const char*>(A),
                                   reinterpret_cast<const char*>(B));
}
bool TCursorAccess::SetToBookmark(const std::uint8_t* Bookmark) const {
  return FCursor->SetToBookmark(reinterpret_cast<const char*>(Bookmark), {});
}
std::int32_t TCursorAccess::RecordCount() const {
  return FCursor->GetRecordCount();
}
std::int32_t TCursorAccess::TotalRecordCount() const {
  return FCursor->GetTotalRecordCount();
}
bool TCursorAccess::FiltersActive() const {
  return FCursor->CheckForActiveFilters();
}
bool TCursorAccess::RangeActive() const {
  return FCursor->Tree().Range().Active;
}
void TCursorAccess::Refresh() const {
  FCursor->Refresh();
}
std::int32_t TCursorAccess::RemoteReadAhead() const {
  return FCursor->RemoteState().RemoteReadAhead;
}
// MaxRemoteReadAhead can answer 0, so a caller that caps its count by that answer must keep the
// result at 1 or more before passing it here.
void TCursorAccess::SetRemoteReadAhead(std::int32_t Count) const {
  VORLEX_ASSERT(Count > 0, "a remote read asks for at least one record");
  FCursor->RemoteState().RemoteReadAhead = Count;
}
// Counts whole records: a frame limit of 1048576 and records of 300 bytes give 3495. The answer is
// also 0 for a cursor without a session and for a record longer than the limit.
std::int32_t TCursorAccess::MaxRemoteReadAhead() const {
  const TDataSession* Session = FCursor->GetDataSession();
  if (!FCursor->GetIsRemote() || Session == nullptr) return 0;
  // The divisor is held to at least 1, so a record size of 0 cannot divide by zero.
  const std::uint32_t Records =
      Session->RemoteFrameLimit / std::max<std::uint32_t>(FCursor->GetRecordSize(), 1);
  // Capping the unsigned quotient at 2147483647 keeps the cast from turning a larger one negative.
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(Records, std::numeric_limits<std::int32_t>::max()));
}
void TCursorAccess::CheckError(std::uint16_t Code, const std::string& Text) const {
  FCursor->CheckError(Code, Text);
}

// The answer is the reverse of the cursor's NULL flag: true means that the field has a value.
bool TCursorAccess::GetField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value,
                             bool Physical) const {
  bool IsNull = true;
  if (Physical)
    FCursor->GetPhysicalField(FieldNo, Buffer, Value, IsNull);
  else
    FCursor->GetField(FieldNo, Buffer, Value, IsNull);
  return !IsNull;
}
// Physical chooses the list FieldNo counts in, as in GetField. The change is made in Buffer;
// AppendRecord or ModifyRecord then hands the buffer to the cursor.
void TCursorAccess::PutField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                             bool Physical) const {
  if (Physical)
    FCursor->PutPhysicalField(FieldNo, Buffer, Value, false);
  else
    FCursor->PutField(FieldNo, Buffer, Value, false, false);
}
void TCursorAccess::ClearRecord(std::uint8_t* Buffer) const {
  FCursor->ClearRecord(Buffer);
}
void TCursorAccess::InitRecord(std::uint8_t* Buffer) const {
  FCursor->InitRecord(Buffer);
}
std::int32_t TCursorAccess::RecordID(const std::uint8_t* Buffer) {
  return TCursorRecords::GetRecordID(Buffer);
}
// Takes the hash held in the record buffer and turns it into text. It needs no cursor, so it also
// works on a buffer kept aside.
std::string TCursorAccess::RecordHashText(const std::uint8_t* Buffer) {
  TMD5Digest Digest{};
  TCursorRecords::GetRecordHash(Buffer, Digest);
  return MD5DigestToString(Digest);
}

// CalcHash has the cursor work out the record's hash during the append, so the caller need not put
// one in the buffer first.
void TCursorAccess::AppendRecord(std::uint8_t* Buffer) const {
  TAppendOptions Options;
  Options.Reposition = true;
  Options.CalcHash = true;
  FCursor->AppendRecord(Buffer, Options);
}
// UnlockAfter gives up the record lock with the change, so a further edit has to lock the record
// again, as GetCurrentRecord does when Lock is set.
void TCursorAccess::ModifyRecord(std::uint8_t* Buffer) const {
  TModifyOptions Options;
  Options.UnlockAfter = true;
  Options.Reposition = true;
  FCursor->ModifyRecord(Buffer, Options);
}
void TCursorAccess::CancelRecord() const {
  FCursor->CancelRecord();
}
void TCursorAccess::DeleteRecord(std::uint8_t* Buffer) const {
  TDeleteOptions Options;
  Options.Reposition = true;
  FCursor->DeleteRecord(Buffer, Options);
}
// Force and the three changed flags are set together, so the request covers data, index and BLOBs
// whatever was touched last. FlushOSBuffers is a separate step that this call does not make.
void TCursorAccess::FlushBuffers() const {
  FCursor->FlushBuffers(
      {.Force = true, .DataChanged = true, .IndexChanged = true, .BlobChanged = true});
}
void TCursorAccess::FlushOSBuffers() const {
  FCursor->FlushOSBuffers();
}

void TCursorAccess::OpenBlob(std::uint16_t FieldNo, std::uint8_t* Buffer,
                             const TBlobAccess& Access) const {
  FCursor->OpenBlob(FieldNo, Buffer, BlobOptions(Access));
}
void TCursorAccess::FreeBlob(std::uint16_t FieldNo, std::uint8_t* Buffer, bool Physical) const {
  FCursor->FreeBlob(FieldNo, Buffer, FieldList(Physical));
}
std::int32_t TCursorAccess::GetBlob(std::uint16_t FieldNo, const std::uint8_t* Buffer,
                                    std::int32_t Offset, void* Dest, std::int32_t Length,
                                    bool Physical) const {
  return FCursor->GetBlob(FieldNo, Buffer, Offset, Dest, Length, FieldList(Physical));
}
// FieldNo is a logical number here and in TruncateBlob and GetBlobSize, which offer no Physical
// choice as OpenBlob and GetBlob do. A BLOB to be written is opened with Write set.
void TCursorAccess::PutBlob(std::uint16_t FieldNo, std::uint8_t* Buffer, std::int32_t Offset,
                            const void* Source, std::int32_t Length) const {
  FCursor->PutBlob(FieldNo, Buffer, Offset, Source, Length, TBlobFieldList::Logical);
}
void TCursorAccess::TruncateBlob(std::uint16_t FieldNo, std::uint8_t* Buffer,
                                 std::int32_t Length) const {
  FCursor->TruncateBlob(FieldNo, Buffer, Length, TBlobFieldList::Logical);
}
std::int32_t TCursorAccess::GetBlobSize(std::uint16_t FieldNo, const std::uint8_t* Buffer) const {
  return FCursor->GetBlobSize(FieldNo, Buffer, TBlobFieldList::Logical);
}
void TCursorAccess::CancelAllBlobs(std::uint8_t* Buffer) const {
  FCursor->CancelAllBlobs(Buffer);
}

void TCursorAccess::FreeAllBlobs() const {
  FCursor->FreeAllBlobs(TBlobsToFree::All);
}

void TCursorAccess::SetIndexName(const std::string& Name) const {
  FCursor->SetIndexName(Name);
}
void TCursorAccess::GetKeyValues(const std::uint8_t* Record, std::uint8_t* Key) const {
  FCursor->GetKeyValues(Record, reinterpret_cast<char*>(Key));
}
// TSearchData::Key tells the cursor that the bounds are key images, the form GetKeyValues builds.
// StartFields and EndFields are separate, so the two bounds can cover different numbers of key
// fields.
void TCursorAccess::SetKeyRange(const std::uint8_t* Start, std::int32_t StartFields,
                                const std::uint8_t* End, std::int32_t EndFields) const {
  FCursor->SetRange(TSearchData::Key, Start, StartFields, End, EndFields);
}
void TCursorAccess::ResetRange() const {
  FCursor->ResetRange();
}

// Fills in the source's text and leaves its callback members at their defaults, the opposite of
// AddCallbackFilter. The returned pointer is the handle for ActivateFilter, DeactivateFilter and
// DropFilter.
TFilter* TCursorAccess::AddExpressionFilter(const std::string& Text, bool CaseInsensitive,
                                            bool NoPartialCompare) const {
  TFilterSource Source;
  Source.Text = Text;
  TFilterTextOptions TextOptions;
  TextOptions.CaseInsensitive = CaseInsensitive;
  TextOptions.NoPartialCompare = NoPartialCompare;
  return FCursor->AddFilter(Source, {}, TextOptions);
}
// Owner travels as CallbackData and reaches Callback as its first argument, so whatever it refers
// to must live as long as the filter does.
TFilter* TCursorAccess::AddCallbackFilter(std::intptr_t Owner, TCursorRecordFilter Callback) const {
  TFilterSource Source;
  Source.CallbackData = Owner;
  Source.Callback = Callback;
  return FCursor->AddFilter(Source, {}, {});
}
// Null is ignored here and in the next two methods, so a caller can pass a handle for a filter it
// did not add. A dropped handle must not be used again.
void TCursorAccess::DropFilter(TFilter* Filter) const {
  if (Filter != nullptr) FCursor->DropFilter(Filter);
}
void TCursorAccess::ActivateFilter(TFilter* Filter) const {
  if (Filter != nullptr) FCursor->ActivateFilter(Filter);
}
void TCursorAccess::DeactivateFilter(TFilter* Filter) const {
  if (Filter != nullptr) FCursor->DeactivateFilter(Filter);
}
double TCursorAccess::FilterExecutionTime() const {
  return FCursor->GetFilterExecutionTime();
}
// Translates the level into the front's own enum so that callers need no cursor header; a value
// other than olPartial or olFull counts as None.
TCursorFilterLevel TCursorAccess::FilterOptimizeLevel() const {
  switch (FCursor->GetFilterOptimizeLevel()) {
    case olPartial:
      return TCursorFilterLevel::Partial;
    case olFull:
      return TCursorFilterLevel::Full;
    default:
      return TCursorFilterLevel::None;
  }
}

bool TCursorAccess::Locate(std::uint16_t FieldCount, const std::uint16_t* FieldNumbers,
                           const std::uint8_t* Search, bool CaseInsensitive,
                           std::uint16_t PartialLength, std::uint8_t* Result) const {
  // The list starts zeroed and has a fixed size, and taking the smaller count keeps the copy
  // inside it. The cursor gets that same count: 3 fields fill entries 0 to 2 and pass 3.
  TLocateFields Fields{};
  const std::size_t Count = std::min<std::size_t>(FieldCount, Fields.size());
  std::copy_n(FieldNumbers, Count, Fields.begin());
  return FCursor->Locate(static_cast<std::uint16_t>(Count), Fields, Search,
                         CaseInsensitive ? TCaseMatch::Insensitive : TCaseMatch::Sensitive,
                         PartialLength, Result);
}

// FCursor keeps its old value after the cursor is freed, so neither this front nor a copy of it
// may be used afterwards.
void TCursorAccess::CloseAndFree() const {
  if (FCursor->Flags().IsResultSet) return;
  // The cursor goes also when its close is refused: the refusal is raised
  // once it is freed.
  std::unique_ptr<TDataCursor> Owned(FCursor);
  Owned->CloseCursor(true);
}

}  // namespace vorlex
