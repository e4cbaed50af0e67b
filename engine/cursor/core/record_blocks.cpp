// Record blocks on the cursor's own moves, reads and posts. Every step is one
// of the cursor's reads or writes, which run their own change detection and
// release their locks also on failure.
#include "engine/cursor/core/record_blocks.h"

#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/record_image.h"

namespace vorlex {

namespace {

// The code of a caught failure: an engine error's own, else an unknown one.
std::uint16_t CodeOfCurrentException() {
  // Rethrows the exception being handled so that the catch clauses can sort it by type. It works
  // only inside a catch block: with no exception in flight, the bare throw would end the program.
  try {
    throw;
  } catch (const std::exception& E) {
    return TDataEngine::ConvertExceptionToCode(E);
  } catch (...) {
    return VORLEX_OSUNKNOWN;
  }
}

}  // namespace

// The code is widened to 32 bits so that all of bytes 1-4 are overwritten and nothing old stays in
// the upper two. Code 8708 (hex 2204) is stored as 04 22 00 00 on a little-endian machine. memcpy
// is used because Record + 1 need not be aligned for an int32.
void TRecordBlocks::MarkEntry(std::uint8_t* Record, std::uint8_t Status, std::uint16_t Code) {
  Record[0] = Status;
  const std::int32_t Value = Code;
  std::memcpy(Record + 1, &Value, sizeof Value);
}

// Entries count from 1, so entry 3 of 100-byte records starts at byte 200. The cast comes before
// the multiplication so that large blocks are computed in pointer width.
std::uint8_t* TRecordBlocks::RecordAt(std::uint8_t* Records, std::int32_t Entry) const {
  return Records + static_cast<std::ptrdiff_t>(Entry - 1) * Cursor.GetRecordSize();
}

// The stride follows the cursor's present order: 4 bytes in physical navigation, the key length
// otherwise. The caller's array must be laid out for that same order.
char* TRecordBlocks::BookmarkAt(char* Bookmarks, std::int32_t Entry) const {
  return Bookmarks + static_cast<std::ptrdiff_t>(Entry - 1) * Cursor.GetBookmarkSize();
}

// On a miss the record is cleared before it is marked, since the clearing also zeroes bytes 0-4,
// where the mark goes. Callers just leave the entry when the answer is false; it is already fully
// answered.
bool TRecordBlocks::StandOn(const char* Bookmark, std::uint8_t* Record) {
  if (Cursor.SetToBookmark(Bookmark, {.NoChangeDetection = true})) return true;
  Cursor.ClearRecord(Record);
  MarkEntry(Record, BlockEntryGone, VORLEX_KEYORRECDELETED);
  return false;
}

void TRecordBlocks::AnswerWritten(std::int32_t Number, std::uint8_t* Record, char* Bookmark) {
  // The caller gets the record as stored (its hash proves it unchanged at
  // the next edit): the cursor stands on it unless the record lies outside
  // its range or filters, when it stands beside it instead.
  if (Cursor.GetCurrentRecord(Record, false) == 0 &&
      TCursorRecords::GetRecordNo(Record) == Number) {
    // Both tests have passed here: a record was read and it is the one written. The number has to
    // be compared because a cursor standing beside the record also reads successfully, but reads a
    // neighbour.
    Cursor.GetBookmark(Bookmark);
  } else {
    TCursorRecords& Records = Cursor.Records();
    // Just written: no other process's change is to be taken in first.
    Cursor.Navigation().RunRead(
        [&] {
          TRecord* Stored = nullptr;
          // GetRecord is repeated until it answers true; only then is Stored used. It is copied
          // into the caller's buffer before PutRecord hands it back, so no pointer to it is kept.
          while (!Records.GetRecord(Number, false, 0, Stored, true)) {
          }
          Records.CopyStoredRecord(Record, *Stored);
          Records.PutRecord(Stored);
        },
        true);
    // Runs on the caller's copy and before the key is built, because GetKeyValues below reads its
    // values from this same buffer.
    Records.CalculateExpressionFields(Record);
    if (Cursor.Tree().GetIsPhysicalNavigation()) {
      // In physical navigation the bookmark is the record number itself, so no key is needed.
      PutImageInt32(reinterpret_cast<std::uint8_t*>(Bookmark), 0, Number);
    } else {
      // The key is built in a buffer of the maximum size and only the bookmark's length is copied
      // out, since the caller's slot is no wider than that.
      std::vector<char> Key(MaxKeyBufferSize);
      Cursor.GetKeyValues(Record, Key.data());
      std::memcpy(Bookmark, Key.data(), Cursor.GetBookmarkSize());
    }
  }
  // Set last on both paths: byte 0 belongs to the record image that the steps above have just
  // filled.
  Record[0] = BlockEntryDone;
}

// A negative N steps backwards, as DeleteRecordBlock does with -1.
void TRecordBlocks::SkipKeys(std::int32_t N) {
  Cursor.Navigation().RunRead([&] { Cursor.SkipIndexKeys(N); });
}

// --- Filling -------------------------------------------------------------------

std::uint16_t TRecordBlocks::PopulateRecordBlockForward(std::int32_t First, std::int32_t& Count,
                                                        std::uint8_t* Records, char* Bookmarks) {
  // Count comes in as the last entry wanted and goes out as the last one filled, so it starts at
  // First - 1. With First 1, Count 10 and three records left, the answer is 8706 with Count 3.
  const std::int32_t Wanted = Count;
  Count = First - 1;
  for (std::int32_t Entry = First; Entry <= Wanted; ++Entry) {
    std::uint8_t* Record = RecordAt(Records, Entry);
    char* Bookmark = BookmarkAt(Bookmarks, Entry);
    // A step forward from before the first record lands on the first, one
    // from after the last stays there.
    if (Cursor.GetNextRecord(Record) != 0) {
      // Only the entry that met the end gets an empty bookmark; the entries after it keep whatever
      // the caller had in them.
      Cursor.ClearBookmark(Bookmark);
      return VORLEX_EOF;
    }
    Cursor.GetBookmark(Bookmark);
    Count = Entry;
  }
  return 0;
}

std::uint16_t TRecordBlocks::PopulateRecordBlockBackward(std::int32_t& Count, std::uint8_t* Records,
                                                         char* Bookmarks, bool Compact) {
  // Filling runs from the highest entry down, so the block ends up in index order although it is
  // read backwards. Count is here the number of entries filled, not the place of the last one.
  const std::int32_t Wanted = Count;
  Count = 0;
  std::uint16_t Result = 0;
  std::int32_t Entry = Wanted;
  for (; Entry >= 1; --Entry) {
    std::uint8_t* Record = RecordAt(Records, Entry);
    char* Bookmark = BookmarkAt(Bookmarks, Entry);
    if (Cursor.GetPriorRecord(Record) != 0) {
      Cursor.ClearBookmark(Bookmark);
      Result = VORLEX_BOF;
      break;
    }
    Cursor.GetBookmark(Bookmark);
    ++Count;
  }
  // With 5 wanted and 2 found, entries 4 and 5 are filled and move to 1 and 2. With 4 found,
  // entries 2-5 move onto 1-4 and overlap themselves, which is why memmove is needed. Without
  // Compact the filled entries stay at the end of the block.
  if (Compact && Count < Wanted && Count > 0) {
    // The filled entries are the last Count ones: they move to the front.
    std::memmove(Records, RecordAt(Records, Wanted - Count + 1),
                 static_cast<std::size_t>(Count) * Cursor.GetRecordSize());
    std::memmove(Bookmarks, BookmarkAt(Bookmarks, Wanted - Count + 1),
                 static_cast<std::size_t>(Count) * Cursor.GetBookmarkSize());
  }
  return Result;
}

// --- Block reads -----------------------------------------------------------------

namespace {

std::uint16_t RemoteRead(TDataCursor& Cursor, const TRemoteBlockRead& Read, std::int32_t& Count,
                         std::uint8_t* Records, char* Bookmarks) {
  return RemoteCursorRequests(Cursor).ReadRecordBlock(Cursor, Read, Count, Records, Bookmarks);
}

}  // namespace

std::uint16_t TRecordBlocks::ReadFirstRecordBlock(std::int32_t& Count, std::uint8_t* Records,
                                                  char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteRead(Cursor, {.Kind = TRemoteBlockKind::First}, Count, Records, Bookmarks);
  // Puts the cursor before the first record, so that the fill's own step forward lands on it.
  Cursor.SetToBegin();
  return PopulateRecordBlockForward(1, Count, Records, Bookmarks);
}

std::uint16_t TRecordBlocks::ReadNextRecordBlock(std::int32_t& Count, std::uint8_t* Records,
                                                 char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteRead(Cursor, {.Kind = TRemoteBlockKind::Next}, Count, Records, Bookmarks);
  // Starts from wherever the cursor stands, so repeated calls page through the set. After a prior
  // block the cursor stands on that block's first record, and the next block then begins with its
  // second.
  return PopulateRecordBlockForward(1, Count, Records, Bookmarks);
}

std::uint16_t TRecordBlocks::ReadPriorRecordBlock(std::int32_t& Count, std::uint8_t* Records,
                                                  char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteRead(Cursor, {.Kind = TRemoteBlockKind::Prior}, Count, Records, Bookmarks);
  // Compacted, so that a short block starts at entry 1 just as a forward one does.
  return PopulateRecordBlockBackward(Count, Records, Bookmarks, true);
}

std::uint16_t TRecordBlocks::ReadLastRecordBlock(std::int32_t& Count, std::uint8_t* Records,
                                                 char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteRead(Cursor, {.Kind = TRemoteBlockKind::Last}, Count, Records, Bookmarks);
  // Puts the cursor after the last record, so that the first step back lands on it and it becomes
  // the block's last entry.
  Cursor.SetToEnd();
  return PopulateRecordBlockBackward(Count, Records, Bookmarks, true);
}

std::uint16_t TRecordBlocks::ReadAbsoluteRecordBlock(std::int32_t N, std::int32_t& Count,
                                                     std::uint8_t* Records, char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteRead(Cursor, {.Kind = TRemoteBlockKind::Absolute, .RecordNumber = N}, Count,
                      Records, Bookmarks);
  const TCursorFlags& Flag = Cursor.Flags();
  if (Flag.IsResultSet && Flag.IsSourceTable) {
    // A live result read in physical order has no record numbers: it walks
    // from the nearer end.
    const std::int32_t Total = Cursor.GetRecordCount();
    Cursor.Navigation().RunRead([&] {
      // With Total 100, N = 80 goes to the last key and back 20, and N = 30 goes to the first key
      // and on 29; both end on record N itself. The fill below steps once more, so the block
      // starts with record N + 1.
      if (N > Total / 2) {
        Cursor.GotoLastIndexPosition();
        Cursor.SkipIndexKeys(-(Total - N));
      } else {
        Cursor.GotoFirstIndexPosition();
        Cursor.SkipIndexKeys(N - 1);
      }
      Cursor.RefreshCurrentRecord(TReadDirection::None);
      Cursor.VerifyCurrentRecord(TReadDirection::None);
    });
  } else {
    Cursor.SetToRecordNumber(N);
  }
  return PopulateRecordBlockForward(1, Count, Records, Bookmarks);
}

std::uint16_t TRecordBlocks::ReadBookmarkRecordBlock(std::int32_t Offset, const char* Bookmark,
                                                     bool ReturnToBookmark, std::int32_t& Count,
                                                     std::uint8_t* Records, char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteRead(Cursor,
                      {.Kind = TRemoteBlockKind::Bookmark,
                       .Offset = Offset,
                       .Bookmark = Bookmark,
                       .ReturnToBookmark = ReturnToBookmark},
                      Count, Records, Bookmarks);
  // When the bookmark's record is gone, the caller's arrays are left untouched and only Count and
  // the code tell of it.
  if (!Cursor.SetToBookmark(Bookmark, {.NoChangeDetection = true})) {
    Count = 0;
    return VORLEX_EOF;
  }
  // The bookmark may be one of the caller's entries: it is kept aside.
  const std::vector<char> Own(Bookmark, Bookmark + Cursor.GetBookmarkSize());
  std::uint16_t Result = 0;
  try {
    // The forward fill steps once itself: Offset 0 starts one key back.
    Cursor.Navigation().RunRead([&] {
      // Offset 0 skips -1, Offset 1 skips nothing, and Offset -3 skips -4; the fill's step forward
      // then reaches the wanted record.
      Cursor.SkipIndexKeys(Offset - 1);
      // Stepping back from the first record leaves the cursor before the start. Keeping that state
      // makes the fill's step land on the first record instead of the second.
      Cursor.Tree().SetCracks(Cursor.GetAtBOF(), false);
    });
    Result = PopulateRecordBlockForward(1, Count, Records, Bookmarks);
  } catch (...) {
    // The cursor goes back to the bookmark after a failure too, so that the caller finds it in the
    // same place either way.
    if (ReturnToBookmark) {
      try {
        Cursor.SetToBookmark(Own.data(), {.KeepCracks = true});
      } catch (...) {
        // The read's own failure is the one to report.
      }
    }
    // The inner handler has ended by now, so this rethrows the read's failure and not one from the
    // repositioning.
    throw;
  }
  // Uses the copy, because the fill may have written over the bytes Bookmark points to.
  if (ReturnToBookmark) Cursor.SetToBookmark(Own.data(), {.KeepCracks = true});
  return Result;
}

// --- Refresh and writes ------------------------------------------------------------

void TRecordBlocks::RefreshRecordBlock(std::int32_t Count, std::uint8_t* Records, char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteCursorRequests(Cursor).RefreshRecordBlock(Cursor, Count, Records, Bookmarks);
  const TDataDirectory* Directory = Cursor.GetDirectory();
  // One refresh serves the whole block, since StandOn then positions without change detection for
  // each entry. A cursor without a directory is refreshed as well.
  if (Directory == nullptr || !Directory->GetStrictChangeDetection()) Cursor.Refresh();
  for (std::int32_t Entry = 1; Entry <= Count; ++Entry) {
    std::uint8_t* Record = RecordAt(Records, Entry);
    char* Bookmark = BookmarkAt(Bookmarks, Entry);
    // The try lies inside the loop: a failing entry is marked with its own code and the entries
    // after it are still read.
    try {
      if (!StandOn(Bookmark, Record)) continue;
      const std::uint16_t Code = Cursor.GetCurrentRecord(Record, false);
      if (Code != 0) {
        MarkEntry(Record, BlockEntryFailed, Code);
        continue;
      }
      Record[0] = BlockEntryDone;
      Cursor.GetBookmark(Bookmark);
    } catch (...) {
      MarkEntry(Record, BlockEntryFailed, CodeOfCurrentException());
    }
  }
}

void TRecordBlocks::PutValues(TBlockFieldValues Values, std::uint8_t* Record) {
  const std::uint16_t FieldCount = Cursor.GetFieldCount();
  // Values are matched by place, field 1 with Values[0]. A list that is too short leaves the later
  // fields as they are, and surplus values are ignored.
  for (std::uint16_t FieldNo = 1; FieldNo <= FieldCount && FieldNo <= Values.size(); ++FieldNo) {
    const TBlockFieldValue& Value = Values[FieldNo - 1];
    const TFieldDefinition* Field = Cursor.GetFieldDefinition(FieldNo);
    if (Field == nullptr) continue;
    if (Field->DataType == VORLEX_TYPE_BLOB) {
      // The engine's own open: the post lets it go (FreeValues does when
      // the write fails), so a run of block writes holds no buffers.
      Cursor.OpenBlob(FieldNo, Record, {.Mode = TBlobOpenMode::ReadWrite, .Internal = true});
      // Emptied first, so that no tail of a longer old value remains. A missing value and one of
      // length 0 both stop here and leave the BLOB empty.
      Cursor.TruncateBlob(FieldNo, Record, 0, TBlobFieldList::Logical);
      if (Value.HasValue && Value.Length > 0)
        Cursor.PutBlob(FieldNo, Record, 0, Value.Bytes, static_cast<std::int32_t>(Value.Length),
                       TBlobFieldList::Logical);
      continue;
    }
    // PutField is given a pointer but no length, so the length has to be tested here: 3 bytes for
    // a 4-byte slot raise the error, while a longer value passes.
    if (Value.HasValue && Value.Length < Field->PhysicalSize) {
      // A value shorter than its slot cannot be stored as it stands.
      RaiseEngineError(VORLEX_UNCOMPRESS, {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                                           .TableName = Cursor.GetProperTableName(),
                                           .FieldName = Field->Name});
    }
    Cursor.PutField(FieldNo, Record, Value.HasValue ? Value.Bytes : nullptr, false, false);
  }
}

// Runs after success as well as failure; the handle test skips BLOBs that the post has already
// released. Each field has its own try, so one that fails does not keep the rest from being freed.
void TRecordBlocks::FreeValues(TBlockFieldValues Values, std::uint8_t* Record) noexcept {
  const std::uint16_t FieldCount = Cursor.GetFieldCount();
  for (std::uint16_t FieldNo = 1; FieldNo <= FieldCount && FieldNo <= Values.size(); ++FieldNo) {
    try {
      const TFieldDefinition* Field = Cursor.GetFieldDefinition(FieldNo);
      if (Field == nullptr || Field->DataType != VORLEX_TYPE_BLOB) continue;
      if (Cursor.ValidBlobHandle(FieldNo, Record, TBlobFieldList::Logical))
        Cursor.FreeBlob(FieldNo, Record, TBlobFieldList::Logical);
    } catch (...) {
      // The buffer goes with the cursor's other BLOBs at the latest.
    }
  }
}

void TRecordBlocks::AddRecordBlock(std::int32_t& Count, TBlockFieldValues Values,
                                   std::uint8_t* Record, char* Bookmark) {
  if (Cursor.GetIsRemote())
    return RemoteCursorRequests(Cursor).AddRecordBlock(Cursor, Count, Values, Record, Bookmark);
  // Zeroed before anything can fail, so that Count says 1 only when every step went through.
  Count = 0;
  try {
    PutValues(Values, Record);
    Cursor.AppendRecord(Record, {.Reposition = true, .CalcHash = true});
    AnswerWritten(TCursorRecords::GetRecordNo(Record), Record, Bookmark);
    Count = 1;
  } catch (...) {
    // The failure of the write is the one reported; an error from CancelRecord is swallowed so
    // that it cannot take its place.
    const std::uint16_t Code = CodeOfCurrentException();
    try {
      Cursor.CancelRecord();
    } catch (...) {
    }
    MarkEntry(Record, BlockEntryFailed, Code);
  }
  FreeValues(Values, Record);
}

void TRecordBlocks::UpdateRecordBlock(std::int32_t& Count, TBlockFieldValues Values,
                                      std::uint8_t* Record, char* Bookmark) {
  if (Cursor.GetIsRemote())
    return RemoteCursorRequests(Cursor).UpdateRecordBlock(Cursor, Count, Values, Record, Bookmark);
  Count = 0;
  bool Editing = false;
  try {
    // Returns before any BLOB is opened, so there is nothing for FreeValues to release.
    if (!StandOn(Bookmark, Record)) return;
    const std::uint16_t Code = Cursor.GetCurrentRecord(Record, true);
    // Set once the read has returned, even with a non-zero code, so that the handler cancels in
    // that case too. If the read itself throws, no cancel is made.
    Editing = true;
    // Turned into an exception so that a refused read takes the same way out as a failed write.
    if (Code != 0) CheckCodeAsError(Code);
    PutValues(Values, Record);
    // Taken before the post, as the number by which AnswerWritten recognises the record
    // afterwards, wherever the cursor has been repositioned.
    const std::int32_t Number = TCursorRecords::GetRecordNo(Record);
    Cursor.ModifyRecord(Record, {.UnlockAfter = true, .Reposition = true});
    // The edit is over once the post returns, so a later failure in AnswerWritten must not cancel
    // it.
    Editing = false;
    AnswerWritten(Number, Record, Bookmark);
    Count = 1;
  } catch (...) {
    const std::uint16_t Code = CodeOfCurrentException();
    if (Editing) {
      try {
        Cursor.CancelRecord();
      } catch (...) {
      }
    }
    MarkEntry(Record, BlockEntryFailed, Code);
  }
  FreeValues(Values, Record);
}

void TRecordBlocks::CheckCodeAsError(std::uint16_t Code) const {
  Cursor.CheckError(Code, "");
}

void TRecordBlocks::DeleteRecordBlock(std::int32_t Count, std::int32_t& Deleted,
                                      std::uint8_t* Records, char* Bookmarks) {
  if (Cursor.GetIsRemote())
    return RemoteCursorRequests(Cursor).DeleteRecordBlock(Cursor, Count, Deleted, Records,
                                                          Bookmarks);
  Deleted = 0;
  for (std::int32_t Entry = 1; Entry <= Count; ++Entry) {
    std::uint8_t* Record = RecordAt(Records, Entry);
    char* Bookmark = BookmarkAt(Bookmarks, Entry);
    try {
      // A record that is already gone is not counted in Deleted. If the second of three is gone,
      // Deleted ends at 2 and all three have status 1, but only the second holds 8708.
      if (!StandOn(Bookmark, Record)) continue;
      Cursor.DeleteRecord(Record, {.Reposition = true});
      // The next entry's bookmark is found from the record before.
      SkipKeys(-1);
      // Only the status byte is written, without a code: this is what tells a record deleted here
      // from one that was gone before.
      Record[0] = BlockEntryGone;
      ++Deleted;
    } catch (...) {
      MarkEntry(Record, BlockEntryFailed, CodeOfCurrentException());
    }
  }
}

}  // namespace vorlex
