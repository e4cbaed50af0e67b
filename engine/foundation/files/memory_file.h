// TMemoryFile: a file of the in-memory database, shared by every opener in
// the process and held entirely in memory in zero-filled chunks of 65,528
// bytes. Its lock table is the only lock there is: no other process sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/files/base_file.h"

namespace vorlex {

class TMemoryFile : public TBaseFile {
 public:
  static constexpr std::int32_t ChunkSize = 65528;
  // In-memory files stay within 32-bit sizes.
  static constexpr std::int64_t MaxSize = 0x7FFFFFFF;

  explicit TMemoryFile(TDataEngine* AEngine);
  ~TMemoryFile() override;

  std::int32_t CreateNew() override;
  std::int32_t Read(std::int32_t Handle, void* Buffer, std::int32_t Count) override;
  std::int32_t Write(std::int32_t Handle, const void* Buffer, std::int32_t Count) override;

  // Grows the chunks to hold Size bytes (rounded up to whole chunks); Size 0
  // or less frees them all. Storage never shrinks otherwise.
  void ResizeFileBuffer(std::int64_t Size);

  std::vector<std::unique_ptr<char[]>> Chunks;
  // Bytes held in chunks, always a multiple of ChunkSize.
  std::int64_t AllocatedSize = 0;

 private:
  // Calls Part(bytes, count) for each piece, in order, that the file bytes
  // [Position, Position + Count) occupy in the chunks.
  template <typename TPart>
  void ForEachChunkPart(std::int64_t Position, std::int64_t Count, TPart&& Part) const;
  void CopyOut(std::int64_t Position, char* Buffer, std::int32_t Count) const;
  void CopyIn(std::int64_t Position, const char* Buffer, std::int32_t Count);
  void ZeroRange(std::int64_t From, std::int64_t To);
};

}  // namespace vorlex
