// TCursorAccess: the table cursor as the dataset components call it. The
// datasets live among the data-access library's names, some of which the
// cursor's own headers use for other things (the filter options), so the
// datasets reach the cursor only through this narrow front, whose
// declarations name no cursor type beyond the cursor and filter classes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

class TDataCursor;
class TFilter;

// The judge of a callback filter (the cursor's callback filter signature).
using TCursorRecordFilter = bool (*)(std::intptr_t Owner, std::uint16_t RecordSize,
                                     const std::uint8_t* Record, std::int32_t RecordNumber);

// Optimisation level of a cursor's filters, as the datasets report it.
enum class TCursorFilterLevel : std::uint8_t { None, Partial, Full };

// How a dataset opens a BLOB of a record buffer.
struct TBlobAccess {
  bool Write = false;     // for reading and writing
  bool Physical = false;  // the field number counts the table's stored fields
  // The record is one the engine itself is writing (a trigger's or an error
  // handler's record): the value is the engine's own, which the write of
  // the record lets go.
  bool ForEngine = false;
};

class TCursorAccess {
 public:
  explicit TCursorAccess(TDataCursor* Cursor = nullptr) : FCursor(Cursor) {}
  TDataCursor* Cursor() const { return FCursor; }
  explicit operator bool() const { return FCursor != nullptr; }

  // Structure.
  std::uint16_t RecordSize() const;
  std::uint16_t FieldCount() const;
  std::uint16_t BookmarkSize() const;
  bool ReadOnly() const;
  bool Exclusive() const;
  bool IsResultSet() const;
  bool IsSourceTable() const;
  bool InTransaction() const;
  bool HasCalculatedFields() const;
  const TFieldDefinition* FieldDefinition(std::uint16_t FieldNo) const;
  // The table field behind a logical field of that name; null when none.
  const TFieldDefinition* PhysicalFieldDefinitionForName(const std::string& Name) const;
  std::uint8_t IndexPos() const;
  const TIndexDefinition* IndexDefinition(std::uint8_t Pos) const;

  // Navigation; the reads answer the cursor's result codes (0, 8705, 8706,
  // 8709) and raise its other failures.
  void SetToBegin() const;
  void SetToEnd() const;
  std::uint16_t GetNextRecord(std::uint8_t* Buffer) const;
  std::uint16_t GetPriorRecord(std::uint8_t* Buffer) const;
  std::uint16_t GetCurrentRecord(std::uint8_t* Buffer, bool Lock) const;
  std::int32_t RecordNumber() const;
  bool SetToRecordNumber(std::int32_t Number) const;
  void GetBookmark(std::uint8_t* Bookmark) const;
  int CompareBookmarks(const std::uint8_t* A, const std::uint8_t* B) const;
  bool SetToBookmark(const std::uint8_t* Bookmark) const;
  std::int32_t RecordCount() const;
  std::int32_t TotalRecordCount() const;
  bool FiltersActive() const;
  bool RangeActive() const;
  void Refresh() const;
  // Records a remote cursor asks the server for per next or prior read (a
  // local cursor keeps the count but reads without it).
  std::int32_t RemoteReadAhead() const;
  void SetRemoteReadAhead(std::int32_t Count) const;
  // The most records one reply frame of a remote cursor's session could
  // carry (the frame limit over the record size); 0 for a local cursor.
  std::int32_t MaxRemoteReadAhead() const;
  // Raises the engine error of a non-zero code with Text as its message.
  void CheckError(std::uint16_t Code, const std::string& Text) const;

  // Fields of a record buffer; Value null reads only the NULL flag / writes NULL.
  bool GetField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value,
                bool Physical) const;
  void PutField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                bool Physical) const;
  void ClearRecord(std::uint8_t* Buffer) const;
  void InitRecord(std::uint8_t* Buffer) const;
  static std::int32_t RecordID(const std::uint8_t* Buffer);
  static std::string RecordHashText(const std::uint8_t* Buffer);

  // Editing.
  void AppendRecord(std::uint8_t* Buffer) const;
  void ModifyRecord(std::uint8_t* Buffer) const;
  void CancelRecord() const;
  void DeleteRecord(std::uint8_t* Buffer) const;
  void FlushBuffers() const;
  void FlushOSBuffers() const;

  // BLOBs of a record buffer.
  void OpenBlob(std::uint16_t FieldNo, std::uint8_t* Buffer, const TBlobAccess& Access) const;
  void FreeBlob(std::uint16_t FieldNo, std::uint8_t* Buffer, bool Physical) const;
  std::int32_t GetBlob(std::uint16_t FieldNo, const std::uint8_t* Buffer, std::int32_t Offset,
                       void* Dest, std::int32_t Length, bool Physical) const;
  void PutBlob(std::uint16_t FieldNo, std::uint8_t* Buffer, std::int32_t Offset, const void* Source,
               std::int32_t Length) const;
  void TruncateBlob(std::uint16_t FieldNo, std::uint8_t* Buffer, std::int32_t Length) const;
  std::int32_t GetBlobSize(std::uint16_t FieldNo, const std::uint8_t* Buffer) const;
  void CancelAllBlobs(std::uint8_t* Buffer) const;
  // Lets go of every BLOB value the cursor holds open for its callers.
  void FreeAllBlobs() const;

  // Indexes and ranges.
  void SetIndexName(const std::string& Name) const;
  // The key image of the current index built from a record's field values
  // (Key holds MaxKeyImage bytes).
  static constexpr int MaxKeyImage = 4106;
  void GetKeyValues(const std::uint8_t* Record, std::uint8_t* Key) const;
  // Bounds are key images; null means no bound.
  void SetKeyRange(const std::uint8_t* Start, std::int32_t StartFields, const std::uint8_t* End,
                   std::int32_t EndFields) const;
  void ResetRange() const;

  // Filters.
  TFilter* AddExpressionFilter(const std::string& Text, bool CaseInsensitive,
                               bool NoPartialCompare) const;
  TFilter* AddCallbackFilter(std::intptr_t Owner, TCursorRecordFilter Callback) const;
  void DropFilter(TFilter* Filter) const;
  void ActivateFilter(TFilter* Filter) const;
  void DeactivateFilter(TFilter* Filter) const;
  double FilterExecutionTime() const;
  TCursorFilterLevel FilterOptimizeLevel() const;

  // Locate by table field numbers over a search record (at most 128 fields).
  bool Locate(std::uint16_t FieldCount, const std::uint16_t* FieldNumbers,
              const std::uint8_t* Search, bool CaseInsensitive, std::uint16_t PartialLength,
              std::uint8_t* Result) const;

  // Closes the cursor (a result set's cursor belongs to its statement and is
  // left alone) and frees it.
  void CloseAndFree() const;

 private:
  TDataCursor* FCursor;
};

}  // namespace vorlex
