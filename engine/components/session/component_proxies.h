// The component objects that the engine component's events hand to their
// handlers for the engine objects a callback concerns: the session and
// database components and the record object. An engine session started by a
// session component is shown through that component; any other (a server's
// client session, one made by the engine itself) gets a proxy session
// component made on first use and kept by the engine session, which frees it
// with itself. Database components are found or made the same way within
// the session component, and the record object is kept by the cursor until
// it closes.
#pragma once

namespace vorlex {

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TVORLEXDatabase;
class TVORLEXRecord;
class TVORLEXSession;

// The session component showing Session.
TVORLEXSession& SessionComponentOf(TDataSession& Session);
// The database component of Session's components showing Directory.
TVORLEXDatabase& DatabaseComponentOf(TVORLEXSession& Session, TDataDirectory& Directory);
// The record object Cursor keeps for its triggers and write errors.
TVORLEXRecord& TriggerRecordOf(TDataCursor& Cursor);
// The record object when Cursor has made one, else null.
TVORLEXRecord* KeptTriggerRecordOf(TDataCursor& Cursor);

}  // namespace vorlex
