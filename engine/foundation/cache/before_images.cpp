// Before-images of the blocks one change takes, so that a change failing
// half-way leaves nothing of itself in the cache. A block is copied at its
// first hand-out, before its holder can change it; blocks the change makes
// new at the end of the file are only noted, and taken out again.
//
// The copies a finished change leaves are kept as spares (numbered -1,
// which no block has) and reused by the next change's first hand-outs: a change
// that touches many blocks, such as a post keying every word of a text,
// would otherwise allocate and free a block-sized copy for each of them.
#include <algorithm>

#include "engine/foundation/cache/buffered_file.h"

namespace vorlex {

namespace {

// Spare copies kept for the next change, and the number a spare carries.
constexpr std::size_t MaxSpareImages = 256;
constexpr std::int32_t SpareImage = -1;

}  // namespace

void TBufferedFile::BeginBeforeImages() {
  DropBeforeImages();
  KeepingBeforeImages = Cached;
}

void TBufferedFile::DropBeforeImages() {
  std::erase_if(BeforeImages, [](const TBeforeImage& Image) { return Image.Copy == nullptr; });
  if (BeforeImages.size() > MaxSpareImages) BeforeImages.resize(MaxSpareImages);
  for (TBeforeImage& Image : BeforeImages) {
    Image.Number = SpareImage;
    Image.Written = false;
  }
  KeepingBeforeImages = false;
  BeforeImagesLost = false;
}

void TBufferedFile::KeepBeforeImage(TBuffer* Buffer, bool MadeNew) {
  const std::int32_t Number = Buffer->Number;
  if (std::any_of(BeforeImages.begin(), BeforeImages.end(),
                  [Number](const TBeforeImage& Image) { return Image.Number == Number; }))
    return;
  if (!MadeNew) {
    // A spare that comes out of the copy with the block's sizes holds what a
    // new buffer would; another one stays a spare.
    const auto Spare =
        std::find_if(BeforeImages.begin(), BeforeImages.end(),
                     [](const TBeforeImage& Image) { return Image.Number == SpareImage; });
    if (Spare != BeforeImages.end()) {
      Spare->Copy->Copy(Buffer);
      if (Spare->Copy->Size == Buffer->Size && Spare->Copy->Data.size() == Buffer->Data.size()) {
        Spare->Number = Number;
        return;
      }
    }
  }
  TBeforeImage Image;
  Image.Number = Number;
  if (!MadeNew) {
    Image.Copy.reset(CreateBuffer());
    Image.Copy->Copy(Buffer);
  }
  BeforeImages.push_back(std::move(Image));
}

void TBufferedFile::NoteBeforeImageWritten(std::int32_t Number) {
  for (TBeforeImage& Image : BeforeImages)
    if (Image.Number == Number) Image.Written = true;
}

void TBufferedFile::RestoreBeforeImages() {
  ++HandOuts;
  if (!KeepsBeforeImages()) {
    DropBeforeImages();
    return;
  }
  for (TBeforeImage& Image : BeforeImages) {
    if (Image.Number == SpareImage) continue;
    TBuffer* InCache = FindBuffer(Image.Number);
    if (Image.Copy == nullptr) {
      // Made new by the change: the block does not exist before it.
      if (InCache == nullptr) continue;
      if (InCache->UseCount == 0) {
        DeleteBuffer(InCache);
      } else {
        InCache->Initialize(0);
      }
      continue;
    }
    if (InCache != nullptr) {
      // The block may have been written and read back since (a full cache
      // making room): a change waiting from before is listed again for the
      // next flush.
      InCache->Copy(Image.Copy.get());
      if (Image.Written) InCache->Modified = true;
      if (InCache->Modified) NoteTouched(InCache);
      continue;
    }
    // An unchanged block that left the cache unwritten is whole on disk; a
    // change waiting from before the change, or a block the file holds
    // part of the change of, goes back in, so that the next flush puts the
    // block back as it stood.
    if (!Image.Copy->Modified && !Image.Written) continue;
    TBuffer* Back = Image.Copy.release();
    Back->Modified = true;
    Back->ClearUseCount();
    Back->Listed = false;
    AddBuffer(Back);
    LinkAtHead(Back);
    NoteTouched(Back);
  }
  DropBeforeImages();
}

}  // namespace vorlex
