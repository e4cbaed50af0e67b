// INSERT with VALUES and INSERT ... SELECT.
#include <cstring>
#include <vector>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/field_node_value.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/change_progress.h"
#include "engine/sql/changes/change_transaction.h"
#include "engine/sql/changes/scratch_bytes.h"
#include "engine/sql/changes/update_columns.h"
#include "engine/sql/changes/value_storing.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/sources/blob_node_value.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

// The sub-select of an INSERT and its result cursor, found once for the
// rows: the user value of EvaluateSubSelectInsertValue.
struct TInsertSelectResult {
  const TDataQuery* Select = nullptr;
  TDataCursor* Result = nullptr;
};

// The result cursor of the query a value's column node belongs to.
TDataCursor* OwnerResultCursor(const TInsertSelectResult& Known, const TExpToken& Node) {
  const auto* Owner = static_cast<const TDataQuery*>(Node.OwnerQuery);
  if (Owner == nullptr) return nullptr;
  return Owner == Known.Select ? Known.Result : QueryExecution(*Owner).GetResultCursor();
}

// The field callback of the values of an INSERT from a canned sub-select:
// each value is a column node of the sub-select naming its result column,
// read from the result record being inserted (the record buffer). UserData
// is the TInsertSelectResult of the statement.
bool EvaluateSubSelectInsertValue(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node) {
  TDataCursor* Cursor =
      OwnerResultCursor(*reinterpret_cast<const TInsertSelectResult*>(UserData), Node);
  auto* Record = static_cast<std::uint8_t*>(RecordBuffer);
  const TFieldDefinition* Definition = Cursor != nullptr && Record != nullptr
                                           ? Cursor->GetPhysicalFieldDefinition(Node.FieldNumber)
                                           : nullptr;
  if (Definition == nullptr) {
    EnsureNodeRoom(Node, 1);
    Node.ValueData[0] = '\0';
    Node.ValueIsNull = true;
    return true;
  }
  if (Definition->DataType == VORLEX_TYPE_BLOB) {
    Node.ValueIsNull = Record[Definition->Offset] == 0;
    ReadBlobIntoNode(*Cursor, *Definition, Record, Node);
  } else {
    CopyStoredFieldValue(*Definition, Record + Definition->Offset, Node);
  }
  return true;
}

// Appends Record after storing the values into it; a failed append gives
// back the BLOBs the values opened on it. The target's cursor is only
// appended to: an INSERT never reads the table through it, and every
// execution that reads its source tables refreshes them first, so the
// cursor's range, filters and position need not follow each new record.
// Compiled into each caller: a prepared INSERT runs it once per row, and
// its own frame cost more than its steps.
[[gnu::always_inline]] inline void AppendValues(TDataQuery& Query, TDataCursor& Target,
                                                std::uint8_t* Record, const TValueSource& Source) {
  Target.InitRecord(Record);
  try {
    StoreUpdateValues(Query, Target, Record, TStoreMode::Insert, Source);
    Target.AppendRecord(Record, {.Reposition = false});
  } catch (...) {
    ReleaseStoredBlobs(Target);
    throw;
  }
}

// An append checks the unique indexes and adds a key to every index in
// slot order, then puts the cursor back on the index it stood on. The
// target's cursor is only appended to, so it stands on the last index the
// append visits: putting it back is then no switch at all, and a table of
// one index is appended to without any (each switch takes the index's key
// description afresh).
void StandOnLastIndex(TDataCursor& Target) {
  const std::uint8_t Last = Target.GetIndexCount();
  if (Target.GetIndexPos() != Last) Target.InternalSetIndexPos(Last);
}

}  // namespace

bool ExecuteInsertQuery(TDataQuery& Query, const TPreparedQuery& Prepared,
                        TQueryExecution& Execution) {
  Execution.SetRowsAffected(0);
  TDataCursor& Target = *Prepared.GetChangeTarget()->GetCursor();
  StandOnLastIndex(Target);
  // On the stack for all but the widest records: one row per execution.
  // Left uncleared here: the record's initialisation clears it whole.
  TScratchBytes<4096> Record(Target.GetRecordSize(), 0);
  // Values a prepared statement left in its parameter block are read there.
  AppendValues(Query, Target, Record.Bytes(),
               {.ValuesInBlock = Query.GetStatement()->GetValuesInBlock()});
  Execution.SetRowsAffected(1);
  return true;
}

bool ExecuteSubSelectInsertQuery(TDataQuery& Query) {
  TDataQuery& Select = *GetInsertSubSelect(Query);
  TDataCursor& Target = *PreparedQuery(Query).GetChangeTarget()->GetCursor();
  // The query ran its sub-select first, into the result read here.
  TDataCursor& Result = *QueryExecution(Select).GetResultCursor();
  const TInsertSelectResult Known{&Select, &Result};
  // A live sub-select's values read its driver's current record by
  // physical field number; a canned one's read the result record.
  const bool Live = PreparedQuery(Select).Select().LiveResult;
  std::vector<std::uint8_t> ResultRecord;
  std::uint8_t* Read = nullptr;
  TValueSource Source;
  if (Live) {
    TSourceTable& Driver = *PreparedQuery(Select).GetDriver();
    Driver.InitializeCurRecordBuffer();
    Read = Driver.GetCurRecordBuffer();
  } else {
    ResultRecord.resize(Result.GetRecordSize());
    Read = ResultRecord.data();
    Source = {.RecordBuffer = Read,
              .FieldCallback = EvaluateSubSelectInsertValue,
              .UserData = reinterpret_cast<std::intptr_t>(&Known)};
  }
  std::vector<std::uint8_t> Record(Target.GetRecordSize());
  TChangeProgress Progress(Query, Result.GetRecordCount());
  TChangeTransaction Transaction(Query, Target);
  Result.SetToBegin();
  while (!Progress.Aborted() && Result.GetNextRecord(Read) == 0) {
    Progress.Step();
    if (TCursorRecords::GetRecordStatus(Read) != 0) continue;
    AppendValues(Query, Target, Record.data(), Source);
    Transaction.RowChanged();
  }
  Progress.Finish();
  Transaction.Finish(Progress.Aborted());
  return !Progress.Aborted();
}

}  // namespace vorlex
