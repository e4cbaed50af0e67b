// The engine object's named services: ciphers and compression, the locale
// list and format settings, and the file registry. Each member hands its
// arguments unchanged to the module that implements the service, so that the
// upper layers can reach everything through DataEngine().
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_locales.h"
#include "engine/foundation/enginefiles/copy_stream.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/locale/locale_settings.h"

namespace vorlex {

// --- Locales -----------------------------------------------------------------

void TDataEngine::FreeLocales() {
  // Inside a member, an unqualified name finds the member first and hides the namespace function,
  // so the vorlex:: prefix here and below is what reaches the implementing module.
  vorlex::FreeLocales(*this);
}

bool TDataEngine::IsValidLocale(std::uint32_t LocaleID) const {
  // Only the ID is passed on, without the engine, which is why this member can be const while the
  // lookups of locale constants below cannot.
  return vorlex::IsValidLocale(LocaleID);
}

bool TDataEngine::IsValidLocaleConstant(std::string_view Name) {
  return vorlex::IsValidLocaleConstant(*this, Name);
}

std::uint32_t TDataEngine::ConvertLocaleConstantToID(std::string_view Name) {
  return vorlex::ConvertLocaleConstantToID(*this, Name);
}

std::string TDataEngine::ConvertIDToLocaleConstant(std::uint32_t LocaleID) {
  return vorlex::ConvertIDToLocaleConstant(*this, LocaleID);
}

void TDataEngine::GetLocaleCharMap(std::uint32_t LocaleID, TLocaleCharMap& Map) {
  vorlex::GetLocaleCharMap(*this, LocaleID, Map);
}

void TDataEngine::GetLocaleNames(TEngineStringList& List) {
  vorlex::GetLocaleNames(*this, List);
}

// --- Format settings ---------------------------------------------------------

void TDataEngine::LockLocaleSettings() {
  // UnlockLocaleSettings hands over the same LocaleSettingsLock, so the two calls form a pair. The
  // getters and setter below pass no lock along.
  vorlex::LockLocaleSettings(LocaleSettingsLock);
}

void TDataEngine::UnlockLocaleSettings() {
  vorlex::UnlockLocaleSettings(LocaleSettingsLock);
}

// An ID above 0x7FFFFFFF arrives as a negative number with the same bits: 0xFFFFFFFF becomes -1,
// while 1033 stays 1033.
void TDataEngine::GetDefaultLocaleSettings(std::uint32_t LocaleID,
                                           TLocaleSettings& Settings) const {
  // Locale IDs are the same 32 bits whichever signedness carries them.
  vorlex::GetDefaultLocaleSettings(static_cast<std::int32_t>(LocaleID), Settings);
}

void TDataEngine::GetLocaleSettings(TLocaleSettings& Settings) const {
  vorlex::GetLocaleSettings(Settings);
}

void TDataEngine::SetLocaleSettings(const TLocaleSettings& Settings) {
  // The argument list is the same as the member's own, so without the prefix this would compile
  // and call itself without end. The cipher calls below are in the same position.
  vorlex::SetLocaleSettings(Settings);
}

// --- Ciphers and compression -------------------------------------------------

void TDataEngine::CryptoInit(const void* Key, int KeyLength, void*& Context,
                             int& ContextSize) const {
  // Context and ContextSize are references, so what the module stores there lands in the caller's
  // variables; the block and buffer calls then take such a context.
  vorlex::CryptoInit(Key, KeyLength, Context, ContextSize);
}

void TDataEngine::EncryptBlock(void* Context, void* Block) const {
  vorlex::EncryptBlock(Context, Block);
}

void TDataEngine::DecryptBlock(void* Context, void* Block) const {
  vorlex::DecryptBlock(Context, Block);
}

void TDataEngine::CryptoReset(void* Context) const {
  vorlex::CryptoReset(Context);
}

void TDataEngine::Encrypt(void* Context, char* Buffer, int Size) const {
  vorlex::Encrypt(Context, Buffer, Size);
}

void TDataEngine::Decrypt(void* Context, char* Buffer, int Size) const {
  vorlex::Decrypt(Context, Buffer, Size);
}

void TDataEngine::Compress(const void* Source, int SourceSize, std::uint8_t Level, void*& Dest,
                           int& DestSize) const {
  // Dest comes back as a block that is released with DeAllocMem, as the copy stream's ReadChunk
  // does before it reuses its output buffer.
  vorlex::Compress(Source, SourceSize, Level, Dest, DestSize);
}

void TDataEngine::Decompress(const void* Source, int SourceSize, void*& Dest, int& DestSize,
                             int MaxDestSize) const {
  // ReadChunk in the copy stream calls the same function with a sixth argument after the size
  // limit; this member does not offer it and leaves it to the module.
  vorlex::Decompress(Source, SourceSize, Dest, DestSize, MaxDestSize);
}

// --- File registry -----------------------------------------------------------

void TDataEngine::GetFileNames(bool InMemory, const std::string& Mask, bool WithExtension,
                               std::vector<std::string>& List) {
  // The engine is itself the TFileRegistry that the module works on, the same object that the
  // source set in RegisterProcessServices returns. Passing *this therefore keeps these calls and
  // those made through ProcessFileRegistry() on one registry, as long as this is the current
  // engine.
  vorlex::GetFileNames(*this, InMemory, Mask, WithExtension, List);
}

bool TDataEngine::FindFile(const std::string& Name, bool InMemory, int& Index) {
  return vorlex::FindFile(*this, Name, InMemory, Index);
}

bool TDataEngine::FileExists(const std::string& Name, bool InMemory, bool Hidden) {
  return vorlex::FileExists(*this, Name, InMemory, Hidden);
}

std::string TDataEngine::GetTempFileName(const std::string& Directory, const std::string& Extension,
                                         bool InMemory, bool Hidden) {
  return vorlex::GetTempFileName(*this, Directory, Extension, InMemory, Hidden);
}

// TEngineFile reads the result as a handle when it is 0 or more and as a negated error code when
// it is below 0; File receives the object to use with that handle. Callers of this member must
// test the sign themselves, since nothing is raised here for a negative result.
int TDataEngine::CreateFile(const std::string& Name, bool InMemory, TBaseFile*& File,
                            bool Temporary, bool Hidden) {
  return vorlex::CreateFile(*this, Name, InMemory, File, Temporary, Hidden);
}

// ReadOnlyAttribute and ReadOnly are references and may be changed by the call, so pass variables
// whose old values are no longer needed. TEngineFile clears ReadOnlyAttribute first.
int TDataEngine::OpenFile(const std::string& Name, bool InMemory, TBaseFile*& File,
                          bool& ReadOnlyAttribute, bool& ReadOnly, bool Exclusive, bool Temporary,
                          bool Hidden) {
  return vorlex::OpenFile(*this, Name, InMemory, File, ReadOnlyAttribute, ReadOnly, Exclusive,
                          Temporary, Hidden);
}

int TDataEngine::CloseFile(TBaseFile* File, bool InMemory, int Handle) {
  return vorlex::CloseFile(*this, File, InMemory, Handle);
}

int TDataEngine::RenameFile(const std::string& OldName, bool InMemory, const std::string& NewName) {
  return vorlex::RenameFile(*this, OldName, InMemory, NewName);
}

int TDataEngine::DeleteFile(const std::string& Name, bool InMemory) {
  return vorlex::DeleteFile(*this, Name, InMemory);
}

int TDataEngine::CopyToFile(TBaseFile* Source, int SourceHandle, bool InMemory,
                            const std::string& DestName, std::uint8_t Level, std::intptr_t Owner,
                            pCopyFileCallback Callback, std::uint16_t Steps) {
  return vorlex::CopyToFile(*this, Source, SourceHandle, InMemory, DestName, Level, Owner, Callback,
                            Steps);
}

// Both files are already open, so no registry is passed. The stream goes to Dest's current
// position, while Source is read from its start. With 70000 source bytes and a level above 0, Dest
// gets the 17-byte header, then one chunk for 65528 bytes and one for the remaining 4472. Failures
// are raised; the result is 0.
int TDataEngine::CopyToHandle(TBaseFile* Source, int SourceHandle, TBaseFile* Dest, int DestHandle,
                              std::uint8_t Level, std::intptr_t Owner, pCopyFileCallback Callback,
                              std::uint16_t Steps) {
  return vorlex::CopyToHandle(Source, SourceHandle, Dest, DestHandle, Level, Owner, Callback,
                              Steps);
}

// Unlike CopyFromHandle this takes no size, because a standalone copy ends with its file.
int TDataEngine::CopyFromFile(TBaseFile* Dest, int DestHandle, bool InMemory,
                              const std::string& SourceName, std::intptr_t Owner,
                              pCopyFileCallback Callback, std::uint16_t Steps) {
  return vorlex::CopyFromFile(*this, Dest, DestHandle, InMemory, SourceName, Owner, Callback,
                              Steps);
}

// Size counts decoded bytes, not the bytes the stream occupies in Source. Dest is rewound and cut
// after the last byte written, so its former contents are lost.
int TDataEngine::CopyFromHandle(TBaseFile* Dest, int DestHandle, TBaseFile* Source,
                                int SourceHandle, std::int64_t Size, std::intptr_t Owner,
                                pCopyFileCallback Callback, std::uint16_t Steps) {
  return vorlex::CopyFromHandle(Dest, DestHandle, Source, SourceHandle, Size, Owner, Callback,
                                Steps);
}

// Size again counts decoded bytes. A level 0 stream is passed with one seek, but a compressed one
// has to be inflated chunk by chunk, since only the output shows where it ends.
int TDataEngine::SkipFromHandle(TBaseFile* Source, int SourceHandle, std::int64_t Size) {
  return vorlex::SkipFromHandle(Source, SourceHandle, Size);
}

}  // namespace vorlex
