// TCursorServices: the table cursor's whole-table operations and record
// copies as the dataset services call them: the maintenance callbacks,
// delimited text import and export, table streams, cached updates, record
// clones and private BLOB copies, and the record object a dataset keeps on
// a cursor. Like TCursorAccess it is a narrow front whose declarations name
// no cursor type beyond the cursor itself, so that the datasets, which live
// among the data-access library's names, never include the cursor headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/textio/text_import_export.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

class TAttachedRecord;
class TDataCursor;

// The maintenance callbacks a dataset registers on a cursor.
using pPercentCallback = bool (*)(std::intptr_t UserData, std::uint16_t Percent);
using pStepPercentCallback = bool (*)(std::intptr_t UserData, const std::string& Step,
                                      std::uint16_t Percent);
using pLogLineCallback = bool (*)(std::intptr_t UserData, const std::string& Message);
// The handler of one cached change that failed to apply (see
// TCachedUpdates for the arguments and the answer).
using pCachedChangeCallback = bool (*)(std::intptr_t UserData, std::int32_t RecordNumber,
                                       std::uint16_t RecordSize, std::uint8_t* Record,
                                       std::uint8_t* CurrentRecord, const std::exception& Failure,
                                       std::uint8_t Cause, bool Retrying, std::uint8_t& Action);
using pDataLossCallback = bool (*)(std::intptr_t UserData, std::uint8_t Cause,
                                   const std::string& Context, bool& Continue, bool& StopAsking);

class TCursorServices {
 public:
  explicit TCursorServices(TDataCursor* Cursor) : FCursor(Cursor) {}
  TDataCursor* Cursor() const { return FCursor; }

  // Structure.
  std::uint16_t PhysicalFieldCount() const;
  const TFieldDefinition* PhysicalFieldDefinition(std::uint16_t FieldNo) const;
  // Whether any logical field is a BLOB, memo or graphic.
  bool HasBlobFields() const;
  // The logical field of that name (without regard to case) or null.
  const TFieldDefinition* FindFieldDefinition(const std::string& Name) const;
  // The logical field of that name; 9985 when the cursor has none.
  const TFieldDefinition& FieldDefinitionByName(const std::string& Name) const;

  // Callback slots; a null function clears one.
  void SetProgressCallback(std::intptr_t UserData, pPercentCallback Function) const;
  void SetSteppedProgressCallback(std::intptr_t UserData, pStepPercentCallback Function) const;
  void SetLogCallback(std::intptr_t UserData, pLogLineCallback Function) const;
  void SetDataLostCallback(std::intptr_t UserData, pDataLossCallback Function) const;
  void SetCacheErrorCallback(std::intptr_t UserData, pCachedChangeCallback Function) const;

  // Text files and table streams (mode 0: the visible records / append).
  std::int32_t ImportTable(const std::string& FileName, const TTextFileOptions& Options) const;
  std::int32_t ExportTable(const std::string& FileName, const TTextFileOptions& Options) const;
  std::vector<std::uint8_t> SaveToStream(bool WantsProgress) const;
  void LoadFromStream(const std::uint8_t* Buffer, std::size_t Size, bool WantsProgress) const;

  // Cached updates: the cursor's cache cursor (a private copy of the
  // records it sees, refilled on every call), and the cache's changes
  // written to Source (called on the cache cursor).
  TDataCursor* GetCachedUpdatesCursor() const;
  // Refills the cache cursor from this cursor keeping the cache's pending
  // changes (nothing when there is no cache).
  void RefreshCachedUpdates() const;
  void ApplyCachedUpdatesTo(TDataCursor* Source) const;

  // Record copies: the current record into Buffer (8709 when there is
  // none), and private copies of the BLOB values of Record.
  std::uint16_t CloneCurrentRecord(std::uint8_t* Buffer) const;
  void CreateBlobCopies(std::uint8_t* Record) const;
  // Gives Record the record hash of From (the record it is to replace).
  static void AdoptRecordHash(std::uint8_t* Record, const std::uint8_t* From);

  // The record object a dataset keeps on the cursor (freed with it).
  TAttachedRecord* DatasetRecord() const;
  void SetDatasetRecord(std::unique_ptr<TAttachedRecord> Record) const;

 private:
  TDataCursor* FCursor;
};

}  // namespace vorlex
