// The full-text steps of the post sequences: the words of a record's
// indexed text fields added to, changed in or removed from the full-text
// index.
#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

void TRecordPosting::AddTextIndexes(const std::uint8_t* /*Stored*/) {
  // No full-text index yet: no words to add.
}

bool TRecordPosting::ModifyTextIndexes(const std::uint8_t* /*NewRecord*/,
                                       const std::uint8_t* /*OldRecord*/) {
  // No full-text index yet: no key changed.
  return false;
}

void TRecordPosting::RemoveTextIndexes(const std::uint8_t* /*Stored*/) {
  // No full-text index yet: no words to remove.
}

}  // namespace vorlex
