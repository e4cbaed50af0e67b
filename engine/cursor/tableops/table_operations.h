// The whole-table operations of a cursor, in one place for the layers above
// (the dataset components, SQL, the server and the application). Each is a
// class built on the cursor it works on, kept out of the cursor itself:
//   - TTableMaintenance: create, empty, rename and delete a table, its
//     headers (engine/cursor/maintenance);
//   - TTableRepair: verify and repair (engine/cursor/repair);
//   - TTableCopy: optimise and copy (engine/cursor/copy);
//   - TTableAlter: alter (engine/cursor/alter);
//   - TTableUpgrade: upgrade from an older file format (engine/cursor/upgrade);
//   - TIndexManagement: adding and deleting indexes, their statistics
//     (engine/cursor/indexbuild);
//   - TTableStreams: table streams (engine/cursor/streams);
//   - TTextImportExport: text import and export (engine/cursor/textio);
//   - TCachedUpdates: making, filling and applying a cache of updates
//     (engine/cursor/cachedupdates).
// For example: TTableAlter(Cursor).AlterTable(Request, FieldCount, Fields,
// IndexCount, Indexes).
#pragma once

#include "engine/cursor/alter/table_alter.h"
#include "engine/cursor/cachedupdates/cached_updates.h"
#include "engine/cursor/copy/table_copy.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/repair/table_repair.h"
#include "engine/cursor/streams/table_streams.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/cursor/upgrade/expression_to_ansi.h"
#include "engine/cursor/upgrade/table_upgrade.h"
