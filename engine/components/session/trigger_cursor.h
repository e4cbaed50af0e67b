// TTriggerCursor: what the trigger and write-error callbacks ask of the
// cursor a write runs on. Its declarations name no cursor type beyond the
// cursor itself, so that files which see the data-access library's names
// can use it without the cursor headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vorlex {

class TAttachedRecord;
class TDataCursor;

class TTriggerCursor {
 public:
  explicit TTriggerCursor(TDataCursor& Cursor) : FCursor(Cursor) {}

  TDataCursor* Cursor() const { return &FCursor; }
  const std::string& TableName() const;
  // The table's name as error messages show it.
  std::string ProperTableName() const;
  // The record object attached for triggers (freed when the cursor closes).
  TAttachedRecord* TriggerRecord() const;
  void SetTriggerRecord(std::unique_ptr<TAttachedRecord> Record) const;
  // The record number a record image carries.
  static std::int32_t RecordNumber(const std::uint8_t* Image);

 private:
  TDataCursor& FCursor;
};

}  // namespace vorlex
