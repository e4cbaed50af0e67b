// TTableAlter: giving an existing table a new structure with the least
// work the change needs. Settings stored data does not depend on
// (descriptions, names, user versions) are rewritten in place; changed
// indexes or full-text parameters are rebuilt from the records with the
// index file saved aside; any other change rebuilds the whole table into a
// temporary table, each record's fields mapped by field number and
// converted to their new types, and swaps it in (see table_swap.h). What
// cannot be carried over is asked about (see data_loss.h); a stopped alter
// leaves every file of the table as it was. It keeps no state of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/alter/alter_request.h"
#include "engine/cursor/alter/data_loss.h"
#include "engine/cursor/structure/structure_errors.h"
#include "engine/foundation/locale/locale_string_list.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

class TDataCursor;
class TDataDirectory;

class TTableAlter {
 public:
  explicit TTableAlter(TDataCursor& ACursor) : Cursor(ACursor) {}
  TTableAlter(const TTableAlter&) = delete;
  TTableAlter& operator=(const TTableAlter&) = delete;

  // Needs a closed, exclusive, writable cursor (an open transaction is
  // committed first). Fields are FieldCount new definitions whose FieldNo
  // names the existing field each comes from (a number no field has: a new
  // field, filled with its default; an existing field no definition names
  // is dropped). Indexes: slots 0..IndexCount and 31, key fields given by
  // the new fields' FieldNo values. Structure errors are raised before
  // anything is touched; the definitions are normalised in place. Losses
  // are asked about, not raised (see data_loss.h); a failure outside them
  // is raised with the table as it was, unless the final swap had begun.
  // The cursor is closed again afterwards. On a remote cursor the server
  // alters the table, asking back through the cursor's progress and
  // data-lost callbacks when they are set. A table whose files may not be
  // replaced (TDataDirectory::TableWritable) raises 11013 before anything.
  void AlterTable(TAlterTableRequest Request, std::uint16_t FieldCount,
                  TFieldDefinition* const* Fields, std::uint8_t IndexCount, TIndexSlots Indexes);

 private:
  // The alter being run: the request, the new definitions and the
  // full-text parameters of the result.
  struct TAlterWork {
    TAlterTableRequest& Request;
    std::uint16_t FieldCount;
    TFieldDefinition* const* Fields;
    std::uint8_t IndexCount;
    TIndexSlots Indexes;
    TDataDirectory& WorkDatabase;
    TLocaleStringList StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
    TDataLossQuestions& Questions;
  };

  bool TableMustBeRebuilt(const TAlterWork& Work);
  bool IndexesMustBeRebuilt(const TAlterWork& Work);
  bool TextParamsChanged(const TAlterWork& Work);
  // The open table's definitions and header set to the new ones (the
  // field and index definitions keep the table's own numbering).
  void UpdateInPlace(const TAlterWork& Work);
  void RebuildTable(TAlterWork& Work);
  void RebuildIndexes(TAlterWork& Work);

  TDataCursor& Cursor;
};

}  // namespace vorlex
