// The rules every field definition of a new or changed table structure, or of
// a field list installed on a cursor, must pass. They also bring the accepted
// definitions into their one canonical form: trimmed names, the declared size
// only where a type has one, derived stored sizes and scales, and the offsets
// of the fields in the record.
#pragma once

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

// Whether the fields get their offsets in the stored record.
enum class TFieldOffsets {
  Set,   // each stored field's Offset becomes its place in the record
  Keep,  // offsets stay as given (a field list that is not a table's own)
};

// Whether calculated fields may appear.
enum class TCalculatedFields {
  Refuse,  // table structures: creation and restructure
  Allow,   // field lists installed on a cursor
};

// Walks the fields in order with a running offset that starts after the
// 25-byte record header. Per field: the name is trimmed, cut to 60
// characters and written back; then, raising the first failure with the
// field's name as field context:
// - 10038 for an empty name, "RecordID" or "RecordHash" (any case), a name
//   that does not begin with a letter, or one equal (ignoring case) to the
//   trimmed name of another field of the list;
// - 10000 for a FieldNo another field has too (0xFFFF and 0xFFFE may repeat)
//   or a DataType of 0;
// - 10000 for a string, bytes or variable-bytes Size outside 1 to 512 (1 to
//   256 for a wide string); other types get Size 0;
// - 10006 for a default, minimum or maximum text the type does not accept;
// - 10000 for compression on anything but a BLOB or outside 1 to 9, and for a
//   calculated field unless Calculated allows it.
// Decimals become 0 except on BCD fields, then the stored size and scale are
// derived. Every stored (not calculated) field moves the running offset by
// its stored size plus its null-flag byte; with Offsets Set, an offset that
// reaches 65535 raises 9477 (the record is too big). Fields normalised before a
// failure keep their changes.
void VerifyFieldInformation(const TTableErrorNames& Names, TFieldOffsets Offsets, TFieldList Fields,
                            TCalculatedFields Calculated);

}  // namespace vorlex
