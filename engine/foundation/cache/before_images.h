// TBeforeImages: the blocks one change of a buffered file takes, as they
// stood before it, so that a change failing half-way can be taken back out
// of the cache. A block is copied at its first hand-out, before its holder
// can change it; blocks the change makes new at the end of the file are
// only noted. The file puts the copies back (or takes the new blocks out)
// when the change fails, and drops them when it holds.
//
// The copies a finished change leaves are kept as spares (numbered -1,
// which no block has) and reused by the next change's first hand-outs: a
// change that touches many blocks, such as a post keying every word of a
// text, would otherwise allocate and free a block-sized copy for each.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/cache/buffer.h"

namespace vorlex {

class TBeforeImages {
 public:
  // Starts keeping the images of a new change (when Keep: a file without a
  // cache keeps none), forgetting any left from the last.
  void Begin(bool Keep) {
    Drop();
    KeepingImages = Keep;
  }
  // Forgets the images and stops keeping them; the copies stay as spares.
  void Drop();
  // Images are being kept: every first hand-out is to be noted.
  bool Keeping() const { return KeepingImages; }
  // Images are being kept and the cache was not dropped since.
  bool Kept() const { return KeepingImages && !Lost; }

  // Notes Buffer's block at a hand-out (MadeNew: a block made new at the
  // end of the file). True when that is all (the block was noted before,
  // is new, or a spare took its copy); false when the caller makes a copy
  // of the buffer and hands it to AddCopy.
  bool Note(TBuffer* Buffer, bool MadeNew);
  // Keeps Copy, a copy of a block Note asked for, as that block's image.
  void AddCopy(std::unique_ptr<TBuffer> Copy);
  // Block Number went to the file during the change: the file holds part
  // of the change, so its restored image is to be written again.
  void NoteWritten(std::int32_t Number);
  // The cache was dropped: its blocks are read again from the file, and
  // the images can no longer be restored.
  void NoteCacheDropped() {
    if (!KeepingImages) return;
    Images.clear();
    Lost = true;
  }

  // Visits every kept image as Visit(Number, Copy, Written); Copy is null
  // for a block the change made new, and the visitor may take it.
  template <class TVisit>
  void ForEachKept(TVisit&& Visit) {
    for (TImage& Image : Images)
      if (Image.Number != SpareImage) Visit(Image.Number, Image.Copy, Image.Written);
  }

 private:
  static constexpr std::int32_t SpareImage = -1;
  struct TImage {
    std::int32_t Number = 0;
    std::unique_ptr<TBuffer> Copy;
    bool Written = false;
  };
  std::vector<TImage> Images;
  bool KeepingImages = false;
  bool Lost = false;
};

}  // namespace vorlex
