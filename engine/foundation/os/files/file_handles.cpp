#include "engine/foundation/os/files/file_handles.h"

#include <cerrno>
#include <unordered_map>

namespace vorlex {

namespace {

struct HandleTable {
  std::mutex Mutex;
  std::unordered_map<std::int32_t, std::shared_ptr<OSFileState>> Open;
  std::int32_t LastId = 0;
};

// Never destroyed: objects of static storage (a global configuration file,
// an engine owned by a static) close their files while the process exits,
// possibly after this table's destructor would have run.
HandleTable& Handles() {
  static HandleTable& table = *new HandleTable;
  return table;
}

}  // namespace

std::int32_t RegisterFileHandle(int Descriptor, bool Writable) {
  auto state = std::make_shared<OSFileState>();
  state->Descriptor = Descriptor;
  state->Writable = Writable;
  HandleTable& table = Handles();
  std::lock_guard guard(table.Mutex);
  // Ids count upwards and wrap past the positive range; an id still in use is
  // skipped, so a stale id held by a caller never reaches a newer file.
  do {
    table.LastId = table.LastId >= INT32_MAX - 1 ? 1 : table.LastId + 1;
  } while (table.Open.count(table.LastId) != 0);
  table.Open.emplace(table.LastId, std::move(state));
  return table.LastId;
}

std::shared_ptr<OSFileState> FindFileHandle(std::int32_t Handle) {
  HandleTable& table = Handles();
  std::lock_guard guard(table.Mutex);
  auto found = table.Open.find(Handle);
  if (found == table.Open.end()) {
    errno = EBADF;
    return nullptr;
  }
  return found->second;
}

std::shared_ptr<OSFileState> UnregisterFileHandle(std::int32_t Handle) {
  HandleTable& table = Handles();
  std::lock_guard guard(table.Mutex);
  auto found = table.Open.find(Handle);
  if (found == table.Open.end()) {
    errno = EBADF;
    return nullptr;
  }
  auto state = std::move(found->second);
  table.Open.erase(found);
  return state;
}

}  // namespace vorlex
