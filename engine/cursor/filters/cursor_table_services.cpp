#include "engine/cursor/filters/cursor_table_services.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/evaluator_text_services.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

namespace {

// The live cursor behind a node's table pointer; null for anything else.
TDataCursor* LiveCursor(void* Source) {
  auto* Candidate = static_cast<TDataCursor*>(Source);
  // The registry answers without reading memory it does not know.
  if (!TSafeObject::IsObject(static_cast<TSafeObject*>(Candidate))) return nullptr;
  return dynamic_cast<TDataCursor*>(static_cast<TSafeObject*>(Candidate));
}

TEvaluatorTableServices MakeCursorTableServices() {
  TEvaluatorTableServices Services{.GetLastAutoIncID = CursorGetLastAutoIncID,
                                   .ArgumentTableName = CursorArgumentTableName};
  UseCursorTextServices(Services);
  return Services;
}

// A table name as a table-function argument or a cursor gives it: blanks,
// directory and data-file extension removed.
std::string BareTableName(const std::string& Name) {
  return TrimBlanks(
      StripFilePathAndExtension(TrimBlanks(Name), DataEngine().FileSettings().TableDataExtension));
}

}  // namespace

bool CursorGetLastAutoIncID(void* SourceTable, std::int32_t& ID) {
  TDataCursor* Cursor = LiveCursor(SourceTable);
  if (Cursor == nullptr || !Cursor->GetIsOpen()) return false;
  ID = Cursor->Records().GetLastAutoIncID();
  return true;
}

bool CursorArgumentTableName(void* FunctionSource, const TExpToken& Argument, std::string& Name) {
  static_cast<void>(Argument);
  TDataCursor* Cursor = LiveCursor(FunctionSource);
  if (Cursor == nullptr) return false;
  Name = Cursor->GetTableName();
  return true;
}

const TEvaluatorTableServices& CursorTableServices() {
  static const TEvaluatorTableServices Services = MakeCursorTableServices();
  return Services;
}

void UseCursorTableServices() {
  if (EvaluatorTableServices() == nullptr) {
    const TEvaluatorTableServices* Before = SetEvaluatorTableServices(&CursorTableServices());
    // Another thread installed its own meanwhile: that one stays.
    if (Before != nullptr) SetEvaluatorTableServices(Before);
  }
}

void BindOwnTableFunctions(TExpToken* Root, TDataCursor& Cursor) {
  if (Root == nullptr) return;
  if ((Root->TokenOperator == eoLASTAUTOINC || Root->TokenOperator == eoIDENTCURRENT) &&
      Root->SourceTable == nullptr && !Root->Arguments.empty() && Root->Arguments[0] != nullptr) {
    const TExpToken& Name = *Root->Arguments[0];
    if (!Name.ValueIsNull && Name.ValueData != nullptr &&
        OSCompareFileNames(BareTableName(Name.ValueData), BareTableName(Cursor.GetTableName())) ==
            0)
      Root->SourceTable = &Cursor;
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
