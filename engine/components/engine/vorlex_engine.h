// TVORLEXEngine: the component face of the process's one engine object. It
// owns the TDataEngine (installed as the process's engine for as long as the
// component lives), holds every engine-wide setting, activates and
// deactivates the engine, keeps the registry of session components, and
// offers the locale-independent ("ANSI") value conversions, the full-text
// word splitting and the locale look-ups that the application and the SQL
// text builders use.
//
// The component exists once per process: StartEngineComponents (the session
// module) creates it with the default session; a second reference (a
// component made by a form) is an Acquire/Release pair, at most two at once;
// the last Release frees the TDataEngine.
//
// Engine-wide settings are written into the TDataEngine at once, except the
// lock file and server settings, which are handed over when the engine is
// activated. While the engine is active every setter refuses a changed value
// with "Cannot perform this operation when the engine is active".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/engine/engine_events.h"
#include "engine/components/engine/registered_session.h"
#include "engine/components/engine/server_rights.h"
#include "engine/components/engine/vorlex_string_list.h"
#include "engine/foundation/engine/server_admin_types.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/literals/number_text.h"
#include "engine/foundation/os/critical_section.h"
#include "platform/data/component.h"

namespace vorlex {

class TDataEngine;
class TStrings;
class TVORLEXFunctions;

enum TEngineType { etClient, etServer };

// The engine's version as its components show it.
inline constexpr const char* VORLEXEngineVersion = "4.25 Build 5";

// Messages of the engine component (raised as EDatabaseError).
inline constexpr const char* SEngineActive =
    "Cannot perform this operation when the engine is active";
inline constexpr const char* SEngineNotActive =
    "Cannot perform this operation when the engine is not active";
inline constexpr const char* SEngineExists = "An engine component already exists";
inline constexpr const char* SInvalidSessionName = "Session name '%s' is not valid";
inline constexpr const char* SEmptyExtension = "A table file extension cannot be empty";

class TVORLEXEngine : public TComponent {
 public:
  // The instance allocation: the first call creates the component and its
  // TDataEngine and installs that engine as the process's engine; a second
  // call returns the same component (deactivated and reset to its defaults
  // when it is being designed). A third reference raises "An engine
  // component already exists".
  static TVORLEXEngine* Acquire();
  // Gives one reference back; the last one deactivates the engine, frees
  // every registered session component, uninstalls and frees the TDataEngine
  // and the component.
  static void Release(TVORLEXEngine* Engine);
  // Live references (0, 1 or 2).
  static int ReferenceCount();

  TVORLEXEngine(const TVORLEXEngine&) = delete;
  TVORLEXEngine& operator=(const TVORLEXEngine&) = delete;

  // The owned engine object.
  TDataEngine& DataEngine() const { return *FEngine; }

  // --- Activation ----------------------------------------------------------

  bool GetActive() const;
  // While loading only remembered; True fires OnStartup and initialises the
  // engine with the lock file and server settings; False closes every
  // session, resets the engine and fires OnShutdown.
  void SetActive(bool Value);
  void CheckActive() const;
  void CheckInactive() const;
  void Loaded() override;

  // --- Settings --------------------------------------------------------------

  std::string GetEngineVersion() const { return VORLEXEngineVersion; }
  // Does nothing: the version is the engine's own.
  void SetEngineVersion(const std::string&) {}
  TEngineType GetEngineType() const { return FEngineType; }
  void SetEngineType(TEngineType Value);
  const std::string& GetEngineSignature() const { return FEngineSignature; }
  void SetEngineSignature(const std::string& Value);
  bool GetLargeFileSupport() const { return FLargeFileSupport; }
  void SetLargeFileSupport(bool Value);
  bool GetFilterRecordCounts() const { return FFilterRecordCounts; }
  void SetFilterRecordCounts(bool Value) { FFilterRecordCounts = Value; }
  const std::string& GetLockFileName() const { return FLockFileName; }
  void SetLockFileName(const std::string& Value);

  // Cache sizes; a value below the engine's minimum becomes the minimum.
  std::int32_t GetMaxTableDataBufferSize() const { return FMaxTableDataBufferSize; }
  void SetMaxTableDataBufferSize(std::int32_t Value);
  std::int32_t GetMaxTableDataBufferCount() const { return FMaxTableDataBufferCount; }
  void SetMaxTableDataBufferCount(std::int32_t Value);
  std::int32_t GetMaxTableIndexBufferSize() const { return FMaxTableIndexBufferSize; }
  void SetMaxTableIndexBufferSize(std::int32_t Value);
  std::int32_t GetMaxTableIndexBufferCount() const { return FMaxTableIndexBufferCount; }
  void SetMaxTableIndexBufferCount(std::int32_t Value);
  std::int32_t GetMaxTableBlobBufferSize() const { return FMaxTableBlobBufferSize; }
  void SetMaxTableBlobBufferSize(std::int32_t Value);
  std::int32_t GetMaxTableBlobBufferCount() const { return FMaxTableBlobBufferCount; }
  void SetMaxTableBlobBufferCount(std::int32_t Value);

  // The twelve table file extensions: a value without a leading "." gets
  // one; an empty value is refused.
  enum TTableExtension {
    teData,
    teIndex,
    teBlob,
    teDataBackup,
    teIndexBackup,
    teBlobBackup,
    teDataUpgrade,
    teIndexUpgrade,
    teBlobUpgrade,
    teDataTemp,
    teIndexTemp,
    teBlobTemp,
  };
  const std::string& GetTableExtension(TTableExtension Which) const { return FExtensions[Which]; }
  void SetTableExtension(TTableExtension Which, const std::string& Value);

  bool GetCreateTempTablesInDatabase() const { return FCreateTempTablesInDatabase; }
  void SetCreateTempTablesInDatabase(bool Value);
  // A value over 100 is ignored.
  std::uint8_t GetTableFilterIndexThreshhold() const { return FTableFilterIndexThreshhold; }
  void SetTableFilterIndexThreshhold(std::uint8_t Value);
  std::uint16_t GetTableReadLockWaitTime() const { return FTableReadLockWaitTime; }
  void SetTableReadLockWaitTime(std::uint16_t Value);
  std::uint16_t GetTableReadLockRetryCount() const { return FTableReadLockRetryCount; }
  void SetTableReadLockRetryCount(std::uint16_t Value);
  std::uint16_t GetTableWriteLockWaitTime() const { return FTableWriteLockWaitTime; }
  void SetTableWriteLockWaitTime(std::uint16_t Value);
  std::uint16_t GetTableWriteLockRetryCount() const { return FTableWriteLockRetryCount; }
  void SetTableWriteLockRetryCount(std::uint16_t Value);
  std::uint16_t GetTableTransLockWaitTime() const { return FTableTransLockWaitTime; }
  void SetTableTransLockWaitTime(std::uint16_t Value);
  std::uint16_t GetTableTransLockRetryCount() const { return FTableTransLockRetryCount; }
  void SetTableTransLockRetryCount(std::uint16_t Value);
  // 0 is ignored.
  std::uint16_t GetTableMaxReadLockCount() const { return FTableMaxReadLockCount; }
  void SetTableMaxReadLockCount(std::uint16_t Value);

  // Server settings, handed to the engine when it is activated.
  const std::string& GetServerName() const { return FServerName; }
  void SetServerName(const std::string& Value);
  const std::string& GetServerDescription() const { return FServerDescription; }
  void SetServerDescription(const std::string& Value);
  const std::string& GetServerMainAddress() const { return FServerMainAddress; }
  void SetServerMainAddress(const std::string& Value);
  std::int32_t GetServerMainPort() const { return FServerMainPort; }
  void SetServerMainPort(std::int32_t Value);
  std::int32_t GetServerMainThreadCacheSize() const { return FServerMainThreadCacheSize; }
  void SetServerMainThreadCacheSize(std::int32_t Value);
  const std::string& GetServerAdminAddress() const { return FServerAdminAddress; }
  void SetServerAdminAddress(const std::string& Value);
  std::int32_t GetServerAdminPort() const { return FServerAdminPort; }
  void SetServerAdminPort(std::int32_t Value);
  std::int32_t GetServerAdminThreadCacheSize() const { return FServerAdminThreadCacheSize; }
  void SetServerAdminThreadCacheSize(std::int32_t Value);
  bool GetServerEncryptedOnly() const { return FServerEncryptedOnly; }
  void SetServerEncryptedOnly(bool Value);
  const std::string& GetServerEncryptionPassword() const { return FServerEncryptionPassword; }
  void SetServerEncryptionPassword(const std::string& Value);
  const std::string& GetServerConfigFileName() const { return FServerConfigFileName; }
  void SetServerConfigFileName(const std::string& Value);
  const std::string& GetServerConfigPassword() const { return FServerConfigPassword; }
  void SetServerConfigPassword(const std::string& Value);

  // Notifications around activation; they keep their values when the
  // settings are reset.
  TNotifyEvent OnStartup;
  TNotifyEvent OnShutdown;

  // The declarations of the host's own functions, handed to the engine when
  // it is activated (they keep their items when the settings are reset).
  TVORLEXFunctions& Functions() const { return *FFunctions; }

  // --- Replaceable hooks ------------------------------------------------------
  // Assigning a handler registers the matching callback on the engine at
  // once (also while it is active); clearing one unregisters it, and the
  // engine goes back to its own cipher, zlib compression, unfiltered text
  // indexing, or (for custom functions) a NULL result.

  const TCryptoInitEvent& GetOnCryptoInit() const { return FOnCryptoInit; }
  void SetOnCryptoInit(TCryptoInitEvent Value);
  const TEncryptBlockEvent& GetOnEncryptBlock() const { return FOnEncryptBlock; }
  void SetOnEncryptBlock(TEncryptBlockEvent Value);
  const TDecryptBlockEvent& GetOnDecryptBlock() const { return FOnDecryptBlock; }
  void SetOnDecryptBlock(TDecryptBlockEvent Value);
  const TCryptoResetEvent& GetOnCryptoReset() const { return FOnCryptoReset; }
  void SetOnCryptoReset(TCryptoResetEvent Value);
  const TCompressEvent& GetOnCompress() const { return FOnCompress; }
  void SetOnCompress(TCompressEvent Value);
  const TDecompressEvent& GetOnDecompress() const { return FOnDecompress; }
  void SetOnDecompress(TDecompressEvent Value);
  const TTextIndexFilterEvent& GetOnTextIndexFilter() const { return FOnTextIndexFilter; }
  void SetOnTextIndexFilter(TTextIndexFilterEvent Value);
  const TTextIndexTokenFilterEvent& GetOnTextIndexTokenFilter() const {
    return FOnTextIndexTokenFilter;
  }
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value);
  const TCustomFunctionEvent& GetOnCustomFunction() const { return FOnCustomFunction; }
  void SetOnCustomFunction(TCustomFunctionEvent Value);

  // --- Server hooks (a server engine calls them; unassigned, every out and
  // var value stays as the engine passed it) ---------------------------------

  TServerNotifyEvent OnServerStart;
  TServerNotifyEvent OnServerStop;
  TServerLogEvent OnServerLogEvent;
  TServerLogCountEvent OnServerLogCount;
  TServerLogRecordEvent OnServerLogRecord;
  TServerConnectEvent OnServerConnect;
  TServerReconnectEvent OnServerReconnect;
  TServerLoginEvent OnServerLogin;
  TServerLogoutEvent OnServerLogout;
  TServerDisconnectEvent OnServerDisconnect;
  TServerScheduledEvent OnServerScheduledEvent;
  // Runs a server procedure for a remote client (see the session
  // component's RemoteParams); unassigned, the client gets no parameters
  // back.
  TServerProcedureEvent OnServerProcedure;

  // --- Triggers and write errors of table operations -------------------------
  // Called on the thread that writes. The handlers receive session and
  // database components for the engine objects involved and a record object
  // over the record; a before trigger may change the record's field values.
  // An exception other than an engine error fails the write with 11314.
  // Without any trigger event nothing is made for the engine objects.

  TTriggerEvent BeforeInsertTrigger;
  TTriggerEvent AfterInsertTrigger;
  TTriggerEvent BeforeUpdateTrigger;
  TTriggerEvent AfterUpdateTrigger;
  TTriggerEvent BeforeDeleteTrigger;
  TTriggerEvent AfterDeleteTrigger;
  // A failed insert, update or delete; Action starts as daFail (raise the
  // error), daAbort ends the operation silently, daRetry repeats it.
  TErrorEvent OnInsertError;
  TErrorEvent OnUpdateError;
  TErrorEvent OnDeleteError;

  // --- Server administration ---------------------------------------------------
  // Each raises "Cannot perform this operation when the engine is not
  // active" on an inactive engine, cuts incoming texts to 255 characters and
  // hands over to the engine, whose errors for unknown, duplicate or invalid
  // names propagate. On a client engine each does nothing and answers empty
  // or zero results.

  void GetServerUserNames(TStrings& List) const;
  void GetServerUser(const std::string& UserName, std::string& UserPassword,
                     std::string& UserDescription, bool& IsAdministrator,
                     std::uint16_t& MaxConnections) const;
  void AddServerUser(const std::string& UserName, const std::string& UserPassword,
                     const std::string& UserDescription, bool IsAdministrator,
                     std::uint16_t MaxConnections) const;
  void ModifyServerUser(const std::string& UserName, const std::string& UserPassword,
                        const std::string& UserDescription, bool IsAdministrator,
                        std::uint16_t MaxConnections) const;
  void ModifyServerUserPassword(const std::string& UserName, const std::string& UserPassword) const;
  void DeleteServerUser(const std::string& UserName) const;
  void GetServerDatabaseNames(TStrings& List) const;
  void GetServerDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                         std::string& ServerPath) const;
  void AddServerDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                         const std::string& ServerPath) const;
  void ModifyServerDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                            const std::string& ServerPath) const;
  void DeleteServerDatabase(const std::string& DatabaseName) const;
  void GetServerDatabaseUserNames(const std::string& DatabaseName, TStrings& List) const;
  void GetServerDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                             TDatabaseRights& Rights) const;
  void AddServerDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                             TDatabaseRights Rights) const;
  void ModifyServerDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                                TDatabaseRights Rights) const;
  void DeleteServerDatabaseUser(const std::string& DatabaseName, const std::string& UserName) const;
  void GetServerProcedureNames(TStrings& List) const;
  void GetServerProcedure(const std::string& ProcedureName,
                          std::string& ProcedureDescription) const;
  void AddServerProcedure(const std::string& ProcedureName,
                          const std::string& ProcedureDescription) const;
  void ModifyServerProcedure(const std::string& ProcedureName,
                             const std::string& ProcedureDescription) const;
  void DeleteServerProcedure(const std::string& ProcedureName) const;
  void GetServerProcedureUserNames(const std::string& ProcedureName, TStrings& List) const;
  void GetServerProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                              TProcedureRights& Rights) const;
  void AddServerProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                              TProcedureRights Rights) const;
  void ModifyServerProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                                 TProcedureRights Rights) const;
  void DeleteServerProcedureUser(const std::string& ProcedureName,
                                 const std::string& UserName) const;

  // One scheduled event's plan as the components show it.
  struct TServerEventSchedule {
    std::string Description;
    TEventRunType RunType = rtOnce;
    TDateTime StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
    std::uint16_t Interval = 0;
    // Sunday first / January first.
    std::array<bool, 7> Days{};
    TEventDayOfMonth DayOfMonth = md1st;
    TEventDayOfWeek DayOfWeek = wdSunday;
    std::array<bool, 12> Months{};
  };
  void GetServerEventNames(TStrings& List) const;
  void GetServerEvent(const std::string& EventName, TServerEventSchedule& Schedule,
                      TDateTime& LastRun) const;
  void AddServerEvent(const std::string& EventName, const TServerEventSchedule& Schedule) const;
  void ModifyServerEvent(const std::string& EventName, const TServerEventSchedule& Schedule) const;
  void DeleteServerEvent(const std::string& EventName) const;

  // The configuration values as the engine keeps them; texts over 255
  // characters are cut on the way in.
  using TServerConfig = TServerConfigValues;

  void GetServerConfig(TServerConfig& Config) const;
  void ModifyServerConfig(const TServerConfig& Config) const;
  std::int32_t GetServerLogCount() const;
  TLogRecord GetServerLogRecord(std::int32_t Number) const;
  void StartAdminServer() const;
  void StopAdminServer() const;
  void StartMainServer() const;
  void StopMainServer() const;
  TDateTime GetServerUTCDateTime() const;
  std::int64_t GetServerUpTime() const;
  double GetServerMemoryUsage() const;
  std::int32_t GetServerSessionCount() const;
  std::int32_t GetServerConnectedSessionCount() const;
  // Number counts from 1. The texts and values are set only when the result
  // is true.
  bool GetServerSessionInfo(std::int32_t SessionNum, std::uint32_t& SessionID, TDateTime& CreatedOn,
                            TDateTime& LastConnectedOn, std::string& UserName,
                            std::string& UserAddress, bool& IsEncrypted,
                            std::string& LastUserAddress) const;
  bool DisconnectServerSession(std::uint32_t SessionID) const;
  bool RemoveServerSession(std::uint32_t SessionID) const;

  // --- Value conversions (the engine's literal formats) ---------------------

  // A quoted SQL literal of the whole text, of any length.
  static std::string QuotedSQLStr(const std::string& Value);
  static std::string DateToAnsiStr(TDateTime Value);
  static std::string TimeToAnsiStr(TDateTime Value, bool MilitaryTime);
  static std::string DateTimeToAnsiStr(TDateTime Value, bool MilitaryTime);
  static TDateTime AnsiStrToDate(const std::string& Value);
  static TDateTime AnsiStrToTime(const std::string& Value);
  static TDateTime AnsiStrToDateTime(const std::string& Value);
  static std::string BooleanToAnsiStr(bool Value);
  static bool AnsiStrToBoolean(const std::string& Value);
  static std::string FloatToAnsiStr(long double Value);
  static long double AnsiStrToFloat(const std::string& Value);
  static std::string CurrToAnsiStr(TCurrency Value);
  static TCurrency AnsiStrToCurr(const std::string& Value);

  // --- Full-text operations ------------------------------------------------

  // Empties WordList and fills it with the words of TextToIndex (see
  // TDataEngine::BuildWordList); SpaceChars and IncludeChars list characters.
  void BuildWordList(const std::string& TableName, const std::string& FieldName,
                     const std::string& TextToIndex, TVORLEXStringList& WordList,
                     const std::string& SpaceChars, const std::string& IncludeChars,
                     bool CountOccurrences, bool AllowWildcards) const;
  // The default stop words into StopWords and the default space and include
  // characters as texts.
  void GetDefaultTextIndexParams(TStrings& StopWords, std::string& SpaceChars,
                                 std::string& IncludeChars) const;

  // --- Locales (engine active or not) ---------------------------------------

  bool IsValidLocale(std::uint32_t LocaleID) const;
  bool IsValidLocaleConstant(const std::string& LocaleConstant) const;
  std::uint32_t ConvertLocaleConstantToID(const std::string& LocaleConstant) const;
  std::string ConvertIDToLocaleConstant(std::uint32_t LocaleID) const;
  void GetLocaleNames(TStrings& List) const;

  // --- Session registry (each under the session-list lock) ----------------

  void AddSession(TRegisteredSession* Session);
  void RemoveSession(TRegisteredSession* Session);
  // Deactivates every session, last registered first.
  void CloseAllSessions();
  // Frees every session component, last registered first.
  void FreeAllSessions();
  int GetSessionCount();
  TRegisteredSession* GetSession(int Index);
  // Whether Address is that of a registered session component (compared
  // only, never followed).
  bool IsRegisteredSession(std::intptr_t Address);
  // An empty name gives the default session; otherwise the first session of
  // that name ignoring case, or null.
  TRegisteredSession* FindSession(const std::string& Name);
  // FindSession, raising "Session name '%s' is not valid" when none.
  TRegisteredSession* GetSessionByName(const std::string& Name);
  void GetSessionNames(TStrings& List);
  // The lowest free automatic session number, taken.
  int GetSessionNumber();
  // Gives a number back; a negative number is ignored.
  void PutSessionNumber(int Number);
  // FindSession, or a new session component of that name without owner;
  // activated and returned.
  TRegisteredSession* OpenSession(const std::string& Name);

  // The default session "Default" (set by the module that creates it).
  TRegisteredSession* GetDefaultSession() const { return FDefaultSession; }
  void SetDefaultSession(TRegisteredSession* Session) { FDefaultSession = Session; }
  // How OpenSession makes a session component without owner.
  using TSessionFactory = TRegisteredSession* (*)();
  void SetSessionFactory(TSessionFactory Factory) { FSessionFactory = Factory; }

 private:
  TVORLEXEngine();
  ~TVORLEXEngine() override;

  // The settings' defaults into the component's fields.
  void ResetToDefaults();
  // Registers the callbacks that stand for the engine events.
  void RegisterCallbacks();
  // Common rule of a refused-when-active setting: unchanged does nothing
  // (false), a change while active raises, else true.
  template <typename T>
  bool Changing(const T& Current, const T& Value) const;
  // The setting's engine field as well as the component's.
  template <typename T, typename U>
  void SetAtOnce(T& Field, const T& Value, U& EngineField);

  std::unique_ptr<TDataEngine> FEngine;
  std::unique_ptr<TVORLEXFunctions> FFunctions;

  TCryptoInitEvent FOnCryptoInit;
  TEncryptBlockEvent FOnEncryptBlock;
  TDecryptBlockEvent FOnDecryptBlock;
  TCryptoResetEvent FOnCryptoReset;
  TCompressEvent FOnCompress;
  TDecompressEvent FOnDecompress;
  TTextIndexFilterEvent FOnTextIndexFilter;
  TTextIndexTokenFilterEvent FOnTextIndexTokenFilter;
  TCustomFunctionEvent FOnCustomFunction;
  bool FStreamedActive = false;

  // Session registry, guarded by FSessionListLock (re-entrant).
  TOSCriticalSection FSessionListLock;
  std::vector<TRegisteredSession*> FSessions;
  std::vector<bool> FSessionNumbers;
  TRegisteredSession* FDefaultSession = nullptr;
  TSessionFactory FSessionFactory = nullptr;

  TEngineType FEngineType = etClient;
  std::string FEngineSignature;
  bool FLargeFileSupport = false;
  bool FFilterRecordCounts = true;
  std::string FLockFileName;
  std::int32_t FMaxTableDataBufferSize = 0;
  std::int32_t FMaxTableDataBufferCount = 0;
  std::int32_t FMaxTableIndexBufferSize = 0;
  std::int32_t FMaxTableIndexBufferCount = 0;
  std::int32_t FMaxTableBlobBufferSize = 0;
  std::int32_t FMaxTableBlobBufferCount = 0;
  std::string FExtensions[12];
  bool FCreateTempTablesInDatabase = false;
  std::uint8_t FTableFilterIndexThreshhold = 1;
  std::uint16_t FTableReadLockWaitTime = 0;
  std::uint16_t FTableReadLockRetryCount = 0;
  std::uint16_t FTableWriteLockWaitTime = 0;
  std::uint16_t FTableWriteLockRetryCount = 0;
  std::uint16_t FTableTransLockWaitTime = 0;
  std::uint16_t FTableTransLockRetryCount = 0;
  std::uint16_t FTableMaxReadLockCount = 0;
  std::string FServerName;
  std::string FServerDescription;
  std::string FServerMainAddress;
  std::int32_t FServerMainPort = 0;
  std::int32_t FServerMainThreadCacheSize = 0;
  std::string FServerAdminAddress;
  std::int32_t FServerAdminPort = 0;
  std::int32_t FServerAdminThreadCacheSize = 0;
  bool FServerEncryptedOnly = false;
  std::string FServerEncryptionPassword;
  std::string FServerConfigFileName;
  std::string FServerConfigPassword;
};

// The process's engine component; null before StartEngineComponents and
// after StopEngineComponents.
TVORLEXEngine* Engine();

// A scheduled event's plan between the components' form and the engine's
// (day of month and day of week as ordinal + 1 there).
TServerEventPlan EventScheduleToPlan(const TVORLEXEngine::TServerEventSchedule& Schedule);
TVORLEXEngine::TServerEventSchedule EventPlanToSchedule(const TServerEventPlan& Plan);
// One server session's information as the separate results the components
// give for it.
void SplitServerSessionInfo(const TServerSessionInfo& Info, std::uint32_t& SessionID,
                            TDateTime& CreatedOn, TDateTime& LastConnectedOn, std::string& UserName,
                            std::string& UserAddress, bool& IsEncrypted,
                            std::string& LastUserAddress);

}  // namespace vorlex
