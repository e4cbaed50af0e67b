// The key fields of an index as the table's data file describes them, and the
// walk over a definition's field list that the definition rules, the header
// check and the repair share: which numbers the list holds, where it breaks
// the rules and how many key bytes its fields take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

class TDataFile;

// One field of the table as a key part.
struct TIndexTableField {
  std::string Name;
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
  int IndexedSize = 0;       // bytes of its key part after the has-value byte
  std::int16_t FieldNo = 0;  // its number; differs from its position while a table is rebuilt
};

// What the index file needs to know of its table.
struct TIndexTableInfo {
  std::int32_t PageSize = 0;
  std::vector<TIndexTableField> Fields;  // position 1 first

  // The field at this position (1 ... the field count), else null.
  const TIndexTableField* Field(std::int16_t Number) const;
  // The first field whose FieldNo equals Number, else null.
  const TIndexTableField* FieldByNumber(std::int16_t Number) const;
  // The name errors report for a key field number.
  std::string FieldName(std::int16_t Number) const;
};

// Reads the page size and the fields from an open data file.
TIndexTableInfo MakeIndexTableInfo(TDataFile& DataFile);

// What a key field must be.
enum class TKeyFieldRule {
  Indexed,   // a field of the table that is not a BLOB, or a system field
  FullText,  // a string or memo field of the table
  Exists,    // any field of the table, or a system field
};

struct TKeyFieldList {
  int Listed = 0;              // numbers before the first 0
  int CountedSize = 0;         // key bytes of the listed fields (has-value bytes included)
  int BadIndex = -1;           // first entry (from 0) that breaks the rules, -1 when none
  std::int16_t BadNumber = 0;  // its number (0 for a gap in the list)
};

// Walks all 128 entries: a 0 ends the list and a 0 followed by a non-zero
// number is a fault at the 0; -1 counts 5 bytes, -2 counts 17, a field its
// indexed size + 1.
TKeyFieldList WalkKeyFields(const TIndexDefinition& Definition, const TIndexTableInfo& Table,
                            TKeyFieldRule Rule);

// Removes entry Index from the field list: the later numbers (and their
// descending flags) move up one place and the last entry becomes 0.
void RemoveKeyField(TIndexDefinition& Definition, int Index);

}  // namespace vorlex
