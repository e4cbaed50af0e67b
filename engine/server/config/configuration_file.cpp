// The configuration's file: its password, its reader with the fall-back to
// the default configuration, its writer and the default configuration.
#include <cstring>
#include <exception>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/server/config/config_buffer.h"
#include "engine/server/config/config_file_store.h"
#include "engine/server/config/config_versions.h"
#include "engine/server/config/configuration.h"

namespace vorlex {

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

// Bounds on what a file may hold: the enciphered body as stored, and the
// plain body it inflates to. Far beyond any real configuration.
constexpr std::int64_t MaxStoredBodySize = 16 * 1024 * 1024;
constexpr int MaxPlainBodySize = 64 * 1024 * 1024;
constexpr std::uint8_t ConfigCompressionLevel = 9;

// The least each entry of a section takes of the body: its name's length
// and the fixed parts of its record.
constexpr int MinAddressSize = 4;
// At least 17 bytes for a user: 4 for the length of the name, 12 for three four-byte parts and 1
// for a single byte. ReadSection hands the figure to ReadCount, so it has to follow when the fixed
// parts of a record change.
constexpr int MinUserSize = 4 + 3 * 4 + 1;
constexpr int MinDatabaseSize = 4 + 4 + 4;
constexpr int MinProcedureSize = 4 + 4;
// Comes to 74 bytes: 4 + 4 + 1 + 32 + 2 + 2 + 7 + 2 + 12 + 8.
constexpr int MinEventSize = 4 + 4 + 1 + 4 * 8 + 2 + 2 + 7 + 2 + 12 + 8;

constexpr char ReadFailureText[] =
    "Configuration file corrupted or invalid, server starting using default settings";
constexpr char WriteFailureText[] = "Server could not save configuration file to disk - ";
// A digest no file has: the file could not be read.
constexpr char UnreadDigest[] = "unread";
// Added to the name of a configuration file that could not be read, when it
// is set aside.
constexpr char UnreadableSuffix[] = ".unreadable";

constexpr char DefaultAdministratorReservedText[] = "Server Administrator";
constexpr char DefaultAdministratorDescription[] =
    "Default Administrator - For security reasons please remove after establishing existing "
    "users and administrators";

// Reads a count and then that many pairs of name and record. Nothing in the body marks where a
// record ends, so ReadEntry has to consume exactly what WriteToBuffer wrote; one byte more or less
// shifts everything behind it.
template <typename TEntry>
void ReadSection(TConfigBuffer& Buffer, TConfigNameList<TEntry>& Entries, int MinEntrySize,
                 auto ReadEntry) {
  const std::uint32_t Count = Buffer.ReadCount(MinEntrySize);
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::string Name = Buffer.ReadStr();
    auto Entry = std::make_unique<TEntry>();
    // The record is read even when its name turns out to be a duplicate, because the buffer has to
    // move past it to reach the next name.
    ReadEntry(*Entry);
    // A name already present keeps its first entry.
    Entries.Add(Name, std::move(Entry));
  }
}

// Mirror of ReadSection: the count as 32 bits, then each name directly before its record. An empty
// list writes a count of 0 and nothing else.
template <typename TEntry>
void WriteSection(TConfigBuffer& Buffer, const TConfigNameList<TEntry>& Entries) {
  Buffer.WriteLongWord(static_cast<std::uint32_t>(Entries.Count()));
  for (const auto& [Name, Entry] : Entries) {
    Buffer.WriteStr(Name);
    Entry->WriteToBuffer(Buffer);
  }
}

void ReadAddresses(TConfigBuffer& Buffer, std::vector<std::string>& Addresses) {
  const std::uint32_t Count = Buffer.ReadCount(MinAddressSize);
  for (std::uint32_t I = 0; I < Count; ++I) Addresses.push_back(Buffer.ReadStr());
}

void WriteAddresses(TConfigBuffer& Buffer, const std::vector<std::string>& Addresses) {
  Buffer.WriteLongWord(static_cast<std::uint32_t>(Addresses.size()));
  for (const std::string& Address : Addresses) Buffer.WriteStr(Address);
}

}  // namespace

// A size above zero marks a cipher block that is owned here. Both fields are reset, so a second
// call frees nothing.
void TConfiguration::FreeCipher() {
  if (FCipherSize > 0) DeAllocMem(FCipher);
  FCipher = nullptr;
  FCipherSize = 0;
}

// Derives the file's cipher from the MD5 digest of the password. The password already in use
// returns early, but only once a cipher exists, so the first call builds one even for a password
// equal to the initial FPassword.
void TConfiguration::SetPassword(const std::string& Password) {
  TGuard Guard(FLock);
  if (FCipher != nullptr && Password == FPassword) return;
  const TMD5Digest Digest = MD5String(Password);
  void* Cipher = nullptr;
  int CipherSize = 0;
  CryptoInit(Digest.data(), static_cast<int>(Digest.size()), Cipher, CipherSize);
  // The old cipher goes only after the new one is built: an exception from CryptoInit leaves the
  // former cipher and password in place together.
  FreeCipher();
  FCipher = Cipher;
  FCipherSize = CipherSize;
  FPassword = Password;
}

bool TConfiguration::Modified() {
  TGuard Guard(FLock);
  return FModified;
}

// The version found in the file by ReadFileContents. Save stamps ConfigFileVersion into the file
// without changing this field.
std::int64_t TConfiguration::FileVersion() {
  TGuard Guard(FLock);
  return FFileVersion;
}

bool TConfiguration::UsesDefaultConfigPassword() {
  TGuard Guard(FLock);
  return FPassword == DefaultServerConfigPassword;
}

// Looks through all users, not just the default administrator, since any account may carry the
// default password; the first match ends the search.
bool TConfiguration::UsesDefaultUserPassword() {
  TGuard Guard(FLock);
  for (const auto& Item : FUsers) {
    if (Item.second->Settings().Password == DefaultServerAdministratorPassword) return true;
  }
  return false;
}

// Fills in what a server without a usable file starts with: all addresses authorized through "*",
// the default limits, the system's temporary directory and one administrator named by the options.
// It adds no databases, procedures or events.
void TConfiguration::SetDefault() {
  TGuard Guard(FLock);
  FSettings.AuthorizedAddresses.push_back("*");
  // The limits come from a default-constructed settings object, so their values are kept in one
  // place, the type itself.
  const TConfigServerSettings Defaults;
  FSettings.DenyLogins = Defaults.DenyLogins;
  FSettings.MaxConnections = Defaults.MaxConnections;
  FSettings.ConnectTimeout = Defaults.ConnectTimeout;
  FSettings.DeadSessionInterval = Defaults.DeadSessionInterval;
  FSettings.DeadSessionExpiration = Defaults.DeadSessionExpiration;
  FSettings.MaxDeadSessions = Defaults.MaxDeadSessions;
  FSettings.TempDirectory = OSGetTempDirectory();
  TConfigUserSettings Administrator;
  Administrator.Password = FOptions.AdministratorPassword;
  Administrator.Description = DefaultAdministratorDescription;
  Administrator.Administrator = true;
  Administrator.MaxConnections = 100;
  FUsers.Add(FOptions.AdministratorName,
             std::make_unique<TConfigUser>(DefaultAdministratorReservedText, Administrator));
}

// The file is a plain 64-bit version followed by the enciphered body. Version comes back as read
// and Body still enciphered; a file of 108 bytes gives a body of 100. Every problem leaves as an
// exception, which ReadFromFile turns into the default configuration.
void TConfiguration::ReadFileContents(std::int64_t& Version, std::vector<char>& Body) {
  TEngineFile File;
  File.FileName = FOptions.FileName;
  File.Exclusive = true;
  File.ReadOnly = true;
  File.OpenFile();
  File.Read(&Version, sizeof Version, false);
  // Noted before the check below, so that FileVersion also tells the version of a file refused as
  // too old.
  FFileVersion = Version;
  if (Version < ConfigVersionEnciphered) throw EConfigCorrupt("configuration file too old");
  const std::int64_t Size = File.GetSize() - static_cast<std::int64_t>(sizeof Version);
  // Checked before the resize and the cast to int: an oversized file is refused without being
  // loaded, and the size is known to fit. A file shorter than its version number would give a
  // negative size.
  if (Size < 0 || Size > MaxStoredBodySize) throw EConfigCorrupt("configuration file too large");
  Body.resize(static_cast<std::size_t>(Size));
  File.Read(Body.data(), static_cast<int>(Size), false);
  File.CloseFile();
}

// Loads the configuration or falls back to the defaults; a bad file does not stop the start. The
// digest is taken before the contents are read, so a file replaced between the two steps no longer
// matches FKnownDigest and a later save refuses to write over it.
void TConfiguration::ReadFromFile() {
  TGuard Guard(FLock);
  // What was read is noted: a save is made only over that, never over a
  // file that changed since (put back by hand, or saved by another server).
  try {
    FKnownDigest = FileContentDigest(FOptions.FileName);
  } catch (const std::exception&) {
    FKnownDigest = UnreadDigest;
  }
  TEngineFile Probe;
  Probe.FileName = FOptions.FileName;
  // A missing file is no error: the defaults apply without a log entry, and FUnreadable stays as
  // it was because there is nothing to set aside.
  if (!Probe.Exists()) {
    SetDefault();
    FModified = false;
    return;
  }
  try {
    std::int64_t Version = 0;
    std::vector<char> Stored;
    ReadFileContents(Version, Stored);
    // The reverse of Save, which compresses first and enciphers second. Both the bytes and their
    // number are taken in place, and a failure in any of the steps down to ReadBody ends in the
    // one handler below.
    Decrypt(FCipher, Stored.data(), static_cast<int>(Stored.size()));
    TEngineBuffer Plain;
    Decompress(Stored.data(), static_cast<int>(Stored.size()), Plain.Data, Plain.Size,
               MaxPlainBodySize);
    const char* PlainBytes = static_cast<const char*>(Plain.Data);
    TConfigBuffer Buffer(std::vector<char>(PlainBytes, PlainBytes + Plain.Size));
    ReadBody(Buffer, Version);
  } catch (const std::exception&) {
    Log(lcError, ReadFailureText);
    SetDefault();
    // Kept for a start with the right password: set aside before the
    // first save, never written over.
    FUnreadable = true;
  }
  // Holds for the defaults too: they are not written to disk by WriteToFile until something is
  // changed.
  FModified = false;
}

// The order of these reads is the file format and has to match WriteBody line by line. Version
// goes on to the records of users, databases and procedures, whose layout may depend on it; events
// are read without it.
void TConfiguration::ReadBody(TConfigBuffer& Buffer, std::int64_t Version) {
  ReadAddresses(Buffer, FSettings.AuthorizedAddresses);
  ReadAddresses(Buffer, FSettings.BlockedAddresses);
  FSettings.DenyLogins = Buffer.ReadByte() != 0;
  FSettings.MaxConnections = Buffer.ReadWord();
  FSettings.ConnectTimeout = Buffer.ReadWord();
  FSettings.DeadSessionInterval = Buffer.ReadWord();
  FSettings.DeadSessionExpiration = Buffer.ReadWord();
  FSettings.MaxDeadSessions = Buffer.ReadWord();
  FSettings.TempDirectory = Buffer.ReadStr();
  ReadSection(Buffer, FUsers, MinUserSize,
              [&](TConfigUser& User) { User.ReadFromBuffer(Buffer, Version); });
  ReadSection(Buffer, FDatabases, MinDatabaseSize,
              [&](TConfigDatabase& Database) { Database.ReadFromBuffer(Buffer, Version); });
  // Files up to this version have no procedures section. Reading one anyway would take the count
  // of the events for a count of procedures.
  if (Version > ConfigVersionBeforeProcedures) {
    ReadSection(Buffer, FProcedures, MinProcedureSize,
                [&](TConfigProcedure& Procedure) { Procedure.ReadFromBuffer(Buffer, Version); });
  }
  ReadSection(Buffer, FEvents, MinEventSize,
              [&](TConfigEvent& Event) { Event.ReadFromBuffer(Buffer); });
}

// Writes the current layout only. The procedures section is therefore written without a version
// test, which fits the ConfigFileVersion that Save puts in front. A new field has to be added here
// and in ReadBody at the same place, with a version test there.
void TConfiguration::WriteBody(TConfigBuffer& Buffer) const {
  WriteAddresses(Buffer, FSettings.AuthorizedAddresses);
  WriteAddresses(Buffer, FSettings.BlockedAddresses);
  Buffer.WriteByte(FSettings.DenyLogins ? 1 : 0);
  Buffer.WriteWord(FSettings.MaxConnections);
  Buffer.WriteWord(FSettings.ConnectTimeout);
  Buffer.WriteWord(FSettings.DeadSessionInterval);
  Buffer.WriteWord(FSettings.DeadSessionExpiration);
  Buffer.WriteWord(FSettings.MaxDeadSessions);
  Buffer.WriteStr(FSettings.TempDirectory);
  WriteSection(Buffer, FUsers);
  WriteSection(Buffer, FDatabases);
  WriteSection(Buffer, FProcedures);
  WriteSection(Buffer, FEvents);
}

// Returns the reason why a save must not go ahead, or an empty string when it may. It is more than
// a query: it can take or release the lock file, log the state of the lock and mark this server as
// superseded. BeginChange, RetrySaving and Save rely on it.
std::string TConfiguration::SaveProblem() {
  const auto Superseded = [&] {
    return "another server changed " + FOptions.FileName +
           " since this server read it; this server's changes are not kept";
  };
  // Once set, this answer stands before all other checks, and nothing here clears it: the
  // configuration in memory is based on a file that has since been replaced.
  if (FSuperseded) return Superseded();
  if (FOptions.Lock != nullptr) {
    NoteLockWatch(FOptions.Lock->Watch());
    if (FOptions.Lock->Lost()) return LockLostText();
    // Saved without the name's lock, the file could be another server's
    // as well.
    if (FLockAstray)
      return "the lock file " + ConfigLockFileName(FOptions.FileName) +
             " was removed or replaced and cannot be locked again now";
  }
  if (std::string Problem = ConfigSaveProblem(FOptions.FileName); !Problem.empty()) return Problem;
  // The lock may not be held yet at the first save. It is taken before the digest is compared,
  // since in the other order another server could save between the comparison and the lock. If the
  // file was read with one digest and now has another, this server gives way.
  if (FOptions.Lock != nullptr && !FOptions.Lock->Held()) {
    try {
      FOptions.Lock->Take();
      if (FileContentDigest(FOptions.FileName) != FKnownDigest) {
        // What this server holds is not what the file holds: saving it
        // would undo the other server's changes. The lock goes, so that
        // this server keeps no other out.
        FOptions.Lock->Release();
        FSuperseded = true;
        return Superseded();
      }
    } catch (const std::exception& Failure) {
      FOptions.Lock->Release();
      return Failure.what();
    }
  }
  // Take can also come back without an exception and without the lock, so the result is tested
  // again.
  if (FOptions.Lock != nullptr && !FOptions.Lock->Held())
    return "the lock file " + ConfigLockFileName(FOptions.FileName) +
           " is no file this server can lock";
  // A file that could not be read is set aside, not written over.
  if (FUnreadable) return {};
  std::string Now;
  try {
    Now = FileContentDigest(FOptions.FileName);
  } catch (const std::exception& Failure) {
    return Failure.what();
  }
  // A file gone since is no loss: the save makes it anew.
  if (Now.empty() || Now == FKnownDigest) return {};
  return FOptions.FileName +
         " was changed outside this server since this server read or saved it (an earlier "
         "copy put back, say); it is not written over: restart the server to run on it as it "
         "is now";
}

std::string TConfiguration::LockLostText() const {
  return "another server took the lock file " + ConfigLockFileName(FOptions.FileName) +
         " after it was removed or replaced; this server saves no more changes";
}

// Turns the result of a watch into flags and log entries. The astray and taken-by-another states
// are logged on entry only, as the watch is repeated with every save check. Astray ends when the
// lock is kept or taken back, and a later loss is then logged anew.
void TConfiguration::NoteLockWatch(TConfigFileLock::TWatch Found) {
  const std::string LockName = ConfigLockFileName(FOptions.FileName);
  switch (Found) {
    case TConfigFileLock::TWatch::Kept:
      FLockAstray = false;
      return;
    case TConfigFileLock::TWatch::TakenBack:
      FLockAstray = false;
      Log(lcWarning, "The lock file " + LockName +
                         " was removed or replaced while this server held it; this server "
                         "took it back, so that no other server starts on " +
                         FOptions.FileName);
      return;
    case TConfigFileLock::TWatch::Astray:
      if (!FLockAstray)
        Log(lcError, "The lock file " + LockName +
                         " was removed or replaced while this server held it, and it cannot "
                         "be locked again now; changes are refused until it can");
      FLockAstray = true;
      return;
    case TConfigFileLock::TWatch::TakenByAnother:
      if (!FLockLostSaid)
        Log(lcError, "The lock file " + LockName +
                         " was removed or replaced while this server held it, and another "
                         "server has locked it since: this server saves no more changes to " +
                         FOptions.FileName);
      FLockLostSaid = true;
      return;
  }
}

// Notes the state of the lock without a save, so that a removed lock file is noticed even while
// nobody changes the configuration.
void TConfiguration::WatchLock() {
  TGuard Guard(FLock);
  if (FOptions.Lock != nullptr) NoteLockWatch(FOptions.Lock->Watch());
}

bool TConfiguration::LockLost() {
  TGuard Guard(FLock);
  return FOptions.Lock != nullptr && FOptions.Lock->Lost();
}

// Renames the unreadable file and its previous copy to free names: ".unreadable" first, then
// ".unreadable-2", ".unreadable-3" and so on. The previous copy goes too because later saves write
// over it. An empty result means success.
std::string TConfiguration::SetAsideUnreadable() {
  std::string Said;
  for (const std::string& Name : {FOptions.FileName, PreviousConfigFileName(FOptions.FileName)}) {
    // Also lets a second attempt pick up where a failed one stopped: a file already renamed is no
    // longer found here and is skipped.
    if (!OSFileExistsExact(Name)) continue;
    std::string Aside = Name + UnreadableSuffix;
    for (int Number = 2; OSFileExistsExact(Aside); ++Number)
      Aside = Name + UnreadableSuffix + "-" + std::to_string(Number);
    if (!OSFileRename(Name, Aside))
      return "the configuration file that could not be read cannot be set aside as " + Aside +
             ": " + OSErrorText(OSLastError());
    Said += (Said.empty() ? "" : ", and ") + Name + " as " + Aside;
  }
  // Reached only when both names are dealt with. The known digest is emptied because no file is
  // left under the name.
  FUnreadable = false;
  FKnownDigest.clear();
  if (!Said.empty())
    Log(lcWarning, "The configuration that could not be read at the start is kept: " + Said +
                       " (start with the right configuration password and its name to use it); "
                       "this server now saves its own configuration as " +
                       FOptions.FileName);
  return {};
}

// Asks before a change is made whether it could be saved, and raises an error if not, so the
// configuration in memory stays as it is. Setting FSaveFailing lets RetrySaving test again and
// Saved report the recovery.
void TConfiguration::BeginChange() {
  const std::string Problem = SaveProblem();
  if (Problem.empty()) return;
  Log(lcError, WriteFailureText + Problem + "; a change was refused");
  FSaveFailing = true;
  FLastSaveProblem = Problem;
  RaiseNotKept(Problem + "; the change is not made");
}

// The counterpart of BeginChange, for after the change: saves at once. A failed save does not undo
// the change but raises an error saying that it holds in memory only, so the function returns true
// or not at all.
bool TConfiguration::Changed() {
  FModified = true;
  if (const std::string Problem = Save(); !Problem.empty()) {
    SaveFailed(Problem);
    RaiseNotKept(Problem +
                 "; the change holds in this running server only, until a later save succeeds");
  }
  Saved();
  return true;
}

void TConfiguration::RaiseNotKept(const std::string& Why) const {
  RaiseEngineError(VORLEX_WRITEERR, {.TableName = FOptions.FileName, .Message = Why});
}

void TConfiguration::SaveFailed(const std::string& Problem) {
  Log(lcError, WriteFailureText + Problem);
  FSaveFailing = true;
  FLastSaveProblem = Problem;
}

// Logs only on the way from failing to working; ordinary successful saves stay silent.
void TConfiguration::Saved() {
  if (!FSaveFailing) return;
  FSaveFailing = false;
  FLastSaveProblem.clear();
  Log(lcInformation,
      "The configuration can be saved to " + FOptions.FileName + " again: changes are kept");
}

// Asks only ConfigSaveProblem, leaving the lock and the digest alone, and only warns. FSaveFailing
// is set so that RetrySaving takes over from here.
void TConfiguration::CheckSaving() {
  TGuard Guard(FLock);
  const std::string Problem = ConfigSaveProblem(FOptions.FileName);
  if (Problem.empty()) return;
  Log(lcWarning, "Changes to the configuration will not be kept: it cannot be saved to " +
                     FOptions.FileName + " (" + Problem + ")");
  FSaveFailing = true;
  FLastSaveProblem = Problem;
}

void TConfiguration::RetrySaving() {
  TGuard Guard(FLock);
  if (!FSaveFailing) return;
  // With a change pending the save itself is tried; otherwise the conditions are only tested, so
  // an unchanged configuration is not written.
  const std::string Problem = FModified ? Save() : SaveProblem();
  if (Problem.empty()) {
    Saved();
  } else if (Problem != FLastSaveProblem) {
    // Said once: a timer asks again and again.
    SaveFailed(Problem);
  }
}

// Unlike Changed, this logs a failure and raises nothing.
void TConfiguration::WriteToFile() {
  TGuard Guard(FLock);
  if (!FModified) return;
  if (const std::string Problem = Save(); !Problem.empty())
    SaveFailed(Problem);
  else
    Saved();
}

// Builds the whole file in memory, keeps the present file as the previous copy and then replaces
// it. The result is the problem's text, empty on success; exceptions from the steps are turned
// into such a text as well.
std::string TConfiguration::Save() {
  // Checked before anything is written, so that neither file is touched by
  // a save that cannot be completed.
  if (std::string Problem = SaveProblem(); !Problem.empty()) return Problem;
  try {
    TConfigBuffer Buffer;
    WriteBody(Buffer);
    TEngineBuffer Packed;
    // Compressed before it is enciphered, since enciphered bytes hardly compress.
    Compress(Buffer.Body().data(), static_cast<int>(Buffer.Body().size()), ConfigCompressionLevel,
             Packed.Data, Packed.Size);
    const std::int64_t Version = ConfigFileVersion;
    std::vector<char> Contents(sizeof Version + static_cast<std::size_t>(Packed.Size));
    std::memcpy(Contents.data(), &Version, sizeof Version);
    std::memcpy(Contents.data() + sizeof Version, Packed.Data,
                static_cast<std::size_t>(Packed.Size));
    // Enciphered in place behind the version, which stays readable so that ReadFileContents can
    // judge it before any deciphering.
    Encrypt(FCipher, Contents.data() + sizeof Version, Packed.Size);
    // Left until the new contents are complete: a failure while building them leaves the
    // unreadable file under its own name.
    if (FUnreadable) {
      if (std::string Problem = SetAsideUnreadable(); !Problem.empty()) return Problem;
    }
    // The copy comes before the replacement, while the old contents are still there. A first save
    // has nothing to copy.
    if (OSFileExists(FOptions.FileName)) {
      CopyFileWhole(FOptions.FileName, PreviousConfigFileName(FOptions.FileName));
    }
    ReplaceFileWhole(FOptions.FileName, Contents);
    // Noted only after the replacement succeeded. The next SaveProblem then recognizes this
    // server's own file instead of taking it for a foreign change.
    FKnownDigest = BytesDigest(Contents);
  } catch (const std::exception& Failure) {
    return Failure.what();
  }
  return {};
}

}  // namespace vorlex
