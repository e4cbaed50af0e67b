#include "engine/cursor/filters/own_table_functions.h"

#include <string>

#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

namespace {

// A table name as a table-function argument or a cursor gives it: blanks,
// directory and data-file extension removed.
std::string BareTableName(const std::string& Name) {
  return TrimBlanks(
      StripFilePathAndExtension(TrimBlanks(Name), DataEngine().FileSettings().TableDataExtension));
}

}  // namespace

void BindOwnTableFunctions(TExpToken* Root, const TCursorIdentity& Cursor) {
  if (Root == nullptr) return;
  if ((Root->TokenOperator == eoLASTAUTOINC || Root->TokenOperator == eoIDENTCURRENT) &&
      Root->SourceTable == nullptr && !Root->Arguments.empty() && Root->Arguments[0] != nullptr) {
    const TExpToken& Name = *Root->Arguments[0];
    if (!Name.ValueIsNull && Name.ValueData != nullptr &&
        OSCompareFileNames(BareTableName(Name.ValueData), BareTableName(Cursor.GetTableName())) ==
            0)
      Root->SourceTable = Cursor.GetOwner();
  }
  // Functions and extended predicates hold their operands as arguments,
  // the other nodes as their two links.
  if (Root->TokenType == etEXTBINARY || Root->TokenType == etFUNC) {
    for (TExpToken* Argument : Root->Arguments) BindOwnTableFunctions(Argument, Cursor);
  } else {
    BindOwnTableFunctions(Root->LeftToken, Cursor);
    BindOwnTableFunctions(Root->RightToken, Cursor);
  }
}

}  // namespace vorlex
