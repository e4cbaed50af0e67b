// The engine's error codes: 16-bit numbers raised with EVORLEXEngineError.
// VORLEX_NONE means no error; VORLEX_REMOTECALLBACK is not an error but the
// result code of a frame in which the server calls the client back.
#pragma once

#include <cstdint>

namespace vorlex {

// The codes stand in one aligned column.
// clang-format off
inline constexpr std::uint16_t VORLEX_NONE               = 0;
// ErrorMessages in error_messages.cpp repeats these numbers as literals, so a code changed or
// added here needs the same change there. Without a row, FormatErrorMessage gives
// VORLEX_ERRSTR_UNKNOWN and ErrorConstantName gives an empty text.
inline constexpr std::uint16_t VORLEX_BOF                = 8705;
inline constexpr std::uint16_t VORLEX_EOF                = 8706;
inline constexpr std::uint16_t VORLEX_KEYORRECDELETED    = 8708;
inline constexpr std::uint16_t VORLEX_NOCURRREC          = 8709;
inline constexpr std::uint16_t VORLEX_RECNOTFOUND        = 8710;
inline constexpr std::uint16_t VORLEX_ENDOFBLOB          = 8711;
inline constexpr std::uint16_t VORLEX_HEADERCORRUPT      = 8961;
inline constexpr std::uint16_t VORLEX_FILECORRUPT        = 8962;
inline constexpr std::uint16_t VORLEX_MEMOCORRUPT        = 8963;
inline constexpr std::uint16_t VORLEX_INDEXCORRUPT       = 8965;
inline constexpr std::uint16_t VORLEX_READERR            = 9217;
// Besides VORLEX_REMOTEINVDB the only code whose row has faDetail: a message context that is not
// empty follows the text after " - ".
inline constexpr std::uint16_t VORLEX_WRITEERR           = 9218;
inline constexpr std::uint16_t VORLEX_RECTOOBIG          = 9477;
inline constexpr std::uint16_t VORLEX_TABLEFULL          = 9479;
// Its row takes the database name, where VORLEX_TABLEFULL takes the table name, so the two need
// different contexts filled before the raise.
inline constexpr std::uint16_t VORLEX_DATABASEFULL       = 9480;
inline constexpr std::uint16_t VORLEX_INTERNALLIMIT      = 9482;
inline constexpr std::uint16_t VORLEX_INDEXLIMIT         = 9487;
inline constexpr std::uint16_t VORLEX_FLDLIMIT           = 9492;
inline constexpr std::uint16_t VORLEX_OPENBLOBLIMIT      = 9494;
inline constexpr std::uint16_t VORLEX_BLOBLIMIT          = 9498;
// The row lists the index name first and the table name second. A context left empty puts nothing
// in its place in the text.
inline constexpr std::uint16_t VORLEX_KEYVIOL            = 9729;
// From here to VORLEX_OUTOFRANGE the rows take the field name, then the table name.
inline constexpr std::uint16_t VORLEX_MINVALERR          = 9730;
inline constexpr std::uint16_t VORLEX_MAXVALERR          = 9731;
inline constexpr std::uint16_t VORLEX_REQDERR            = 9732;
inline constexpr std::uint16_t VORLEX_OUTOFRANGE         = 9985;
inline constexpr std::uint16_t VORLEX_PRIMARYKEYREDEFINE = 9993;
inline constexpr std::uint16_t VORLEX_INVALIDBLOBOFFSET  = 9998;
inline constexpr std::uint16_t VORLEX_INVALIDFLDTYPE     = 10000;
inline constexpr std::uint16_t VORLEX_INVALIDVCHKSTRUCT  = 10006;
inline constexpr std::uint16_t VORLEX_INDEXNAMEREQUIRED  = 10010;
inline constexpr std::uint16_t VORLEX_INVALIDPASSWORD    = 10015;
inline constexpr std::uint16_t VORLEX_INVALIDINDEXNAME   = 10022;
// Takes three contexts: the field, index and table names, in that order.
inline constexpr std::uint16_t VORLEX_INVALIDIDXDESC     = 10023;
inline constexpr std::uint16_t VORLEX_INVALIDKEY         = 10026;
inline constexpr std::uint16_t VORLEX_INDEXEXISTS        = 10027;
inline constexpr std::uint16_t VORLEX_INVALIDBLOBLEN     = 10029;
inline constexpr std::uint16_t VORLEX_INVALIDBLOBHANDLE  = 10030;
inline constexpr std::uint16_t VORLEX_TABLEOPEN          = 10031;
inline constexpr std::uint16_t VORLEX_INVALIDFIELDNAME   = 10038;
inline constexpr std::uint16_t VORLEX_NOSUCHFILTER       = 10050;
// Uses all four argument slots of a row: table name, message, line and column.
inline constexpr std::uint16_t VORLEX_INVALIDFILTER      = 10051;
// The codes from here to VORLEX_LOCKWRITEUNLOCK take the database name, while those from
// VORLEX_READLOCK to VORLEX_WRITEUNLOCK take the table name.
inline constexpr std::uint16_t VORLEX_LOCKREADLOCK       = 10221;
inline constexpr std::uint16_t VORLEX_LOCKREADUNLOCK     = 10222;
inline constexpr std::uint16_t VORLEX_LOCKWRITELOCK      = 10223;
inline constexpr std::uint16_t VORLEX_LOCKWRITEUNLOCK    = 10224;
inline constexpr std::uint16_t VORLEX_READLOCK           = 10225;
inline constexpr std::uint16_t VORLEX_READUNLOCK         = 10226;
inline constexpr std::uint16_t VORLEX_WRITELOCK          = 10227;
inline constexpr std::uint16_t VORLEX_WRITEUNLOCK        = 10228;
// This code and VORLEX_TRANSUNLOCK take the database name again, not the table name.
inline constexpr std::uint16_t VORLEX_TRANSLOCK          = 10229;
inline constexpr std::uint16_t VORLEX_TRANSUNLOCK        = 10230;
inline constexpr std::uint16_t VORLEX_LOCKED             = 10241;
inline constexpr std::uint16_t VORLEX_UNLOCKFAILED       = 10242;
inline constexpr std::uint16_t VORLEX_NEEDEXCLACCESS     = 10253;
inline constexpr std::uint16_t VORLEX_RECLOCKFAILED      = 10258;
inline constexpr std::uint16_t VORLEX_NOTSUFFTABLERIGHTS = 10498;
inline constexpr std::uint16_t VORLEX_NOTABLOB           = 10753;
// The row has only the table name as argument, so a path that the message is to show has to be put
// in that context.
inline constexpr std::uint16_t VORLEX_OSENOENT           = 11010;
inline constexpr std::uint16_t VORLEX_OSEMFILE           = 11012;
inline constexpr std::uint16_t VORLEX_OSEACCES           = 11013;
inline constexpr std::uint16_t VORLEX_OSEBADF            = 11014;
// The row has no arguments, so the text is the same whatever the context holds.
inline constexpr std::uint16_t VORLEX_OSENOMEM           = 11016;
inline constexpr std::uint16_t VORLEX_OSENODEV           = 11023;
inline constexpr std::uint16_t VORLEX_OSENOTSAM          = 11025;
// The row takes OSErrorCode as a number first and the table name second, so the raiser must have
// recorded the failed call's code.
inline constexpr std::uint16_t VORLEX_OSUNKNOWN          = 11047;
inline constexpr std::uint16_t VORLEX_REMOTECOMMLOST     = 11276;
inline constexpr std::uint16_t VORLEX_REMOTEENCRYPTREQ   = 11277;
// Takes the message context before the server address; the codes next to it take the address
// alone.
inline constexpr std::uint16_t VORLEX_REMOTEUNKNOWN      = 11279;
inline constexpr std::uint16_t VORLEX_REMOTECONNECT      = 11280;
inline constexpr std::uint16_t VORLEX_REMOTENOLOGIN      = 11281;
inline constexpr std::uint16_t VORLEX_REMOTEMAXCONNECT   = 11282;
inline constexpr std::uint16_t VORLEX_REMOTEADDRESSBLOCK = 11283;
// Has no row in ErrorMessages. ErrorConstantName answers it from the literal 11284, and
// FormatErrorMessage would give VORLEX_ERRSTR_UNKNOWN.
inline constexpr std::uint16_t VORLEX_REMOTECALLBACK     = 11284;
inline constexpr std::uint16_t VORLEX_REMOTECALLBACKERR  = 11285;
inline constexpr std::uint16_t VORLEX_REMOTEVERSION      = 11286;
inline constexpr std::uint16_t VORLEX_REMOTEINVLOGIN     = 11287;
// Takes the user, database and server address; VORLEX_REMOTENOTADMIN takes no database.
inline constexpr std::uint16_t VORLEX_REMOTENOTAUTH      = 11288;
inline constexpr std::uint16_t VORLEX_REMOTENOTADMIN     = 11289;
inline constexpr std::uint16_t VORLEX_REMOTEINVUSER      = 11290;
inline constexpr std::uint16_t VORLEX_REMOTENOUSER       = 11291;
inline constexpr std::uint16_t VORLEX_REMOTEDUPUSER      = 11292;
// Unlike the codes around it, this one takes no server address: the reason in the message context
// is appended instead.
inline constexpr std::uint16_t VORLEX_REMOTEINVDB        = 11293;
inline constexpr std::uint16_t VORLEX_REMOTENODB         = 11294;
inline constexpr std::uint16_t VORLEX_REMOTEDUPDB        = 11295;
inline constexpr std::uint16_t VORLEX_REMOTEINVDBUSER    = 11296;
inline constexpr std::uint16_t VORLEX_REMOTENODBUSER     = 11297;
inline constexpr std::uint16_t VORLEX_REMOTEDUPDBUSER    = 11298;
// The nine codes from here to VORLEX_REMOTEDUPEVENT have a message but an empty name, so
// ErrorConstantName gives the same empty text as for an unknown code.
inline constexpr std::uint16_t VORLEX_REMOTEINVPROC      = 11299;
inline constexpr std::uint16_t VORLEX_REMOTENOPROC       = 11300;
inline constexpr std::uint16_t VORLEX_REMOTEDUPPROC      = 11301;
inline constexpr std::uint16_t VORLEX_REMOTEINVPROCUSER  = 11302;
inline constexpr std::uint16_t VORLEX_REMOTENOPROCUSER   = 11303;
inline constexpr std::uint16_t VORLEX_REMOTEDUPPROCUSER  = 11304;
inline constexpr std::uint16_t VORLEX_REMOTEINVEVENT     = 11305;
inline constexpr std::uint16_t VORLEX_REMOTENOEVENT      = 11306;
inline constexpr std::uint16_t VORLEX_REMOTEDUPEVENT     = 11307;
inline constexpr std::uint16_t VORLEX_REMOTEINVREQUEST   = 11308;
// Line and column belong to this message but not to that of VORLEX_EXPORTERROR, which takes only
// the table name and the message.
inline constexpr std::uint16_t VORLEX_IMPORTERROR        = 11309;
inline constexpr std::uint16_t VORLEX_EXPORTERROR        = 11310;
inline constexpr std::uint16_t VORLEX_LOADSTREAMERROR    = 11312;
inline constexpr std::uint16_t VORLEX_SAVESTREAMERROR    = 11313;
inline constexpr std::uint16_t VORLEX_TRIGGERERROR       = 11314;
// Takes the message, line and column but no table name; VORLEX_SQLEXEC takes the message alone.
inline constexpr std::uint16_t VORLEX_SQLPARSE           = 11949;
inline constexpr std::uint16_t VORLEX_SQLEXEC            = 11950;
inline constexpr std::uint16_t VORLEX_OLDVERSION         = 12035;
inline constexpr std::uint16_t VORLEX_BADSIGNATURE       = 12036;
inline constexpr std::uint16_t VORLEX_SEARCHCOLREQD      = 12292;
inline constexpr std::uint16_t VORLEX_TABLEEXISTS        = 13060;
inline constexpr std::uint16_t VORLEX_COMPRESS           = 15001;
inline constexpr std::uint16_t VORLEX_UNCOMPRESS         = 15002;
// The highest code in use. A new one must not exceed 65535, the limit of the type, and its row
// must go where the table stays ascending.
inline constexpr std::uint16_t VORLEX_CANNOTLOADLDDRV    = 15878;
// clang-format on

}  // namespace vorlex
