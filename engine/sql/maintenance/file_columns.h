// The columns EXPORT and IMPORT TABLE transfer: copies of the table's field
// definitions, made for one execution and freed when it ends, however it
// ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

class TDataCursor;
class TDataQuery;

class TFileColumns {
 public:
  // With a COLUMNS list: a copy of each named field's definition in list
  // order (an unknown name raises the cursor's invalid-field error, 9985).
  // Without one: a copy of every field in field order, their names
  // becoming the query's column list for the length of the execution.
  // Cursor is open.
  TFileColumns(TDataQuery& Query, TDataCursor& Cursor);
  // Frees the copies, and the column list when it was made here.
  ~TFileColumns();
  TFileColumns(const TFileColumns&) = delete;
  TFileColumns& operator=(const TFileColumns&) = delete;

  std::uint16_t Count() const { return static_cast<std::uint16_t>(Pointers.size()); }
  TFieldDefinition* const* Definitions() const { return Pointers.data(); }

 private:
  TDataQuery& Query;
  bool MadeList = false;
  std::vector<std::unique_ptr<TFieldDefinition>> Copies;
  std::vector<TFieldDefinition*> Pointers;
};

}  // namespace vorlex
