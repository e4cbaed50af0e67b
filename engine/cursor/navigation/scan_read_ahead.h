// The read-ahead of a record scan: while a TScanReadAhead lives, a miss of
// the data file's cache met by its cursor reads the scan's
// following candidate records in the same go (the cursor's read-ahead hint
// counts the scan's set from the record it reads next instead of following
// the cursor's position), instead of one read per record. The scan names
// each record it reads next with At before reading it. Scans may nest; the
// innermost one of a cursor gives the hints.
#pragma once

#include <cstdint>

#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {

class TScanReadAhead {
 public:
  // Set: the scan's candidates, read in ascending record-number order (in
  // descending order when AOrder is Backward); it must outlive the scan.
  TScanReadAhead(TCursorNavigation& ANavigation, const TRecordsBitmap& Set,
                 TReadDirection AOrder = TReadDirection::Forward);
  ~TScanReadAhead();
  TScanReadAhead(const TScanReadAhead&) = delete;
  TScanReadAhead& operator=(const TScanReadAhead&) = delete;

  // The scan reads record Number next.
  void At(std::int32_t Number) { Next = Number; }

  const TRecordsBitmap& Scanned() const { return Set; }
  std::int32_t GetNext() const { return Next; }
  TReadDirection Order() const { return ReadOrder; }

 private:
  TCursorNavigation& Navigation;
  const TRecordsBitmap& Set;
  std::int32_t Next = 0;
  TReadDirection ReadOrder;
  // The scan of the same cursor that this one hides while it lives.
  TScanReadAhead* Saved;
};

}  // namespace vorlex
