// The log lines of verify and repair. Their wording is what callers and
// users read and search for: keep it as it stands.
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor/repair/repair_options.h"

namespace vorlex {

// Log lines are cut to this many characters.
inline constexpr std::size_t MaxLogLineLength = 255;

// ", error fixed" in repair, nothing in verify.
std::string FixedEnding(TRepairMode Mode);
// "physical record # N (logical record ID of ID)".
std::string RecordText(std::int32_t PhysicalNo, std::int32_t RecordID);

std::string StartLine(TRepairMode Mode, const std::string& TableName, const std::string& When);
std::string CompletedLine(TRepairMode Mode, const std::string& TableName, const std::string& When);
std::string TextParamsLine(TRepairMode Mode);
std::string InvalidRecordIDLine(TRepairMode Mode, std::int32_t RecordID, std::int32_t PhysicalNo);
std::string UnrecoveredBlobLine(const std::string& FieldName, std::int32_t PhysicalNo,
                                std::int32_t RecordID);
std::string InvalidBlobOffsetLine(TRepairMode Mode, std::int32_t PhysicalNo, std::int32_t RecordID);
std::string ChecksumLine(TRepairMode Mode, std::int32_t PhysicalNo, std::int32_t RecordID);
std::string UnexpectedRecordErrorLine(TRepairMode Mode, const std::string& Message,
                                      std::int32_t PhysicalNo, std::int32_t RecordID);
std::string IndexesInvalidLine(TRepairMode Mode, bool StartingFix);
std::string KeyViolationDeletedLine(std::int32_t PhysicalNo, std::int32_t RecordID);
// A record undeleted by this repair that collides with a live record's
// unique key: it goes back to deleted.
std::string UndeletedCollisionLine(std::int32_t PhysicalNo, std::int32_t RecordID);
std::string UnexpectedRebuildErrorLine(const std::string& Message, std::int32_t PhysicalNo,
                                       std::int32_t RecordID);
std::string IndexesFixedLine();
std::string NextRecordIDLine(TRepairMode Mode, std::int32_t Value);
std::string NextAutoIncLine(TRepairMode Mode, std::int32_t Value);
std::string RecordCountAdjustedLine();
std::string RecordCountLine(TRepairMode Mode, std::int32_t Value);

// The faults of one BLOB chain.
enum class TBlobFault : std::uint8_t {
  ForeignFirstBlock,  // "Invalid BLOB offset in BLOB file ..."
  SizeMismatch,       // "BLOB size mismatch in BLOB file ..."
  BlockSize,          // "Invalid block size in BLOB file ..."
  BadPointer,         // "Invalid intra-block pointer in BLOB file ..."
  Recursive,          // "Recursive intra-block pointer in BLOB file ..."
};
std::string BlobFaultLine(TRepairMode Mode, TBlobFault Fault, std::int32_t PhysicalNo,
                          std::int32_t RecordID);

// The phases of the stepped progress.
std::string HeadersPhase(TRepairMode Mode);
std::string RecordsPhase(TRepairMode Mode);
std::string IndexPagesPhase(TRepairMode Mode);
std::string RebuildPhase(bool Forced);

}  // namespace vorlex
