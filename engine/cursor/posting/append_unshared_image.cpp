// A private result row prepared as AppendUnshared stores it, into an image
// its owner writes to the file with many others, instead of into a cache
// buffer of its own.
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

void TRecordPosting::AppendUnsharedImage(std::uint8_t* Buffer, std::int32_t Number,
                                         std::uint8_t* Image) {
  const std::uint8_t* Work = PrepareAppendImage(Buffer, Number, TAppendOptions{});
  // The stored bytes, as a slot takes them from the prepared image (a
  // private result is no cached-updates table, whose status would differ).
  const std::size_t Stored = Records.GetPhysicalRecordSize();
  std::memcpy(Image, Work, Stored);
  Navigation.IncTotalRecordCount();
  Editing.SetRecordID(Image, TNumberingStage::Stored);
  StandOnAppended(Image, Stored, Number, Buffer);
}

}  // namespace vorlex
