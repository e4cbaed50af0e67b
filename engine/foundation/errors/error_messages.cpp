/*
 * Turns numeric codes into texts: the message of an engine error, the header put before it, and
 * the constant names of errors and requests. Two constant tables sorted by code hold the data and
 * are read by binary search, and compile-time checks guard the order that the search relies on.
 * For a message, the row's text is walked once and its placeholders are filled from the caller's
 * context in the order of the row's argument list. Nothing is kept between calls, so a result
 * depends only on the arguments.
 */
#include "engine/foundation/errors/error_messages.h"

#include "engine/foundation/errors/error_strings.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace vorlex {

namespace {

// The context value that fills a placeholder of a message text.
enum TFormatArg : std::uint8_t {
  // Must stay 0: slots left out of a row are zero-initialised, so {faTable} means faTable followed
  // by three times faNone.
  faNone = 0,
  faServerAddress,
  faUser,
  faDatabase,
  faTable,
  faField,
  faIndex,
  faMessage,
  faProcedure,
  faEvent,
  faLine,
  faColumn,
  // Like faLine and faColumn a number, written in decimal whether its placeholder is "%s" or "%u".
  faOSError,
  // No placeholder: the message context, when there is one, follows the
  // text after " - ", so that an error raised with its reason (a path and
  // why it cannot be used) says it, while its text stays the table's.
  faDetail
};

// One row of the message table. Args follows the order of the placeholders in Text, so a reworded
// text that swaps them needs its row swapped too: for 9729, {faIndex, faTable} puts the index name
// in the first placeholder and the table name in the second.
struct TErrorMessageEntry {
  std::uint16_t Code;
  const char* Name;  // empty: the constant has no name of its own
  const char* Text;
  // At most four values for each message; 10051 uses all of them. faDetail takes up a slot as
  // well, although it fills no placeholder.
  TFormatArg Args[4];
};

// Every code with a message, in ascending order. Codes 11299-11307 have
// messages but their constants translate to an empty name.
constexpr TErrorMessageEntry ErrorMessages[] = {
    {8705, "VORLEX_BOF", VORLEX_ERRSTR_BOF, {faTable}},
    {8706, "VORLEX_EOF", VORLEX_ERRSTR_EOF, {faTable}},
    {8708, "VORLEX_KEYORRECDELETED", VORLEX_ERRSTR_KEYORRECDELETED, {faTable}},
    {8709, "VORLEX_NOCURRREC", VORLEX_ERRSTR_NOCURRREC, {faTable}},
    {8710, "VORLEX_RECNOTFOUND", VORLEX_ERRSTR_RECNOTFOUND, {faTable}},
    {8711, "VORLEX_ENDOFBLOB", VORLEX_ERRSTR_ENDOFBLOB, {faTable}},
    {8961, "VORLEX_HEADERCORRUPT", VORLEX_ERRSTR_HEADERCORRUPT, {faTable}},
    {8962, "VORLEX_FILECORRUPT", VORLEX_ERRSTR_FILECORRUPT, {faTable}},
    {8963, "VORLEX_MEMOCORRUPT", VORLEX_ERRSTR_MEMOCORRUPT, {faTable}},
    {8965, "VORLEX_INDEXCORRUPT", VORLEX_ERRSTR_INDEXCORRUPT, {faTable}},
    {9217, "VORLEX_READERR", VORLEX_ERRSTR_READERR, {faTable}},
    {9218, "VORLEX_WRITEERR", VORLEX_ERRSTR_WRITEERR, {faTable, faDetail}},
    {9477, "VORLEX_RECTOOBIG", VORLEX_ERRSTR_RECTOOBIG, {faTable}},
    {9479, "VORLEX_TABLEFULL", VORLEX_ERRSTR_TABLEFULL, {faTable}},
    {9480, "VORLEX_DATABASEFULL", VORLEX_ERRSTR_DATABASEFULL, {faDatabase}},
    {9482, "VORLEX_INTERNALLIMIT", VORLEX_ERRSTR_INTERNALLIMIT, {faTable}},
    {9487, "VORLEX_INDEXLIMIT", VORLEX_ERRSTR_INDEXLIMIT, {faTable}},
    {9492, "VORLEX_FLDLIMIT", VORLEX_ERRSTR_FLDLIMIT, {faTable}},
    {9494, "VORLEX_OPENBLOBLIMIT", VORLEX_ERRSTR_OPENBLOBLIMIT, {faTable}},
    {9498, "VORLEX_BLOBLIMIT", VORLEX_ERRSTR_BLOBLIMIT, {faTable}},
    {9729, "VORLEX_KEYVIOL", VORLEX_ERRSTR_KEYVIOL, {faIndex, faTable}},
    {9730, "VORLEX_MINVALERR", VORLEX_ERRSTR_MINVALERR, {faField, faTable}},
    {9731, "VORLEX_MAXVALERR", VORLEX_ERRSTR_MAXVALERR, {faField, faTable}},
    {9732, "VORLEX_REQDERR", VORLEX_ERRSTR_REQDERR, {faField, faTable}},
    {9985, "VORLEX_OUTOFRANGE", VORLEX_ERRSTR_OUTOFRANGE, {faField, faTable}},
    {9993, "VORLEX_PRIMARYKEYREDEFINE", VORLEX_ERRSTR_PRIMARYKEYREDEFINE, {faTable}},
    {9998, "VORLEX_INVALIDBLOBOFFSET", VORLEX_ERRSTR_INVALIDBLOBOFFSET, {faTable}},
    {10000, "VORLEX_INVALIDFLDTYPE", VORLEX_ERRSTR_INVALIDFLDTYPE, {faField, faTable}},
    {10006, "VORLEX_INVALIDVCHKSTRUCT", VORLEX_ERRSTR_INVALIDVCHKSTRUCT, {faField, faTable}},
    {10010, "VORLEX_INDEXNAMEREQUIRED", VORLEX_ERRSTR_INDEXNAMEREQUIRED, {faTable}},
    {10015, "VORLEX_INVALIDPASSWORD", VORLEX_ERRSTR_INVALIDPASSWORD, {faTable}},
    {10022, "VORLEX_INVALIDINDEXNAME", VORLEX_ERRSTR_INVALIDINDEXNAME, {faIndex, faTable}},
    {10023, "VORLEX_INVALIDIDXDESC", VORLEX_ERRSTR_INVALIDIDXDESC, {faField, faIndex, faTable}},
    {10026, "VORLEX_INVALIDKEY", VORLEX_ERRSTR_INVALIDKEY, {faIndex, faTable}},
    {10027, "VORLEX_INDEXEXISTS", VORLEX_ERRSTR_INDEXEXISTS, {faIndex, faTable}},
    {10029, "VORLEX_INVALIDBLOBLEN", VORLEX_ERRSTR_INVALIDBLOBLEN, {faTable}},
    {10030, "VORLEX_INVALIDBLOBHANDLE", VORLEX_ERRSTR_INVALIDBLOBHANDLE, {faTable}},
    {10031, "VORLEX_TABLEOPEN", VORLEX_ERRSTR_TABLEOPEN, {faTable}},
    {10038, "VORLEX_INVALIDFIELDNAME", VORLEX_ERRSTR_INVALIDFIELDNAME, {faField, faTable}},
    {10050, "VORLEX_NOSUCHFILTER", VORLEX_ERRSTR_NOSUCHFILTER, {faTable}},
    {10051,
     "VORLEX_INVALIDFILTER",
     VORLEX_ERRSTR_INVALIDFILTER,
     {faTable, faMessage, faLine, faColumn}},
    {10221, "VORLEX_LOCKREADLOCK", VORLEX_ERRSTR_LOCKREADLOCK, {faDatabase}},
    {10222, "VORLEX_LOCKREADUNLOCK", VORLEX_ERRSTR_LOCKREADUNLOCK, {faDatabase}},
    {10223, "VORLEX_LOCKWRITELOCK", VORLEX_ERRSTR_LOCKWRITELOCK, {faDatabase}},
    {10224, "VORLEX_LOCKWRITEUNLOCK", VORLEX_ERRSTR_LOCKWRITEUNLOCK, {faDatabase}},
    {10225, "VORLEX_READLOCK", VORLEX_ERRSTR_READLOCK, {faTable}},
    {10226, "VORLEX_READUNLOCK", VORLEX_ERRSTR_READUNLOCK, {faTable}},
    {10227, "VORLEX_WRITELOCK", VORLEX_ERRSTR_WRITELOCK, {faTable}},
    {10228, "VORLEX_WRITEUNLOCK", VORLEX_ERRSTR_WRITEUNLOCK, {faTable}},
    {10229, "VORLEX_TRANSLOCK", VORLEX_ERRSTR_TRANSLOCK, {faDatabase}},
    {10230, "VORLEX_TRANSUNLOCK", VORLEX_ERRSTR_TRANSUNLOCK, {faDatabase}},
    {10241, "VORLEX_LOCKED", VORLEX_ERRSTR_LOCKED, {faTable}},
    {10242, "VORLEX_UNLOCKFAILED", VORLEX_ERRSTR_UNLOCKFAILED, {faTable}},
    {10253, "VORLEX_NEEDEXCLACCESS", VORLEX_ERRSTR_NEEDEXCLACCESS, {faTable}},
    {10258, "VORLEX_RECLOCKFAILED", VORLEX_ERRSTR_RECLOCKFAILED, {faTable}},
    {10498, "VORLEX_NOTSUFFTABLERIGHTS", VORLEX_ERRSTR_NOTSUFFTABLERIGHTS, {faTable}},
    {10753, "VORLEX_NOTABLOB", VORLEX_ERRSTR_NOTABLOB, {faField, faTable}},
    {11010, "VORLEX_OSENOENT", VORLEX_ERRSTR_OSENOENT, {faTable}},
    {11012, "VORLEX_OSEMFILE", VORLEX_ERRSTR_OSEMFILE, {faTable}},
    {11013, "VORLEX_OSEACCES", VORLEX_ERRSTR_OSEACCES, {faTable}},
    {11014, "VORLEX_OSEBADF", VORLEX_ERRSTR_OSEBADF, {faTable}},
    {11016, "VORLEX_OSENOMEM", VORLEX_ERRSTR_OSENOMEM, {}},
    {11023, "VORLEX_OSENODEV", VORLEX_ERRSTR_OSENODEV, {faTable}},
    {11025, "VORLEX_OSENOTSAM", VORLEX_ERRSTR_OSENOTSAM, {faTable}},
    {11047, "VORLEX_OSUNKNOWN", VORLEX_ERRSTR_OSUNKNOWN, {faOSError, faTable}},
    {11276, "VORLEX_REMOTECOMMLOST", VORLEX_ERRSTR_REMOTECOMMLOST, {faServerAddress}},
    {11277, "VORLEX_REMOTEENCRYPTREQ", VORLEX_ERRSTR_REMOTEENCRYPTREQ, {faServerAddress}},
    {11279, "VORLEX_REMOTEUNKNOWN", VORLEX_ERRSTR_REMOTEUNKNOWN, {faMessage, faServerAddress}},
    {11280, "VORLEX_REMOTECONNECT", VORLEX_ERRSTR_REMOTECONNECT, {faServerAddress}},
    {11281, "VORLEX_REMOTENOLOGIN", VORLEX_ERRSTR_REMOTENOLOGIN, {faServerAddress}},
    {11282, "VORLEX_REMOTEMAXCONNECT", VORLEX_ERRSTR_REMOTEMAXCONNECT, {faServerAddress}},
    {11283, "VORLEX_REMOTEADDRESSBLOCK", VORLEX_ERRSTR_REMOTEADDRESSBLOCK, {faServerAddress}},
    {11285, "VORLEX_REMOTECALLBACKERR", VORLEX_ERRSTR_REMOTECALLBACKERR, {faServerAddress}},
    {11286, "VORLEX_REMOTEVERSION", VORLEX_ERRSTR_REMOTEVERSION, {faServerAddress}},
    {11287, "VORLEX_REMOTEINVLOGIN", VORLEX_ERRSTR_REMOTEINVLOGIN, {faServerAddress}},
    {11288,
     "VORLEX_REMOTENOTAUTH",
     VORLEX_ERRSTR_REMOTENOTAUTH,
     {faUser, faDatabase, faServerAddress}},
    {11289, "VORLEX_REMOTENOTADMIN", VORLEX_ERRSTR_REMOTENOTADMIN, {faUser, faServerAddress}},
    {11290, "VORLEX_REMOTEINVUSER", VORLEX_ERRSTR_REMOTEINVUSER, {faServerAddress}},
    {11291, "VORLEX_REMOTENOUSER", VORLEX_ERRSTR_REMOTENOUSER, {faUser, faServerAddress}},
    {11292, "VORLEX_REMOTEDUPUSER", VORLEX_ERRSTR_REMOTEDUPUSER, {faUser, faServerAddress}},
    {11293, "VORLEX_REMOTEINVDB", VORLEX_ERRSTR_REMOTEINVDB, {faDetail}},
    {11294, "VORLEX_REMOTENODB", VORLEX_ERRSTR_REMOTENODB, {faDatabase, faServerAddress}},
    {11295, "VORLEX_REMOTEDUPDB", VORLEX_ERRSTR_REMOTEDUPDB, {faDatabase, faServerAddress}},
    {11296, "VORLEX_REMOTEINVDBUSER", VORLEX_ERRSTR_REMOTEINVDBUSER, {faServerAddress}},
    {11297,
     "VORLEX_REMOTENODBUSER",
     VORLEX_ERRSTR_REMOTENODBUSER,
     {faUser, faDatabase, faServerAddress}},
    {11298,
     "VORLEX_REMOTEDUPDBUSER",
     VORLEX_ERRSTR_REMOTEDUPDBUSER,
     {faUser, faDatabase, faServerAddress}},
    {11299, "", VORLEX_ERRSTR_REMOTEINVPROC, {faServerAddress}},
    {11300, "", VORLEX_ERRSTR_REMOTENOPROC, {faProcedure, faServerAddress}},
    {11301, "", VORLEX_ERRSTR_REMOTEDUPPROC, {faProcedure, faServerAddress}},
    {11302, "", VORLEX_ERRSTR_REMOTEINVPROCUSER, {faServerAddress}},
    {11303, "", VORLEX_ERRSTR_REMOTENOPROCUSER, {faUser, faProcedure, faServerAddress}},
    {11304, "", VORLEX_ERRSTR_REMOTEDUPPROCUSER, {faUser, faProcedure, faServerAddress}},
    {11305, "", VORLEX_ERRSTR_REMOTEINVEVENT, {faServerAddress}},
    {11306, "", VORLEX_ERRSTR_REMOTENOEVENT, {faEvent, faServerAddress}},
    {11307, "", VORLEX_ERRSTR_REMOTEDUPEVENT, {faEvent, faServerAddress}},
    {11308, "VORLEX_REMOTEINVREQUEST", VORLEX_ERRSTR_REMOTEINVREQUEST, {faServerAddress}},
    {11309,
     "VORLEX_IMPORTERROR",
     VORLEX_ERRSTR_IMPORTERROR,
     {faTable, faMessage, faLine, faColumn}},
    {11310, "VORLEX_EXPORTERROR", VORLEX_ERRSTR_EXPORTERROR, {faTable, faMessage}},
    {11312, "VORLEX_LOADSTREAMERROR", VORLEX_ERRSTR_LOADSTREAMERROR, {faTable, faMessage}},
    {11313, "VORLEX_SAVESTREAMERROR", VORLEX_ERRSTR_SAVESTREAMERROR, {faTable, faMessage}},
    {11314, "VORLEX_TRIGGERERROR", VORLEX_ERRSTR_TRIGGERERROR, {faTable, faMessage}},
    {11949, "VORLEX_SQLPARSE", VORLEX_ERRSTR_SQLPARSE, {faMessage, faLine, faColumn}},
    {11950, "VORLEX_SQLEXEC", VORLEX_ERRSTR_SQLEXEC, {faMessage}},
    {12035, "VORLEX_OLDVERSION", VORLEX_ERRSTR_OLDVERSION, {faTable}},
    {12036, "VORLEX_BADSIGNATURE", VORLEX_ERRSTR_BADSIGNATURE, {faTable}},
    {12292, "VORLEX_SEARCHCOLREQD", VORLEX_ERRSTR_SEARCHCOLREQD, {faField, faIndex, faTable}},
    {13060, "VORLEX_TABLEEXISTS", VORLEX_ERRSTR_TABLEEXISTS, {faTable}},
    {15001, "VORLEX_COMPRESS", VORLEX_ERRSTR_COMPRESS, {}},
    {15002, "VORLEX_UNCOMPRESS", VORLEX_ERRSTR_UNCOMPRESS, {}},
    {15878, "VORLEX_CANNOTLOADLDDRV", VORLEX_ERRSTR_CANNOTLOADLDDRV, {faTable}},
};

// One row of the request table, which serves RequestConstantName only. The field must be called
// Code, as in TErrorMessageEntry, because IsAscending reads it from either type.
struct TRequestName {
  std::uint16_t Code;
  const char* Name;
};

// Request codes of the remote protocol, in ascending order.
constexpr TRequestName RequestNames[] = {
    {0, "REQUEST_CONNECTPARAMS"},
    {1, "REQUEST_PING"},
    {10, "REQUEST_RECONNECT"},
    {20, "REQUEST_LOGIN"},
    {30, "REQUEST_LOGOUT"},
    {40, "REQUEST_SESSIONPARAMS"},
    {41, "REQUEST_DELALLMEMTABLES"},
    {50, "REQUEST_GETTABLENAMES"},
    {60, "REQUEST_OPENDATADIR"},
    {70, "REQUEST_CLOSEDATADIR"},
    {80, "REQUEST_ADDPASSWORD"},
    {90, "REQUEST_DELPASSWORD"},
    {100, "REQUEST_DELALLPASSWORDS"},
    {110, "REQUEST_STARTTRANS"},
    {120, "REQUEST_COMMITTRANS"},
    {130, "REQUEST_ROLLBACKTRANS"},
    {131, "REQUEST_BACKUP"},
    {132, "REQUEST_BACKUPINFO"},
    {133, "REQUEST_RESTORE"},
    {140, "REQUEST_CREATECURSOR"},
    {150, "REQUEST_OPENCURSOR"},
    {160, "REQUEST_CLOSECURSOR"},
    {170, "REQUEST_FREECURSOR"},
    {180, "REQUEST_SETINDEXNAME"},
    {190, "REQUEST_SETTOBEGIN"},
    {200, "REQUEST_SETTOEND"},
    {210, "REQUEST_SETTORECNO"},
    {220, "REQUEST_SETTOCURSOR"},
    {230, "REQUEST_GETCURRECORD"},
    {240, "REQUEST_CLONECURRECORD"},
    {250, "REQUEST_GETNEXTRECORD"},
    {260, "REQUEST_GETPRIORRECORD"},
    {270, "REQUEST_APPENDRECORD"},
    {280, "REQUEST_MODIFYRECORD"},
    {290, "REQUEST_DELETERECORD"},
    {300, "REQUEST_CANCELRECORD"},
    {310, "REQUEST_FLUSHBUFFERS"},
    {320, "REQUEST_FLUSHOSBUFFERS"},
    {330, "REQUEST_REFRESH"},
    {340, "REQUEST_SETTOBOOKMARK"},
    {350, "REQUEST_FIND"},
    {360, "REQUEST_LOCATE"},
    {370, "REQUEST_SETRANGE"},
    {380, "REQUEST_RESETRANGE"},
    {390, "REQUEST_LOCKTABLE"},
    {400, "REQUEST_UNLOCKTABLE"},
    {410, "REQUEST_UNLOCKRECORD"},
    {420, "REQUEST_LOCKSEMAPHORE"},
    {430, "REQUEST_UNLOCKSEMAPHORE"},
    {440, "REQUEST_GETDATAHEADER"},
    {450, "REQUEST_TABLEEXISTS"},
    {451, "REQUEST_TABLESIZE"},
    {470, "REQUEST_CREATETABLE"},
    {480, "REQUEST_ALTERTABLE"},
    {490, "REQUEST_REPAIRTABLE"},
    {500, "REQUEST_UPGRADETABLE"},
    {510, "REQUEST_EMPTYTABLE"},
    {520, "REQUEST_DELETETABLE"},
    {530, "REQUEST_RENAMETABLE"},
    {540, "REQUEST_OPTIMIZETABLE"},
    {550, "REQUEST_COPYTABLE"},
    {560, "REQUEST_IMPORTTABLE"},
    {570, "REQUEST_EXPORTTABLE"},
    {580, "REQUEST_LOADFROMSTREAM"},
    {590, "REQUEST_SAVETOSTREAM"},
    {600, "REQUEST_ADDPRIMARYINDEX"},
    {610, "REQUEST_ADDSECONDARYINDEX"},
    {620, "REQUEST_DELETEINDEX"},
    {630, "REQUEST_DELETEALLINDEXES"},
    {640, "REQUEST_OPENBLOB"},
    {650, "REQUEST_FREEBLOB"},
    {660, "REQUEST_FREEALLBLOBS"},
    {670, "REQUEST_GETBLOB"},
    {680, "REQUEST_PUTBLOB"},
    {690, "REQUEST_TRUNCATEBLOB"},
    {700, "REQUEST_GETBLOBSIZE"},
    {710, "REQUEST_TEXTINDEXPARAMS"},
    {720, "REQUEST_ADDEXPRFILTER"},
    {730, "REQUEST_ADDCALLBACKFILTER"},
    {740, "REQUEST_DROPFILTER"},
    {750, "REQUEST_ACTIVATEFILTER"},
    {760, "REQUEST_DEACTIVATEFILTER"},
    {770, "REQUEST_GETFILTEROPTIMIZELEVEL"},
    {780, "REQUEST_CALLBACKRESPONSE"},
    {790, "REQUEST_CREATESTMT"},
    {800, "REQUEST_PREPARESTMT"},
    {810, "REQUEST_EXECUTESTMT"},
    {820, "REQUEST_FREESTMT"},
    {830, "REQUEST_SAVERESULT"},
    {850, "REQUEST_GETUSERNAMES"},
    {860, "REQUEST_ADDUSER"},
    {870, "REQUEST_MODIFYUSER"},
    {880, "REQUEST_DELETEUSER"},
    {890, "REQUEST_GETUSER"},
    {900, "REQUEST_GETDBNAMES"},
    {901, "REQUEST_GETPROCNAMES"},
    {910, "REQUEST_ADDDB"},
    {911, "REQUEST_ADDPROC"},
    {920, "REQUEST_MODIFYDB"},
    {921, "REQUEST_MODIFYPROC"},
    {930, "REQUEST_DELETEDB"},
    {931, "REQUEST_DELETEPROC"},
    {940, "REQUEST_GETDB"},
    {941, "REQUEST_GETPROC"},
    {950, "REQUEST_GETDBUSERNAMES"},
    {951, "REQUEST_GETPROCUSERNAMES"},
    {960, "REQUEST_ADDDBUSER"},
    {961, "REQUEST_ADDPROCUSER"},
    {970, "REQUEST_MODIFYDBUSER"},
    {971, "REQUEST_MODIFYPROCUSER"},
    {980, "REQUEST_DELETEDBUSER"},
    {981, "REQUEST_DELETEPROCUSER"},
    {990, "REQUEST_GETDBUSER"},
    {991, "REQUEST_GETPROCUSER"},
    {1000, "REQUEST_GETEVENTNAMES"},
    {1010, "REQUEST_ADDEVENT"},
    {1020, "REQUEST_MODIFYEVENT"},
    {1030, "REQUEST_DELETEEVENT"},
    {1040, "REQUEST_GETEVENT"},
    {1050, "REQUEST_MODIFYCONFIG"},
    {1060, "REQUEST_GETCONFIG"},
    {1070, "REQUEST_GETLOGCOUNT"},
    {1080, "REQUEST_GETLOGRECORD"},
    {1090, "REQUEST_GETSERVERNAME"},
    {1100, "REQUEST_GETSERVERDESC"},
    {1110, "REQUEST_STARTSERVER"},
    {1120, "REQUEST_STOPSERVER"},
    {1130, "REQUEST_GETUPTIME"},
    {1140, "REQUEST_GETMEMORYUSAGE"},
    {1150, "REQUEST_GETMAINPORT"},
    {1160, "REQUEST_GETADMINPORT"},
    {1170, "REQUEST_GETMAINADDRESS"},
    {1171, "REQUEST_GETMAINTHREADCACHESIZE"},
    {1180, "REQUEST_GETADMINADDRESS"},
    {1181, "REQUEST_GETADMINTHREADCACHESIZE"},
    {1190, "REQUEST_GETSESSIONS"},
    {1200, "REQUEST_GETCONNECTEDSESSIONS"},
    {1210, "REQUEST_GETSESSIONINFO"},
    {1220, "REQUEST_DISCONNECTSESSION"},
    {1230, "REQUEST_REMOVESESSION"},
    {1240, "REQUEST_GETDATETIME"},
    {1250, "REQUEST_GETUTCDATETIME"},
    {1251, "REQUEST_PROCEDURE"},
    {1270, "REQUEST_READNEXTRECORDBLOCK"},
    {1280, "REQUEST_READPRIORRECORDBLOCK"},
    {1290, "REQUEST_READFIRSTRECORDBLOCK"},
    {1300, "REQUEST_READLASTRECORDBLOCK"},
    {1310, "REQUEST_READABSOLUTERECORDBLOCK"},
    {1320, "REQUEST_READBOOKMARKRECORDBLOCK"},
    {1330, "REQUEST_REFRESHRECORDBLOCK"},
    {1340, "REQUEST_ADDRECORDBLOCK"},
    {1350, "REQUEST_UPDATERECORDBLOCK"},
    {1360, "REQUEST_DELETERECORDBLOCK"},
};

// Tells at compile time whether a table is strictly ascending by Code. It takes the array by
// reference, so Count is deduced and cannot differ from the real number of rows.
template <class TEntry, std::size_t Count>
constexpr bool IsAscending(const TEntry (&Table)[Count]) {
  // Starts at 1 because each row is compared with the one before it; a table of one row passes.
  for (std::size_t I = 1; I < Count; ++I) {
    // Equal codes fail as well as falling ones: 8705 before 8706 passes, but two rows for 8706 do
    // not. A binary search would find only the first of two equal rows and hide the second.
    if (Table[I - 1].Code >= Table[I].Code) return false;
  }
  return true;
}

// A row out of order stops the build here, where it would otherwise make some searches miss codes
// that are in the table. The count has to be raised by hand with each new row, which also catches
// a row dropped by mistake.
static_assert(std::size(ErrorMessages) == 110 && IsAscending(ErrorMessages));
// The same guard for the request names, whose codes have irregular gaps: 130 is followed by 131,
// 132, 133 and then 140.
static_assert(std::size(RequestNames) == 153 && IsAscending(RequestNames));

// Finds the row for Code by binary search, or gives null when there is none. The pointer leads
// into the constant table, so it stays valid for the whole run and nobody frees it.
const TErrorMessageEntry* FindMessage(std::uint16_t Code) {
  // Gives the first row whose code is not below the one sought, which need not be a match: for
  // 8707 it is the row of 8708.
  auto Found = std::lower_bound(
      std::begin(ErrorMessages), std::end(ErrorMessages), Code,
      [](const TErrorMessageEntry& Entry, std::uint16_t Key) { return Entry.Code < Key; });
  // The end has to be ruled out before the row is read: a code above 15878 leads there, and there
  // is no row to compare. The second test then turns a near hit, such as 8708 for 8707, into null.
  return Found != std::end(ErrorMessages) && Found->Code == Code ? Found : nullptr;
}

// Writes a number in plain decimal digits. std::to_chars ignores the locale, so no thousands
// separators can get into a message.
std::string UnsignedText(std::uint32_t Value) {
  // The largest 32-bit value, 4294967295, has ten digits, so 16 characters suffice and the
  // conversion has no failure to check for.
  char Buffer[16];
  auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
  // std::to_chars writes no terminating null, so the length has to come from Result.ptr.
  return std::string(Buffer, Result.ptr);
}

// Gives the text for one argument slot of a row: a copy of a context text, or one of the three
// numbers in decimal. It does not look at the placeholder, so the row alone decides what is shown.
std::string ArgumentText(TFormatArg Arg, const TErrorContextTexts& Contexts,
                         std::int32_t OSErrorCode, std::int32_t Line, std::int32_t Column) {
  switch (Arg) {
    case faServerAddress:
      return Contexts[ecServerAddress];
    case faUser:
      return Contexts[ecUserName];
    case faDatabase:
      return Contexts[ecDatabaseName];
    case faTable:
      return Contexts[ecTableName];
    case faField:
      return Contexts[ecFieldName];
    case faIndex:
      return Contexts[ecIndexName];
    case faMessage:
      return Contexts[ecMessage];
    case faProcedure:
      return Contexts[ecProcedureName];
    case faEvent:
      return Contexts[ecEventName];
    case faLine:
      // The conversion to unsigned means that a negative value is not shown with a minus sign: -1
      // would appear as 4294967295. The column and the system error code below are treated the
      // same way.
      return UnsignedText(static_cast<std::uint32_t>(Line));
    case faColumn:
      return UnsignedText(static_cast<std::uint32_t>(Column));
    case faOSError:
      return UnsignedText(static_cast<std::uint32_t>(OSErrorCode));
    // Neither has a value for a placeholder. If the text has more placeholders than the row has
    // values, the surplus ones become empty; the detail itself is added by FormatErrorMessage
    // after the text.
    case faDetail:
    case faNone:
      break;
  }
  return {};
}

}  // namespace

// Gives the raw text with its placeholders still in it. An unknown code gives null here, where
// FormatErrorMessage gives a fallback text, so a caller must test the result before using it.
const char* ErrorMessageTemplate(std::uint16_t Code) {
  const TErrorMessageEntry* Entry = FindMessage(Code);
  return Entry != nullptr ? Entry->Text : nullptr;
}

// Builds the message for Code, without the header that FormatErrorHeader adds. It finds the row,
// copies its text while filling the placeholders, appends the detail if the row asks for one, and
// cuts the result to the maximum length last, so that the limit covers the inserted names too.
std::string FormatErrorMessage(std::uint16_t Code, const TErrorContextTexts& Contexts,
                               std::int32_t OSErrorCode, std::int32_t Line, std::int32_t Column) {
  const TErrorMessageEntry* Entry = FindMessage(Code);
  // Also the path for codes 0 and 11284, which have no row. The fallback text is returned as it
  // is, with no context and no cut.
  if (Entry == nullptr) return VORLEX_ERRSTR_UNKNOWN;
  // Each "%s" or "%u" takes the next context value of the entry, in order; a
  // value without a placeholder is ignored.
  std::string Text;
  // Index of the next slot in Args. It moves on with each placeholder, not with each character.
  std::size_t NextArg = 0;
  for (const char* P = Entry->Text; *P != '\0'; ++P) {
    // Reading P[1] stays within the text, because *P is not the terminating null and so at least
    // that null follows. A '%' before any other character is not a placeholder and is copied like
    // ordinary text.
    if (P[0] == '%' && (P[1] == 's' || P[1] == 'u')) {
      // A fifth placeholder would find no slot left. It is then dropped from the output, and
      // nothing is read beyond the array.
      if (NextArg < std::size(Entry->Args)) {
        // The inserted value goes straight to the output and is not scanned again, so a table name
        // that contains "%s" appears literally and uses up no argument.
        Text += ArgumentText(Entry->Args[NextArg++], Contexts, OSErrorCode, Line, Column);
      }
      // Skips the 's' or 'u'; the loop's own step has only the '%' to pass. Without it the letter
      // would follow the inserted value in the output.
      ++P;
    } else {
      Text += *P;
    }
  }
  // faDetail counts wherever it stands in the row. For 9218 with {faTable, faDetail}, a text that
  // came out as "T" and a message context "disk full" give "T - disk full"; with an empty message
  // context the text stays "T", without a dangling " - ".
  if (std::find(std::begin(Entry->Args), std::end(Entry->Args), faDetail) !=
          std::end(Entry->Args) &&
      !Contexts[ecMessage].empty())
    Text += " - " + Contexts[ecMessage];
  // Counts the chars of the message alone. The header is added afterwards, so what
  // EVORLEXEngineError shows can be longer than this limit.
  if (Text.size() > MaxErrorStringLength) Text.resize(MaxErrorStringLength);
  return Text;
}

// Puts the fixed prefix and the code before a finished message: code 9729 gives "VORLEX Engine
// Error # 9729 " followed by Text. Text is not cut or checked, and an empty one leaves the
// trailing space.
std::string FormatErrorHeader(std::uint16_t Code, const std::string& Text) {
  // "VORLEX Engine Error # %u %s", formatted without the C library's locale.
  return "VORLEX Engine Error # " + UnsignedText(Code) + " " + Text;
}

// Gives the name of an error constant for its number. An empty result can mean two things: the
// code is unknown, or it is one of 11299 to 11307, whose rows hold an empty name.
std::string ErrorConstantName(std::uint16_t Code) {
  // This code and 11284 stand for no error and so have no row in the table; without these two
  // lines both would give an empty name.
  if (Code == 0) return "VORLEX_NONE";
  if (Code == 11284) return "VORLEX_REMOTECALLBACK";
  const TErrorMessageEntry* Entry = FindMessage(Code);
  // The test for null has to come first, since a std::string must not be built from a null
  // pointer. The name itself is never null in the table.
  return Entry != nullptr ? Entry->Name : "";
}

// Gives the name of a request code, using the same search as FindMessage but over RequestNames.
// Code 0 is a real request here, REQUEST_CONNECTPARAMS, and needs no special case, unlike the 0 of
// the error codes.
std::string RequestConstantName(std::uint16_t Code) {
  auto Found = std::lower_bound(
      std::begin(RequestNames), std::end(RequestNames), Code,
      [](const TRequestName& Entry, std::uint16_t Key) { return Entry.Code < Key; });
  // An unused number between two requests gives an empty text: 460 leads to the row of 470, which
  // does not match. A code above 1360 leads to the end, which is tested before the row is read.
  return Found != std::end(RequestNames) && Found->Code == Code ? Found->Name : "";
}

}  // namespace vorlex
