// TCursorRecords: a cursor's records. It owns the four record buffers the
// table makes at a local open, the private copies of the field definitions
// with what the open learns from them, and it reaches the table's record
// slots and BLOB blocks (held records and blocks, the ID and signature
// counters, the free chains), the field values inside record buffers, the
// table's properties and the cursor's bookmarks.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/block_buffer.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_buffer.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/table_properties.h"

namespace vorlex {

class TDataTable;

// Logical fields a cursor can describe.
inline constexpr int MaxCursorFields = 1024;

class TCursorRecords {
 public:
  // Tree is the cursor's current index (bookmarks are its keys).
  TCursorRecords(TCursorIdentity& AIdentity, TIndexTree& ATree)
      : Identity(AIdentity), Tree(ATree) {}
  TCursorRecords(const TCursorRecords&) = delete;
  TCursorRecords& operator=(const TCursorRecords&) = delete;

  // --- Opening and closing ---------------------------------------------------
  // What a local open takes from the table: the field count, record size
  // and the locale's character map, the private field-definition copies
  // (and the five field flags they set), and the four record buffers.
  void BeginOpen();
  // Gives the four record buffers back to the table.
  void FreeRecordBuffers();
  // Forgets the field definitions, counts and flags (a close's last step).
  void EndOpen();
  void FreeFieldDefinitions();
  // A field list that is not the table's own (a field mapping) replaces the
  // private copies: field 1 first, with the record size the buffers need and
  // whether some field is calculated.
  void InstallFieldDefinitions(std::vector<std::unique_ptr<TFieldDefinition>> Definitions,
                               std::uint16_t ARecordSize, bool AHasCalculatedFields);
  // The record size and calculated mark after the list was placed in place.
  // The record buffers grow or shrink to the new record size, never below
  // the table's own.
  void SetFieldPlacement(std::uint16_t ARecordSize, bool AHasCalculatedFields);

  // --- Record buffers --------------------------------------------------------
  TRecord* GetCurrentRecord() const { return CurrentRecord; }
  TRecord* GetEditRecord() const { return EditRecord; }
  TRecord* GetWorkRecord() const { return WorkRecord; }
  std::uint16_t GetFieldCount() const { return FieldCount; }
  std::uint16_t GetRecordSize() const { return RecordSize; }
  const std::array<std::uint8_t, 256>& GetLocaleCharMap() const { return LocaleCharMap; }
  bool GetNeedsValidityCheck() const { return NeedsValidityCheck; }
  bool GetHasDefaults() const { return HasDefaults; }
  bool GetHasCalculatedFields() const { return HasCalculatedFields; }
  bool GetHasAutoIncFields() const { return HasAutoIncFields; }

  // The header items of a record buffer, in line (see record_image.h).
  static std::uint8_t GetRecordStatus(const std::uint8_t* Buffer) {
    return vorlex::GetRecordStatus(Buffer);
  }
  static void PutRecordStatus(std::uint8_t Status, std::uint8_t* Buffer) {
    SetRecordStatus(Buffer, Status);
  }
  static std::int32_t GetRecordNo(const std::uint8_t* Buffer) {
    return GetRecordOriginalNumber(Buffer);
  }
  static void PutRecordNo(std::int32_t Number, std::uint8_t* Buffer) {
    SetRecordOriginalNumber(Buffer, Number);
  }
  static std::int32_t GetRecordID(const std::uint8_t* Buffer) {
    return vorlex::GetRecordID(Buffer);
  }
  static void PutRecordID(std::int32_t ID, std::uint8_t* Buffer) { SetRecordID(Buffer, ID); }
  static void GetRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest) {
    Digest = vorlex::GetRecordHash(Buffer);
  }
  static void PutRecordHash(const TMD5Digest& Digest, std::uint8_t* Buffer) {
    SetRecordHash(Buffer, Digest);
  }
  // Fills RecordSize bytes with 0. In line: a post clears a buffer or two
  // per row.
  void ClearRecord(std::uint8_t* Buffer) const { std::memset(Buffer, 0, RecordSize); }
  // Takes a stored record of the data file into a cursor-sized Target: only
  // the stored bytes are copied and the calculated part past them is cleared
  // (the caller computes it with CalculateExpressionFields).
  // In line: every record read takes one.
  void CopyStoredRecord(std::uint8_t* Target, const TRecord& Stored) const {
    CopyStoredRecord(Target, Stored.Bytes(), Stored.Size);
  }
  // The same from Size stored bytes at Stored.
  void CopyStoredRecord(std::uint8_t* Target, const std::uint8_t* Stored, std::size_t Size) const {
    const std::size_t Copied = Size < RecordSize ? Size : RecordSize;
    std::memcpy(Target, Stored, Copied);
    if (Copied < RecordSize) std::memset(Target + Copied, 0, RecordSize - Copied);
  }

  // Free-standing record objects of the table's data file.
  TRecord* CreateRecord();
  void FreeRecord(TRecord*& Record);

  // --- Record and block storage ----------------------------------------------
  // A held record of the data file's cache (give it back with PutRecord);
  // false, with Record null, when the table changed and the caller must start
  // over. Direction: 0 none, 1 forward, 2 backward. KeepNumber writes the
  // record's own number into header bytes 1-4 of a live record.
  bool GetRecord(std::int32_t Number, bool ReadAhead, std::uint8_t Direction, TRecord*& Record,
                 bool KeepNumber);
  void PutRecord(TRecord* Record);
  std::int32_t GetLastRecordID();
  void SetLastRecordID(std::int32_t Value);
  std::int32_t GetNextRecordID();
  void SetLastAutoIncID(std::int32_t Value);
  std::int32_t GetLastBlobSignature();
  void SetLastBlobSignature(std::int32_t Value);
  std::int32_t GetNextBlobSignature();
  // The head of the free-record chain, or the next new slot when it is empty.
  std::int32_t GetNextFreeRecordNumber();
  void SetNextFreeRecordNumber(std::int32_t Value);
  // Takes the record at the chain head (a new slot when the chain is empty).
  void GetNextFreeRecord(TRecord*& Record);
  // Marks Record deleted and puts it at the chain head.
  void SetNextFreeRecord(TRecord* Record);
  std::int32_t GetNextFreeBlockNumber();
  void SetNextFreeBlockNumber(std::int32_t Value);
  void GetNextFreeBlock(TBlock*& Block);
  void SetNextFreeBlock(TBlock* Block);
  // ReadAheadCount becomes the BLOB read-ahead first.
  bool GetBlock(std::int32_t Number, bool ReadAhead, std::int32_t ReadAheadCount, TBlock*& Block);
  void PutBlock(TBlock* Block);
  // Blocks a BLOB of Length bytes needs.
  std::int32_t GetBlockCount(std::int32_t Length);
  // At most N, and no more than the BLOB read-ahead.
  std::int32_t GetNumReadAheadBlocks(std::int32_t N) const;
  std::int32_t GetBlobReadAhead() const { return BlobReadAhead; }
  void SetBlobReadAhead(std::int32_t Value) { BlobReadAhead = Value; }

  // --- Table properties: from the open table, else from the data file header
  std::int32_t GetBlobBlockSize();
  std::int32_t GetBlobBlockBufferSize() { return GetBlobBlockSize() - 18; }
  std::int32_t GetIndexPageSize();
  std::int32_t GetIndexPageBufferSize() { return GetIndexPageSize() - 13; }
  std::int32_t GetLocaleID();
  std::uint16_t GetUserMajorVersion();
  std::uint16_t GetUserMinorVersion();
  std::string GetVersionNum();
  std::int32_t GetLastAutoIncID();
  std::string GetDescription();
  double GetLastUpdated();
  bool GetEncrypted();
  std::string GetPassword();
  // All of them at once: a closed cursor reads its table's header once for
  // them (on a remote session, one request).
  TTableProperties GetTableProperties();
  std::uint16_t GetPhysicalRecordSize();
  std::uint16_t GetPhysicalFieldCount();
  std::uint16_t GetBlobFieldCount();

  // --- Bookmarks: the physical record number in physical order, else the
  // key image of the current record over the key length.
  std::uint16_t GetBookmarkSize() const;
  void GetBookmark(char* Bookmark);
  void ClearBookmark(char* Bookmark) const;
  int CompareBookmarks(const char* A, const char* B);

  // --- Field access ----------------------------------------------------------
  // Value is null to read only the NULL flag; a BLOB yields its 4-byte handle.
  void GetField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value, bool& IsNull);
  void GetPhysicalField(std::uint16_t FieldNo, const std::uint8_t* Buffer, void* Value,
                        bool& IsNull);
  // Value null writes NULL.
  void PutField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                bool AllowCalculated, bool BlobEmpty);
  void PutPhysicalField(std::uint16_t FieldNo, std::uint8_t* Buffer, const void* Value,
                        bool BlobEmpty);
  void InternalGetField(const TFieldDefinition* Definition, const std::uint8_t* Buffer, void* Value,
                        bool& IsNull) const;
  // In line for a four-byte value into a record without calculated fields
  // (an integer, a date or a time), whose storing is its bytes and the null
  // flag: a change stores one per column and row, and the call would cost
  // more than the store.
  void InternalPutField(const TFieldDefinition* Definition, std::uint8_t* Buffer, const void* Value,
                        bool AllowCalculated, bool BlobEmpty) {
    if (Value != nullptr && !HasCalculatedFields && IsFourBytePlainField(*Definition)) {
      // Moved, not copied: the value may be the slot's own.
      std::memmove(Buffer + Definition->Offset + 1, Value, 4);
      Buffer[Definition->Offset] = 1;
      return;
    }
    PutFieldSlot(Definition, Buffer, Value, AllowCalculated, BlobEmpty);
  }
  std::int32_t GetBlobSignature(std::uint16_t FieldNo, const std::uint8_t* Buffer, bool Physical);
  void PutBlobSignature(std::uint16_t FieldNo, std::uint8_t* Buffer, std::int32_t Value,
                        bool Physical);
  // Fills the calculated fields of Buffer through the calculator the cursor
  // installs (nothing without one). In line: every record read and stored
  // asks, and most tables have no calculated field.
  void CalculateExpressionFields(std::uint8_t* Buffer) {
    if (HasCalculatedFields) RunFieldCalculator(Buffer);
  }
  void SetFieldCalculator(std::function<void(std::uint8_t*)> Calculator) {
    FieldCalculator = std::move(Calculator);
  }

  TFieldDefinition* GetFieldDefinition(std::uint16_t N);
  TFieldDefinition* GetPhysicalFieldDefinition(std::uint16_t N);
  TFieldDefinition* GetFieldDefinitionByPos(std::uint16_t N);
  TFieldDefinition* GetPhysicalFieldDefinitionByPos(std::uint16_t N);
  TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t N);
  TFieldDefinition* GetPhysicalFieldDefinitionByNumber(std::uint16_t N);
  TFieldDefinition* GetFieldDefinitionByName(const std::string& Name);
  TFieldDefinition* GetPhysicalFieldDefinitionByName(const std::string& Name);
  std::int16_t GetPhysicalFieldNumber(const std::string& Name);
  // The table field behind a logical field; null for a calculated one.
  TFieldDefinition* GetPhysicalFieldDefinitionForFieldName(const std::string& Name);
  bool FieldExists(const std::string& Name);
  void UpdateFieldDefinitionByPos(std::uint16_t N, const TFieldDefinition& Definition);
  void UpdatePhysicalFieldDefinitionByPos(std::uint16_t N, const TFieldDefinition& Definition);

  // The table's index definitions by slot (0 primary, 1-30 secondary, 31
  // full-text). Storing the current index's definition takes over its new
  // key information (and resets the position).
  TIndexDefinition* GetIndexDefinition(std::uint8_t Pos);
  void SetIndexDefinition(std::uint8_t Pos, const TIndexDefinition& Definition);
  void UpdateIndexDefinition(std::uint8_t Pos, const TIndexDefinition& Definition);
  bool IndexExists(const std::string& Name);

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  // A stored field (not calculated, no pseudo-field) of four bytes whose
  // value is stored as given: neither text, BLOB nor boolean.
  static bool IsFourBytePlainField(const TFieldDefinition& Definition) {
    const std::uint8_t Type = Definition.DataType;
    return Definition.Calculated == 0 && Definition.PhysicalSize == 4 &&
           Type != VORLEX_TYPE_ZSTRING && Type != VORLEX_TYPE_BLOB && Type != VORLEX_TYPE_BOOL &&
           Definition.FieldNo != RecordIDFieldNo && Definition.FieldNo != RecordHashFieldNo;
  }
  // InternalPutField for every other field and value.
  void PutFieldSlot(const TFieldDefinition* Definition, std::uint8_t* Buffer, const void* Value,
                    bool AllowCalculated, bool BlobEmpty);
  // CalculateExpressionFields of a record with calculated fields.
  void RunFieldCalculator(std::uint8_t* Buffer);
  // 9985 naming Field (a number as decimal text, or a name).
  [[noreturn]] void RaiseFieldError(const std::string& Field) const;
  // The private copies of the table's definitions, taken at a local open.
  void CopyFieldDefinitions();
  // The definition behind N for a lookup by position, or by number when
  // FieldNumberMapping is set on a local cursor.
  TFieldDefinition* LookupFieldDefinition(std::uint16_t N, bool Physical);

  TCursorIdentity& Identity;
  TIndexTree& Tree;

  TRecord* CurrentRecord = nullptr;
  TRecord* EditRecord = nullptr;
  TRecord* WorkRecord = nullptr;

  // Private copies of the definitions, numbered from 1 (index 0 is field 1).
  std::vector<std::unique_ptr<TFieldDefinition>> FieldDefinitions;
  std::uint16_t FieldCount = 0;
  std::uint16_t RecordSize = 0;
  std::array<std::uint8_t, 256> LocaleCharMap{};
  bool NeedsValidityCheck = false;
  bool HasDefaults = false;
  bool HasCalculatedFields = false;
  bool HasAutoIncFields = false;
  bool Calculating = false;

  // BLOB blocks the BLOB file may read ahead.
  std::int32_t BlobReadAhead = 0;
  // Evaluates the calculated fields into a buffer.
  std::function<void(std::uint8_t*)> FieldCalculator;
};

}  // namespace vorlex
