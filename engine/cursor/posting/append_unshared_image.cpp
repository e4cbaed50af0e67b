// A private result row prepared as AppendUnshared stores it, into an image
// its owner writes to the file with many others, instead of into a cache
// buffer of its own.
#include <cstring>

#include "engine/cursor/posting/append_image_steps.h"
#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

void PrepareUnsharedImage(TCursorRecords& Records, TRecordEditing& Editing,
                          TCursorNavigation& Navigation, std::uint8_t* Buffer, std::int32_t Number,
                          std::uint8_t* Image) {
  // The image is prepared in place, as a post prepares it: a slot takes
  // only the stored bytes of the prepared record (a private result is no
  // cached-updates table, whose status would differ), and no step reads or
  // writes past them. A step that fails leaves Image to the caller, which
  // has not counted it.
  const std::size_t Stored = Records.GetPhysicalRecordSize();
  std::memcpy(Image, Buffer, Stored);
  PrepareCopiedImage(Records, Editing, Image, TAppendOptions{.CalcHash = false});
  Navigation.IncTotalRecordCount();
  Editing.SetRecordID(Image, TNumberingStage::Stored);
  TCursorRecords::PutRecordNo(Number, Buffer);
}

void TRecordPosting::StandOnImage(const std::uint8_t* Image, std::int32_t Number) {
  // The caller's row took its slot number when it was prepared: the
  // current record serves for it here.
  std::uint8_t* Current = Records.GetCurrentRecord()->Bytes();
  StandOnAppended(Image, Records.GetPhysicalRecordSize(), Number, Current);
}

}  // namespace vorlex
