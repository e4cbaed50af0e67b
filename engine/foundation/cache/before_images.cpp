// Before-images of the blocks one change takes, so that a change failing
// half-way leaves nothing of itself in the cache. A block is copied at its
// first hand-out, before its holder can change it; blocks the change makes
// new at the end of the file are only noted, and taken out again. The
// copies of one change are kept as spares for the next (an entry of block
// number 0 is a spare), so that a change allocates no buffers of its own.
#include <algorithm>

#include "engine/foundation/cache/buffered_file.h"

namespace vorlex {

namespace {

// Spare copies kept beyond a change; the rest are freed, so that one large
// change does not hold its memory for good.
constexpr std::size_t MaxSpareImages = 16;

// Makes every before-image a spare, keeping at most MaxSpareImages.
template <class TImages>
void MakeSpares(TImages& Images) {
  if (Images.size() > MaxSpareImages) Images.resize(MaxSpareImages);
  for (auto& Image : Images) Image.Number = 0;
}

}  // namespace

void TBufferedFile::BeginBeforeImages() {
  MakeSpares(BeforeImages);
  KeepingBeforeImages = Cached;
  BeforeImagesLost = false;
}

void TBufferedFile::DropBeforeImages() {
  MakeSpares(BeforeImages);
  KeepingBeforeImages = false;
  BeforeImagesLost = false;
}

void TBufferedFile::KeepBeforeImage(TBuffer* Buffer, bool MadeNew) {
  const std::int32_t Number = Buffer->Number;
  // A new block takes a spare without a copy, a kept one a spare with one.
  TBeforeImage* Spare = nullptr;
  for (TBeforeImage& Image : BeforeImages) {
    if (Image.Number == Number) return;
    if (Spare == nullptr && Image.Number == 0 && (Image.Copy == nullptr) == MadeNew) Spare = &Image;
  }
  if (Spare == nullptr) {
    BeforeImages.emplace_back();
    Spare = &BeforeImages.back();
  }
  Spare->Number = Number;
  if (MadeNew) return;
  if (Spare->Copy == nullptr) Spare->Copy.reset(CreateBuffer());
  Spare->Copy->Copy(Buffer);
}

void TBufferedFile::RestoreBeforeImages() {
  if (!KeepsBeforeImages()) {
    DropBeforeImages();
    return;
  }
  for (TBeforeImage& Image : BeforeImages) {
    if (Image.Number == 0) continue;
    int Index = 0;
    const bool Found = FindBuffer(Image.Number, Index);
    TBuffer* InCache = Found ? Buffers[static_cast<std::size_t>(Index)] : nullptr;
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
      InCache->Copy(Image.Copy.get());
      NoteTouched(InCache);
      continue;
    }
    // Only an unchanged block can have left the cache; a change waiting
    // from before the change goes back in, so that it is not lost.
    if (!Image.Copy->Modified) continue;
    TBuffer* Back = Image.Copy.release();
    Back->ClearUseCount();
    AddBuffer(Back, Index);
    LinkAtHead(Back);
    NoteTouched(Back);
  }
  DropBeforeImages();
}

}  // namespace vorlex
