/*
 * Runs the engine's life cycle: construction prepares the signature digest, limits and process
 * services, Initialize activates the functions and an optional server, and Reset takes these down
 * so that Initialize can follow again. Servers and sessions are made and freed through hooks, and
 * a missing hook skips its step. Sessions outlive Reset, and the members here change their list
 * under SessionListLock. The text-index members pass calls on to their module.
 */
#include "engine/foundation/engine/data_engine.h"

#include <cstdlib>
#include <ctime>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/files/physical_file.h"
#include "engine/foundation/locale/locale_list.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_version.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/textindex/text_index_defaults.h"
#include "engine/foundation/textindex/text_index_filters.h"

namespace vorlex {

TDataEngine::TDataEngine() : TFileRegistry(this), Locales(new TLocaleList()) {
  // The digest has to match EngineSignature at all times, so it is computed here for the initial
  // signature and again in SetSignature.
  FFileSettings.SignatureDigest = MD5String(FFileSettings.EngineSignature);
  SetLimits();
  RegisterProcessServices();
}

TDataEngine::~TDataEngine() {
  // Reset leaves the sessions alone, so they are freed separately, once the functions, server and
  // files are gone.
  Reset();
  FreeDataSessions();
  delete Locales;
  Locales = nullptr;
  // Reset freed the registered files; a file registered since is freed here.
  FreeAllFiles();
}

void TDataEngine::SetSignature(const std::string& Signature) {
  FFileSettings.EngineSignature = ShortString(Signature);
  FFileSettings.SignatureDigest = MD5String(FFileSettings.EngineSignature);
}

TEngineLimits TEngineLimits::ForFileSizeMode(bool LargeFileSupport) {
  TEngineLimits L;
  const std::int64_t MaxOffset = LargeFileSupport ? LargeMaxLockOffset : SmallMaxLockOffset;
  L.MaxFileSize = LargeFileSupport ? LargeMaxFileSize : SmallMaxFileSize;
  L.MaxRecords = LargeFileSupport ? LargeMaxRecords : SmallMaxRecords;
  L.LockFileMaxOffset = MaxOffset;
  L.DataFileMaxOffset = MaxOffset;
  L.LockFileLockSize = 65535;
  L.MaxTables = 4096;
  L.TableReadLockSize = 65535;
  L.TableWriteLockSize = 65535;
  // Derived from the fields set above, so it must follow them: 4096 * 65535 = 268431360.
  L.AllTableWriteLocksSize = L.MaxTables * L.TableWriteLockSize;
  L.TableLockSize = L.MaxRecords;
  // Lock offsets count down from the top of the file's range: this one leaves LockFileLockSize
  // (65535) bytes between itself and LockFileMaxOffset.
  L.TransLockOffset = L.LockFileMaxOffset - L.LockFileLockSize;
  L.TableReadLockOffset = L.TransLockOffset - L.MaxTables;
  L.TableWriteLockOffset = L.TransLockOffset - L.MaxTables;
  L.SemaphoreLockOffset = L.DataFileMaxOffset - L.TableLockSize;
  L.MaxSemaphores = 1024;
  return L;
}

void TDataEngine::SetLimits() {
  FLimits = TEngineLimits::ForFileSizeMode(FFileSettings.LargeFileSupport);
}

void TDataEngine::Initialize(const std::string& NewLockFileName,
                             const TDataServerSettings& ServerSettings) {
  // The lock file draws its random read-lock bytes from this generator.
  std::srand(static_cast<unsigned>(OSGetTickCount() ^ static_cast<unsigned>(std::time(nullptr)) ^
                                   OSGetProcessID()));
  FIsWindows95 = OSGetVersion() == 40000 && OSGetPlatform() == OSPlatformWindows9x;
  FFileSettings.LockFileName = ShortString(NewLockFileName);
  // Worked out again because LargeFileSupport may have changed since the constructor chose the
  // limits.
  SetLimits();
  // Declarations of an earlier activation that was not reset are freed, so
  // that the table holds only what the callback supplies now.
  FreeFunctions();
  GetFunctions();
  // A server left from an earlier Initialize is kept, and ServerSettings is then ignored. Without
  // a CreateServer hook the engine goes active with no server.
  if (FServerEngine && FServer == nullptr) {
    const TServerHooks Hooks = ServerHooks();
    if (Hooks.CreateServer != nullptr) {
      TDataServerSettings Settings = ServerSettings;
      // The list holds pointers into the local copy, so each string is rewritten in place and the
      // caller's settings stay as they were.
      for (std::string* Text :
           {&Settings.Name, &Settings.Description, &Settings.MainAddress, &Settings.AdminAddress,
            &Settings.EncryptionPassword, &Settings.ConfigFileName, &Settings.ConfigPassword})
        *Text = ShortString(*Text);
      try {
        FServer = Hooks.CreateServer(*this, Settings);
      } catch (...) {
        // A failed activation leaves the engine inactive and without functions.
        FreeFunctions();
        throw;
      }
    }
  }
  FActive = true;
}

void TDataEngine::Reset() {
  FreeFunctions();
  // The server was created on this engine, so it goes while the registered files still exist.
  // Clearing FServer lets the next Initialize create a new one.
  if (FServer != nullptr) {
    const TServerHooks Hooks = ServerHooks();
    if (Hooks.FreeServer != nullptr) {
      Hooks.FreeServer(FServer);
      FServer = nullptr;
    }
  }
  FreeAllFiles();
  FActive = false;
}

// --- Session list ----------------------------------------------------------

void TDataEngine::StartDataSession(TDataSession*& Session) {
  TCriticalSectionGuard Guard(SessionListLock);
  // The caller sees null when the hook is missing, makes nothing or throws; the pointer is handed
  // over only once the session is in the list.
  Session = nullptr;
  const TSessionHooks Hooks = SessionHooks();
  if (Hooks.CreateSession == nullptr) return;
  TDataSession* Created = Hooks.CreateSession(*this);
  if (Created == nullptr) return;
  try {
    FSessions.push_back(Created);
  } catch (...) {
    if (Hooks.FreeSession != nullptr) Hooks.FreeSession(Created);
    throw;
  }
  Session = Created;
}

void TDataEngine::CloseDataSession(TDataSession* Session) {
  TCriticalSectionGuard Guard(SessionListLock);
  for (auto It = FSessions.begin(); It != FSessions.end(); ++It) {
    if (*It == Session) {
      // Taken out before it is freed, so the list never holds a dead session. The erase
      // invalidates It, hence the return straight after.
      FSessions.erase(It);
      const TSessionHooks Hooks = SessionHooks();
      if (Hooks.FreeSession != nullptr) Hooks.FreeSession(Session);
      return;
    }
  }
}

void TDataEngine::FreeDataSessions() {
  TCriticalSectionGuard Guard(SessionListLock);
  const TSessionHooks Hooks = SessionHooks();
  // Each session leaves the list before its hook runs, and emptiness is tested anew each turn, so
  // no iterator has to survive the call.
  while (!FSessions.empty()) {
    TDataSession* Session = FSessions.back();
    FSessions.pop_back();
    if (Hooks.FreeSession != nullptr) Hooks.FreeSession(Session);
  }
}

// Holds off other threads that start, close or free sessions until UnlockDataSessionList. No guard
// releases this lock, so each call needs its own unlock, also when an exception passes.
void TDataEngine::LockDataSessionList() {
  OSEnterCriticalSection(&SessionListLock);
}

void TDataEngine::UnlockDataSessionList() {
  OSLeaveCriticalSection(&SessionListLock);
}

// --- Full-text word splitting ------------------------------------------------
// Each member hands its arguments to the text-index module unchanged.

void TDataEngine::BuildWordList(const std::string& TableName, const std::string& FieldName,
                                std::string_view Text, TEngineStringList& List,
                                const TCharSet& SpaceChars, const TCharSet& IncludeChars,
                                TWordListOptions Options) const {
  // The vorlex:: prefix is needed: inside the class the bare name finds the member, which hides
  // the module's function.
  vorlex::BuildWordList(TextIndexCallbacks, TableName, FieldName, Text, List, SpaceChars,
                        IncludeChars, Options);
}

void TDataEngine::GetDefaultTextIndexParams(TEngineStringList& StopWords, TCharSet& SpaceChars,
                                            TCharSet& IncludeChars) const {
  vorlex::GetDefaultTextIndexParams(StopWords, SpaceChars, IncludeChars);
}

TCharSet TDataEngine::GetDefaultTextIndexSpaceChars() const {
  return vorlex::GetDefaultTextIndexSpaceChars();
}

TCharSet TDataEngine::GetDefaultTextIndexIncludeChars() const {
  return vorlex::GetDefaultTextIndexIncludeChars();
}

bool TDataEngine::TextIndexFilter(const std::string& TableName, const std::string& FieldName,
                                  std::string_view Text, std::string& OutText) const {
  return vorlex::TextIndexFilter(TextIndexCallbacks, TableName, FieldName, Text, OutText);
}

bool TDataEngine::TextIndexTokenFilter(const std::string& TableName, const std::string& FieldName,
                                       const std::string& Word) const {
  return vorlex::TextIndexTokenFilter(TextIndexCallbacks, TableName, FieldName, Word);
}

}  // namespace vorlex
