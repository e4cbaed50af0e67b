// Putting an upgraded table in the place of the older one it was converted
// from, with the same care as any rebuilt table (see table_swap.h): the old
// files are kept under the upgrade extensions (".dup", ".iup", ".bup"; older
// ones there are replaced) rather than the backup extensions.
#pragma once

#include <string>

#include "engine/cursor/copy/table_swap.h"

namespace vorlex {

class TUpgradedTableSwap : public TRebuiltTableSwap {
 public:
  // NewTableName is the converted table in NewDatabase (none: named after
  // the swap), made after this and closed like the table it replaces before
  // SwapIn.
  TUpgradedTableSwap(TDataDirectory& Database, const std::string& TableName,
                     TDataDirectory& NewDatabase, const std::string& NewTableName);
};

}  // namespace vorlex
