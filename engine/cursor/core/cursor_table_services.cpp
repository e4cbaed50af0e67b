#include "engine/cursor/core/cursor_table_services.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/evaluator_text_services.h"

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

}  // namespace vorlex
