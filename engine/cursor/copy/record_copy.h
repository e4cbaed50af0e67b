// The record copy of the table rewrites: one record of a source cursor
// written into a target cursor's table as a new record that keeps the
// source's record ID, record hash and autoincrement values, BLOBs copied
// whole; and the loop that copies every record a cursor shows.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;

// Copies SourceRecord (a record buffer of Source, logical layout) into
// Target, whose first Target.GetFieldCount() fields are Source's first
// fields by position. TargetBuffer holds Target.GetRecordSize() bytes. The
// target is appended to without unique checks or a new hash: it must have
// KeepRecordIDs set. Source's internal BLOB buffers are freed, also when
// the copy fails.
void CopyRecord(TDataCursor& Source, const std::uint8_t* SourceRecord, TDataCursor& Target,
                std::uint8_t* TargetBuffer);

struct TRecordCopyOptions {
  // Whether the source's calculated fields are evaluated into each record
  // before it is copied (a copy turns them into stored fields).
  bool CalculateFields = false;
};

// Copies every record Source shows, from its beginning in its current
// index order (its range and filters apply), reporting progress through
// Source. Into a Target that starts empty the records go without keys and
// every index is then laid from their sorted keys; nothing may read Target
// through an index meanwhile. Afterwards Target's last autoincrement value
// and last record ID are Source's and Source stands at its end. Answers the
// records copied.
std::int32_t CopyRecords(TDataCursor& Source, TDataCursor& Target,
                         const TRecordCopyOptions& Options);

}  // namespace vorlex
