// The in-memory holder of one whole BLOB value while it is open: the value's
// bytes, where its chain starts, the signature it carries, the open mode and
// the use count, with whole-value compression by the field's level.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/objects/safe_object.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

class TDataCursor;

// Open modes of a BLOB value.
inline constexpr std::uint8_t BlobOpenRead = 1;
inline constexpr std::uint8_t BlobOpenReadWrite = 2;
inline constexpr std::uint8_t BlobOpenCopy = 3;

class TBlobBuffer : public TSafeObject {
 public:
  explicit TBlobBuffer(TDataCursor* OwnerCursor);

  // Resizes the value (new bytes zero) and marks it modified when N differs
  // from its length.
  void SetSize(std::int32_t N);
  void IncUseCount() { ++UseCount; }
  void DecUseCount() {
    if (UseCount > 0) --UseCount;
  }
  // Keeps a copy of the current value.
  void SaveBuffer() { SavedValue = Value; }
  // Replaces a non-empty value by its compressed form when the field has a
  // compression level; 15001 on failure. The modified flag stays.
  void Compress();
  // The reverse; 15002 for bytes that are no complete stream.
  void Decompress();

  std::int32_t GetLength() const { return static_cast<std::int32_t>(Value.size()); }

  TDataCursor* Cursor;
  bool Modified = false;
  std::int32_t Signature = 0;
  TFieldDefinition FieldDefinition;
  std::int32_t FirstBlock = 0;
  std::int32_t RecordNumber = 0;
  std::vector<char> Value;
  std::vector<char> SavedValue;
  std::uint8_t OpenMode = BlobOpenRead;
  bool Internal = false;
  std::uint16_t UseCount = 0;
  std::uint32_t RemoteHandle = 0;  // the server's handle of the matching buffer
};

}  // namespace vorlex
