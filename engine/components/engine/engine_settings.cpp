// The engine component's settings: their defaults and their setters.

#include <algorithm>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/short_string.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// Defaults that the engine object does not hold itself.
constexpr std::int32_t DefaultServerMainPort = 12005;
constexpr std::int32_t DefaultServerMainThreadCacheSize = 10;
constexpr std::int32_t DefaultServerAdminPort = 12006;
constexpr std::int32_t DefaultServerAdminThreadCacheSize = 1;
constexpr const char* DefaultServerPassword = "quibmarzent";

// Indexed by TTableExtension, in the same order as Slots in SetTableExtension: data, index and
// BLOB, first for the live files, then backup, upgrade and temporary ones. The temporary entries
// repeat the live extensions.
const char* const DefaultExtensions[12] = {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk",
                                           ".dup", ".iup", ".bup", ".dat", ".idx", ".blb"};

}  // namespace

// Assigns the component's fields directly, without the inactive check of the setters, and passes
// nothing to FEngine. Setters compare against these fields, so where a setter also writes to the
// engine, the default here must match the engine's own: otherwise setting that value returns early
// and the engine keeps a different one.
void TVORLEXEngine::ResetToDefaults() {
  FEngineType = etClient;
  FEngineSignature = "LXPYAD_QZS";
  FLargeFileSupport = false;
  FFilterRecordCounts = true;
  FLockFileName = "vorlex.lck";
  FMaxTableDataBufferSize = 32768;
  FMaxTableDataBufferCount = 8192;
  FMaxTableIndexBufferSize = 65536;
  FMaxTableIndexBufferCount = 8192;
  FMaxTableBlobBufferSize = 32768;
  FMaxTableBlobBufferCount = 8192;
  for (int N = 0; N < 12; ++N) FExtensions[N] = DefaultExtensions[N];
  FCreateTempTablesInDatabase = false;
  FTableFilterIndexThreshhold = 1;
  FTableReadLockWaitTime = 3;
  // The retry counts are unsigned 16-bit values; 32768 would not fit a signed one, whose limit is
  // 32767.
  FTableReadLockRetryCount = 32768;
  FTableWriteLockWaitTime = 3;
  FTableWriteLockRetryCount = 32768;
  FTableTransLockWaitTime = 3;
  FTableTransLockRetryCount = 32768;
  FTableMaxReadLockCount = 100;
  FServerName = "DBSRVR";
  FServerDescription = "VORLEX Database Server";
  FServerMainAddress.clear();
  FServerMainPort = DefaultServerMainPort;
  FServerMainThreadCacheSize = DefaultServerMainThreadCacheSize;
  FServerAdminAddress.clear();
  FServerAdminPort = DefaultServerAdminPort;
  FServerAdminThreadCacheSize = DefaultServerAdminThreadCacheSize;
  FServerEncryptedOnly = false;
  FServerEncryptionPassword = DefaultServerPassword;
  FServerConfigFileName = "dbsrvr.scf";
  FServerConfigPassword = DefaultServerPassword;
}

// Gate used by every setter here: true means the value differs and the inactive check has passed,
// so the setter may store it.
template <typename T>
bool TVORLEXEngine::Changing(const T& Current, const T& Value) const {
  // Comparing first lets a caller assign the present value again even while the engine is active;
  // only a real change gets as far as CheckInactive.
  if (Current == Value) return false;
  CheckInactive();
  return true;
}

// Stores a setting in the component and in the engine together, for values that need no clamping
// or conversion. Field and Value share one type, while the engine's field may have another.
template <typename T, typename U>
void TVORLEXEngine::SetAtOnce(T& Field, const T& Value, U& EngineField) {
  if (!Changing(Field, Value)) return;
  Field = Value;
  EngineField = Value;
}

// The engine is told only whether it is a server; the component keeps the full enumeration value.
void TVORLEXEngine::SetEngineType(TEngineType Value) {
  if (!Changing(FEngineType, Value)) return;
  FEngineType = Value;
  FEngine->SetServerEngine(Value == etServer);
}

void TVORLEXEngine::SetEngineSignature(const std::string& Value) {
  if (!Changing(FEngineSignature, Value)) return;
  FEngineSignature = Value;
  // The component keeps the full text and the engine gets the cut one, so the two can differ for a
  // long signature.
  FEngine->SetSignature(ShortString(Value));
}

void TVORLEXEngine::SetLargeFileSupport(bool Value) {
  if (!Changing(FLargeFileSupport, Value)) return;
  FLargeFileSupport = Value;
  FEngine->MutableFileSettings().LargeFileSupport = Value;
}

// Only the component's field is set here; unlike its neighbours, this setter does not write to the
// engine.
void TVORLEXEngine::SetLockFileName(const std::string& Value) {
  if (Changing(FLockFileName, Value)) FLockFileName = Value;
}

// Raises a value below the minimum to that minimum instead of refusing it. The other five buffer
// setters below do the same with their own limits.
void TVORLEXEngine::SetMaxTableDataBufferSize(std::int32_t Value) {
  // The comparison uses the requested value, not the raised one. Asking again for a size below the
  // minimum therefore still counts as a change and needs an inactive engine.
  if (!Changing(FMaxTableDataBufferSize, Value)) return;
  FMaxTableDataBufferSize = std::max(Value, MinTableDataBufferSize);
  // Passes on the stored field and not Value, so the engine gets the raised figure and both sides
  // agree.
  FEngine->MutableTableSettings().MaxTableDataBufferSize = FMaxTableDataBufferSize;
}

// Limits the number of buffers, where SetMaxTableDataBufferSize limits their size; each has its
// own minimum and neither setter looks at the other's value.
void TVORLEXEngine::SetMaxTableDataBufferCount(std::int32_t Value) {
  if (!Changing(FMaxTableDataBufferCount, Value)) return;
  FMaxTableDataBufferCount = std::max(Value, MinTableDataBufferCount);
  FEngine->MutableTableSettings().MaxTableDataBufferCount = FMaxTableDataBufferCount;
}

void TVORLEXEngine::SetMaxTableIndexBufferSize(std::int32_t Value) {
  if (!Changing(FMaxTableIndexBufferSize, Value)) return;
  FMaxTableIndexBufferSize = std::max(Value, MinTableIndexBufferSize);
  FEngine->MutableTableSettings().MaxTableIndexBufferSize = FMaxTableIndexBufferSize;
}

void TVORLEXEngine::SetMaxTableIndexBufferCount(std::int32_t Value) {
  if (!Changing(FMaxTableIndexBufferCount, Value)) return;
  FMaxTableIndexBufferCount = std::max(Value, MinTableIndexBufferCount);
  FEngine->MutableTableSettings().MaxTableIndexBufferCount = FMaxTableIndexBufferCount;
}

void TVORLEXEngine::SetMaxTableBlobBufferSize(std::int32_t Value) {
  if (!Changing(FMaxTableBlobBufferSize, Value)) return;
  FMaxTableBlobBufferSize = std::max(Value, MinTableBlobBufferSize);
  FEngine->MutableTableSettings().MaxTableBlobBufferSize = FMaxTableBlobBufferSize;
}

void TVORLEXEngine::SetMaxTableBlobBufferCount(std::int32_t Value) {
  if (!Changing(FMaxTableBlobBufferCount, Value)) return;
  FMaxTableBlobBufferCount = std::max(Value, MinTableBlobBufferCount);
  FEngine->MutableTableSettings().MaxTableBlobBufferCount = FMaxTableBlobBufferCount;
}

// Stores one of the twelve extensions, adding a leading dot if there is none, and writes it to the
// matching engine field. Which must lie between 0 and 11, as it indexes both FExtensions and
// Slots.
void TVORLEXEngine::SetTableExtension(TTableExtension Which, const std::string& Value) {
  if (!Changing(FExtensions[Which], Value)) return;
  // An empty extension would make the data, index and BLOB files of a table
  // one name.
  if (Value.empty()) DatabaseError(SEmptyExtension);
  // "dat" is stored as ".dat" and ".dat" stays as it is. Since the comparison above sees the text
  // before the dot is added, "dat" counts as a change even when ".dat" is already set.
  FExtensions[Which] = Value.front() == '.' ? Value : "." + Value;
  // The order must follow TTableExtension and DefaultExtensions. Swapping two entries would send
  // an extension to the wrong kind of file while the component's own field still looked right.
  std::string* const Slots[12] = {&FEngine->MutableFileSettings().TableDataExtension,
                                  &FEngine->MutableFileSettings().TableIndexExtension,
                                  &FEngine->MutableFileSettings().TableBlobExtension,
                                  &FEngine->MutableFileSettings().TableDataBackupExtension,
                                  &FEngine->MutableFileSettings().TableIndexBackupExtension,
                                  &FEngine->MutableFileSettings().TableBlobBackupExtension,
                                  &FEngine->MutableFileSettings().TableDataUpgradeExtension,
                                  &FEngine->MutableFileSettings().TableIndexUpgradeExtension,
                                  &FEngine->MutableFileSettings().TableBlobUpgradeExtension,
                                  &FEngine->MutableFileSettings().TableDataTempExtension,
                                  &FEngine->MutableFileSettings().TableIndexTempExtension,
                                  &FEngine->MutableFileSettings().TableBlobTempExtension};
  *Slots[Which] = ShortString(FExtensions[Which]);
}

// The reference to the engine's field is obtained before SetAtOnce compares anything, so FEngine
// must already exist even when the value turns out to be unchanged.
void TVORLEXEngine::SetCreateTempTablesInDatabase(bool Value) {
  SetAtOnce(FCreateTempTablesInDatabase, Value,
            FEngine->MutableTableSettings().CreateTempTablesInDatabase);
}

void TVORLEXEngine::SetTableFilterIndexThreshhold(std::uint8_t Value) {
  if (!Changing(FTableFilterIndexThreshhold, Value)) return;
  // A value above the maximum is dropped without an error and the old one stays. This test follows
  // the inactive check, so on an active engine that check comes first even for such a value.
  if (Value > MaxTableFilterIndexThreshhold) return;
  FTableFilterIndexThreshhold = Value;
  FEngine->MutableTableSettings().TableFilterIndexThreshhold = Value;
}

// The wait time and the retry count are set separately, and the read, write and transaction locks
// each have their own pair.
void TVORLEXEngine::SetTableReadLockWaitTime(std::uint16_t Value) {
  SetAtOnce(FTableReadLockWaitTime, Value, FEngine->MutableTableSettings().TableReadLockWaitTime);
}

void TVORLEXEngine::SetTableReadLockRetryCount(std::uint16_t Value) {
  SetAtOnce(FTableReadLockRetryCount, Value,
            FEngine->MutableTableSettings().TableReadLockRetryCount);
}

void TVORLEXEngine::SetTableWriteLockWaitTime(std::uint16_t Value) {
  SetAtOnce(FTableWriteLockWaitTime, Value, FEngine->MutableTableSettings().TableWriteLockWaitTime);
}

void TVORLEXEngine::SetTableWriteLockRetryCount(std::uint16_t Value) {
  SetAtOnce(FTableWriteLockRetryCount, Value,
            FEngine->MutableTableSettings().TableWriteLockRetryCount);
}

void TVORLEXEngine::SetTableTransLockWaitTime(std::uint16_t Value) {
  SetAtOnce(FTableTransLockWaitTime, Value, FEngine->MutableTableSettings().TableTransLockWaitTime);
}

void TVORLEXEngine::SetTableTransLockRetryCount(std::uint16_t Value) {
  SetAtOnce(FTableTransLockRetryCount, Value,
            FEngine->MutableTableSettings().TableTransLockRetryCount);
}

void TVORLEXEngine::SetTableMaxReadLockCount(std::uint16_t Value) {
  if (!Changing(FTableMaxReadLockCount, Value)) return;
  // Zero is ignored and the former count stays, so neither the component nor the engine receives a
  // limit of 0 through this setter.
  if (Value == 0) return;
  FTableMaxReadLockCount = Value;
  FEngine->MutableTableSettings().TableMaxReadLockCount = Value;
}

// Server settings: stored, handed over at activation.

void TVORLEXEngine::SetServerName(const std::string& Value) {
  if (Changing(FServerName, Value)) FServerName = Value;
}

void TVORLEXEngine::SetServerDescription(const std::string& Value) {
  if (Changing(FServerDescription, Value)) FServerDescription = Value;
}

void TVORLEXEngine::SetServerMainAddress(const std::string& Value) {
  if (Changing(FServerMainAddress, Value)) FServerMainAddress = Value;
}

// The port is stored as given, with no range check at this point. The main and admin ports are
// separate fields and are not compared with each other here.
void TVORLEXEngine::SetServerMainPort(std::int32_t Value) {
  if (Changing(FServerMainPort, Value)) FServerMainPort = Value;
}

void TVORLEXEngine::SetServerMainThreadCacheSize(std::int32_t Value) {
  if (Changing(FServerMainThreadCacheSize, Value)) FServerMainThreadCacheSize = Value;
}

void TVORLEXEngine::SetServerAdminAddress(const std::string& Value) {
  if (Changing(FServerAdminAddress, Value)) FServerAdminAddress = Value;
}

void TVORLEXEngine::SetServerAdminPort(std::int32_t Value) {
  if (Changing(FServerAdminPort, Value)) FServerAdminPort = Value;
}

void TVORLEXEngine::SetServerAdminThreadCacheSize(std::int32_t Value) {
  if (Changing(FServerAdminThreadCacheSize, Value)) FServerAdminThreadCacheSize = Value;
}

// Needs an inactive engine like the other settings, so the flag cannot be switched through this
// setter while the engine is active.
void TVORLEXEngine::SetServerEncryptedOnly(bool Value) {
  if (Changing(FServerEncryptedOnly, Value)) FServerEncryptedOnly = Value;
}

void TVORLEXEngine::SetServerEncryptionPassword(const std::string& Value) {
  if (Changing(FServerEncryptionPassword, Value)) FServerEncryptionPassword = Value;
}

// Only the name is recorded; no file is opened, read or renamed here.
void TVORLEXEngine::SetServerConfigFileName(const std::string& Value) {
  if (Changing(FServerConfigFileName, Value)) FServerConfigFileName = Value;
}

void TVORLEXEngine::SetServerConfigPassword(const std::string& Value) {
  if (Changing(FServerConfigPassword, Value)) FServerConfigPassword = Value;
}

}  // namespace vorlex
