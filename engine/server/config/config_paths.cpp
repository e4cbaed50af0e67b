/*
 * Turns paths into absolute ones and explains in words why a path cannot serve as a file or a
 * folder. The checks ask OSPathKind for the kind, return an empty string when it fits, and
 * otherwise leave the wording to KindProblem. Preparing a folder expands its path first and makes
 * the folder when it is missing; the writable form then adds the write check on the same expanded
 * path.
 */
#include "engine/server/config/config_paths.h"

#include <vector>

#include "engine/foundation/os/files/os_path_kind.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"

namespace vorlex {

namespace {

// The nearest step above Path that is there but no folder; empty when none
// is found.
std::string BlockingStep(const std::string& Path) {
  // Cuts one step at a time from the end: for "/d/f.txt/x/y", "/d/f.txt/x" itself lies below a
  // file and is passed over, then "/d/f.txt" is returned. The root is not looked at.
  std::string Step = Path;
  for (;;) {
    const std::size_t Slash = Step.find_last_of('/');
    if (Slash == std::string::npos || Slash == 0) return {};
    Step.resize(Slash);
    const TOSPathKind Kind = OSPathKind(Step);
    if (Kind == TOSPathKind::File || Kind == TOSPathKind::Special) return Step;
  }
}

// Why an entry of kind Kind at Path cannot be used as Wanted ("file" or
// "folder"); the entry is neither missing nor of the wanted kind.
std::string KindProblem(const std::string& What, const std::string& Path, TOSPathKind Kind,
                        const char* Wanted) {
  const std::string Named = What + " " + Path;
  switch (Kind) {
    case TOSPathKind::Missing:
      return Named + " does not exist";
    case TOSPathKind::File:
      return Named + " is a file, not a " + Wanted;
    case TOSPathKind::Folder:
      return Named + " is a folder, not a " + Wanted;
    case TOSPathKind::Special:
      return Named + " is a FIFO, a device or a socket, not a " + Wanted;
    case TOSPathKind::BelowFile: {
      const std::string Step = BlockingStep(Path);
      return Named + " lies below " + (Step.empty() ? std::string("a file") : Step) +
             ", which is not a folder";
    }
    case TOSPathKind::Unreachable:
      break;
  }
  // The reason is taken from the last system error, so nothing that may change it can come between
  // the caller's OSPathKind and this line.
  return Named + " cannot be reached: " + OSErrorText(OSLastError());
}

}  // namespace

std::string ExpandConfigPath(const std::string& Path) {
  std::string Full = ConvertSlashes(Path);
  if (Full.empty() || Full.front() != '/') Full = OSGetCurrentDirectory() + "/" + Full;
  std::vector<std::string> Steps;
  std::size_t Start = 0;
  // An End at the string's end sets Start past it, which ends the loop. "/a/./b//../c" gives
  // "/a/c": empty and "." steps are skipped, and ".." takes back "b".
  while (Start <= Full.size()) {
    std::size_t End = Full.find('/', Start);
    if (End == std::string::npos) End = Full.size();
    const std::string Step = Full.substr(Start, End - Start);
    if (Step == "..") {
      // A ".." at the root has nothing to take back: "/../a" gives "/a". Steps are resolved as
      // text, without following links.
      if (!Steps.empty()) Steps.pop_back();
    } else if (!Step.empty() && Step != ".") {
      Steps.push_back(Step);
    }
    Start = End + 1;
  }
  std::string Result;
  for (const std::string& Step : Steps) Result += "/" + Step;
  return Result.empty() ? "/" : Result;
}

std::string FilePathProblem(const std::string& What, const std::string& Path, bool MayBeMissing) {
  const TOSPathKind Kind = OSPathKind(Path);
  if (Kind == TOSPathKind::File || (Kind == TOSPathKind::Missing && MayBeMissing)) return {};
  return KindProblem(What, Path, Kind, "file");
}

std::string FolderPathProblem(const std::string& What, const std::string& Path) {
  const TOSPathKind Kind = OSPathKind(Path);
  if (Kind == TOSPathKind::Folder) return {};
  return KindProblem(What, Path, Kind, "folder");
}

std::string FolderWriteProblem(const std::string& What, const std::string& Path) {
  if (std::string Problem = FolderPathProblem(What, Path); !Problem.empty()) return Problem;
  if (OSFolderTakesEntries(Path)) return {};
  return What + " " + Path + " cannot be written: " + OSErrorText(OSLastError());
}

std::string PrepareWritableConfigFolder(const std::string& What, const std::string& Path) {
  if (std::string Problem = PrepareConfigFolder(What, Path); !Problem.empty()) return Problem;
  return FolderWriteProblem(What, ExpandConfigPath(Path));
}

std::string PrepareConfigFolder(const std::string& What, const std::string& Path) {
  const std::string Full = ExpandConfigPath(Path);
  const TOSPathKind Kind = OSPathKind(Full);
  if (Kind == TOSPathKind::Folder) return {};
  // Something else in the way is reported here, so that ForceDirectories runs for a missing path
  // only.
  if (Kind != TOSPathKind::Missing) return KindProblem(What, Full, Kind, "folder");
  if (ForceDirectories(Full)) return {};
  return What + " " + Full + " cannot be made: " + OSErrorText(OSLastError());
}

}  // namespace vorlex
