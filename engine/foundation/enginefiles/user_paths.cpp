#include "engine/foundation/enginefiles/user_paths.h"

#include <cerrno>
#include <cstdint>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

// The engine code of the question that found nothing, kept for the error
// it raises: 11010 for a missing name or one below a file, 11013 for a
// folder that may not be searched.
std::uint16_t NotFoundCode() {
  const std::uint16_t Code = OSLastNativeError();
  PendingOSError() = Code;
  return Code;
}

[[noreturn]] void RaisePathError(std::uint16_t Code, const std::string& Shown,
                                 const std::string& DatabaseName = std::string()) {
  RaiseEngineError(Code, {.DatabaseName = DatabaseName, .TableName = Shown});
}

// A file's own kind, refused when it is a folder or a pipe or device.
void CheckNotFolderOrDevice(TPathKind Kind, const std::string& FileName) {
  if (Kind == TPathKind::Directory) RaisePathError(VORLEX_OSEACCES, FileName);
  if (Kind == TPathKind::Device) RaisePathError(VORLEX_OSENODEV, FileName);
}

}  // namespace

void CheckFileToRead(const std::string& FileName) {
  const TPathKind Kind = OSPathKind(FileName);
  if (Kind == TPathKind::Missing) RaisePathError(NotFoundCode(), FileName);
  CheckNotFolderOrDevice(Kind, FileName);
}

void CheckFileToWrite(const std::string& FileName) {
  const TPathKind Kind = OSPathKind(FileName);
  if (Kind != TPathKind::Missing) {
    CheckNotFolderOrDevice(Kind, FileName);
    return;
  }
  // Nothing stands there yet: the folder it goes into must be one. A name
  // without a folder goes into the current one.
  const std::size_t Separator = FileName.find_last_of('/');
  if (Separator == std::string::npos) return;
  const std::string Folder = Separator == 0 ? std::string("/") : FileName.substr(0, Separator);
  const TPathKind FolderKind = OSPathKind(Folder);
  if (FolderKind == TPathKind::Directory) return;
  if (FolderKind != TPathKind::Missing) OSSetLastError(ENOTDIR);
  RaisePathError(NotFoundCode(), FileName);
}

void CheckFolder(const std::string& Path, const TFolderCheck& Options) {
  if (Path.empty()) return;
  const std::string& Shown = Options.ShownName.empty() ? Path : Options.ShownName;
  const TPathKind Kind = OSPathKind(Path);
  if (Kind == TPathKind::Directory) return;
  if (Kind != TPathKind::Missing) RaisePathError(VORLEX_OSEACCES, Shown, Shown);
  // A folder that cannot be made (a file stands in its path) is refused even
  // where a missing one may pass.
  if (Options.MayBeMissing && OSLastError() == ENOENT) return;
  RaisePathError(NotFoundCode(), Shown, Shown);
}

}  // namespace vorlex
