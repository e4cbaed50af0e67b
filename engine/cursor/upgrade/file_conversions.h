// The conversion of each table file of an older version into a new file of
// the current version, written into a temporary file; the old file is only
// read. Each logs its lines and reports its progress through the context's
// cursor. Internal to the upgrade piece.
#pragma once

#include "engine/cursor/upgrade/upgrade_context.h"

namespace vorlex {

class TUpgradeFile;

// Reads the old field definitions into Context.Fields as new definitions
// (texts converted, reserved names renamed and logged, sizes derived,
// offsets assigned) and sets the new record size. 9477 when the record
// grows too big, 8961 when an old definition places a field outside the
// old record.
void ConvertFieldDefinitions(TUpgradeContext& Context, TUpgradeFile& Old);
// Writes the new data file: the header, the definitions and every old
// record slot (deleted ones included) in the new layout with its hash.
void ConvertDataFile(TUpgradeContext& Context, TUpgradeFile& Old, TUpgradeFile& Temp);
// Writes the new index file: header and definitions, and for version 5 the
// full-text data pages in chain order. 8965 for a page chain that loops or
// leaves the file.
void ConvertIndexFile(TUpgradeContext& Context, TUpgradeFile& Old, TUpgradeFile& Temp);
// Writes the new BLOB file: header and every block, widened to the new
// block size with its chain values as block numbers.
void ConvertBlobFile(TUpgradeContext& Context, TUpgradeFile& Old, TUpgradeFile& Temp);

}  // namespace vorlex
