// The before-images of one change, and their return to the cache when the
// change fails.
#include "engine/foundation/cache/before_images.h"

#include <algorithm>

#include "engine/foundation/cache/buffered_file.h"

namespace vorlex {

namespace {

// Spare copies kept for the next change.
constexpr std::size_t MaxSpareImages = 256;

}  // namespace

void TBeforeImages::Drop() {
  std::erase_if(Images, [](const TImage& Image) { return Image.Copy == nullptr; });
  if (Images.size() > MaxSpareImages) Images.resize(MaxSpareImages);
  for (TImage& Image : Images) {
    Image.Number = SpareImage;
    Image.Written = false;
  }
  KeepingImages = false;
  Lost = false;
}

bool TBeforeImages::Note(TBuffer* Buffer, bool MadeNew) {
  const std::int32_t Number = Buffer->Number;
  if (std::any_of(Images.begin(), Images.end(),
                  [Number](const TImage& Image) { return Image.Number == Number; }))
    return true;
  if (MadeNew) {
    Images.push_back(TImage{.Number = Number, .Copy = nullptr, .Written = false});
    return true;
  }
  // A spare that comes out of the copy with the block's sizes holds what a
  // new buffer would; another one stays a spare.
  const auto Spare = std::find_if(Images.begin(), Images.end(),
                                  [](const TImage& Image) { return Image.Number == SpareImage; });
  if (Spare != Images.end()) {
    Spare->Copy->Copy(Buffer);
    if (Spare->Copy->Size == Buffer->Size && Spare->Copy->Data.size() == Buffer->Data.size()) {
      Spare->Number = Number;
      return true;
    }
  }
  return false;
}

void TBeforeImages::AddCopy(std::unique_ptr<TBuffer> Copy) {
  const std::int32_t Number = Copy->Number;
  Images.push_back(TImage{.Number = Number, .Copy = std::move(Copy), .Written = false});
}

void TBeforeImages::NoteWritten(std::int32_t Number) {
  for (TImage& Image : Images)
    if (Image.Number == Number) Image.Written = true;
}

void TBufferedFile::BeginBeforeImages() {
  BeforeImages.Begin(Cached);
}

void TBufferedFile::DropBeforeImages() {
  BeforeImages.Drop();
}

void TBufferedFile::KeepBeforeImage(TBuffer* Buffer, bool MadeNew) {
  if (BeforeImages.Note(Buffer, MadeNew)) return;
  std::unique_ptr<TBuffer> Copy(CreateBuffer());
  Copy->Copy(Buffer);
  BeforeImages.AddCopy(std::move(Copy));
}

void TBufferedFile::RestoreBeforeImages() {
  ++HandOuts;
  if (!BeforeImages.Kept()) {
    BeforeImages.Drop();
    return;
  }
  BeforeImages.ForEachKept(
      [this](std::int32_t Number, std::unique_ptr<TBuffer>& Copy, bool Written) {
        TBuffer* InCache = FindBuffer(Number);
        if (Copy == nullptr) {
          // Made new by the change: the block does not exist before it.
          if (InCache == nullptr) return;
          if (InCache->UseCount == 0) {
            Cache.Drop(InCache);
          } else {
            InCache->Initialize(0);
          }
          return;
        }
        if (InCache != nullptr) {
          // The block may have been written and read back since (a full cache
          // making room): a change waiting from before is listed again for the
          // next flush.
          InCache->Copy(Copy.get());
          if (Written) InCache->Modified = true;
          if (InCache->Modified) Cache.NoteTouched(InCache);
          return;
        }
        // An unchanged block that left the cache unwritten is whole on disk; a
        // change waiting from before the change, or a block the file holds
        // part of the change of, goes back in, so that the next flush puts the
        // block back as it stood.
        if (!Copy->Modified && !Written) return;
        TBuffer* Back = Copy.release();
        Back->Modified = true;
        Back->ClearUseCount();
        Back->Listed = false;
        Cache.Place(Back);
        Cache.NoteTouched(Back);
      });
  BeforeImages.Drop();
}

}  // namespace vorlex
