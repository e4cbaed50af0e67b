// The static table information a server sends once per table and session:
// what a remote table object holds in place of its files' headers and
// definitions. Each member is one item of the open reply, as received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlex {

struct TStaticTableInfo {
  bool ReadOnly = false;
  bool FilesReadOnly = false;
  std::vector<std::uint8_t> DataHeader;            // 512 bytes
  std::optional<std::string> Password;             // servers of version 4.16 and on
  std::vector<std::vector<std::uint8_t>> Fields;   // 768 bytes each, FieldCount of them
  std::vector<std::uint8_t> IndexHeader;           // 512 bytes
  std::vector<std::vector<std::uint8_t>> Indexes;  // slots 0 ... SecondaryIndexCount
  std::vector<std::uint8_t> TextIndex;             // slot 31
  std::vector<std::uint8_t> BlobHeader;            // 512 bytes
};

}  // namespace vorlex
