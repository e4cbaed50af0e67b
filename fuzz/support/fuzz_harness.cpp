#include "fuzz/support/fuzz_harness.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/foundation/os/os_identity.h"
#include "tests/support/temp_dir.h"

// The sanitizer's quarantine keeps freed memory from being handed out
// again until this much more has been freed, so that a use after free still
// finds it poisoned. Its default (a quarter of a gigabyte) spans hundreds of
// inputs of the table targets: each input's blocks are then fresh pages to
// fault in and poison, which cost most of an input's time. An input of those
// targets frees about a megabyte, so a use after free within an input, or in
// the inputs after it, is still caught with the smaller quarantine.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}

namespace vorlex::fuzz {
namespace {

std::string& ScratchPath() {
  static std::string Path;
  return Path;
}

// The mount points of this process, from /proc/self/mounts (octal escapes
// in names undone).
std::vector<std::string> MountPoints() {
  std::vector<std::string> Out;
  std::ifstream In("/proc/self/mounts");
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::string Device, Point;
    Fields >> Device >> Point;
    std::string Plain;
    for (std::size_t i = 0; i < Point.size(); ++i) {
      if (Point[i] == '\\' && i + 3 < Point.size()) {
        Plain += static_cast<char>(std::stoi(Point.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        Plain += Point[i];
      }
    }
    Out.push_back(Plain);
  }
  return Out;
}

// Every mount read-only but the places in Writable, each bound onto itself
// first so that it is a mount of its own that stays writable. False when
// the process may not have a mount namespace of its own.
bool ConfineWrites(const std::vector<std::string>& Writable) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const std::string& Place : Writable)
    if (::mount(Place.c_str(), Place.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  for (const std::string& Point : MountPoints()) {
    bool Keep = false;
    for (const std::string& Place : Writable) Keep = Keep || Point == Place;
    if (Keep) continue;
    // Mounts that refuse (a read-only one already, a special file system)
    // are left as they are; the root must not.
    if (::mount(nullptr, Point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 &&
        Point == "/")
      return false;
  }
  return true;
}

}  // namespace

void PrepareScratch(TConfinement Confinement) {
  if (!ScratchPath().empty()) return;
  const std::string Started = std::filesystem::current_path().string();
  const std::string Temporary = OSGetTempDirectory();
  if (Temporary.empty()) Fault("no private temporary directory");
  // On tmpfs where there is one: the engine flushes what it writes, which
  // on a disk costs most of a run's time.
  std::string Base = testing::TmpfsUserDirectory();
  if (Base.empty()) Base = Temporary;
  std::string Pattern = Base + "fuzz-XXXXXX";
  if (::mkdtemp(Pattern.data()) == nullptr) Fault("no scratch directory");
  ScratchPath() = Pattern + "/";
  std::filesystem::current_path(Pattern);
  // The engine's own temporary files stay writable, and so does the place
  // of the scratch directory, which can then be removed at the end.
  std::vector<std::string> Writable{Temporary.substr(0, Temporary.size() - 1), Started};
  if (Base != Temporary) Writable.push_back(Base.substr(0, Base.size() - 1));
  // A temporary directory named for the run stays writable as a whole:
  // libFuzzer's fork mode keeps its processes' shared work files there.
  if (const char* Named = std::getenv("TMPDIR"); Named != nullptr && Named[0] == '/') {
    std::string Place = std::filesystem::path(Named).lexically_normal().string();
    while (Place.size() > 1 && Place.back() == '/') Place.pop_back();
    if (std::filesystem::is_directory(Place)) Writable.push_back(Place);
  }
  if (!ConfineWrites(Writable) && ::geteuid() == 0) {
    if (Confinement == TConfinement::ctRequired)
      Fault("running as root without a mount namespace of its own: refusing to run unconfined");
    std::fprintf(stderr, "no mount namespace of its own: replaying inside the scratch directory\n");
  }
  // Entered again: the directory entered above belongs to the mount as it
  // was before the confinement, which is now read-only; the path leads
  // through the scratch's own writable mount.
  std::filesystem::current_path(Pattern);
  // Inputs name relative paths too: they must land in the scratch.
  if (::access(".", W_OK) != 0) Fault("the scratch directory is not writable");
  std::atexit([] {
    std::error_code Ignored;
    std::filesystem::remove_all(ScratchPath(), Ignored);
  });
}

const std::string& Scratch() {
  PrepareScratch();
  return ScratchPath();
}

void ClearScratch(const std::vector<std::string>& Keep) {
  for (const auto& Entry : std::filesystem::directory_iterator(Scratch())) {
    bool Kept = false;
    for (const std::string& Name : Keep) Kept = Kept || Entry.path().filename() == Name;
    if (!Kept) std::filesystem::remove_all(Entry.path());
  }
}

TSavedFiles SaveFiles(const std::string& Directory, const std::string& Skip) {
  TSavedFiles Saved;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory))
    if (Entry.is_regular_file() && Entry.path().filename() != Skip)
      Saved.emplace_back(Entry.path().string(), testing::ReadText(Entry.path().string()));
  return Saved;
}

void PutFilesBack(const std::string& Directory, const TSavedFiles& Saved) {
  std::filesystem::remove_all(Directory);
  std::filesystem::create_directories(Directory);
  for (const auto& [Path, Bytes] : Saved) testing::WriteText(Path, Bytes);
}

void PutScratchFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream(Scratch() + Name, std::ios::binary | std::ios::trunc) << Bytes;
}

std::string ScratchFile(const std::string& Name) {
  std::ifstream In(Scratch() + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

void Fault(const char* What) {
  std::fprintf(stderr, "fuzz fault: %s\n", What);
  std::abort();
}

}  // namespace vorlex::fuzz
