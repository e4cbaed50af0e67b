// The engine's error message texts, one per error code that has a message.
// In a text, "%s" takes a context text and "%u" an unsigned number, in the
// order that the error table gives for the code.
#pragma once

namespace vorlex {

// The table name is the only value this text takes. With 20 characters before the name and the
// result cut to 254, a 255-character name shows its first 234 characters and the rest of the
// sentence is lost.
inline constexpr const char* VORLEX_ERRSTR_BOF = "Beginning of table '%s' unexpectedly encountered";
inline constexpr const char* VORLEX_ERRSTR_EOF = "End of table '%s' unexpectedly encountered";
// Adjacent literals are joined with nothing between them, so the space that ends the first one is
// what separates "table" from the quoted name. Keep such a space at each split when rewording a
// text.
inline constexpr const char* VORLEX_ERRSTR_KEYORRECDELETED =
    "Record has been changed or deleted by another user, session, or table cursor in the table "
    "'%s'";
inline constexpr const char* VORLEX_ERRSTR_NOCURRREC = "No current record in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_RECNOTFOUND = "Record not found in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_ENDOFBLOB =
    "End of BLOB field in the table '%s' reached prematurely";
inline constexpr const char* VORLEX_ERRSTR_HEADERCORRUPT =
    "Header information corrupt in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_FILECORRUPT =
    "Data record buffers corrupt in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_MEMOCORRUPT =
    "BLOB block buffers corrupt in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INDEXCORRUPT =
    "Index page buffers corrupt in the table '%s'";
// The one placeholder stands for a table or a backup file. The nine context positions have none
// for a backup file, so its name has to arrive in one of the existing context texts.
inline constexpr const char* VORLEX_ERRSTR_READERR =
    "Error reading from the table or backup file '%s'";
inline constexpr const char* VORLEX_ERRSTR_WRITEERR =
    "Error writing to the table or backup file '%s'";
inline constexpr const char* VORLEX_ERRSTR_RECTOOBIG =
    "Maximum record size exceeded in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_TABLEFULL =
    "The table '%s' is full and cannot contain any more data";
inline constexpr const char* VORLEX_ERRSTR_DATABASEFULL =
    "The database '%s' is full and cannot contain any more tables";
// The text speaks of filters alone, so raising its code for another internal limit would mislead
// the user.
inline constexpr const char* VORLEX_ERRSTR_INTERNALLIMIT =
    "Too many filters defined for the table '%s'";
// One text covers three different limits: page size, number of indexes and fields per index. It
// does not tell which one was exceeded. Its fixed part takes 132 characters before the name, so a
// table name keeps at most 122 of them in the 254-character result.
inline constexpr const char* VORLEX_ERRSTR_INDEXLIMIT =
    "Maximum or minimum limits on the index page size, the number of indexes, or the number of "
    "fields in an index exceeded in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_FLDLIMIT =
    "Maximum or minimum limits on number of fields exceeded in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_OPENBLOBLIMIT =
    "Too many BLOBs opened in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_BLOBLIMIT =
    "Too many BLOB fields or invalid BLOB block size specified for the table '%s'";
// The index comes first and the table second. With index "ByName" and table "orders" the result
// reads: Duplicate key found in the index 'ByName' of the table 'orders'. Both values are texts,
// so exchanging them gives a plausible but false message and no compile error.
inline constexpr const char* VORLEX_ERRSTR_KEYVIOL =
    "Duplicate key found in the index '%s' of the table '%s'";
// Field before table, although ecTableName (3) precedes ecFieldName (4) in the context positions.
// The sentence sets the order of the values, not the enumeration.
inline constexpr const char* VORLEX_ERRSTR_MINVALERR =
    "The value for the field '%s' in the table '%s' is below the minimum allowable value";
inline constexpr const char* VORLEX_ERRSTR_MAXVALERR =
    "The value for the field '%s' in the table '%s' is above the maximum allowable value";
inline constexpr const char* VORLEX_ERRSTR_REQDERR =
    "A value must be provided for the field '%s' in the table '%s'";
// A field number and a field name share the same "%s", so a number has to be turned into text
// before it is passed as the context.
inline constexpr const char* VORLEX_ERRSTR_OUTOFRANGE =
    "Invalid field number or name '%s' specified for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_PRIMARYKEYREDEFINE =
    "A primary index is already defined for the table '%s' and cannot be added again";
inline constexpr const char* VORLEX_ERRSTR_INVALIDBLOBOFFSET =
    "Invalid BLOB offset into the table '%s' specified";
inline constexpr const char* VORLEX_ERRSTR_INVALIDFLDTYPE =
    "Invalid field definition specified for the field '%s' in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INVALIDVCHKSTRUCT =
    "Invalid default expression or min/max constraint specified for the field '%s' in the table "
    "'%s'";
inline constexpr const char* VORLEX_ERRSTR_INDEXNAMEREQUIRED =
    "The secondary index name is missing or not specified for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INVALIDPASSWORD =
    "Password provided for the table '%s' is invalid";
inline constexpr const char* VORLEX_ERRSTR_INVALIDINDEXNAME =
    "Invalid secondary index name '%s' specified for the table '%s'";
// The number is again a text value. The order is field, index, table, for example '7', 'ByDate',
// 'orders'; by context position these are 4, 5 and 3.
inline constexpr const char* VORLEX_ERRSTR_INVALIDIDXDESC =
    "Invalid field number '%s' specified in the index '%s' for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INVALIDKEY =
    "Invalid key size specified in the index '%s' for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INDEXEXISTS =
    "The secondary index '%s' already exists for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INVALIDBLOBLEN = "Invalid BLOB length in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INVALIDBLOBHANDLE =
    "Invalid BLOB handle for the table '%s' specified";
inline constexpr const char* VORLEX_ERRSTR_TABLEOPEN = "The table '%s' is already in use";
inline constexpr const char* VORLEX_ERRSTR_INVALIDFIELDNAME =
    "Invalid or duplicate field name '%s' specified for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_NOSUCHFILTER =
    "Invalid filter handle specified for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_INVALIDFILTER =
    "Filter error for the table '%s' - %s at line %u, column %u";
// The four lock file texts name the database, while the read and write lock texts after them name
// a single table. The context filled in by the raise has to match, or the quotes stay empty.
inline constexpr const char* VORLEX_ERRSTR_LOCKREADLOCK =
    "Cannot read lock the lock file for the database '%s'";
inline constexpr const char* VORLEX_ERRSTR_LOCKREADUNLOCK =
    "Cannot read unlock the lock file for the database '%s'";
inline constexpr const char* VORLEX_ERRSTR_LOCKWRITELOCK =
    "Cannot write lock the lock file for the database '%s'";
inline constexpr const char* VORLEX_ERRSTR_LOCKWRITEUNLOCK =
    "Cannot write unlock the lock file for the database '%s'";
inline constexpr const char* VORLEX_ERRSTR_READLOCK = "Cannot read lock the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_READUNLOCK = "Cannot read unlock the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_WRITELOCK = "Cannot write lock the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_WRITEUNLOCK = "Cannot write unlock the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_TRANSLOCK = "Transaction cannot lock the database '%s'";
inline constexpr const char* VORLEX_ERRSTR_TRANSUNLOCK =
    "Transaction cannot unlock the database '%s'";
// This text concerns the lock of a whole table; a single record that cannot be locked has its own
// text, VORLEX_ERRSTR_RECLOCKFAILED. The unlock text below serves both cases.
inline constexpr const char* VORLEX_ERRSTR_LOCKED = "Cannot lock the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_UNLOCKFAILED =
    "Cannot unlock the table or record in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_NEEDEXCLACCESS =
    "The table '%s' must be opened exclusively";
inline constexpr const char* VORLEX_ERRSTR_RECLOCKFAILED = "Cannot lock record in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_NOTSUFFTABLERIGHTS =
    "Insufficient rights to the table '%s', a password is required";
inline constexpr const char* VORLEX_ERRSTR_NOTABLOB =
    "Invalid BLOB field '%s' specified for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_OSENOENT = "Table or backup file '%s' does not exist";
inline constexpr const char* VORLEX_ERRSTR_OSEMFILE =
    "Too many operating system files open while attempting to open the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_OSEACCES = "Access denied to table or backup file '%s'";
inline constexpr const char* VORLEX_ERRSTR_OSEBADF =
    "Invalid operating system file handle for the table '%s'";
// No placeholder here, unlike the neighbouring operating system texts: a table name passed with
// this error does not show in the message.
inline constexpr const char* VORLEX_ERRSTR_OSENOMEM =
    "There is insufficient operating system memory available for the current operation";
inline constexpr const char* VORLEX_ERRSTR_OSENODEV =
    "Access denied to logical operating system device for the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_OSENOTSAM =
    "The table or backup file '%s' has been moved";
// The number comes before the name. Code 112 and file "orders" give: An unknown operating system
// error 112 occurred with the table or backup file 'orders'. If the two values changed places in a
// printf-style call, the number would be read as a string pointer.
inline constexpr const char* VORLEX_ERRSTR_OSUNKNOWN =
    "An unknown operating system error %u occurred with the table or backup file '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTECOMMLOST =
    "The connection to the database server at '%s' has been lost";
inline constexpr const char* VORLEX_ERRSTR_REMOTEENCRYPTREQ =
    "The database server at '%s' requires an encrypted connection";
// The error text comes first and the server address second. Because 19 characters precede the
// error text, one of 235 characters or more fills the whole 254-character result, and neither the
// address nor the advice about the log appears.
inline constexpr const char* VORLEX_ERRSTR_REMOTEUNKNOWN =
    "An unknown error ('%s') occurred with the connection to the database server at '%s', please "
    "check the server log";
// The texts for refused logins, connection limits, blocked addresses and invalid login information
// begin with this same sentence and add a reason after the comma. Tell these cases apart by error
// code, not by the start of the message.
inline constexpr const char* VORLEX_ERRSTR_REMOTECONNECT =
    "A connection to the database server at '%s' cannot be established";
inline constexpr const char* VORLEX_ERRSTR_REMOTENOLOGIN =
    "A connection to the database server at '%s' cannot be established, the server is not "
    "accepting new logins";
inline constexpr const char* VORLEX_ERRSTR_REMOTEMAXCONNECT =
    "A connection to the database server at '%s' cannot be established, the maximum number of "
    "server or user connections has been reached";
inline constexpr const char* VORLEX_ERRSTR_REMOTEADDRESSBLOCK =
    "A connection to the database server at '%s' cannot be established, the client address is "
    "blocked";
inline constexpr const char* VORLEX_ERRSTR_REMOTECALLBACKERR =
    "A server callback error occurred for the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEVERSION =
    "A call to the database server at '%s' failed, the client engine version does not match the "
    "server";
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVLOGIN =
    "A connection to the database server at '%s' cannot be established, the login information "
    "provided is invalid";
// The order is user, database, server, whereas the server address has the first context position
// (0), ahead of user (1) and database (2).
inline constexpr const char* VORLEX_ERRSTR_REMOTENOTAUTH =
    "The user '%s' is not authorized to perform this operation with the database '%s' on the "
    "database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTENOTADMIN =
    "The user '%s' is not authorized to perform administration functions on the database server at "
    "'%s'";
// A text without placeholders consumes no context, so the rejected name is not repeated to the
// user. The same holds for the invalid-or-blank texts for databases, database users, procedures,
// procedure users and events.
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVUSER =
    "The user name is either invalid or blank";
inline constexpr const char* VORLEX_ERRSTR_REMOTENOUSER =
    "The user '%s' does not exist on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEDUPUSER =
    "The user '%s' already exists on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVDB =
    "The database name or directory is either invalid or blank";
inline constexpr const char* VORLEX_ERRSTR_REMOTENODB =
    "The database '%s' does not exist on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEDUPDB =
    "The database '%s' already exists on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVDBUSER =
    "The database user name is either invalid or blank";
// Three names, from the narrowest to the widest: user, database, server. The context positions
// include a single one for user names, so server users, database users and procedure users have no
// separate places.
inline constexpr const char* VORLEX_ERRSTR_REMOTENODBUSER =
    "The database user '%s' does not exist for the database '%s' on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEDUPDBUSER =
    "The database user '%s' already exists for the database '%s' on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVPROC =
    "The procedure name is either invalid or blank";
// Only the procedure and the server are named. The text for a missing procedure user also names
// the database, so the two need different sets of values.
inline constexpr const char* VORLEX_ERRSTR_REMOTENOPROC =
    "The procedure '%s' does not exist on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEDUPPROC =
    "The procedure '%s' already exists on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVPROCUSER =
    "The procedure user name is either invalid or blank";
inline constexpr const char* VORLEX_ERRSTR_REMOTENOPROCUSER =
    "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEDUPPROCUSER =
    "The procedure user '%s' already exists for the database '%s' on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVEVENT =
    "The event name is either invalid or blank";
inline constexpr const char* VORLEX_ERRSTR_REMOTENOEVENT =
    "The event '%s' does not exist on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEDUPEVENT =
    "The event '%s' already exists on the database server at '%s'";
inline constexpr const char* VORLEX_ERRSTR_REMOTEINVREQUEST =
    "An invalid or unknown request was made to the database server at '%s'";
// Table first, then the reason as an unquoted text after the dash. The export, load, save and
// trigger texts keep this order, so a reason passed first would land inside the quotes meant for
// the table.
inline constexpr const char* VORLEX_ERRSTR_IMPORTERROR =
    "An error occurred during the import into the table '%s' - %s";
inline constexpr const char* VORLEX_ERRSTR_EXPORTERROR =
    "An error occurred during the export from the table '%s' - %s";
inline constexpr const char* VORLEX_ERRSTR_LOADSTREAMERROR =
    "An error occurred during the loading of a stream into the table '%s' - %s";
// The sentence goes on after the table name, but the reason is still the second value, as in the
// loading text above.
inline constexpr const char* VORLEX_ERRSTR_SAVESTREAMERROR =
    "An error occurred during the saving of the table '%s' to a stream - %s";
inline constexpr const char* VORLEX_ERRSTR_TRIGGERERROR =
    "An error occurred during a trigger on the table '%s' - %s";
// The message comes first here, followed by line and column, and no table is named. This differs
// from the filter text, where the table precedes the message.
inline constexpr const char* VORLEX_ERRSTR_SQLPARSE =
    "SQL parsing error - %s at line %u, column %u";
// Execution errors carry no position: a line and column given with the error do not appear in this
// text.
inline constexpr const char* VORLEX_ERRSTR_SQLEXEC = "SQL execution error - %s";
inline constexpr const char* VORLEX_ERRSTR_OLDVERSION = "The table '%s' is not the correct version";
inline constexpr const char* VORLEX_ERRSTR_BADSIGNATURE =
    "The table or backup file '%s' is not valid";
// Field, index and table, in the same order as VORLEX_ERRSTR_INVALIDIDXDESC, although this
// sentence places the index before "in the table".
inline constexpr const char* VORLEX_ERRSTR_SEARCHCOLREQD =
    "Invalid field '%s' specified for the index '%s' in the table '%s'";
inline constexpr const char* VORLEX_ERRSTR_TABLEEXISTS = "The table '%s' already exists";
// Neither compression text names a table or file, so the message alone does not tell which data
// failed.
inline constexpr const char* VORLEX_ERRSTR_COMPRESS = "Error compressing data";
inline constexpr const char* VORLEX_ERRSTR_UNCOMPRESS = "Error uncompressing data";
inline constexpr const char* VORLEX_ERRSTR_CANNOTLOADLDDRV =
    "The locale support for the table '%s' is not available or installed";

}  // namespace vorlex
