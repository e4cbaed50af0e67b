// The full-text steps of the post sequences: the words of a record's
// indexed text fields added to, changed in or removed from the full-text
// index by the cursor's full-text piece. Each step puts the cursor's tree
// back on the index it stood on.
#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

namespace {

// Runs Step on the cursor's full-text piece and restores the tree's index,
// also when the step raises. Most tables have no full-text index: then a
// post, made once per row, neither runs the step (its result is the value
// of nothing done: no keys changed) nor switches the tree's index.
template <typename TStep>
auto OnTextIndex(TCursorTextSearch& Text, TIndexTree& Tree, TStep Step) {
  using TResult = decltype(Step(Text));
  if (!Text.HasIndexedFields()) return TResult();
  struct TRestore {
    TIndexTree& Tree;
    std::uint8_t Position;
    ~TRestore() {
      if (Tree.GetIndexPos() == Position) return;
      try {
        Tree.InternalSetIndexPos(Position);
      } catch (...) {
        // The step's own outcome is the one to report.
      }
    }
  } Restore{Tree, Tree.GetIndexPos()};
  return Step(Text);
}

}  // namespace

void TRecordPosting::AddTextIndexes(const std::uint8_t* Stored, std::int32_t Number) {
  OnTextIndex(Text, Tree,
              [&](TCursorTextSearch& Search) { Search.AddTextIndexes(Stored, Number); });
}

bool TRecordPosting::ModifyTextIndexes(const std::uint8_t* NewRecord,
                                       const std::uint8_t* OldRecord) {
  return OnTextIndex(Text, Tree, [&](TCursorTextSearch& Search) {
    return Search.ModifyTextIndexes(NewRecord, OldRecord);
  });
}

void TRecordPosting::RemoveTextIndexes(const std::uint8_t* Stored) {
  OnTextIndex(Text, Tree, [&](TCursorTextSearch& Search) { Search.RemoveTextIndexes(Stored); });
}

}  // namespace vorlex
