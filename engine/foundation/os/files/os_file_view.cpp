#include "engine/foundation/os/files/os_file_view.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include "engine/foundation/os/files/file_handles.h"

namespace vorlex {

const std::uint8_t* OSMapFileStart(std::int32_t Handle, std::int32_t Length) {
  if (Length <= 0) return nullptr;
  const std::shared_ptr<OSFileState> State = FindFileHandle(Handle);
  if (State == nullptr) return nullptr;
  // A page wholly past the end of the file would fault when read: map only
  // what the file holds now.
  struct stat Info;
  if (::fstat(State->Descriptor, &Info) != 0 || Info.st_size < Length) return nullptr;
  void* View = ::mmap(nullptr, static_cast<std::size_t>(Length), PROT_READ, MAP_SHARED,
                      State->Descriptor, 0);
  if (View == MAP_FAILED) return nullptr;
  return static_cast<const std::uint8_t*>(View);
}

void OSUnmapFileStart(const std::uint8_t* View, std::int32_t Length) {
  if (View == nullptr) return;
  // munmap takes a non-const address; the view is never written through.
  ::munmap(const_cast<std::uint8_t*>(View), static_cast<std::size_t>(Length));
}

}  // namespace vorlex
