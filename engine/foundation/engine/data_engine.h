// TDataEngine: the one engine object of the process. Every engine class
// reaches it through DataEngine() and reads its settings there, in groups
// (engine_settings.h): the signature, file names and size mode; cache, lock
// and temporary-table settings of table work; the size limits and
// lock-region offsets. It also holds the custom-function declarations, the
// application callbacks, the registries of open files, the list of engine
// sessions, the context of the last raised error and the list of locales.
//
// Settings are read without a lock; the file settings change only while the
// engine is inactive. Initialize activates the engine, Reset deactivates it.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/engine_callbacks.h"
#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/foundation/engine/engine_settings.h"
#include "engine/foundation/engine/function_definition.h"
#include "engine/foundation/engine/server_admin_types.h"
#include "engine/foundation/enginefiles/copy_stream.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_messages.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/locale/locale_list.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/critical_section.h"
#include "engine/foundation/os/invariant.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/textindex/word_list.h"

namespace vorlex {

class TDataSession;
class TDataServer;
class TDataDirectory;
class TDataCursor;
class TLocaleList;
class TPhysicalFile;
class TMemoryFile;
class TBaseFile;
class TEngineStringList;
struct TFieldDefinition;
class TParameterBlock;
struct TLocaleSettings;
struct TDataLogRecord;

// Lowest values that the engine component accepts for the cache settings and
// highest for the filter threshold; the engine itself does not check them.
inline constexpr std::int32_t MinTableDataBufferSize = 8192;
inline constexpr std::int32_t MinTableDataBufferCount = 16;
inline constexpr std::int32_t MinTableIndexBufferSize = 32768;
inline constexpr std::int32_t MinTableIndexBufferCount = 8;
inline constexpr std::int32_t MinTableBlobBufferSize = 8192;
inline constexpr std::int32_t MinTableBlobBufferCount = 32;
inline constexpr std::uint8_t MaxTableFilterIndexThreshhold = 100;

// Number of entries of the custom-function table (index 0 unused).
inline constexpr int FunctionDefinitionTableSize = MaxFunctionDefinitionsHigh + 1;

// The engine is the registry of its shared file objects (TFileRegistry).
class TDataEngine : public TFileRegistry {
 public:
  TDataEngine();
  // Resets the engine, then frees its sessions, locales and file registries.
  ~TDataEngine();
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // --- Lifecycle ---------------------------------------------------------

  // The file settings' EngineSignature = Signature (cut to 255) and
  // SignatureDigest = its MD5.
  void SetSignature(const std::string& Signature);
  // Activates the engine: seeds the random generator, stores the lock file
  // name, sets the size limits and lock-region constants of the file-size
  // mode, loads the custom functions and, on a server engine, creates the
  // server object once, with ServerSettings (their texts cut to 255
  // characters).
  void Initialize(const std::string& NewLockFileName,
                  const TDataServerSettings& ServerSettings = {});
  // Deactivates the engine: frees the custom functions, the server object and
  // the registered files. Sessions stay.
  void Reset();

  // --- Session list ------------------------------------------------------

  // Creates a session of this engine (through the session module's hook) and
  // appends it to the session list; Session is null when no session module is installed.
  void StartDataSession(TDataSession*& Session);
  // Frees Session and removes it when it is in the list; otherwise nothing.
  void CloseDataSession(TDataSession* Session);
  // Frees every session, last first, and empties the list.
  void FreeDataSessions();
  void LockDataSessionList();
  void UnlockDataSessionList();

  // The file registries (TFileRegistry): their lists, locks and frees.

  // --- Full-text word splitting (the text-index module defines them) ------

  // Empties List and fills it with the words of Text (see word_list.h): at
  // most MaxTextWordLength characters each, split at SpaceChars, made of
  // IncludeChars, each passed through TextIndexTokenFilter.
  void BuildWordList(const std::string& TableName, const std::string& FieldName,
                     std::string_view Text, TEngineStringList& List, const TCharSet& SpaceChars,
                     const TCharSet& IncludeChars, TWordListOptions Options) const;
  // The 22 default stop words into StopWords (emptied first) and the two
  // default character sets.
  void GetDefaultTextIndexParams(TEngineStringList& StopWords, TCharSet& SpaceChars,
                                 TCharSet& IncludeChars) const;
  TCharSet GetDefaultTextIndexSpaceChars() const;
  TCharSet GetDefaultTextIndexIncludeChars() const;
  // True with the text-filter callback's replacement of Text in OutText;
  // false (OutText untouched) without a callback or when it raises.
  bool TextIndexFilter(const std::string& TableName, const std::string& FieldName,
                       std::string_view Text, std::string& OutText) const;
  // Whether Word is indexed: the token-filter callback's answer; true
  // without one or when it raises.
  bool TextIndexTokenFilter(const std::string& TableName, const std::string& FieldName,
                            const std::string& Word) const;

  // --- Custom functions --------------------------------------------------

  // Asks the get-custom-functions callback for the declarations; the count it
  // hands back is bounded by the table (1023) and each parameter count by 64.
  void GetFunctions();
  // Frees the declarations at positions 1 to GetFunctionCount().
  void FreeFunctions();
  // The declaration at Pos (from 1); null for 0 or a position above GetFunctionCount().
  TFunctionDefinition* GetFunctionDefinitionByPos(std::uint16_t Pos) const;
  // The first declaration whose name equals Name ignoring case; null when none.
  TFunctionDefinition* GetFunctionDefinitionByName(const std::string& Name) const;
  // Result = null, then the custom-function callback when it is set. The
  // callback allocates Result with AllocMem; null afterwards means NULL.
  void CustomFunction(const std::string& Name, std::uint16_t ArgumentCount,
                      const TFieldDefinition* const* Arguments, int ArgumentsHigh,
                      char* ArgumentRecord, std::uint8_t ResultType, int& ResultSize,
                      char*& Result);

  // --- Triggers, write errors, server procedures -------------------------

  // Calls the trigger callback with the session marked InsideEngine; the
  // flag is restored afterwards, also when the callback raises.
  void Trigger(std::uint8_t Kind, TDataSession* Session, TDataDirectory* Database,
               TDataCursor* Cursor, int Size, char* Buffer, char* Record);
  // The same around the error callback; Action as the callback leaves it.
  void Error(std::uint8_t Operation, TDataSession* Session, TDataDirectory* Database,
             TDataCursor* Cursor, int Size, char* Buffer, const std::exception& E,
             std::uint8_t& Action);
  // On a server engine with the procedure hook set, calls it with the
  // session marked InsideEngine and clears the flag after (also when the
  // hook raises). Results must arrive empty (the session clears it).
  void ServerProcedure(TDataSession* Session, const std::string& ProcedureName,
                       const TParameterBlock& Params, TParameterBlock& Results);

  // --- Callback setters (owner value and function) -----------------------

  void SetCryptoInitCallback(std::intptr_t Owner, pCryptoInitCallback Callback);
  void SetEncryptBlockCallback(std::intptr_t Owner, pEncryptBlockCallback Callback);
  void SetDecryptBlockCallback(std::intptr_t Owner, pDecryptBlockCallback Callback);
  void SetCryptoResetCallback(std::intptr_t Owner, pCryptoResetCallback Callback);
  void SetCompressCallback(std::intptr_t Owner, pCompressCallback Callback);
  void SetDecompressCallback(std::intptr_t Owner, pDecompressCallback Callback);
  void SetTextIndexFilterCallback(std::intptr_t Owner, pTextIndexFilterCallback Callback);
  void SetTextIndexTokenFilterCallback(std::intptr_t Owner, pTextIndexTokenFilterCallback Callback);
  void SetCustomFunctionCallback(std::intptr_t Owner, pFunctionCallback Callback);
  void SetGetCustomFunctionsCallback(std::intptr_t Owner, pGetFunctionsCallback Callback);
  void SetTriggerCallback(std::intptr_t Owner, pTriggerCallback Callback);
  // Whether Trigger calls anything: a write skips its trigger steps without.
  bool HasTriggerCallback() const { return FCallbacks.Trigger.Assigned(); }
  void SetErrorCallback(std::intptr_t Owner, pErrorCallback Callback);
  void SetServerStartCallback(std::intptr_t Owner, pServerNotifyCallback Callback);
  void SetServerStopCallback(std::intptr_t Owner, pServerNotifyCallback Callback);
  void SetServerLogEventCallback(std::intptr_t Owner, pServerLogEventCallback Callback);
  void SetServerLogCountCallback(std::intptr_t Owner, pServerLogCountCallback Callback);
  void SetServerLogRecordCallback(std::intptr_t Owner, pServerLogRecordCallback Callback);
  void SetServerConnectCallback(std::intptr_t Owner, pServerConnectCallback Callback);
  void SetServerReconnectCallback(std::intptr_t Owner, pServerReconnectCallback Callback);
  void SetServerLoginCallback(std::intptr_t Owner, pServerLoginCallback Callback);
  void SetServerLogoutCallback(std::intptr_t Owner, pServerLogoutCallback Callback);
  void SetServerDisconnectCallback(std::intptr_t Owner, pServerDisconnectCallback Callback);
  void SetServerScheduledEventCallback(std::intptr_t Owner, pServerScheduledEventCallback Callback);
  void SetServerProcedureCallback(std::intptr_t Owner, pServerProcedureCallback Callback);

  // --- Server hooks --------------------------------------------------------
  // Each calls its host hook only on a server engine with the hook set, and
  // otherwise answers its neutral value.

  void ServerStart();
  void ServerStop();
  // The hook gets a copy of Record.
  void LogServerEvent(const TDataLogRecord& Record);
  std::int32_t GetServerLogCount();
  // Record is cleared first.
  void GetServerLogRecord(std::int32_t Number, TDataLogRecord& Record);
  // The host's object for a new session; null without a hook.
  void* ServerConnect(bool Encrypted, const std::string& Address);
  void ServerReconnect(bool Encrypted, const std::string& Address, void* UserObject);
  void ServerLogin(const std::string& UserName, void* UserObject);
  // The session ends for good: the host may free its object and clear it.
  void ServerLogout(void*& UserObject);
  // A logged-in session lost its connection and is kept.
  void ServerDisconnect(void* UserObject, const std::string& LastAddress);
  // Completed stays false without a hook.
  void ServerScheduledEvent(const std::string& EventName, bool& Completed);

  // --- Server administration (the server module defines these) -------------
  // On a server engine each forwards to its server's configuration or to the
  // server; on any other engine each does nothing and answers its neutral
  // value (a list argument is cleared first on any engine). Errors 11290 to
  // 11307 carry the server's name as the server address and the name
  // concerned; nothing has changed when one is raised.

  void GetServerUserNames(std::vector<std::string>& List);
  void GetServerUser(const std::string& Name, std::string& Password, std::string& Description,
                     bool& Administrator, std::uint16_t& MaxConnections);
  void AddServerUser(const std::string& Name, const std::string& Password,
                     const std::string& Description, bool Administrator,
                     std::uint16_t MaxConnections);
  void ModifyServerUser(const std::string& Name, const std::string& Password,
                        const std::string& Description, bool Administrator,
                        std::uint16_t MaxConnections);
  void ModifyServerUserPassword(const std::string& Name, const std::string& Password);
  void DeleteServerUser(const std::string& Name);
  void GetServerDatabaseNames(std::vector<std::string>& List);
  void GetServerDatabase(const std::string& Name, std::string& Description, std::string& Path);
  // A folder that cannot be made (a file, below a file) is refused with
  // 11293, whose message context says why, naming the path.
  void AddServerDatabase(const std::string& Name, const std::string& Description,
                         const std::string& Path);
  void ModifyServerDatabase(const std::string& Name, const std::string& Description,
                            const std::string& Path);
  void DeleteServerDatabase(const std::string& Name);
  void GetServerDatabaseUserNames(const std::string& Database, std::vector<std::string>& List);
  void GetServerDatabaseUser(const std::string& Database, const std::string& Pattern,
                             std::uint32_t& Rights);
  void AddServerDatabaseUser(const std::string& Database, const std::string& Pattern,
                             std::uint32_t Rights);
  void ModifyServerDatabaseUser(const std::string& Database, const std::string& Pattern,
                                std::uint32_t Rights);
  void DeleteServerDatabaseUser(const std::string& Database, const std::string& Pattern);
  void GetServerProcedureNames(std::vector<std::string>& List);
  void GetServerProcedure(const std::string& Name, std::string& Description);
  void AddServerProcedure(const std::string& Name, const std::string& Description);
  void ModifyServerProcedure(const std::string& Name, const std::string& Description);
  void DeleteServerProcedure(const std::string& Name);
  void GetServerProcedureUserNames(const std::string& Procedure, std::vector<std::string>& List);
  void GetServerProcedureUser(const std::string& Procedure, const std::string& Pattern,
                              std::uint32_t& Rights);
  void AddServerProcedureUser(const std::string& Procedure, const std::string& Pattern,
                              std::uint32_t Rights);
  void ModifyServerProcedureUser(const std::string& Procedure, const std::string& Pattern,
                                 std::uint32_t Rights);
  void DeleteServerProcedureUser(const std::string& Procedure, const std::string& Pattern);
  void GetServerEventNames(std::vector<std::string>& List);
  void GetServerEvent(const std::string& Name, TServerEventPlan& Plan, double& LastRun);
  void AddServerEvent(const std::string& Name, const TServerEventPlan& Plan);
  void ModifyServerEvent(const std::string& Name, const TServerEventPlan& Plan);
  void DeleteServerEvent(const std::string& Name);
  void GetServerConfig(TServerConfigValues& Values);
  // A connect time-out below 60 is stored as 60; the dead-session timer
  // takes the new interval. A temporary folder that is missing is made; one
  // that cannot be (a file, below a file), or in which this process cannot
  // make entries (judged by its permission bits too), is refused with
  // 11279, whose message context says why, naming the path; nothing
  // changes. A maximum of connections the open-file limit cannot hold is
  // warned of in the log.
  void ModifyServerConfig(const TServerConfigValues& Values);
  void StartMainServer();
  void StopMainServer();
  void StartAdminServer();
  void StopAdminServer();
  double GetServerUTCDateTime();
  std::int64_t GetServerUpTime();
  std::int64_t GetServerMemoryUsage();
  std::int32_t GetServerSessionCount();
  std::int32_t GetServerConnectedSessionCount();
  bool GetServerSessionInfo(std::int32_t Number, TServerSessionInfo& Info);
  bool DisconnectServerSession(std::uint32_t SessionHandle);
  bool RemoveServerSession(std::uint32_t SessionHandle);

  // --- Errors ------------------------------------------------------------

  // Stores the error context under ErrorInformationLock and raises
  // EVORLEXEngineError for Code; the pending OS and socket errors of the
  // calling thread (raise.h) go into the exception and are cleared. Never
  // returns.
  [[noreturn]] void RaiseError(std::uint16_t Code, const std::string& ServerAddress,
                               const std::string& UserName, const std::string& DatabaseName,
                               const std::string& TableName, const std::string& FieldName,
                               const std::string& IndexName, const std::string& Message,
                               const std::string& ProcedureName, const std::string& EventName,
                               int Line, int Column);
  void AssignErrorContexts(std::uint16_t Code, std::int32_t OSCode, std::int32_t SocketCode,
                           const std::string& ServerAddress, const std::string& UserName,
                           const std::string& DatabaseName, const std::string& TableName,
                           const std::string& FieldName, const std::string& IndexName,
                           const std::string& Message, const std::string& ProcedureName,
                           const std::string& EventName, int Line, int Column);
  void ClearErrorContexts();
  // A copy of the error context, read under ErrorInformationLock.
  TErrorInformation GetErrorInformation() const;
  void LockErrorInformation();
  void UnlockErrorInformation();
  // Code's message formatted with the current error context (read under
  // ErrorInformationLock), at most 254 characters, zero-terminated into Text
  // (room for 255 bytes).
  void GetErrorString(std::uint16_t Code, char* Text) const;
  std::string GetErrorString(std::uint16_t Code) const;
  // Maps the calling thread's last system error to an engine code, keeps it
  // for the next raise (PendingOSError, raise.h) and returns it.
  std::int32_t OSError();
  // The error code of an engine error; 11047 for any other exception.
  static std::uint16_t ConvertExceptionToCode(const std::exception& E);
  // "VORLEX_KEYVIOL" and the like; empty for a code without a name.
  static std::string TranslateErrorConstant(std::uint16_t Code);
  // "REQUEST_OPENCURSOR" and the like; empty for an unknown code.
  static std::string TranslateRequestConstant(std::uint16_t Code);
  // Table file format versions 0-6.
  static bool ValidVersion(std::uint8_t Version);
  // "1.00" ... "4.00"; empty for another number.
  static std::string VersionToStr(std::uint8_t Version);

  // --- Locales (the locale module defines it) ------------------------------

  // Fills Locales with the engine's locales, "ANSI Standard" (ID 0) first.
  void PopulateLocales();

  // The operations below (engine_services.cpp) are the engine's own names for
  // services that the crypto, locale and engine-file modules implement; each
  // hands its arguments to that module unchanged.

  // Frees every locale of the list, last to first.
  void FreeLocales();
  // True for 0 and for every locale the engine knows; the list is not consulted.
  bool IsValidLocale(std::uint32_t LocaleID) const;
  // True when some locale of the list has this name, ignoring case.
  bool IsValidLocaleConstant(std::string_view Name);
  // The ID of the first locale of that name; 0 when none ("ANSI Standard" too).
  std::uint32_t ConvertLocaleConstantToID(std::string_view Name);
  // The name of the first locale with that ID; empty when none.
  std::string ConvertIDToLocaleConstant(std::uint32_t LocaleID);
  // The identity map, or the character order map of the locale with that ID.
  void GetLocaleCharMap(std::uint32_t LocaleID, TLocaleCharMap& Map);
  // Clears List and adds every locale's name in list order, its ID as the
  // item's object.
  void GetLocaleNames(TEngineStringList& List);

  // --- Format settings (the locale module defines them) -------------------

  // Enter and leave LocaleSettingsLock: held by any code that switches the
  // process's format settings temporarily, from the save until the restore.
  void LockLocaleSettings();
  void UnlockLocaleSettings();
  // The default format settings of a locale.
  void GetDefaultLocaleSettings(std::uint32_t LocaleID, TLocaleSettings& Settings) const;
  // Copy the process's current format settings out and in.
  void GetLocaleSettings(TLocaleSettings& Settings) const;
  void SetLocaleSettings(const TLocaleSettings& Settings);

  // --- Ciphers and compression (the crypto module defines them) ----------

  // A cipher context keyed with Key: the crypto-init callback's, or a
  // 4,184-byte Blowfish context with a zero IV. The holder frees it with
  // DeAllocMem when ContextSize > 0.
  void CryptoInit(const void* Key, int KeyLength, void*& Context, int& ContextSize) const;
  // One 8-byte block in place, continuing the context's chain.
  void EncryptBlock(void* Context, void* Block) const;
  void DecryptBlock(void* Context, void* Block) const;
  // Restarts the context's chain.
  void CryptoReset(void* Context) const;
  // The Size div 8 whole blocks of Buffer in place as one CBC message, the
  // tail of up to 7 bytes unchanged; the context is reset afterwards.
  void Encrypt(void* Context, char* Buffer, int Size) const;
  void Decrypt(void* Context, char* Buffer, int Size) const;
  // One complete zlib stream (or the compress callback's output) of the whole
  // source in a new buffer that the caller frees with DeAllocMem; any failure
  // raises VORLEX_COMPRESS.
  void Compress(const void* Source, int SourceSize, std::uint8_t Level, void*& Dest,
                int& DestSize) const;
  // The reverse, refusing an output above MaxDestSize (the largest the caller
  // expects) instead of exhausting memory; any failure raises VORLEX_UNCOMPRESS.
  void Decompress(const void* Source, int SourceSize, void*& Dest, int& DestSize,
                  int MaxDestSize) const;

  // --- File registry operations (the engine-file module defines them) -----
  // Results are handles (> 0), 0 for success or negated engine error codes;
  // none of these raises on its own.

  // Names (without path, and without extension unless WithExtension) of the
  // registered in-memory files or the disk files that match Mask.
  void GetFileNames(bool InMemory, const std::string& Mask, bool WithExtension,
                    std::vector<std::string>& List);
  // Binary search of the list; the caller holds the list's lock.
  bool FindFile(const std::string& Name, bool InMemory, int& Index);
  bool FileExists(const std::string& Name, bool InMemory, bool Hidden);
  // A name in Directory that no file has yet (see the engine-file module).
  std::string GetTempFileName(const std::string& Directory, const std::string& Extension,
                              bool InMemory, bool Hidden);
  int CreateFile(const std::string& Name, bool InMemory, TBaseFile*& File, bool Temporary,
                 bool Hidden);
  int OpenFile(const std::string& Name, bool InMemory, TBaseFile*& File, bool& ReadOnlyAttribute,
               bool& ReadOnly, bool Exclusive, bool Temporary, bool Hidden);
  int CloseFile(TBaseFile* File, bool InMemory, int Handle);
  int RenameFile(const std::string& OldName, bool InMemory, const std::string& NewName);
  int DeleteFile(const std::string& Name, bool InMemory);
  // Whole-file copies in the compressed copy stream format.
  int CopyToFile(TBaseFile* Source, int SourceHandle, bool InMemory, const std::string& DestName,
                 std::uint8_t Level, std::intptr_t Owner, pCopyFileCallback Callback,
                 std::uint16_t Steps);
  int CopyToHandle(TBaseFile* Source, int SourceHandle, TBaseFile* Dest, int DestHandle,
                   std::uint8_t Level, std::intptr_t Owner, pCopyFileCallback Callback,
                   std::uint16_t Steps);
  int CopyFromFile(TBaseFile* Dest, int DestHandle, bool InMemory, const std::string& SourceName,
                   std::intptr_t Owner, pCopyFileCallback Callback, std::uint16_t Steps);
  int CopyFromHandle(TBaseFile* Dest, int DestHandle, TBaseFile* Source, int SourceHandle,
                     std::int64_t Size, std::intptr_t Owner, pCopyFileCallback Callback,
                     std::uint16_t Steps);
  int SkipFromHandle(TBaseFile* Source, int SourceHandle, std::int64_t Size);

  // --- Settings and state ------------------------------------------------

  // Whether Initialize has run since the last Reset.
  bool IsActive() const { return FActive; }
  // A server engine creates its server object when it is initialised and
  // calls the host's server hooks.
  bool IsServerEngine() const { return FServerEngine; }
  void SetServerEngine(bool Value) { FServerEngine = Value; }
  bool IsWindows95() const { return FIsWindows95; }
  // The server object of a server engine, created by Initialize through the
  // server module's hook and freed by Reset; null otherwise.
  TDataServer* GetServer() const { return FServer; }

  // Changed only while the engine is inactive (see TEngineFileSettings); the
  // signature through SetSignature, the lock file name through Initialize.
  const TEngineFileSettings& FileSettings() const { return FFileSettings; }
  TEngineFileSettings& MutableFileSettings() {
    VORLEX_ASSERT(!FActive, "file settings change only while the engine is inactive");
    return FFileSettings;
  }
  // Read by each table operation as it starts; may change at any time.
  const TEngineTableSettings& TableSettings() const { return FTableSettings; }
  TEngineTableSettings& MutableTableSettings() { return FTableSettings; }
  // Set by Initialize for the file-size mode; a new engine holds those
  // without LargeFileSupport. A test lowers them to reach a limit quickly.
  const TEngineLimits& Limits() const { return FLimits; }
  TEngineLimits& MutableLimits() { return FLimits; }

  // The callbacks, changed through their setters.
  const TEngineCallbacks& Callbacks() const { return FCallbacks; }

  // Custom-function declarations at positions 1 to GetFunctionCount().
  std::uint16_t GetFunctionCount() const { return FFunctionCount; }
  const std::array<TFunctionDefinition*, FunctionDefinitionTableSize>& GetFunctionDefinitions()
      const {
    return FFunctionDefinitions;
  }

  // The engine sessions, owned by the engine; read under the session list's
  // lock (LockDataSessionList).
  const std::vector<TDataSession*>& GetSessions() const { return FSessions; }

  // The locale list, created with the engine and owned by it; filled by
  // PopulateLocales.
  TLocaleList* GetLocales() const { return Locales; }
  // Held by code that switches the process's format settings temporarily
  // (LockLocaleSettings).
  TLocaleSettingsLock& GetLocaleSettingsLock() { return LocaleSettingsLock; }

 private:
  TLocaleSettingsLock LocaleSettingsLock;
  // Guards the error context; readers that only look at the context (the
  // message text, a new exception) take it as well, hence mutable.
  mutable TOSCriticalSection ErrorInformationLock;
  // Error context, guarded by ErrorInformationLock.
  TErrorInformation ErrorInformation;
  TLocaleList* Locales = nullptr;
  // The cipher and compression replacements and the full-text hooks; the
  // other callbacks are in FCallbacks.
  TCryptoCallbacks CryptoCallbacks;
  TTextIndexCallbacks TextIndexCallbacks;
  TOSCriticalSection SessionListLock;
  std::vector<TDataSession*> FSessions;

  bool FActive = false;
  bool FServerEngine = false;
  bool FIsWindows95 = false;
  TDataServer* FServer = nullptr;
  TEngineFileSettings FFileSettings;
  TEngineTableSettings FTableSettings;
  TEngineLimits FLimits;
  TEngineCallbacks FCallbacks;
  std::uint16_t FFunctionCount = 0;
  std::array<TFunctionDefinition*, FunctionDefinitionTableSize> FFunctionDefinitions{};

  // Size limits and lock-region constants of the current file-size mode.
  void SetLimits();
  // Points the lower layers' process-wide services (error raising, ciphers,
  // the file registry) at the process's engine (DataEngine()); every engine
  // makes the call when it is built, as the first engine of a process may be
  // any of them.
  static void RegisterProcessServices();
};

// The engine object of the process: the one installed by the engine
// component (see engine_owner.h), or else a default engine created on first use.
TDataEngine& DataEngine();

}  // namespace vorlex
