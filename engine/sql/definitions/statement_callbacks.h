// Connects a table cursor's maintenance callbacks to the statement that runs
// the query, so that progress, stepped progress, log lines and data-loss
// questions of a table operation reach the statement's own callbacks. The
// cursor forgets them when it closes.
#pragma once

namespace vorlex {

class TDataCursor;
class TDataQuery;

// Progress in percent.
void RelayProgress(TDataCursor& Cursor, TDataQuery& Query);
// Stepped progress (step text and percent) and log lines.
void RelaySteppedProgressAndLog(TDataCursor& Cursor, TDataQuery& Query);
// Data-loss questions, relayed only when the statement has a callback for
// them, which gets the answers as the cursor starts them (Continue true).
// Without one the cursor's own rule answers: a value the statement drops or
// cannot convert goes, a record that cannot be kept stops the operation.
void RelayDataLost(TDataCursor& Cursor, TDataQuery& Query);

}  // namespace vorlex
