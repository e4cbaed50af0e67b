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
  SignatureDigest = MD5String(EngineSignature);
  SetLimits();
  RegisterProcessServices();
}

TDataEngine::~TDataEngine() {
  Reset();
  FreeDataSessions();
  delete Locales;
  Locales = nullptr;
  // Reset freed the registered files; a file registered since is freed here.
  LockPhysicalFileList();
  FreePhysicalFiles();
  UnlockPhysicalFileList();
  LockMemoryFileList();
  FreeMemoryFiles();
  UnlockMemoryFileList();
}

void TDataEngine::SetSignature(const std::string& Signature) {
  EngineSignature = ShortString(Signature);
  SignatureDigest = MD5String(EngineSignature);
}

void TDataEngine::SetLimits() {
  const std::int64_t MaxOffset = LargeFileSupport ? LargeMaxLockOffset : SmallMaxLockOffset;
  MaxFileSize = LargeFileSupport ? LargeMaxFileSize : SmallMaxFileSize;
  MaxRecords = LargeFileSupport ? LargeMaxRecords : SmallMaxRecords;
  LockFileMaxOffset = MaxOffset;
  DataFileMaxOffset = MaxOffset;
  LockFileLockSize = 65535;
  MaxTables = 4096;
  TableReadLockSize = 65535;
  TableWriteLockSize = 65535;
  AllTableWriteLocksSize = MaxTables * TableWriteLockSize;
  TableLockSize = MaxRecords;
  TransLockOffset = LockFileMaxOffset - LockFileLockSize;
  TableReadLockOffset = TransLockOffset - MaxTables;
  TableWriteLockOffset = TransLockOffset - MaxTables;
  SemaphoreLockOffset = DataFileMaxOffset - TableLockSize;
  MaxSemaphores = 1024;
}

void TDataEngine::Initialize(const std::string& NewLockFileName,
                             const TDataServerSettings& ServerSettings) {
  // The lock file draws its random read-lock bytes from this generator.
  std::srand(static_cast<unsigned>(OSGetTickCount() ^ static_cast<unsigned>(std::time(nullptr)) ^
                                   OSGetProcessID()));
  IsWindows95 = OSGetVersion() == 40000 && OSGetPlatform() == OSPlatformWindows9x;
  LockFileName = ShortString(NewLockFileName);
  SetLimits();
  // Declarations of an earlier activation that was not reset are freed, so
  // that the table holds only what the callback supplies now.
  FreeFunctions();
  GetFunctions();
  if (ServerEngine && Server == nullptr) {
    const TServerHooks Hooks = ServerHooks();
    if (Hooks.CreateServer != nullptr) {
      TDataServerSettings Settings = ServerSettings;
      for (std::string* Text :
           {&Settings.Name, &Settings.Description, &Settings.MainAddress, &Settings.AdminAddress,
            &Settings.EncryptionPassword, &Settings.ConfigFileName, &Settings.ConfigPassword})
        *Text = ShortString(*Text);
      try {
        Server = Hooks.CreateServer(*this, Settings);
      } catch (...) {
        // A failed activation leaves the engine inactive and without functions.
        FreeFunctions();
        throw;
      }
    }
  }
  Active = true;
}

void TDataEngine::Reset() {
  FreeFunctions();
  if (Server != nullptr) {
    const TServerHooks Hooks = ServerHooks();
    if (Hooks.FreeServer != nullptr) {
      Hooks.FreeServer(Server);
      Server = nullptr;
    }
  }
  LockPhysicalFileList();
  FreePhysicalFiles();
  UnlockPhysicalFileList();
  LockMemoryFileList();
  FreeMemoryFiles();
  UnlockMemoryFileList();
  Active = false;
}

// --- Session list ----------------------------------------------------------

void TDataEngine::StartDataSession(TDataSession*& Session) {
  TCriticalSectionGuard Guard(SessionListLock);
  Session = nullptr;
  const TSessionHooks Hooks = SessionHooks();
  if (Hooks.CreateSession == nullptr) return;
  TDataSession* Created = Hooks.CreateSession(*this);
  if (Created == nullptr) return;
  try {
    Sessions.push_back(Created);
  } catch (...) {
    if (Hooks.FreeSession != nullptr) Hooks.FreeSession(Created);
    throw;
  }
  Session = Created;
}

void TDataEngine::CloseDataSession(TDataSession* Session) {
  TCriticalSectionGuard Guard(SessionListLock);
  for (auto It = Sessions.begin(); It != Sessions.end(); ++It) {
    if (*It == Session) {
      Sessions.erase(It);
      const TSessionHooks Hooks = SessionHooks();
      if (Hooks.FreeSession != nullptr) Hooks.FreeSession(Session);
      return;
    }
  }
}

void TDataEngine::FreeDataSessions() {
  TCriticalSectionGuard Guard(SessionListLock);
  const TSessionHooks Hooks = SessionHooks();
  while (!Sessions.empty()) {
    TDataSession* Session = Sessions.back();
    Sessions.pop_back();
    if (Hooks.FreeSession != nullptr) Hooks.FreeSession(Session);
  }
}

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
