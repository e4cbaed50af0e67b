// The checks a data file's header and field definitions must pass when a table
// is opened, and the repair that reports or mends each fault with one log line.
// Both work on the header and definitions in memory and on the file's physical
// size; the data file applies the outcome (truncation, rewriting) to the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

// What the checks need from the rest of the engine.
struct TDataHeaderCheckHooks {
  // The operating system knows this (non-zero) locale.
  bool (*LocaleKnown)(std::int32_t LocaleID) = nullptr;
  // Text is acceptable as a default, minimum or maximum of a field of this type.
  bool (*VerifyValue)(const std::string& Text, std::uint16_t DataType) = nullptr;
};

// Runs the open-time checks. PhysicalSizes and PhysicalDecimals of the
// definitions are recomputed on the way. Returns 0, 15878 for an unknown
// locale or 8961 for any other fault.
std::uint16_t CheckDataHeader(TDataHeader& Header, std::vector<TFieldDefinition>& Definitions,
                              std::int64_t PhysicalSize, const TDataHeaderCheckHooks& Hooks);

struct TDataHeaderRepairResult {
  bool Clean = true;             // nothing was wrong
  std::int64_t TruncateTo = -1;  // the file must be cut to this size (repair only), else -1
};

using TRepairLogFunction = std::function<void(const std::string& Line)>;

// Reports (ReportOnly) or repairs every fault, one log line each. A repair
// changes Header and Definitions in place and finally sets the version to 6
// and the free chain head to 0 (the caller rebuilds the chain); the caller
// then writes header and definitions and cuts the file to TruncateTo.
TDataHeaderRepairResult RepairDataHeader(TDataHeader& Header,
                                         std::vector<TFieldDefinition>& Definitions,
                                         std::int64_t PhysicalSize, bool ReportOnly,
                                         const TRepairLogFunction& Log,
                                         const TDataHeaderCheckHooks& Hooks);

}  // namespace vorlex
