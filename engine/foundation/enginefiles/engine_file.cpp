// One opener's view of an engine file.
#include "engine/foundation/enginefiles/engine_file.h"

#include <cstdlib>

#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/files/base_file.h"

namespace vorlex {

TEngineFile::TEngineFile(void* OwnerObject) : Owner(OwnerObject) {}

TEngineFile::~TEngineFile() {
  try {
    // Any derived part is already destroyed here, so the call names this class's version outright.
    TEngineFile::CloseFile();
  } catch (...) {
    // A destructor cannot report a failed close.
  }
}

std::string TEngineFile::GetProperFileName() {
  return FileName;
}

// Registry calls return negated codes while the checks in this class pass positive constants;
// taking the absolute value serves both, so -9217 and 9217 raise the same error.
void TEngineFile::RaiseFileError(int Code) {
  RaiseEngineError(static_cast<std::uint16_t>(std::abs(Code)), {.TableName = GetProperFileName()});
}

int TEngineFile::OpenFile() {
  // Checked first so that a missing file is reported as VORLEX_OSENOENT.
  if (!Exists()) RaiseFileError(VORLEX_OSENOENT);
  ReadOnlyAttribute = false;
  TBaseFile* Opened = nullptr;
  const int Result =
      vorlex::OpenFile(ProcessFileRegistry(), FileName, InMemory, Opened, ReadOnlyAttribute,
                       ReadOnly, Exclusive, Temporary, Hidden, Links);
  if (Result < 0) RaiseFileError(Result);
  // The members are set only after the result has been checked, so a failed open does not mark the
  // object as open.
  File = Opened;
  Handle = Result;
  IsOpen = true;
  return Result;
}

void TEngineFile::CloseFile() {
  if (!IsOpen) return;
  TBaseFile* Closing = File;
  const int Closed = Handle;
  // Cleared before the registry call, because that call may fail and raise: a second CloseFile, or
  // the destructor, then finds nothing open and cannot close the same handle twice.
  File = nullptr;
  Handle = 0;
  IsOpen = false;
  const int Result = vorlex::CloseFile(ProcessFileRegistry(), Closing, InMemory, Closed);
  if (Result < 0) RaiseFileError(Result);
}

int TEngineFile::CreateFile() {
  TBaseFile* Created = nullptr;
  const int Result = vorlex::CreateFile(ProcessFileRegistry(), FileName, InMemory, Created,
                                        Temporary, Hidden, NameMatch, Links);
  if (Result < 0) RaiseFileError(Result);
  // A created file is already open, with its handle stored, so no OpenFile call follows.
  File = Created;
  Handle = Result;
  IsOpen = true;
  return Result;
}

void TEngineFile::DeleteFile() {
  const int Result = vorlex::DeleteFile(ProcessFileRegistry(), FileName, InMemory, NameMatch);
  if (Result < 0) RaiseFileError(Result);
}

void TEngineFile::RenameFile(const std::string& NewName) {
  const int Result = vorlex::RenameFile(ProcessFileRegistry(), FileName, InMemory, NewName);
  if (Result < 0) RaiseFileError(Result);
  // Changed only after success; until then Exists, DeleteFile and error messages must go on using
  // the old name.
  FileName = NewName;
}

void TEngineFile::CopyToFile(const std::string& DestName, std::uint8_t Level,
                             std::intptr_t CallbackOwner, pCopyFileCallback Callback,
                             std::uint16_t Steps) {
  if (!IsOpen) RaiseFileError(VORLEX_READERR);
  const int Result = vorlex::CopyToFile(ProcessFileRegistry(), File, Handle, InMemory, DestName,
                                        Level, CallbackOwner, Callback, Steps);
  if (Result < 0) RaiseFileError(Result);
}

void TEngineFile::CopyFromFile(const std::string& SourceName, std::intptr_t CallbackOwner,
                               pCopyFileCallback Callback, std::uint16_t Steps) {
  if (!IsOpen) RaiseFileError(VORLEX_WRITEERR);
  const int Result = vorlex::CopyFromFile(ProcessFileRegistry(), File, Handle, InMemory, SourceName,
                                          CallbackOwner, Callback, Steps);
  if (Result < 0) RaiseFileError(Result);
}

void TEngineFile::CopyTo(TEngineFile* Dest, std::uint8_t Level, std::intptr_t CallbackOwner,
                         pCopyFileCallback Callback, std::uint16_t Steps) {
  if (!IsOpen) RaiseFileError(VORLEX_READERR);
  // Raised through Dest, so that the error names the destination file. In these copy calls a
  // closed source gives a read error and a closed destination a write error.
  if (!Dest->IsOpen) Dest->RaiseFileError(VORLEX_WRITEERR);
  // The result can be ignored because CopyToHandle raises its failures and otherwise returns 0.
  CopyToHandle(File, Handle, Dest->File, Dest->Handle, Level, CallbackOwner, Callback, Steps);
}

// Replaces this file's contents from position 0, whatever its position was, while Source is read
// from where it stands. Streams stored one after another can thus be taken in turn, each with its
// own decoded Size.
void TEngineFile::CopyFrom(TEngineFile* Source, std::int64_t Size, std::intptr_t CallbackOwner,
                           pCopyFileCallback Callback, std::uint16_t Steps) {
  if (!IsOpen) RaiseFileError(VORLEX_WRITEERR);
  if (!Source->IsOpen) Source->RaiseFileError(VORLEX_READERR);
  CopyFromHandle(File, Handle, Source->File, Source->Handle, Size, CallbackOwner, Callback, Steps);
}

// Moves only Source; this object's own file is not touched and need not be open.
void TEngineFile::SkipFrom(TEngineFile* Source, std::int64_t Size) {
  if (!Source->IsOpen) Source->RaiseFileError(VORLEX_READERR);
  SkipFromHandle(Source->File, Source->Handle, Size);
}

int TEngineFile::Read(void* Buffer, int Count, bool AllowShort) {
  if (!IsOpen) RaiseFileError(VORLEX_READERR);
  const int Result = File->Read(Handle, Buffer, Count);
  // With Count 512 and 100 bytes read, AllowShort returns 100 and otherwise an error is raised. A
  // negative result raises either way. ReadAt and ReadAtOffset keep the same rule.
  if (Result < 0 || (Result < Count && !AllowShort)) RaiseFileError(VORLEX_READERR);
  return Result;
}

int TEngineFile::ReadAt(std::int64_t Offset, void* Buffer, int Count, bool AllowShort) {
  if (!IsOpen) RaiseFileError(VORLEX_READERR);
  const int Result = File->ReadAt(Handle, Offset, Buffer, Count);
  if (Result < 0 || (Result < Count && !AllowShort)) RaiseFileError(VORLEX_READERR);
  return Result;
}

int TEngineFile::ReadAtOffset(std::int64_t Offset, void* Buffer, int Count, bool AllowShort) {
  if (!IsOpen) RaiseFileError(VORLEX_READERR);
  const int Result = File->ReadAtOffset(Handle, Offset, Buffer, Count);
  if (Result < 0 || (Result < Count && !AllowShort)) RaiseFileError(VORLEX_READERR);
  return Result;
}

// A closed file is passed over silently here, whereas the reads raise an error.
void TEngineFile::Prefetch(std::int64_t Offset, int Count) {
  if (IsOpen) File->Prefetch(Offset, Count);
}

// A Count of 0 is not an empty operation: the copy stream uses such a write to cut the file at its
// current position.
int TEngineFile::Write(const void* Buffer, int Count) {
  if (!IsOpen) RaiseFileError(VORLEX_WRITEERR);
  const int Result = File->Write(Handle, Buffer, Count);
  if (Result != Count) RaiseFileError(VORLEX_WRITEERR);
  return Result;
}

// Gives false both for a closed file and for a failed flush; FlushToDisk turns either into a write
// error.
bool TEngineFile::Flush() {
  return IsOpen && File->Flush(Handle);
}

void TEngineFile::FlushToDisk() {
  if (!Flush()) RaiseFileError(VORLEX_WRITEERR);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. A closed file
// gives 0, which looks the same as standing at the start.
std::int64_t TEngineFile::Seek(std::int64_t Offset, std::uint16_t Origin) {
  if (!IsOpen) return 0;
  return File->Seek(Handle, Offset, Origin);
}

std::int64_t TEngineFile::GetPos() {
  return Seek(0, 1);
}

// Finds the size by seeking to the end and back. Openers of one file share its position, so
// holding LockFile around the call keeps others from moving it in between.
std::int64_t TEngineFile::GetSize() {
  if (!IsOpen) return 0;
  const std::int64_t Position = GetPos();
  std::int64_t End = 0;
  try {
    End = Seek(0, 2);
  } catch (...) {
    // Restores the position on failure too, so that the caller's next read or write does not start
    // at the wrong place.
    Seek(Position, 0);
    throw;
  }
  Seek(Position, 0);
  return End;
}

// Lock chooses the direction: true locks the region, false unlocks it. A refusal comes back as
// false and is not raised.
bool TEngineFile::LockRegion(bool Lock, std::int64_t Offset, std::int64_t Length) {
  if (!IsOpen) return false;
  return Lock ? File->Lock(Offset, Length) : File->Unlock(Offset, Length);
}

bool TEngineFile::UnlockWithin(std::int64_t Offset, std::int64_t Length) {
  return IsOpen && File->UnlockWithin(Offset, Length);
}

bool TEngineFile::Exists() {
  return FileExists(ProcessFileRegistry(), FileName, InMemory, Hidden, NameMatch);
}

void TEngineFile::LockFile() {
  if (File != nullptr) File->LockFileSection();
}

// CloseFile sets File to null, after which this does nothing, so a section taken with LockFile
// must be released before the file is closed.
void TEngineFile::UnlockFile() {
  if (File != nullptr) File->UnlockFileSection();
}

}  // namespace vorlex
