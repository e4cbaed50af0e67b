// A shared index page held by a tree operation, with the slot and logical
// position a walk from it stands on: released when the holder goes out of
// scope, so that an error raised in a descent leaves no page taken in the
// cache.
#pragma once

#include <utility>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/btree/tree_walk.h"

namespace vorlex {

struct THeldPage : TTreeWalk {
  explicit THeldPage(TIndexTree& ATree) : Tree(ATree) {}
  ~THeldPage() { Tree.PutPage(Page); }
  // Gives the page back before the holder ends (a descent moving down a
  // level, a walk done with its leaf); the holder then holds none.
  void Release() { Tree.PutPage(std::exchange(Page, nullptr)); }
  THeldPage(const THeldPage&) = delete;
  THeldPage& operator=(const THeldPage&) = delete;

  TIndexTree& Tree;
};

}  // namespace vorlex
