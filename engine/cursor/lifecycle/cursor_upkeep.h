// TCursorUpkeep: the steps that keep a cursor's set in step with its table,
// as the pieces below the range, the filters and the filter keys reach them.
// Detecting another writer's change and taking it over spans every piece
// (the stamps, the range, the filters, the filter keys and the current
// record found again), and a post brings the range and the filters up to
// date for its one record. The pieces that own those steps are made after
// the pieces that call them, so the cursor installs each step here once it
// has made them all; a piece given this upkeep at its construction calls
// the steps without knowing the cursor or the pieces above it.
#pragma once

#include <cstdint>
#include <functional>

namespace vorlex {

class TCursorUpkeep {
 public:
  struct TSteps {
    // The cursor's change detection before a read: takes another writer's
    // change over (see TDataCursor::CheckForChangeDetection).
    std::function<void()> DetectChanges;
    // Takes another writer's change over when the stamps moved (nothing
    // while change detection is off; see TDataCursor::CheckForCursorChanges).
    std::function<void()> TakeOverChanges;
    // Whether the table's update stamps moved since the cursor last took
    // them over (never for an exclusive cursor or read-only files).
    std::function<bool()> StampsMoved;
    // Takes new stamps over, brings range and filters up to date and finds
    // the current record again.
    std::function<void()> ForceRefresh;
    // Whether a filter asks its user about each record: its answers may
    // change at any time.
    std::function<bool()> HasCallbackFilters;
    // The range bounds follow the range's keys.
    std::function<void()> UpdateRange;
    // The filters bring their sets, the combined set and the filter keys up
    // to date.
    std::function<void()> RefreshFilters;
    // Record N changed (NewRecord, OldRecord are its images) or went
    // (Record): the filter bitmaps and filter keys follow that one record.
    std::function<void(std::int32_t N, const std::uint8_t* NewRecord,
                       const std::uint8_t* OldRecord)>
        RecordChanged;
    std::function<void(std::int32_t N, const std::uint8_t* Record)> RecordDeleted;
    // A record found outside the set drops its filter key.
    std::function<void(const std::uint8_t* Record)> DropFilterKey;
    // Reads the filter keys now when only due, so that positioning searches
    // them.
    std::function<void()> ServeFilterKeys;
  };

  void Install(TSteps ASteps) { Steps = std::move(ASteps); }

  void DetectChanges() const { Steps.DetectChanges(); }
  void TakeOverChanges() const { Steps.TakeOverChanges(); }
  bool StampsMoved() const { return Steps.StampsMoved(); }
  void ForceRefresh() const { Steps.ForceRefresh(); }
  bool HasCallbackFilters() const { return Steps.HasCallbackFilters(); }
  void UpdateRange() const { Steps.UpdateRange(); }
  void RefreshFilters() const { Steps.RefreshFilters(); }
  void RecordChanged(std::int32_t N, const std::uint8_t* NewRecord,
                     const std::uint8_t* OldRecord) const {
    Steps.RecordChanged(N, NewRecord, OldRecord);
  }
  void RecordDeleted(std::int32_t N, const std::uint8_t* Record) const {
    Steps.RecordDeleted(N, Record);
  }
  void DropFilterKey(const std::uint8_t* Record) const { Steps.DropFilterKey(Record); }
  void ServeFilterKeys() const { Steps.ServeFilterKeys(); }

 private:
  TSteps Steps;
};

}  // namespace vorlex
