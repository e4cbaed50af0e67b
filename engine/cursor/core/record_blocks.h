// TRecordBlocks: a cursor's reads and writes of whole blocks of records, as
// the server runs them for its clients and as a client asks for them. A
// block is two arrays: Count records of RecordSize bytes and Count
// bookmarks of GetBookmarkSize bytes, back to back. A read fills entries in
// the order of the current index and answers 0, or 8706 (forward) or 8705
// (backward) when the end of the set came first; Count is then the number
// filled. A write or refresh marks each entry in its record's first byte:
// 0 read or written, 1 deleted or gone (bytes 1-4 then hold 8708 when it
// was gone), 2 failed (bytes 1-4 hold the error's code).
//
// A remote cursor sends each of these as one request; the others run on the
// cursor's own moves, reads and posts.
#pragma once

#include <cstdint>

#include "engine/cursor/remote/block_values.h"

namespace vorlex {

class TDataCursor;

class TRecordBlocks {
 public:
  explicit TRecordBlocks(TDataCursor& ACursor) : Cursor(ACursor) {}
  TRecordBlocks(const TRecordBlocks&) = delete;
  TRecordBlocks& operator=(const TRecordBlocks&) = delete;

  // --- Filling from the current position ------------------------------------
  // Entries First..Count (from 1) with the following records; Count becomes
  // the last entry filled.
  std::uint16_t PopulateRecordBlockForward(std::int32_t First, std::int32_t& Count,
                                           std::uint8_t* Records, char* Bookmarks);
  // Entries Count down to 1 with the preceding records; Compact moves the
  // filled entries to the front when fewer came than wanted.
  std::uint16_t PopulateRecordBlockBackward(std::int32_t& Count, std::uint8_t* Records,
                                            char* Bookmarks, bool Compact);

  // --- Block reads -----------------------------------------------------------
  std::uint16_t ReadFirstRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks);
  std::uint16_t ReadNextRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks);
  std::uint16_t ReadPriorRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks);
  std::uint16_t ReadLastRecordBlock(std::int32_t& Count, std::uint8_t* Records, char* Bookmarks);
  // The records after record number N of the set.
  std::uint16_t ReadAbsoluteRecordBlock(std::int32_t N, std::int32_t& Count, std::uint8_t* Records,
                                        char* Bookmarks);
  // The records from Offset records after Bookmark's record on (Offset 0:
  // that record first); ReturnToBookmark stands on it again afterwards.
  // 8706 with no entries when the bookmark's record is gone.
  std::uint16_t ReadBookmarkRecordBlock(std::int32_t Offset, const char* Bookmark,
                                        bool ReturnToBookmark, std::int32_t& Count,
                                        std::uint8_t* Records, char* Bookmarks);

  // --- Block refresh and writes ----------------------------------------------
  // Reads each entry's record again by its bookmark.
  void RefreshRecordBlock(std::int32_t Count, std::uint8_t* Records, char* Bookmarks);
  // Appends Values (FieldCount of them) as a new record; Record (RecordSize
  // bytes) is the record they go into and receives the stored record with
  // its status, Bookmark its bookmark. Count becomes 1 when it was written.
  void AddRecordBlock(std::int32_t& Count, TBlockFieldValues Values, std::uint8_t* Record,
                      char* Bookmark);
  // Writes Values over the record of Bookmark.
  void UpdateRecordBlock(std::int32_t& Count, TBlockFieldValues Values, std::uint8_t* Record,
                         char* Bookmark);
  // Deletes each entry's record (as its record image shows it) by its
  // bookmark; Deleted counts the records removed.
  void DeleteRecordBlock(std::int32_t Count, std::int32_t& Deleted, std::uint8_t* Records,
                         char* Bookmarks);

  // Marks an entry's record with a status and a code in bytes 1-4.
  static void MarkEntry(std::uint8_t* Record, std::uint8_t Status, std::uint16_t Code);

 private:
  std::uint8_t* RecordAt(std::uint8_t* Records, std::int32_t Entry) const;
  char* BookmarkAt(char* Bookmarks, std::int32_t Entry) const;
  // Puts Values into Record: BLOBs opened for writing (as the engine's own,
  // which the post lets go) and given their bytes, other fields stored or
  // made NULL.
  void PutValues(TBlockFieldValues Values, std::uint8_t* Record);
  // Releases the BLOBs PutValues opened in Record that are still open (a
  // write that failed).
  void FreeValues(TBlockFieldValues Values, std::uint8_t* Record) noexcept;
  // Stands on Bookmark's own record; when it is gone, Record is cleared and
  // marked gone (8708) and the answer is false.
  bool StandOn(const char* Bookmark, std::uint8_t* Record);
  // Answers the record of slot Number just written: Record becomes it as
  // stored, marked written, and Bookmark its bookmark, also when it lies
  // outside the cursor's set.
  void AnswerWritten(std::int32_t Number, std::uint8_t* Record, char* Bookmark);
  // Steps N keys in the current index as one read of the table.
  void SkipKeys(std::int32_t N);
  // Raises a read's answer code (8705, 8706, 8709) as an error.
  void CheckCodeAsError(std::uint16_t Code) const;

  TDataCursor& Cursor;
};

}  // namespace vorlex
