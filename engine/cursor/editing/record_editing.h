// TRecordEditing: how a cursor prepares the records it posts. It fills a new
// record with the defaults of its fields, checks a record against the
// required, minimum and maximum rules of its fields, gives it autoincrement
// values and a record ID from the table's counters (and raises the counters
// to what was stored), and computes the record hash by which a post tells a
// stored record changed by someone else from the one it read. The insert,
// update and delete sequences run these steps in their order; this piece
// keeps no state of its own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor/editing/field_limits.h"
#include "engine/cursor/editing/record_hash_plan.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/crypto/md5.h"

namespace vorlex {

// Where the record given to the numbering steps stands.
enum class TNumberingStage {
  Prepared,  // about to be stored: it takes new numbers from the counters
  Stored,    // just stored: the counters are raised to its numbers
};

class TRecordEditing {
 public:
  TRecordEditing(TCursorIdentity& AIdentity, TCursorRecords& ARecords)
      : Identity(AIdentity), Records(ARecords) {}
  TRecordEditing(const TRecordEditing&) = delete;
  TRecordEditing& operator=(const TRecordEditing&) = delete;

  // Clears RecordSize bytes of Buffer, then stores the default of every
  // table field that has one, in position order. The default text is read
  // by the field's type (CURRENT_GUID gives a string field a new GUID, and
  // the date and time types take their CURRENT_ keywords, see field_texts.h);
  // BLOB, bytes and variable-bytes fields take no default. A text the type
  // cannot read raises its conversion error.
  void InitRecord(std::uint8_t* Buffer);
  // For each table field in position order with a rule: 9732 when it is
  // required and NULL; when it has a value, or is a string (an empty string
  // is NULL and is still compared), 9730 below its minimum and 9731 above
  // its maximum (CheckField). The error names the field, the table and the
  // database.
  void CheckRecordValidity(const std::uint8_t* Buffer);
  // Every autoincrement field (32-bit integer, subtype 29). Prepared: a NULL
  // one gets the table's last autoincrement value + 1 (wrapping to 1), one
  // with a value keeps it; the counter is left alone. Stored: the table's
  // last value becomes the largest of itself and the fields' values, and
  // the session's LastAutoIncValue becomes that last value. A table without
  // autoincrement fields changes nothing.
  void SetAutoIncFields(std::uint8_t* Buffer, TNumberingStage Stage);
  // Prepared: the record ID becomes the table's last record ID + 1 (wrapping
  // to 1), unless the cursor keeps record IDs; the counter is left alone.
  // Stored: the table's last record ID becomes the larger of itself and the
  // record's ID.
  void SetRecordID(std::uint8_t* Buffer, TNumberingStage Stage);
  // MD5 of the record from byte 25 to the end of the stored record. With
  // BLOB fields, or on a result set, it is taken over an image of that part
  // holding only the null-flag bytes and values of the fields that are
  // neither BLOBs nor marked NoHash, all else zero: a BLOB never counts.
  void CalcRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest);
  // The bytes CalcRecordHash counts under the definitions as they stand,
  // for a writer that digests many records while they cannot change.
  TRecordHashPlan PlanRecordHash();

 private:
  // Raises Code for Field with the cursor's table and database names.
  [[noreturn]] void RaiseFieldRule(std::uint16_t Code, const TFieldDefinition& Field) const;
  void PutDefault(const TFieldDefinition& Field, std::uint8_t* Buffer);

  TCursorIdentity& Identity;
  TCursorRecords& Records;
};

}  // namespace vorlex
