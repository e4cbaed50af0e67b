// The checks an index file's header and definitions must pass when its table
// is opened, and the repair that reports or mends each fault with one log
// line. Both work on the header and definitions in memory and on what the
// data file says of the table (page size, fields).
#pragma once

#include <cstdint>

#include "engine/storage/datafile/data_header_check.h"
#include "engine/storage/indexfile/index_catalog.h"
#include "engine/storage/indexfile/index_key_fields.h"

namespace vorlex {

// 0 when the header and the definitions are sound, else 8961.
std::uint16_t CheckIndexHeader(const TIndexCatalog& Catalog, const TIndexTableInfo& Table);

// Reports (ReportOnly) or repairs every fault, one line each through Log;
// true when nothing was wrong. A repair changes the definitions in place,
// removes the indexes whose key size cannot be mended, sets the version to 6
// and marks header and definitions modified for the caller to write. Page
// pointers are only reported; rebuilding the pages is the table repair's.
bool RepairIndexHeader(TIndexCatalog& Catalog, const TIndexTableInfo& Table, bool ReportOnly,
                       const TRepairLogFunction& Log);

}  // namespace vorlex
