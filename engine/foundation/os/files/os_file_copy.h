// Whole-file copies on disk, block by block.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Copies Source (opened read-only and exclusive) into Target, which is
// created anew. 0 on success; -1 when the source cannot be opened, the
// target cannot be created, or a read or write fails. Both files are closed
// in every case; the last OS error tells the first failure's reason.
std::int32_t CopyDiskFile(const std::string& Source, const std::string& Target);

// As CopyDiskFile, but appends to an existing Target opened read-write and
// exclusive.
std::int32_t AppendDiskFile(const std::string& Source, const std::string& Target);

}  // namespace vorlex
