// What UPDATE and DELETE share: setting up the reading of the rows to change
// (WHERE filters in both passes around the join optimisation, the plan
// section of the scan expression) and the row loop itself with its
// progress, transaction and change detection, each statement giving its own
// step for one row (which tests the row against the query's TRowConditions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vorlex {

class TDataQuery;
class TSourceTable;

void StartChangedRowReading(TDataQuery& Query);
// The physical record number of the master's current record.
std::int32_t MasterRecordNumber(const TSourceTable& Master);

// What a statement's step did with the joined row the loop stands on.
enum class TChangedRowStep {
  Skipped,  // nothing changed; reading goes on with the next joined row
  Changed,  // the master's record was rewritten; the next joined row follows
  // The master's record was removed and the reading repositioned by the
  // step: the loop reads the current joined row again.
  Removed,
};

// Reads every joined row of the prepared query from the first on, gives
// each to Step with the master's physical record number, and counts the
// rows Step changed into the statement's transaction; a step that throws
// ends the loop (the transaction and the change detection unwind). The
// change of records read is the progress. False when the progress callback
// aborted the statement.
bool RunChangedRowLoop(TDataQuery& Query, TSourceTable& Master,
                       const std::function<TChangedRowStep(std::int32_t Number)>& Step);

// Whether the joined rows a statement reads may show it records it has
// already changed: a joined table may be the changed one, and so may the
// table of a sub-query read as the rows are tested.
bool ReadingMayShowChanges(TDataQuery& Query);

// The same frame for a statement that finds its records before it changes
// any, so that no change meets the reading: a record that its change moves
// within the reading (a key moving forward, back, out of or within the
// range read, or out of a filter's set) is neither passed over nor met
// again, and every row read shows the tables as they stood when the
// statement began. The master's cursor is in physical order. Every joined
// row is read first: Find is given each whose master record was not found
// before (each master record is changed once, for the first joined row
// that reaches it) and answers whether it is one to change; it may keep
// what the change will need of the row. Then Change is given the found
// records in the order found, with their physical record numbers and their
// places among the found (from 0), and answers whether it changed the
// record; those count into the transaction. The progress is the reading's:
// an abort stops the reading, and the records found until then are changed.
bool RunFoundRowLoop(TDataQuery& Query, TSourceTable& Master,
                     const std::function<bool(std::int32_t Number)>& Find,
                     const std::function<bool(std::int32_t Number, std::size_t Place)>& Change);
// Puts the master's cursor on the found record numbered Number and reads
// it into the master's current record; false when it is no longer there.
bool StandOnFoundRecord(TSourceTable& Master, std::int32_t Number);

}  // namespace vorlex
