/*
 * Copies or appends one file to another through a single loop over OS handles, which moves one
 * heap block at a time and returns -1 at the first failure.
 */
#include "engine/foundation/os/files/os_file_copy.h"

#include <vector>

#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

constexpr std::int32_t CopyBlockSize = 65528;

// Closes a handle without overwriting the error that ended the copy.
void CloseQuietly(std::int32_t Handle) {
  std::uint32_t saved = OSLastError();
  OSFileClose(Handle);
  OSSetLastError(saved);
}

std::int32_t CopyInto(const std::string& Source, const std::string& Target, bool Append) {
  // Opened first, so a missing source returns before OSFileCreate can empty an existing target.
  // Its exclusive lock also makes copying a file onto itself fail there, with the contents intact.
  std::int32_t source = OSFileOpen(Source, true, true, false, false);
  if (source == -1) return -1;
  std::int32_t target =
      Append ? OSFileOpen(Target, false, true, false, false) : OSFileCreate(Target, false, false);
  if (target == -1) {
    CloseQuietly(source);
    return -1;
  }
  std::int32_t result = 0;
  std::vector<char> block(CopyBlockSize);
  if (OSFileSeek(source, 0, 0) == -1) result = -1;
  while (result == 0) {
    std::int32_t got = OSFileRead(source, block.data(), CopyBlockSize);
    if (got == -1) {
      result = -1;
      break;
    }
    if (got > 0) {
      // Origin 2 counts from the end of the file, so each block lands after what the target holds
      // by then.
      if (Append && OSFileSeek(target, 0, 2) == -1) {
        result = -1;
        break;
      }
      if (OSFileWrite(target, block.data(), got) != got) {
        result = -1;
        break;
      }
    }
    // OSFileRead stops short only at the end of the file: 70000 bytes arrive as 65528 and 4472,
    // while exactly 65528 need a second read that returns 0.
    if (got < CopyBlockSize) break;
  }
  CloseQuietly(source);
  if (result == 0) {
    // A failed close of the target fails the whole copy.
    if (!OSFileClose(target)) result = -1;
  } else {
    CloseQuietly(target);
  }
  return result;
}

}  // namespace

std::int32_t CopyDiskFile(const std::string& Source, const std::string& Target) {
  return CopyInto(Source, Target, false);
}

std::int32_t AppendDiskFile(const std::string& Source, const std::string& Target) {
  return CopyInto(Source, Target, true);
}

}  // namespace vorlex
