// Before-images of the blocks one change takes, so that a change failing
// half-way leaves nothing of itself in the cache. A block is copied at its
// first hand-out, before its holder can change it; blocks the change makes
// new at the end of the file are only noted, and taken out again.
#include <algorithm>

#include "engine/foundation/cache/buffered_file.h"

namespace vorlex {

void TBufferedFile::BeginBeforeImages() {
  BeforeImages.clear();
  KeepingBeforeImages = Cached;
  BeforeImagesLost = false;
}

void TBufferedFile::DropBeforeImages() {
  BeforeImages.clear();
  KeepingBeforeImages = false;
  BeforeImagesLost = false;
}

void TBufferedFile::KeepBeforeImage(TBuffer* Buffer, bool MadeNew) {
  const std::int32_t Number = Buffer->Number;
  if (std::any_of(BeforeImages.begin(), BeforeImages.end(),
                  [Number](const TBeforeImage& Image) { return Image.Number == Number; }))
    return;
  TBeforeImage Image;
  Image.Number = Number;
  if (!MadeNew) {
    Image.Copy.reset(CreateBuffer());
    Image.Copy->Copy(Buffer);
  }
  BeforeImages.push_back(std::move(Image));
}

void TBufferedFile::RestoreBeforeImages() {
  if (!KeepsBeforeImages()) {
    DropBeforeImages();
    return;
  }
  for (TBeforeImage& Image : BeforeImages) {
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
      continue;
    }
    // Only an unchanged block can have left the cache; a change waiting
    // from before the change goes back in, so that it is not lost.
    if (!Image.Copy->Modified) continue;
    TBuffer* Back = Image.Copy.release();
    Back->ClearUseCount();
    Buffers.insert(Buffers.begin() + Index, Back);
    LinkAtHead(Back);
  }
  DropBeforeImages();
}

}  // namespace vorlex
