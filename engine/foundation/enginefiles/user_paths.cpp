#include "engine/foundation/enginefiles/user_paths.h"

#include <cerrno>
#include <cstdint>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/os_path_kind.h"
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

// Nothing stands there to look at: nothing at all, a part of the path above
// it is no folder, or the system will not say (the last error tells which).
bool Absent(TOSPathKind Kind) {
  return Kind == TOSPathKind::Missing || Kind == TOSPathKind::BelowFile ||
         Kind == TOSPathKind::Unreachable;
}

// A file's own kind, refused when it is a folder or a pipe or device.
void CheckNotFolderOrDevice(TOSPathKind Kind, const std::string& FileName) {
  if (Kind == TOSPathKind::Folder) RaisePathError(VORLEX_OSEACCES, FileName);
  if (Kind == TOSPathKind::Special) RaisePathError(VORLEX_OSENODEV, FileName);
}

}  // namespace

void CheckFileToRead(const std::string& FileName) {
  const TOSPathKind Kind = OSPathKind(FileName);
  if (Absent(Kind)) RaisePathError(NotFoundCode(), FileName);
  CheckNotFolderOrDevice(Kind, FileName);
}

void CheckFileToWrite(const std::string& FileName) {
  const TOSPathKind Kind = OSPathKind(FileName);
  if (!Absent(Kind)) {
    CheckNotFolderOrDevice(Kind, FileName);
    return;
  }
  // Nothing stands there yet: the folder it goes into must be one.
  const TOSPathKind FolderKind = OSPathKind(OSFolderOfName(FileName));
  if (FolderKind == TOSPathKind::Folder) return;
  if (!Absent(FolderKind)) OSSetLastError(ENOTDIR);
  RaisePathError(NotFoundCode(), FileName);
}

void CheckFolder(const std::string& Path, const TFolderCheck& Options) {
  if (Path.empty()) return;
  const std::string& Shown = Options.ShownName.empty() ? Path : Options.ShownName;
  const TOSPathKind Kind = OSPathKind(Path);
  if (Kind == TOSPathKind::Folder) return;
  if (!Absent(Kind)) RaisePathError(VORLEX_OSEACCES, Shown, Shown);
  // A folder that cannot be made (a file stands in its path) is refused even
  // where a missing one may pass.
  if (Options.MayBeMissing && OSLastError() == ENOENT) return;
  RaisePathError(NotFoundCode(), Shown, Shown);
}

}  // namespace vorlex
