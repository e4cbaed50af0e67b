#include "engine/storage/table/table_lock_holds.h"

#include "engine/storage/table/data_table.h"

namespace vorlex {

TReadEnd::~TReadEnd() {
  try {
    Table.ReadUnlockTable();
  } catch (...) {
    // The read's own outcome is the one to report.
  }
}

}  // namespace vorlex
