// TCursorNavigation: how a cursor moves through its table and reads its
// records. It keeps the current record in step with the position the tree
// holds: the counts and numbers it reports, the moves to the first and last
// record, by record number, key, bookmark or another cursor's record, the
// record reads, re-reading and verifying the current record after changes,
// the key image of a record, and the read-ahead hints the data file's cache
// asks for.
//
// Every move and record read runs as one read of the table: it begins with
// the cursor's change detection and ends by releasing the table read lock,
// also when it fails. The counts and numbers read the cursor's state alone.
//
// Crack flags: after a successful move neither is set; AtBOF alone stands
// on the first record of the set but before it, AtEOF alone on the last
// record but after it, both mark an empty set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/lifecycle/cursor_bookmark_options.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/cursor_upkeep.h"
#include "engine/cursor/records/cursor_records.h"

namespace vorlex {

class TDataCursor;
class TScanReadAhead;

// Directions of a record read (they are also the read-ahead directions).
enum class TReadDirection : std::uint8_t { None = 0, Forward = 1, Backward = 2 };

class TCursorNavigation {
 public:
  TCursorNavigation(TCursorIdentity& AIdentity, const TCursorUpkeep& AUpkeep, TIndexTree& ATree,
                    TCursorRecords& ARecords)
      : Identity(AIdentity), Upkeep(AUpkeep), Tree(ATree), Records(ARecords) {}
  TCursorNavigation(const TCursorNavigation&) = delete;
  TCursorNavigation& operator=(const TCursorNavigation&) = delete;

  // --- Counts and numbers ------------------------------------------------------
  // Records of the set: the filtered count while filters are active, else
  // the extent of the range positions (the whole index while no range is
  // active; 0 when a bound is not positive).
  std::int32_t GetRecordCount();
  // 1-based number of the current record in the set; 0 when the set is empty
  // or the cursor stands on no key. In physical order the logical position
  // is 0, and so is the number.
  std::int32_t GetRecordNumber();
  // The current record's slot in the data file; 0 when the set is empty.
  std::int32_t GetPhysicalRecordNumber();
  // The table's record count as its data header keeps it.
  std::int32_t GetTotalRecordCount();
  void SetTotalRecordCount(std::int32_t Value);
  void IncTotalRecordCount();
  void DecTotalRecordCount();
  // RecordSize bytes: the current record with its calculated fields.
  const std::uint8_t* GetCurrentRecordBuffer() const;

  // --- Moves ---------------------------------------------------------------------
  // On the first record of the set with AtBOF set (both flags when empty).
  void SetToBegin();
  // On the last record of the set with AtEOF set (both flags when empty).
  void SetToEnd();
  // To record number N of the set; whether the cursor now stands on it.
  bool SetToRecordNumber(std::int32_t N);
  // The next (prior) record into Buffer (RecordSize bytes; null: none):
  // 0, or 8706 (8705) at the end with Buffer cleared.
  std::uint16_t GetNextRecord(std::uint8_t* Buffer);
  std::uint16_t GetPriorRecord(std::uint8_t* Buffer);
  // The current record read again into Buffer: 0, or 8709 for an empty set,
  // 8705 before the first, 8706 after the last, with Buffer cleared.
  std::uint16_t GetCurrentRecord(std::uint8_t* Buffer);
  // Stands on Other's current record (Other is a cursor on the same table,
  // OtherNavigation its navigation); 8710 when that record is not in this
  // cursor's set.
  void SetToDataCursor(TDataCursor& Other, TCursorNavigation& OtherNavigation);

  // --- Bookmarks -----------------------------------------------------------------
  // To the bookmark's record, or the nearest following one when it is gone.
  // With KeepCracks the crack flags stay (and the answer is true); otherwise
  // the answer is whether the cursor stands on the bookmark's own record.
  bool SetToBookmark(const char* Bookmark, const TBookmarkMoveOptions& Options);
  // A server cursor follows its client's position before a request: takes
  // the client's flags and, when its own bookmark differs, moves to the
  // client's keeping those flags. Nothing once in step.
  void VerifyBookmarkPosition(const char* Bookmark, const TClientCracks& Client);
  bool GetInStepWithClient() const { return InStepWithClient; }
  void SetInStepWithClient(bool Value) { InStepWithClient = Value; }
  // Raises Code (nothing for 0) naming the database, table and Text.
  void CheckError(std::uint16_t Code, const std::string& Text) const;

  // --- The current record ------------------------------------------------------
  // Reads the record at the current physical record number into
  // CurrentRecord (reading ahead in Direction), or empties CurrentRecord
  // when there is none.
  void RefreshCurrentRecord(TReadDirection Direction);
  // Physical navigation: makes slot N the current record (empty when N lies
  // outside the used slots), clears both flags and releases the read lock.
  void SetCurrentRecord(std::int32_t N);
  // Makes the current record one of the set, walking in Direction and
  // turning back at the end; both flags when no record qualifies.
  void VerifyCurrentRecord(TReadDirection Direction);
  // Finds CurrentRecord's key in the current index again (the page copy's
  // key when there is no current record); flags kept.
  void VerifyRecordPosition();
  // Finds the current record again after changes and verifies it in place.
  void RepositionCurrentRecord();
  // Brings the range bounds and the filters up to date. In physical order
  // the filter bitmap marks every live slot.
  void RefreshRangeAndFilters();
  // The same after record N changed (NewRecord, OldRecord are its images)
  // or went (Record): only that record's bit is brought up to date.
  void RefreshRangeAndFilterUpdate(std::int32_t N, const std::uint8_t* NewRecord,
                                   const std::uint8_t* OldRecord);
  void RefreshRangeAndFilterDelete(std::int32_t N, const std::uint8_t* Record);

  // --- Keys ----------------------------------------------------------------------
  // The key image of Record in the current index: KeyLength bytes, a
  // has-value byte and the order-preserving image per key field, then the
  // record ID unless the index is unique. Nothing in physical order.
  void GetKeyValues(const std::uint8_t* Record, char* Key) const;

  // --- Read-ahead hints ------------------------------------------------------------
  // Records following the current one in Direction that a read may take in
  // one go, counted in the statistics below: 1 ... Span (Count when Span is
  // smaller), of which at most Count belong to the set. Under filters a read
  // passes over the records the set leaves out without keeping them, so it
  // may span more than it keeps.
  std::int32_t GetNumReadAheadRecords(std::int32_t Count, TReadDirection Direction,
                                      std::int32_t Span = 0);
  // Whether record Number of a read ahead in Direction is one the cursor
  // will visit: the read bridges records outside the set, and those are not
  // worth a place in the cache.
  bool KeepsReadAheadRecord(std::int32_t Number, TReadDirection Direction) const;
  // In physical order: set records from next to the physical position in
  // Direction, bridging short gaps of hidden records (spanning up to Span,
  // keeping up to Count, as above).
  std::int32_t CountSequentialPhysicalRecords(std::int32_t Count, TReadDirection Direction,
                                              std::int32_t Span = 0);
  std::int64_t GetReadAheadQuestions() const { return ReadAheadQuestions; }
  std::int64_t GetReadAheadRecords() const { return ReadAheadRecords; }
  // The innermost record scan of this cursor that gives the hints
  // (scan_read_ahead.h registers and removes itself); null for none.
  const TScanReadAhead* GetRunningScan() const { return RunningScan; }

  // Runs Body as one read of the table: change detection first (unless
  // NoChangeDetection) and the read lock released at the end, also when
  // Body fails. A template, so that a read's body is called in place: a
  // wrapped body capturing more than a pointer or two would cost a heap
  // allocation on every record read.
  template <class TBody>
  void RunRead(TBody&& Body, bool NoChangeDetection = false) {
    try {
      if (!NoChangeDetection) DetectChanges();
      Body();
    } catch (...) {
      ReleaseAfterFailedRead();
      throw;
    }
    ReleaseReadLock();
  }

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  // The cursor a remote request carries.
  TDataCursor& RemoteCursor() const { return *Identity.GetOwner(); }
  // The steps of RunRead around its body.
  void DetectChanges();
  void ReleaseReadLock();
  // Releases the read lock after a failed read; a failure of the release
  // itself gives way to the read's own.
  void ReleaseAfterFailedRead() noexcept;
  // Whether the current record belongs to the set.
  bool VerifyRecordInSet();
  // Copies the current record into Buffer (when given) and answers 0, or
  // clears Buffer and answers Code.
  std::uint16_t Deliver(std::uint16_t Code, std::uint8_t* Buffer) const;
  void EmptyCurrentRecord();
  bool CurrentRecordIsEmpty() const;

  TCursorIdentity& Identity;
  const TCursorUpkeep& Upkeep;
  TIndexTree& Tree;
  TCursorRecords& Records;
  bool InStepWithClient = false;
  std::int64_t ReadAheadQuestions = 0;
  std::int64_t ReadAheadRecords = 0;
  // The scans of this cursor form a stack through their saved links; a
  // member rather than a per-thread value, so that a cursor handed to
  // another thread keeps its hints and other cursors never see them.
  friend class TScanReadAhead;
  TScanReadAhead* RunningScan = nullptr;
};

}  // namespace vorlex
