#include "engine/sql/execution/integer_result_key.h"

#include <algorithm>

#include "engine/cursor/btree/index_tree.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

constexpr int IntegerBytes = 4;

}  // namespace

TIntegerResultKey::TIntegerResultKey(const TIndexTree& Tree) {
  // A key that is not unique carries the record ID after its fields; those
  // are left to the general building.
  if (!Tree.GetUniqueIndex()) return;
  int Length = 0;
  for (const TKeyFieldInfo& Field : Tree.GetKeyFields()) {
    if (Field.DataType != VORLEX_TYPE_INT32 || Field.PhysicalSize != IntegerBytes ||
        Field.IndexedSize != IntegerBytes) {
      return;
    }
    const bool System = Field.FieldPosition < 0;
    FParts.push_back({Field.Offset, System});
    // A table field's value follows its has-value byte.
    FReach = std::max<std::size_t>(FReach, Field.Offset + (System ? 0 : 1) + IntegerBytes);
    Length += 1 + IntegerBytes;
  }
  FFits = !FParts.empty() && Length == Tree.GetKeyLength();
}

}  // namespace vorlex
