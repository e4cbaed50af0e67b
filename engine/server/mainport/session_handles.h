// The handles one server session handed out to its client, with the kind of
// object each names. A handle from the wire is used only when it is in the
// caller's own table with the expected kind: another client's handle, a
// freed one or a guessed one is refused without touching any memory.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace vorlex {

enum class THandleKind : std::uint8_t { Database, Cursor, Statement, Blob, Filter };

class TSessionHandles {
 public:
  void Add(std::uint32_t Handle, THandleKind Kind) { FHandles[Handle] = Kind; }
  // Whether Handle was handed out by this session for an object of Kind and
  // not freed since.
  bool Has(std::uint32_t Handle, THandleKind Kind) const {
    const auto Found = FHandles.find(Handle);
    return Found != FHandles.end() && Found->second == Kind;
  }
  void Remove(std::uint32_t Handle) { FHandles.erase(Handle); }

 private:
  std::unordered_map<std::uint32_t, THandleKind> FHandles;
};

}  // namespace vorlex
