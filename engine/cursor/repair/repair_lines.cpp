/*
 * Builds the texts that the verify and repair passes log or show as progress; nothing here keeps
 * state or writes to a log. The mode picks the verb and, through FixedEnding, whether a line
 * claims a correction, while RecordText names the record the same way wherever it is used. Log
 * lines that take no mode belong to steps that run in a repair alone. Cutting to the maximum
 * length is left to the callers.
 */
#include "engine/cursor/repair/repair_lines.h"

namespace vorlex {

namespace {

bool Repairing(TRepairMode Mode) {
  return Mode == TRepairMode::Repair;
}

std::string Number(std::int32_t Value) {
  return std::to_string(Value);
}

}  // namespace

// Goes at the very end, so the verify line is the start of the repair line and one search text
// finds both.
std::string FixedEnding(TRepairMode Mode) {
  return Repairing(Mode) ? ", error fixed" : "";
}

// PhysicalNo is the record's place in the data file. The ID may be one the pass has just given it,
// in a verify too, where it is not written to disk.
std::string RecordText(std::int32_t PhysicalNo, std::int32_t RecordID) {
  return "physical record # " + Number(PhysicalNo) + " (logical record ID of " + Number(RecordID) +
         ")";
}

std::string StartLine(TRepairMode Mode, const std::string& TableName, const std::string& When) {
  return (Repairing(Mode) ? "Repair of table " : "Verification of table ") + TableName + " " +
         "started at " + When;
}

std::string CompletedLine(TRepairMode Mode, const std::string& TableName, const std::string& When) {
  return (Repairing(Mode) ? "Repair of table " : "Verification of table ") + TableName + " " +
         "completed at " + When;
}

std::string TextParamsLine(TRepairMode Mode) {
  return "Invalid or corrupt text indexing parameters in index" + FixedEnding(Mode);
}

// RecordID is the ID as found, 0 or a duplicate, since the line is logged before a new one is
// assigned.
std::string InvalidRecordIDLine(TRepairMode Mode, std::int32_t RecordID, std::int32_t PhysicalNo) {
  return "Record ID " + Number(RecordID) + " for physical record # " + Number(PhysicalNo) +
         " is invalid" + FixedEnding(Mode);
}

std::string UnrecoveredBlobLine(const std::string& FieldName, std::int32_t PhysicalNo,
                                std::int32_t RecordID) {
  return "Could not recover BLOB data for field " + FieldName + " in " +
         RecordText(PhysicalNo, RecordID);
}

std::string InvalidBlobOffsetLine(TRepairMode Mode, std::int32_t PhysicalNo,
                                  std::int32_t RecordID) {
  return "Invalid BLOB offset into BLOB file for " + RecordText(PhysicalNo, RecordID) +
         FixedEnding(Mode);
}

std::string ChecksumLine(TRepairMode Mode, std::int32_t PhysicalNo, std::int32_t RecordID) {
  return "Checksum for " + RecordText(PhysicalNo, RecordID) + " is invalid and " +
         "the data is most likely corrupted" + FixedEnding(Mode);
}

// RecordID is 0 when the record failed before its ID was read. A long Message can push the
// record's text beyond the callers' cut.
std::string UnexpectedRecordErrorLine(TRepairMode Mode, const std::string& Message,
                                      std::int32_t PhysicalNo, std::int32_t RecordID) {
  const bool Fixing = Repairing(Mode);
  return "Unexpected error '" + Message + "'" +
         (Fixing ? " during repair for " : " during verification for ") +
         RecordText(PhysicalNo, RecordID) + ", " +
         (Fixing ? "continuing with repair" : "continuing with verification");
}

std::string IndexesInvalidLine(TRepairMode Mode, bool StartingFix) {
  // The first literal is wrapped because two plain character pointers cannot be added. In a verify
  // StartingFix has no effect.
  return std::string("Indexes do not match record data and are invalid") +
         (Repairing(Mode) && StartingFix ? ", starting to fix indexes" : "");
}

// For a record that was live before the repair. Keys are added in physical order, so of two such
// records with the same unique key the lower number stays.
std::string KeyViolationDeletedLine(std::int32_t PhysicalNo, std::int32_t RecordID) {
  return "Error rebuilding index keys for " + RecordText(PhysicalNo, RecordID) + ", " +
         "error fixed but physical record deleted";
}

std::string UndeletedCollisionLine(std::int32_t PhysicalNo, std::int32_t RecordID) {
  return "Undeleted " + RecordText(PhysicalNo, RecordID) +
         " duplicates a unique key of a live record, " + "error fixed but record deleted again";
}

std::string UnexpectedRebuildErrorLine(const std::string& Message, std::int32_t PhysicalNo,
                                       std::int32_t RecordID) {
  return "Unexpected error '" + Message + "'" + " during rebuild of index keys for " +
         RecordText(PhysicalNo, RecordID) + ", " + "continuing with repair";
}

std::string IndexesFixedLine() {
  return "Invalid indexes fixed";
}

// Value is the counter as found, not its replacement: with 5 stored and 9 the highest ID met, the
// line says 5.
std::string NextRecordIDLine(TRepairMode Mode, std::int32_t Value) {
  return "Invalid next available record ID of " + Number(Value) + FixedEnding(Mode);
}

std::string NextAutoIncLine(TRepairMode Mode, std::int32_t Value) {
  return "Invalid next available auto-increment value of " + Number(Value) + FixedEnding(Mode);
}

// Takes the place of RecordCountLine when deleted records are being recovered, where a changed
// count is expected.
std::string RecordCountAdjustedLine() {
  return "Record count adjusted to reflect undeleted records";
}

std::string RecordCountLine(TRepairMode Mode, std::int32_t Value) {
  return "Invalid total record count of " + Number(Value) + FixedEnding(Mode);
}

// A full line reads "BLOB size mismatch in BLOB file for physical record # 12 (logical record ID
// of 40), error fixed".
std::string BlobFaultLine(TRepairMode Mode, TBlobFault Fault, std::int32_t PhysicalNo,
                          std::int32_t RecordID) {
  const char* Text = "";
  switch (Fault) {
    case TBlobFault::ForeignFirstBlock:
      Text = "Invalid BLOB offset in BLOB file for ";
      break;
    case TBlobFault::SizeMismatch:
      Text = "BLOB size mismatch in BLOB file for ";
      break;
    case TBlobFault::BlockSize:
      Text = "Invalid block size in BLOB file for ";
      break;
    // Covers a link outside the file and also one to a block with a foreign signature.
    case TBlobFault::BadPointer:
      Text = "Invalid intra-block pointer in BLOB file for ";
      break;
    case TBlobFault::Recursive:
      Text = "Recursive intra-block pointer in BLOB file for ";
      break;
  }
  // RecordText returns a std::string, which makes this a string concatenation although Text is a
  // plain pointer.
  return Text + RecordText(PhysicalNo, RecordID) + FixedEnding(Mode);
}

std::string HeadersPhase(TRepairMode Mode) {
  return Repairing(Mode) ? "Repairing headers" : "Verifying headers";
}

std::string RecordsPhase(TRepairMode Mode) {
  return Repairing(Mode) ? "Repairing record, index, and BLOB data"
                         : "Verifying record, index, and BLOB data";
}

std::string IndexPagesPhase(TRepairMode Mode) {
  return Repairing(Mode) ? "Repairing index data" : "Verifying index data";
}

// Forced means the rebuild was asked for or follows from recovering deleted records, not that the
// indexes were found wrong.
std::string RebuildPhase(bool Forced) {
  return Forced ? "Rebuilding indexes" : "Repairing indexes";
}

}  // namespace vorlex
