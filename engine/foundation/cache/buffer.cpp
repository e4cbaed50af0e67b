// The plain block buffer: its bytes are the block's disk image unchanged.
#include "engine/foundation/cache/buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/cache/buffered_file.h"

namespace vorlex {

TBuffer::TBuffer(TBufferedFile* Owner, const TBlockPlace& Place) : File(Owner) {
  const int Bytes = Owner->GetBufferSize();
  if (Place.Bytes != nullptr && !Place.ZeroFill &&
      static_cast<std::size_t>(Bytes) <= Place.Capacity) {
    // The bytes fit the place given and their maker sets them: nothing to
    // clear or move (a transaction makes one such buffer for every record
    // it appends).
    Data.TakePlace(Place.Bytes, Place.Capacity, static_cast<std::size_t>(Bytes));
    Capacity = static_cast<std::uint32_t>(Bytes);
    Size = static_cast<std::uint16_t>(Bytes);
    return;
  }
  if (Place.Bytes != nullptr) Data.UsePlace(Place.Bytes, Place.Capacity);
  if (Place.ZeroFill) {
    // Size is still 0 here, so a positive Bytes goes through ResizeFileBuffer, which zeroes the
    // bytes and sets Capacity.
    SetSize(Bytes);
    return;
  }
  Data.resize_for_overwrite(static_cast<std::size_t>(Bytes));
  Capacity = static_cast<std::uint32_t>(Bytes);
  Size = static_cast<std::uint16_t>(Bytes);
}

void TBuffer::Copy(TBuffer* Other) {
  Modified = Other->Modified;
  Number = Other->Number;
  // Size stays this buffer's own: a 100-byte block copied into a 60-byte one gives its first 60
  // bytes, and the other way round the last 40 bytes here keep what they held.
  const int Count = std::min(Size, Other->Size);
  if (Count > 0) std::memcpy(Data.data(), Other->Data.data(), static_cast<std::size_t>(Count));
}

void TBuffer::CopyBuffer(const char* Bytes) {
  if (Size > 0) std::memcpy(Data.data(), Bytes, Size);
  Modified = true;
}

void TBuffer::CopyToBuffer(char* Bytes) const {
  if (Size > 0) std::memcpy(Bytes, Data.data(), Size);
}

void TBuffer::Initialize(std::uint8_t /*Kind*/) {
  std::fill(Data.begin(), Data.end(), '\0');
  Modified = false;
}

void TBuffer::Read(char* Image) {
  if (Size > 0) std::memcpy(Data.data(), Image, Size);
  Modified = false;
}

void TBuffer::Write(char* Image) {
  if (Size > 0) std::memcpy(Image, Data.data(), Size);
  // Cleared before the image has reached the file; TBufferedFile::WriteRun sets it again when that
  // write fails.
  Modified = false;
}

bool TBuffer::IsEqualTo(const TBuffer* Other) const {
  return Size == Other->Size &&
         (Size == 0 || std::memcmp(Data.data(), Other->Data.data(), Size) == 0);
}

// Bytes must hold at least Size bytes, as no length is passed to check.
bool TBuffer::IsEqualToBuffer(const char* Bytes) const {
  return Size == 0 || std::memcmp(Data.data(), Bytes, Size) == 0;
}

void TBuffer::SetSize(int Value) {
  if (Value < 0) Value = 0;
  // Size alone does not tell: after ResizeFileBuffer(200) on a buffer of Size 100, SetSize(100)
  // still has to bring Data back to 100 bytes.
  if (Value != Size || Data.size() != static_cast<std::size_t>(Value)) ResizeFileBuffer(Value);
  Size = static_cast<std::uint16_t>(Value);
}

// Leaves Size alone; the copies and comparisons here go by Size, so a caller that shrinks Data
// below it must lower Size too.
void TBuffer::ResizeFileBuffer(int Value) {
  if (Value < 0) Value = 0;
  Data.resize(static_cast<std::size_t>(Value), '\0');
  Capacity = static_cast<std::uint32_t>(Value);
}

}  // namespace vorlex
