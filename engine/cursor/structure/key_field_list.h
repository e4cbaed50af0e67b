// The walk over an index definition's key field list that the index rules and
// the page-size choice share: which fields the numbers name, whether they may
// be key fields, and how many key bytes they take.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

// The fields of a list by their FieldNo.
class TFieldsByNumber {
 public:
  explicit TFieldsByNumber(TFieldList Fields);
  // The first field whose FieldNo equals Number (taken as 16-bit unsigned),
  // else null.
  TFieldDefinition* Find(std::int16_t Number) const;

 private:
  std::unordered_map<std::uint16_t, TFieldDefinition*> ByNumber;
};

// What the fields of the list may be.
enum class TKeyList {
  Ordinary,  // no BLOB; -1 is the record ID (5 bytes), -2 the record hash (17)
  FullText,  // strings and memos only
};

// Whether a named field's stored size is derived before it is counted.
enum class TKeyFieldSizes {
  AsGiven,  // the definitions were normalised already
  Derive,   // UpdateFieldSize runs on each named field first
};

struct TKeyFieldSum {
  int Listed = 0;   // numbers before the first 0
  int KeySize = 0;  // has-value bytes included, no record-ID suffix
};

// Walks all 128 entries of the field list: the first 0 ends it, and any
// non-zero number after that 0 is a gap (10023); a number naming no field
// raises 10023 with the number in decimal as field context; a field the list
// kind does not allow raises 12292 with the field's name. IndexName is the
// index context of these errors. A field counts its indexed size plus its
// has-value byte.
TKeyFieldSum SumKeyFields(const TTableErrorNames& Names, const std::string& IndexName,
                          const TIndexDefinition& Definition, const TFieldsByNumber& Fields,
                          TKeyList Kind, TKeyFieldSizes Sizes);

// Turns a primary index definition without fields into the automatic primary
// index over the record ID (key size 5, one field, no options); the name,
// the uniqueness and the run-time marks are left alone.
void MakeAutomaticPrimaryIndex(TIndexDefinition& Definition);

}  // namespace vorlex
