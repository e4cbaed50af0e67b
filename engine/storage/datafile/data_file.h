// The data file of a table: its header, its field definitions and its record
// slots, cached as TRecord buffers by the page cache it derives from. It
// creates and opens the file, checks and repairs the header, keeps the record,
// autoincrement and BLOB counters, finds field definitions and places the
// record, table and semaphore locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/storage/datafile/data_file_owner.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/data_header_check.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/datafile/record_buffer.h"

namespace vorlex {

class TDataFile : public TBufferedFile {
 public:
  explicit TDataFile(TDataFileOwner* OwnerTable);
  ~TDataFile() override;

  // The table's name with the data extension.
  std::string GetProperFileName() override;
  // Opens the file and reads and verifies its header and definitions: 12035
  // or 12036 for another version or signature, 8961 for more than 1024
  // fields, the owner's password check for an encrypted table.
  int OpenFile() override;
  // Frees the definitions, then closes.
  void CloseFile() override;
  // Creates the file with an empty header image of version 6.
  int CreateFile() override;

  TBuffer* CreateBuffer() override;
  TBuffer* CreateCachedBuffer(TBlockSlabs* Slabs) override;
  [[noreturn]] void CorruptError() override;
  void CheckMaxBuffers() override;
  void IncNextBuffer() override;
  int CalculateCapacity() override;
  // Writes Count record images, laid one after another in Images (the
  // record size each, as a record writes its bytes), straight to the file as
  // records First onwards, passing the cache: records counted already (the
  // header's next record number is past them) whose blocks the cache holds
  // no buffer of. The images are enciphered in place first when the table
  // is. A table's private result rows are stored this way, many at a time,
  // instead of one cache buffer for each.
  void WriteRecordRun(char* Images, std::int32_t First, std::int32_t Count);
  int CalculateReadAhead() override;
  std::uint16_t GetIOBlockSize() override;
  std::uint16_t GetBufferSize() override;
  std::int64_t GetHeaderSize() override;
  int GetIOBlocksUsed() override;
  // Final and in line: a cursor compares the table's stamps on every step.
  int GetLastUpdateStamp() final { return Header.LastUpdateStamp; }
  std::uint8_t GetMRUBuffers() override { return 4; }
  std::uint8_t GetBufferExpand() override { return 64; }
  // The records a cursor's read in Direction may take in one go: the
  // installed counter's answer with the file's read-ahead limit and span;
  // one record without a counter or a cursor.
  int GetReadAheadBuffers(TDataCursor* Cursor, std::uint8_t Direction) override;
  // The records one read may span: as many as the cache's bytes hold, at
  // least the read-ahead limit. A read keeps only the records its cursor
  // visits (KeepsReadAhead), at most the limit; the rest only pass through
  // the read's own area.
  int GetReadAheadSpan() override;
  // Counts, for Cursor, the records from the one being read onwards in
  // Direction (ReadForward or ReadBackward) that belong to its set: 1 to
  // Span records read, of which at most Limit are kept. The cursor layer
  // installs it, so the file asks the cursor without knowing it.
  using TReadAheadCounter = int (*)(TDataCursor* Cursor, int Limit, int Span,
                                    std::uint8_t Direction);
  void SetReadAheadCounter(TReadAheadCounter Counter) { ReadAheadCounter = Counter; }
  // Whether the cursor will visit record Number of a read ahead in
  // Direction; without a chooser every record read is kept.
  bool KeepsReadAhead(TDataCursor* Cursor, int Number, std::uint8_t Direction) override;
  using TReadAheadChooser = bool (*)(TDataCursor* Cursor, int Number, std::uint8_t Direction);
  void SetReadAheadChooser(TReadAheadChooser Chooser) { ReadAheadChooser = Chooser; }
  void ReadHeader() override;
  bool WriteHeader(bool Force) override;
  void UpdateHeaderStamp() final;
  // Resets the counters of an empty table (ClearHeader also cuts the file).
  // The update stamp is kept: it only ever moves forward, so no opener that
  // remembers an older stamp can mistake the emptied table for the one it saw.
  void ResetHeader() override;
  // Raises 15878 or 8961 when the header or a definition is not sound.
  void CheckHeader() override;
  // Runs RepairHeaderLogged without a log; its result is kept in
  // LastRepairClean.
  bool RepairHeader(TDataCursor* Cursor, bool ReportOnly) override;
  bool CheckForChanges() override;
  // Whether the update stamp stored in the file differs from the one held,
  // read without the table read lock and without touching the held header:
  // a hint that another opener committed a change since this object last
  // looked. The held stamp is only compared while the header has no
  // unwritten change of its own.
  bool StoredStampMoved();
  bool HeaderPending() const override { return IsHeaderModified() || FieldsModified; }

  // Reports or repairs every header fault, one line each through Log; true
  // when nothing was wrong. A repair cuts a partial slot off the file and marks
  // header and definitions modified for the caller to write.
  bool RepairHeaderLogged(bool ReportOnly, const TRepairLogFunction& Log);

  // Builds the definitions of a new table and returns its record size; the
  // offsets are the caller's. 9492 above 1024 fields, 9498 above 128 BLOB
  // fields, 9477 for a record of 65535 bytes or more.
  std::uint16_t AddFields(std::uint16_t FieldCount, const TFieldDefinition* const* Definitions);
  void ReadFields();
  bool WriteFields();

  void GetHeader(TDataHeader& Out) const { Out = Header; }
  void UpdateHeader(std::int32_t LocaleID, std::uint16_t UserMajorVersion,
                    std::uint16_t UserMinorVersion, bool Encrypted,
                    const TMD5Digest& PasswordDigest, const std::string& Description,
                    std::int32_t IndexPageSize, std::int32_t BlobBlockSize,
                    std::int32_t LastAutoIncID);

  // Record slots: the head of the free chain, else the next new slot.
  std::int32_t GetNextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(std::int32_t Value);

  void IncRecordCount();
  void DecRecordCount();
  void SetRecordCount(std::int32_t Value);
  std::int32_t GetRecordCount() const { return Header.RecordCount; }
  std::int32_t GetLastRecordID() const { return Header.LastRecordID; }
  void SetLastRecordID(std::int32_t Value);
  // The last record ID raised (2147483647 is followed by 1), stored and returned.
  std::int32_t GetNextRecordID();
  std::int32_t GetLastAutoIncID() const { return Header.LastAutoIncID; }
  void SetLastAutoIncID(std::int32_t Value);
  std::int32_t GetLastBlobSignature() const { return Header.LastBlobSignature; }
  void SetLastBlobSignature(std::int32_t Value);
  std::int32_t GetNextBlobSignature();

  std::uint16_t GetFieldCount() const { return Header.FieldCount; }
  std::uint16_t GetBlobFieldCount() const { return Header.BlobFieldCount; }
  std::uint16_t GetRecordSize() const { return Header.RecordSize; }
  std::int32_t GetBlobBlockSize() const { return Header.BlobBlockSize; }
  std::int32_t GetIndexPageSize() const { return Header.IndexPageSize; }
  std::int32_t GetLocaleID() const { return Header.LocaleID; }
  std::uint16_t GetUserMajorVersion() const { return Header.UserMajorVersion; }
  std::uint16_t GetUserMinorVersion() const { return Header.UserMinorVersion; }
  std::uint8_t GetVersionNum() const { return Header.VersionNum; }
  void GetDescription(std::string& Out) const { Out = Header.Description; }
  bool GetEncrypted() const { return Header.Encrypted != 0; }
  // The local date and time of the last header write as a date-time value.
  double GetLastUpdated() const { return Header.LastUpdated + LastUpdatedDayShift; }
  bool IsHeaderModified() const { return Header.HeaderModified != 0; }

  // -1 and -2 give the system fields; positions outside 1..FieldCount give null.
  TFieldDefinition* GetFieldDefinitionByPos(std::int16_t Pos);
  // The system fields, or the first field with this number (its Position set).
  TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t FieldNo);
  // "RecordID" and "RecordHash" first, then the first field whose name equals
  // Name ignoring case (its Position set).
  TFieldDefinition* GetFieldDefinitionByName(const std::string& Name);
  // -1, -2, the field's position, or 0 when unknown.
  std::int16_t GetFieldNumber(const std::string& Name);
  // Takes the number, name, subtype, description, required flag and the
  // minimum, maximum and default texts of Definition into position Pos.
  void UpdateFieldDefinitionByPos(std::int16_t Pos, const TFieldDefinition& Definition);

  // A remote table's header and definitions as the server sends them: the
  // 512-byte header item and one 768-byte item per field. 15002 for an item
  // of the wrong size or a definition count other than the header's.
  void UnpackStaticTableInfo(const std::vector<std::uint8_t>& HeaderItem,
                             const std::vector<std::vector<std::uint8_t>>& DefinitionItems);
  // A remote table's counters from a cursor info: physical records used, last
  // autoincrement value, LastUpdated as a full date-time value, record count.
  void UnpackVariableTableInfo(std::int32_t PhysicalRecordsUsed, std::int32_t LastAutoIncID,
                               double LastUpdated, std::int32_t RecordCount);

  // Byte-range locks of records (from 1), the whole table and semaphores
  // (1 to MaxSemaphores); false when another holder has an overlapping lock.
  bool LockRecord(std::int32_t Number);
  bool UnlockRecord(std::int32_t Number);
  // One lock over the Count records from First on, all within the record
  // range (false otherwise); it is released only as a whole, by the same
  // First and Count.
  bool LockRecordRun(std::int32_t First, std::int32_t Count);
  bool UnlockRecordRun(std::int32_t First, std::int32_t Count);
  // Releases the locks of the Count records from First on, each taken by
  // LockRecord, with one call: false, releasing nothing, when a lock of
  // another extent lies among them or none is held.
  bool UnlockRecords(std::int32_t First, std::int32_t Count);
  // The highest record number a lock can name.
  static std::int32_t LastLockableRecord();
  bool LockTable();
  bool UnlockTable();
  bool LockSemaphore(std::int32_t Number);
  bool UnlockSemaphore(std::int32_t Number);

  TDataFileOwner* DataOwner;
  TDataHeader Header;
  bool FieldsModified = false;
  bool LastRepairClean = true;
  std::vector<std::unique_ptr<TFieldDefinition>> Definitions;  // position 1 first
  TFieldDefinition RecordIDDefinition;
  TFieldDefinition RecordHashDefinition;

 private:
  // Bytes a record buffer holds: the record, and at least its header.
  std::size_t RecordBytes();
  // The update stamp stored in the file, from the view of its start when
  // there is one, else read.
  std::int32_t StoredStamp();
  TReadAheadCounter ReadAheadCounter = nullptr;
  TReadAheadChooser ReadAheadChooser = nullptr;

  void MarkHeaderModified() { Header.HeaderModified = 1; }
  std::vector<TFieldDefinition> CopyDefinitions() const;
  bool LockBytes(bool Lock, std::int64_t Offset, std::int64_t Length);
};

}  // namespace vorlex
