#include "engine/storage/remote/repeatable_requests.h"

#include <algorithm>
#include <array>

#include "engine/foundation/errors/request_codes.h"

namespace vorlex {

namespace {

// Sorted by code. Each row says why a second run does no harm.
constexpr std::array RepeatableCodes = {
    // Absolute values: sending them twice leaves them as once.
    REQUEST_SESSIONPARAMS,
    // Deletes every in-memory table of the computer: twice is once.
    REQUEST_DELALLMEMTABLES,
    // Reads only.
    REQUEST_GETTABLENAMES,
    // A password is held once however often it is added; deleting one
    // (or all) twice leaves the same list.
    REQUEST_ADDPASSWORD, REQUEST_DELPASSWORD, REQUEST_DELALLPASSWORDS,
    // Cursor moves that fix the position themselves: to an index (with the
    // position carried), the first or last record, a record number, another
    // cursor's record. The second run lands where the first did.
    REQUEST_SETINDEXNAME, REQUEST_SETTOBEGIN, REQUEST_SETTOEND, REQUEST_SETTORECNO,
    REQUEST_SETTOCURSOR,
    // Reads of the carried position, and a copy of it without a lock.
    REQUEST_CLONECURRECORD,
    // A refresh, a bookmark, a find, a locate and a range carry or fix their
    // position; a range set twice is the same range.
    REQUEST_REFRESH, REQUEST_SETTOBOOKMARK, REQUEST_FIND, REQUEST_LOCATE, REQUEST_SETRANGE,
    REQUEST_RESETRANGE,
    // Reads only.
    REQUEST_TABLEEXISTS, REQUEST_TABLESIZE, REQUEST_TEXTINDEXPARAMS,
    // A statement prepared again is prepared as once (the server lets go
    // of the first preparation's result); a statement freed twice is gone.
    REQUEST_PREPARESTMT, REQUEST_FREESTMT,
    // Block reads that fix their start (the first, the last, a record
    // number, a bookmark) and the block refresh, which reads by bookmarks.
    REQUEST_READFIRSTRECORDBLOCK, REQUEST_READLASTRECORDBLOCK, REQUEST_READABSOLUTERECORDBLOCK,
    REQUEST_READBOOKMARKRECORDBLOCK, REQUEST_REFRESHRECORDBLOCK,
    // Not repeatable: REQUEST_OPENDATADIR and REQUEST_CLOSEDATADIR (each
    // run takes or gives back one use of the server's database); the
    // transactions, backups and restores; a statement's creation (each
    // run makes a server statement), execution and saved result (each run
    // changes data or writes a table again); the cursor's creation, open,
    // close and free; the current-record read (it may lock the record);
    // the next and prior reads and block reads (they go on from wherever
    // the server cursor stands); the posts, the cancel, the flushes, the
    // locks and the block writes (they change data or locks); the
    // connection messages, the login, the logout and the ping never go
    // through a repeating exchange.
};

static_assert(std::is_sorted(RepeatableCodes.begin(), RepeatableCodes.end()));

}  // namespace

bool RepeatableRequest(std::uint16_t Code) {
  return std::binary_search(RepeatableCodes.begin(), RepeatableCodes.end(), Code);
}

}  // namespace vorlex
