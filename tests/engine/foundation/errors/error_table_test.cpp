// Every error code with a message and every request code, checked against
// the reference tables: the message text, its formatting with a full error
// context, the constant's name and the request names.
#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/error_messages.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {
namespace {

// One row of the message table. The rows are filled by position, so the order of these fields must
// stay that of the brace lists below. For row 8705 the test looks up the template and the name by
// the code, then raises the code with ReferenceContext and expects "Beginning of table 'tbl-name'
// unexpectedly encountered" behind the common prefix.
struct TReferenceMessage {
  // The rows are in ascending order and no code occurs twice, which is what makes 110 rows stand
  // for 110 different messages. A code without a message, such as 11284 (VORLEX_REMOTECALLBACK),
  // must not get a row, because the test demands a template for each one. The codes are written as
  // numbers, so the table also notices when a constant is given another value: its name would then
  // no longer be found under the old number.
  std::uint16_t Code;
  // The full identifier with its VORLEX_ prefix. The nine rows from 11299 to 11307, the procedure
  // and event errors, hold an empty string: they have a message, but the lookup gives no name for
  // them.
  const char* Name;      // what TranslateErrorConstant gives
  // Must match the engine's template character by character, with the placeholders unfilled. Their
  // order differs between messages and decides which context value goes where: 9729 takes the
  // index before the table, 11288 takes user, database and server, and 11279 takes the message
  // before the server address.
  const char* Template;  // the message text with its placeholders
  // Written without the prefix and the code, unlike the expected texts in engine_error_test.cpp.
  // It is not simply the filled template in every row: 9218 and 11293 end in " - msg-text"
  // although their templates have no placeholder for a message, and 11303 and 11304 show
  // 'proc-name' where their wording speaks of a database. A new row has to be taken from what the
  // formatting gives and not from the template alone. Messages are cut at 254 characters, so a
  // longer text could not be compared whole.
  const char* Expected;  // the text formatted with ReferenceContext
};

// Each context value is distinct, so a value in the wrong placeholder shows.
// The column is -1 to show that numbers are written unsigned; the last
// operating-system error is VORLEX_OSEACCES (11013).
const TErrorContext ReferenceContext = {.ServerAddress = "srv-addr",
                                        .UserName = "usr-name",
                                        .DatabaseName = "db-name",
                                        .TableName = "tbl-name",
                                        .FieldName = "fld-name",
                                        .IndexName = "idx-name",
                                        .Message = "msg-text",
                                        .ProcedureName = "proc-name",
                                        .EventName = "evt-name",
                                        .Line = 7,
                                        .Column = -1};

// clang-format off
const TReferenceMessage ReferenceMessages[] = {
    {8705, "VORLEX_BOF", "Beginning of table '%s' unexpectedly encountered", "Beginning of table 'tbl-name' unexpectedly encountered"},
    {8706, "VORLEX_EOF", "End of table '%s' unexpectedly encountered", "End of table 'tbl-name' unexpectedly encountered"},
    {8708, "VORLEX_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table '%s'", "Record has been changed or deleted by another user, session, or table cursor in the table 'tbl-name'"},
    {8709, "VORLEX_NOCURRREC", "No current record in the table '%s'", "No current record in the table 'tbl-name'"},
    {8710, "VORLEX_RECNOTFOUND", "Record not found in the table '%s'", "Record not found in the table 'tbl-name'"},
    {8711, "VORLEX_ENDOFBLOB", "End of BLOB field in the table '%s' reached prematurely", "End of BLOB field in the table 'tbl-name' reached prematurely"},
    {8961, "VORLEX_HEADERCORRUPT", "Header information corrupt in the table '%s'", "Header information corrupt in the table 'tbl-name'"},
    {8962, "VORLEX_FILECORRUPT", "Data record buffers corrupt in the table '%s'", "Data record buffers corrupt in the table 'tbl-name'"},
    {8963, "VORLEX_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", "BLOB block buffers corrupt in the table 'tbl-name'"},
    {8965, "VORLEX_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", "Index page buffers corrupt in the table 'tbl-name'"},
    {9217, "VORLEX_READERR", "Error reading from the table or backup file '%s'", "Error reading from the table or backup file 'tbl-name'"},
    {9218, "VORLEX_WRITEERR", "Error writing to the table or backup file '%s'", "Error writing to the table or backup file 'tbl-name' - msg-text"},
    {9477, "VORLEX_RECTOOBIG", "Maximum record size exceeded in the table '%s'", "Maximum record size exceeded in the table 'tbl-name'"},
    {9479, "VORLEX_TABLEFULL", "The table '%s' is full and cannot contain any more data", "The table 'tbl-name' is full and cannot contain any more data"},
    {9480, "VORLEX_DATABASEFULL", "The database '%s' is full and cannot contain any more tables", "The database 'db-name' is full and cannot contain any more tables"},
    {9482, "VORLEX_INTERNALLIMIT", "Too many filters defined for the table '%s'", "Too many filters defined for the table 'tbl-name'"},
    {9487, "VORLEX_INDEXLIMIT", "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table '%s'", "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table 'tbl-name'"},
    {9492, "VORLEX_FLDLIMIT", "Maximum or minimum limits on number of fields exceeded in the table '%s'", "Maximum or minimum limits on number of fields exceeded in the table 'tbl-name'"},
    {9494, "VORLEX_OPENBLOBLIMIT", "Too many BLOBs opened in the table '%s'", "Too many BLOBs opened in the table 'tbl-name'"},
    {9498, "VORLEX_BLOBLIMIT", "Too many BLOB fields or invalid BLOB block size specified for the table '%s'", "Too many BLOB fields or invalid BLOB block size specified for the table 'tbl-name'"},
    {9729, "VORLEX_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", "Duplicate key found in the index 'idx-name' of the table 'tbl-name'"},
    {9730, "VORLEX_MINVALERR", "The value for the field '%s' in the table '%s' is below the minimum allowable value", "The value for the field 'fld-name' in the table 'tbl-name' is below the minimum allowable value"},
    {9731, "VORLEX_MAXVALERR", "The value for the field '%s' in the table '%s' is above the maximum allowable value", "The value for the field 'fld-name' in the table 'tbl-name' is above the maximum allowable value"},
    {9732, "VORLEX_REQDERR", "A value must be provided for the field '%s' in the table '%s'", "A value must be provided for the field 'fld-name' in the table 'tbl-name'"},
    {9985, "VORLEX_OUTOFRANGE", "Invalid field number or name '%s' specified for the table '%s'", "Invalid field number or name 'fld-name' specified for the table 'tbl-name'"},
    {9993, "VORLEX_PRIMARYKEYREDEFINE", "A primary index is already defined for the table '%s' and cannot be added again", "A primary index is already defined for the table 'tbl-name' and cannot be added again"},
    {9998, "VORLEX_INVALIDBLOBOFFSET", "Invalid BLOB offset into the table '%s' specified", "Invalid BLOB offset into the table 'tbl-name' specified"},
    {10000, "VORLEX_INVALIDFLDTYPE", "Invalid field definition specified for the field '%s' in the table '%s'", "Invalid field definition specified for the field 'fld-name' in the table 'tbl-name'"},
    {10006, "VORLEX_INVALIDVCHKSTRUCT", "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'", "Invalid default expression or min/max constraint specified for the field 'fld-name' in the table 'tbl-name'"},
    {10010, "VORLEX_INDEXNAMEREQUIRED", "The secondary index name is missing or not specified for the table '%s'", "The secondary index name is missing or not specified for the table 'tbl-name'"},
    {10015, "VORLEX_INVALIDPASSWORD", "Password provided for the table '%s' is invalid", "Password provided for the table 'tbl-name' is invalid"},
    {10022, "VORLEX_INVALIDINDEXNAME", "Invalid secondary index name '%s' specified for the table '%s'", "Invalid secondary index name 'idx-name' specified for the table 'tbl-name'"},
    {10023, "VORLEX_INVALIDIDXDESC", "Invalid field number '%s' specified in the index '%s' for the table '%s'", "Invalid field number 'fld-name' specified in the index 'idx-name' for the table 'tbl-name'"},
    {10026, "VORLEX_INVALIDKEY", "Invalid key size specified in the index '%s' for the table '%s'", "Invalid key size specified in the index 'idx-name' for the table 'tbl-name'"},
    {10027, "VORLEX_INDEXEXISTS", "The secondary index '%s' already exists for the table '%s'", "The secondary index 'idx-name' already exists for the table 'tbl-name'"},
    {10029, "VORLEX_INVALIDBLOBLEN", "Invalid BLOB length in the table '%s'", "Invalid BLOB length in the table 'tbl-name'"},
    {10030, "VORLEX_INVALIDBLOBHANDLE", "Invalid BLOB handle for the table '%s' specified", "Invalid BLOB handle for the table 'tbl-name' specified"},
    {10031, "VORLEX_TABLEOPEN", "The table '%s' is already in use", "The table 'tbl-name' is already in use"},
    {10038, "VORLEX_INVALIDFIELDNAME", "Invalid or duplicate field name '%s' specified for the table '%s'", "Invalid or duplicate field name 'fld-name' specified for the table 'tbl-name'"},
    {10050, "VORLEX_NOSUCHFILTER", "Invalid filter handle specified for the table '%s'", "Invalid filter handle specified for the table 'tbl-name'"},
    {10051, "VORLEX_INVALIDFILTER", "Filter error for the table '%s' - %s at line %u, column %u", "Filter error for the table 'tbl-name' - msg-text at line 7, column 4294967295"},
    {10221, "VORLEX_LOCKREADLOCK", "Cannot read lock the lock file for the database '%s'", "Cannot read lock the lock file for the database 'db-name'"},
    {10222, "VORLEX_LOCKREADUNLOCK", "Cannot read unlock the lock file for the database '%s'", "Cannot read unlock the lock file for the database 'db-name'"},
    {10223, "VORLEX_LOCKWRITELOCK", "Cannot write lock the lock file for the database '%s'", "Cannot write lock the lock file for the database 'db-name'"},
    {10224, "VORLEX_LOCKWRITEUNLOCK", "Cannot write unlock the lock file for the database '%s'", "Cannot write unlock the lock file for the database 'db-name'"},
    {10225, "VORLEX_READLOCK", "Cannot read lock the table '%s'", "Cannot read lock the table 'tbl-name'"},
    {10226, "VORLEX_READUNLOCK", "Cannot read unlock the table '%s'", "Cannot read unlock the table 'tbl-name'"},
    {10227, "VORLEX_WRITELOCK", "Cannot write lock the table '%s'", "Cannot write lock the table 'tbl-name'"},
    {10228, "VORLEX_WRITEUNLOCK", "Cannot write unlock the table '%s'", "Cannot write unlock the table 'tbl-name'"},
    {10229, "VORLEX_TRANSLOCK", "Transaction cannot lock the database '%s'", "Transaction cannot lock the database 'db-name'"},
    {10230, "VORLEX_TRANSUNLOCK", "Transaction cannot unlock the database '%s'", "Transaction cannot unlock the database 'db-name'"},
    {10241, "VORLEX_LOCKED", "Cannot lock the table '%s'", "Cannot lock the table 'tbl-name'"},
    {10242, "VORLEX_UNLOCKFAILED", "Cannot unlock the table or record in the table '%s'", "Cannot unlock the table or record in the table 'tbl-name'"},
    {10253, "VORLEX_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", "The table 'tbl-name' must be opened exclusively"},
    {10258, "VORLEX_RECLOCKFAILED", "Cannot lock record in the table '%s'", "Cannot lock record in the table 'tbl-name'"},
    {10498, "VORLEX_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required", "Insufficient rights to the table 'tbl-name', a password is required"},
    {10753, "VORLEX_NOTABLOB", "Invalid BLOB field '%s' specified for the table '%s'", "Invalid BLOB field 'fld-name' specified for the table 'tbl-name'"},
    {11010, "VORLEX_OSENOENT", "Table or backup file '%s' does not exist", "Table or backup file 'tbl-name' does not exist"},
    {11012, "VORLEX_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'", "Too many operating system files open while attempting to open the table 'tbl-name'"},
    {11013, "VORLEX_OSEACCES", "Access denied to table or backup file '%s'", "Access denied to table or backup file 'tbl-name'"},
    {11014, "VORLEX_OSEBADF", "Invalid operating system file handle for the table '%s'", "Invalid operating system file handle for the table 'tbl-name'"},
    {11016, "VORLEX_OSENOMEM", "There is insufficient operating system memory available for the current operation", "There is insufficient operating system memory available for the current operation"},
    {11023, "VORLEX_OSENODEV", "Access denied to logical operating system device for the table '%s'", "Access denied to logical operating system device for the table 'tbl-name'"},
    {11025, "VORLEX_OSENOTSAM", "The table or backup file '%s' has been moved", "The table or backup file 'tbl-name' has been moved"},
    {11047, "VORLEX_OSUNKNOWN", "An unknown operating system error %u occurred with the table or backup file '%s'", "An unknown operating system error 11013 occurred with the table or backup file 'tbl-name'"},
    {11276, "VORLEX_REMOTECOMMLOST", "The connection to the database server at '%s' has been lost", "The connection to the database server at 'srv-addr' has been lost"},
    {11277, "VORLEX_REMOTEENCRYPTREQ", "The database server at '%s' requires an encrypted connection", "The database server at 'srv-addr' requires an encrypted connection"},
    {11279, "VORLEX_REMOTEUNKNOWN", "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log", "An unknown error ('msg-text') occurred with the connection to the database server at 'srv-addr', please check the server log"},
    {11280, "VORLEX_REMOTECONNECT", "A connection to the database server at '%s' cannot be established", "A connection to the database server at 'srv-addr' cannot be established"},
    {11281, "VORLEX_REMOTENOLOGIN", "A connection to the database server at '%s' cannot be established, the server is not accepting new logins", "A connection to the database server at 'srv-addr' cannot be established, the server is not accepting new logins"},
    {11282, "VORLEX_REMOTEMAXCONNECT", "A connection to the database server at '%s' cannot be established, the maximum number of server or user connections has been reached", "A connection to the database server at 'srv-addr' cannot be established, the maximum number of server or user connections has been reached"},
    {11283, "VORLEX_REMOTEADDRESSBLOCK", "A connection to the database server at '%s' cannot be established, the client address is blocked", "A connection to the database server at 'srv-addr' cannot be established, the client address is blocked"},
    {11285, "VORLEX_REMOTECALLBACKERR", "A server callback error occurred for the database server at '%s'", "A server callback error occurred for the database server at 'srv-addr'"},
    {11286, "VORLEX_REMOTEVERSION", "A call to the database server at '%s' failed, the client engine version does not match the server", "A call to the database server at 'srv-addr' failed, the client engine version does not match the server"},
    {11287, "VORLEX_REMOTEINVLOGIN", "A connection to the database server at '%s' cannot be established, the login information provided is invalid", "A connection to the database server at 'srv-addr' cannot be established, the login information provided is invalid"},
    {11288, "VORLEX_REMOTENOTAUTH", "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'", "The user 'usr-name' is not authorized to perform this operation with the database 'db-name' on the database server at 'srv-addr'"},
    {11289, "VORLEX_REMOTENOTADMIN", "The user '%s' is not authorized to perform administration functions on the database server at '%s'", "The user 'usr-name' is not authorized to perform administration functions on the database server at 'srv-addr'"},
    {11290, "VORLEX_REMOTEINVUSER", "The user name is either invalid or blank", "The user name is either invalid or blank"},
    {11291, "VORLEX_REMOTENOUSER", "The user '%s' does not exist on the database server at '%s'", "The user 'usr-name' does not exist on the database server at 'srv-addr'"},
    {11292, "VORLEX_REMOTEDUPUSER", "The user '%s' already exists on the database server at '%s'", "The user 'usr-name' already exists on the database server at 'srv-addr'"},
    {11293, "VORLEX_REMOTEINVDB", "The database name or directory is either invalid or blank", "The database name or directory is either invalid or blank - msg-text"},
    {11294, "VORLEX_REMOTENODB", "The database '%s' does not exist on the database server at '%s'", "The database 'db-name' does not exist on the database server at 'srv-addr'"},
    {11295, "VORLEX_REMOTEDUPDB", "The database '%s' already exists on the database server at '%s'", "The database 'db-name' already exists on the database server at 'srv-addr'"},
    {11296, "VORLEX_REMOTEINVDBUSER", "The database user name is either invalid or blank", "The database user name is either invalid or blank"},
    {11297, "VORLEX_REMOTENODBUSER", "The database user '%s' does not exist for the database '%s' on the database server at '%s'", "The database user 'usr-name' does not exist for the database 'db-name' on the database server at 'srv-addr'"},
    {11298, "VORLEX_REMOTEDUPDBUSER", "The database user '%s' already exists for the database '%s' on the database server at '%s'", "The database user 'usr-name' already exists for the database 'db-name' on the database server at 'srv-addr'"},
    {11299, "", "The procedure name is either invalid or blank", "The procedure name is either invalid or blank"},
    {11300, "", "The procedure '%s' does not exist on the database server at '%s'", "The procedure 'proc-name' does not exist on the database server at 'srv-addr'"},
    {11301, "", "The procedure '%s' already exists on the database server at '%s'", "The procedure 'proc-name' already exists on the database server at 'srv-addr'"},
    {11302, "", "The procedure user name is either invalid or blank", "The procedure user name is either invalid or blank"},
    {11303, "", "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'", "The procedure user 'usr-name' does not exist for the database 'proc-name' on the database server at 'srv-addr'"},
    {11304, "", "The procedure user '%s' already exists for the database '%s' on the database server at '%s'", "The procedure user 'usr-name' already exists for the database 'proc-name' on the database server at 'srv-addr'"},
    {11305, "", "The event name is either invalid or blank", "The event name is either invalid or blank"},
    {11306, "", "The event '%s' does not exist on the database server at '%s'", "The event 'evt-name' does not exist on the database server at 'srv-addr'"},
    {11307, "", "The event '%s' already exists on the database server at '%s'", "The event 'evt-name' already exists on the database server at 'srv-addr'"},
    {11308, "VORLEX_REMOTEINVREQUEST", "An invalid or unknown request was made to the database server at '%s'", "An invalid or unknown request was made to the database server at 'srv-addr'"},
    {11309, "VORLEX_IMPORTERROR", "An error occurred during the import into the table '%s' - %s", "An error occurred during the import into the table 'tbl-name' - msg-text"},
    {11310, "VORLEX_EXPORTERROR", "An error occurred during the export from the table '%s' - %s", "An error occurred during the export from the table 'tbl-name' - msg-text"},
    {11312, "VORLEX_LOADSTREAMERROR", "An error occurred during the loading of a stream into the table '%s' - %s", "An error occurred during the loading of a stream into the table 'tbl-name' - msg-text"},
    {11313, "VORLEX_SAVESTREAMERROR", "An error occurred during the saving of the table '%s' to a stream - %s", "An error occurred during the saving of the table 'tbl-name' to a stream - msg-text"},
    {11314, "VORLEX_TRIGGERERROR", "An error occurred during a trigger on the table '%s' - %s", "An error occurred during a trigger on the table 'tbl-name' - msg-text"},
    {11949, "VORLEX_SQLPARSE", "SQL parsing error - %s at line %u, column %u", "SQL parsing error - msg-text at line 7, column 4294967295"},
    {11950, "VORLEX_SQLEXEC", "SQL execution error - %s", "SQL execution error - msg-text"},
    {12035, "VORLEX_OLDVERSION", "The table '%s' is not the correct version", "The table 'tbl-name' is not the correct version"},
    {12036, "VORLEX_BADSIGNATURE", "The table or backup file '%s' is not valid", "The table or backup file 'tbl-name' is not valid"},
    {12292, "VORLEX_SEARCHCOLREQD", "Invalid field '%s' specified for the index '%s' in the table '%s'", "Invalid field 'fld-name' specified for the index 'idx-name' in the table 'tbl-name'"},
    {13060, "VORLEX_TABLEEXISTS", "The table '%s' already exists", "The table 'tbl-name' already exists"},
    {15001, "VORLEX_COMPRESS", "Error compressing data", "Error compressing data"},
    {15002, "VORLEX_UNCOMPRESS", "Error uncompressing data", "Error uncompressing data"},
    {15878, "VORLEX_CANNOTLOADLDDRV", "The locale support for the table '%s' is not available or installed", "The locale support for the table 'tbl-name' is not available or installed"},
};

// The expected name for each request code; a code that is no key here is expected to have no name.
// The numbers have gaps, for example 2 to 9, 460, 840 and 1260, and some entries sit between the
// tens, such as 131 to 133 and 451. A std::map built from a list keeps just one entry for a
// repeated key and says nothing, so a number typed twice shows only through the size check in
// EveryRequestName.
const std::map<std::uint16_t, std::string> ReferenceRequests = {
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
// clang-format on

TEST(ErrorTable, EveryMessageTextNameAndFormatting) {
  // One engine serves all the raises and has to live until the loop ends. Each raise replaces the
  // context of the one before, so the rows do not build on each other and can be read in any
  // order.
  TScopedDataEngine Scope;
  // ErrorNames.ExactlyTheTableHasMessages finds 110 codes with a message in the whole 16-bit
  // range. With the same number of distinct rows here, and a template required for each row, the
  // table covers exactly those codes. A new message therefore needs a row here and a change of
  // both counts. The check comes first and is fatal, so an incomplete table is reported as such
  // before any row is tried.
  ASSERT_EQ(std::size(ReferenceMessages), 110u);
  for (const TReferenceMessage& Reference : ReferenceMessages) {
    // Adds the row's code to each failure reported until the end of this pass. All rows share the
    // same assertions, so without it the failures on names and templates would not say which row
    // they belong to.
    SCOPED_TRACE(Reference.Code);
    // A fatal check, so the first code without a template ends the whole test and the later rows
    // are not tried. Going on would bring little for that row: raising a code that has no message
    // gives the general text "An unknown error occurred", which would only add a second failure
    // with the same cause.
    ASSERT_NE(ErrorMessageTemplate(Reference.Code), nullptr);
    // Compares the characters. Both sides are plain C strings, for which EXPECT_EQ would compare
    // the addresses. The template is checked apart from the formatted text below, so a wrong
    // wording can be told from a value in the wrong placeholder: a changed word fails both checks,
    // swapped values fail only the second.
    EXPECT_STREQ(ErrorMessageTemplate(Reference.Code), Reference.Template);
    // For the rows with an empty Name this demands that the lookup gives nothing, so naming one of
    // the procedure or event codes fails here until the row is filled in.
    EXPECT_EQ(TDataEngine::TranslateErrorConstant(Reference.Code), Reference.Name);
    // Has to be set on every pass, because each raise takes the pending code and puts it back to
    // 0. Only row 11047 prints it, as "error 11013"; set once before the loop, it would be used up
    // by the first row, 8705, and the text of 11047 would show another number.
    PendingOSError() = VORLEX_OSEACCES;
    // Only the engine's own exception type is caught. If a raise threw anything else, it would
    // leave the test body, GoogleTest would report it as a failure, and the remaining rows would
    // not run.
    try {
      // The same full context goes to all rows, so each message must pick its own values and
      // ignore the others. Row 11016 has no placeholders and must come out unchanged, while row
      // 10051 takes table, message, line and column. The column of -1 has to appear there as
      // 4294967295, which is 2 to the power of 32 less 1.
      RaiseEngineError(Reference.Code, ReferenceContext);
      // Reached only when the raise returned normally. It records the failure without ending the
      // test, so the next row still runs.
      ADD_FAILURE() << "nothing raised";
    } catch (const EVORLEXEngineError& E) {
      // Checked apart from the text, since callers can read the number from this field without
      // parsing what().
      EXPECT_EQ(E.ErrorCode, Reference.Code);
      // Builds the whole text from the row: for 15001 it is "VORLEX Engine Error # 15001 Error
      // compressing data". The prefix, the decimal code and the single space are the same for all
      // messages, which is why the rows leave them out. what() is turned into a std::string so
      // that the contents are compared.
      EXPECT_EQ(std::string(E.what()), "VORLEX Engine Error # " + std::to_string(Reference.Code) +
                                           " " + Reference.Expected);
    }
  }
}

// Compares the lookup with the reference in both directions. A listed code must give exactly its
// name, and any other code must give an empty string, so a request added to the engine without an
// entry in the map fails just like one that was lost or renamed.
TEST(ErrorTable, EveryRequestName) {
  // Counts the entries left after the map has dropped repeated keys, so a mistyped number that
  // hits an existing one makes the size 152 and stops the test here.
  // ErrorNames.TranslateRequestConstant expects the same 153 from the engine's side, so both
  // numbers change together when a request is added.
  ASSERT_EQ(ReferenceRequests.size(), 153u);
  // Runs through all 65536 values a 16-bit code can have. The counter is an unsigned int so that
  // it can reach 65536 and end the loop; the casts below lose nothing, because the value stays
  // within 0xFFFF inside the body.
  for (unsigned Code = 0; Code <= 0xFFFF; ++Code) {
    // Uses find and not the index operator, which cannot be called on a const map and on another
    // one would insert an empty name for each unknown code.
    const auto Found = ReferenceRequests.find(static_cast<std::uint16_t>(Code));
    // Code 150 is in the map and must give "REQUEST_OPENCURSOR"; code 151 is not, so find returns
    // end() and an empty string is expected. The end() test has to come before the access to
    // second, as the end iterator points to no entry. The code is added to the failure text, since
    // the names alone would not tell which number an unexpected empty string came from.
    EXPECT_EQ(TDataEngine::TranslateRequestConstant(static_cast<std::uint16_t>(Code)),
              Found != ReferenceRequests.end() ? Found->second : std::string())
        << Code;
  }
}

}  // namespace
}  // namespace vorlex
