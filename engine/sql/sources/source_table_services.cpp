/*
 * Answers the evaluator's questions about a node's table when that table is a source table: the
 * name comes from the table itself, the rest from the earlier services, which are given the
 * table's cursor in its place. The handlers that take a source pointer ask LiveSourceTable what it
 * is; on null the pointer goes on to Fallback as it came. InstallSourceTableServices puts the
 * handlers in place and stores the earlier services in Previous, which Fallback reads.
 */
#include "engine/sql/sources/source_table_services.h"

#include <mutex>

#include "engine/cursor/core/cursor_table_services.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/subquery/sub_select_filter.h"

namespace vorlex {

namespace {

// Written only inside the call_once below. A second install would store these same services here,
// and Fallback would lead back to the handlers that call it.
const TEvaluatorTableServices* Previous = nullptr;

// Where objects other than source tables go.
const TEvaluatorTableServices& Fallback() {
  return Previous != nullptr ? *Previous : CursorTableServices();
}

// The cursor of a source table, as the fallback services know it.
void* CursorOf(TSourceTable& Table) {
  // The cast to TSafeObject* must come before the change to void*: a void* keeps no type, so it
  // has to be cast back to the same pointer type it was made from.
  return static_cast<TSafeObject*>(Table.GetCursor());
}

// The node's sub-query is the query the SQL parser made for it.
bool SubSelectHasRows(void* SubQuery, TExpToken& Node, void* RecordBuffer, std::intptr_t UserData,
                      pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  if (SubQuery == nullptr) return false;
  return SubSelectHasRows(*static_cast<TDataQuery*>(SubQuery), Node,
                          {RecordBuffer, UserData, FieldCallback, LocaleID});
}

bool TextSearch(void* Source, std::uint16_t FieldNumber, const std::string& FieldName,
                const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                std::int32_t ColumnLength, bool& Found) {
  const auto Function = Fallback().TextSearch;
  if (Function == nullptr) return false;
  if (TSourceTable* Table = LiveSourceTable(Source)) {
    // A source table without a cursor answers false here, so the fallback is never handed the
    // source table itself.
    if (Table->GetCursor() == nullptr) return false;
    Source = CursorOf(*Table);
  }
  return Function(Source, FieldNumber, FieldName, SearchText, SearchLength, ColumnText,
                  ColumnLength, Found);
}

bool TextOccurs(void* Source, std::uint16_t FieldNumber, const std::string& FieldName,
                const char* SearchText, std::int32_t SearchLength, const char* ColumnText,
                std::int32_t ColumnLength, std::int32_t& Count) {
  const auto Function = Fallback().TextOccurs;
  if (Function == nullptr) return false;
  if (TSourceTable* Table = LiveSourceTable(Source)) {
    if (Table->GetCursor() == nullptr) return false;
    Source = CursorOf(*Table);
  }
  return Function(Source, FieldNumber, FieldName, SearchText, SearchLength, ColumnText,
                  ColumnLength, Count);
}

bool GetLastAutoIncID(void* Source, std::int32_t& ID) {
  if (TSourceTable* Table = LiveSourceTable(Source)) {
    if (Table->GetCursor() == nullptr) return false;
    Source = CursorOf(*Table);
  }
  const auto Function = Fallback().GetLastAutoIncID;
  return Function != nullptr && Function(Source, ID);
}

bool ArgumentTableName(void* FunctionSource, const TExpToken& Argument, std::string& Name) {
  if (TSourceTable* Table = LiveSourceTable(FunctionSource)) {
    Name = Table->GetTableName();
    return true;
  }
  const auto Function = Fallback().ArgumentTableName;
  return Function != nullptr && Function(FunctionSource, Argument, Name);
}

}  // namespace

TSourceTable* LiveSourceTable(void* Source) {
  auto* Candidate = static_cast<TSafeObject*>(Source);
  // The registry answers without reading memory it does not know.
  if (!TSafeObject::IsObject(Candidate)) return nullptr;
  // A live object of another class gives null here, which sends it to the fallback.
  return dynamic_cast<TSourceTable*>(Candidate);
}

void InstallSourceTableServices() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    // Static, so the address handed over stays valid after the lambda has returned.
    static const TEvaluatorTableServices Services{.SubSelectHasRows = SubSelectHasRows,
                                                  .TextSearch = TextSearch,
                                                  .TextOccurs = TextOccurs,
                                                  .GetLastAutoIncID = GetLastAutoIncID,
                                                  .ArgumentTableName = ArgumentTableName};
    Previous = SetEvaluatorTableServices(&Services);
  });
}

}  // namespace vorlex
