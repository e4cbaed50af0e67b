// The key image of a record in the current index: per key field a
// has-value byte and the field's order-preserving image, then (unless the
// index is unique) the record ID, so that equal field values still order
// by record.
#include <cstring>

#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/foundation/types/index_keys.h"

namespace vorlex {

void TCursorNavigation::GetKeyValues(const std::uint8_t* Record, char* Key) const {
  const std::uint16_t Length = Tree.GetKeyLength();
  if (Length == 0) return;
  std::memset(Key, 0, Length);
  int At = 0;
  for (const TKeyFieldInfo& Field : Tree.GetKeyFields()) {
    // A key longer than its definition allows is a damaged definition; the
    // image never reaches past KeyLength.
    if (At + 1 + Field.IndexedSize > Length) Identity.RaiseIndexCorrupt();
    // The record ID and hash have no has-value byte: they always have one.
    const bool System = Field.FieldPosition < 0;
    const std::uint8_t* Source = Record + Field.Offset + (System ? 0 : 1);
    const bool HasValue = System || Record[Field.Offset] != 0;
    Key[At] = HasValue ? 1 : 0;
    if (HasValue)
      PrepareDataForIndex(Field.DataType, Field.PhysicalSize, reinterpret_cast<const char*>(Source),
                          Key + At, Tree.GetCaseInsensitive(), Tree.GetLocaleID());
    At += 1 + Field.IndexedSize;
  }
  if (!Tree.GetUniqueIndex() && At + 4 <= Length)
    FlipIntegerBits(TCursorRecords::GetRecordID(Record), Key + At);
}

}  // namespace vorlex
