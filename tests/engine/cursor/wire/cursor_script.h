// One script of cursor work on table "Posts" (codes 10, 20, ... appended
// last first, see the wire tests): moves, record numbers, finds, a locate, a
// range, bookmarks, block reads and edits. Its trace, every step's answer
// with the record, the record number and count and the crack flags, is the
// same for a local cursor and a remote one over copies of the table.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/cursor/posting/posting_fixture.h"

namespace vorlex::testing {

// The trace of the script on C.
inline std::vector<std::string> RunCursorScript(TDataCursor& C) {
  std::vector<std::string> Trace;
  std::vector<std::uint8_t> Buffer(C.GetRecordSize());
  // Shows the code found in Buffer, not a fresh read from the cursor. After a plain move such as
  // SetToBegin the line therefore repeats the last record read; in Next and Prior the read is an
  // argument, so it has filled Buffer before this runs.
  auto State = [&](const std::string& Step, int Answer) {
    std::ostringstream Out;
    Out << Step << " -> " << Answer << " code " << PostingTest::ReadOf(C, Buffer.data()).Code
        << " no " << C.GetRecordNumber() << "/" << C.GetRecordCount() << " bof " << C.GetAtBOF()
        << " eof " << C.GetAtEOF();
    Trace.push_back(Out.str());
  };
  auto Next = [&] { State("next", C.GetNextRecord(Buffer.data())); };
  auto Prior = [&] { State("prior", C.GetPriorRecord(Buffer.data())); };
  C.SetToBegin();
  State("begin", 0);
  for (int i = 0; i < 3; ++i) Next();
  // With twelve rows, record 5 is code 80, but the line still shows 100 from the third read, as
  // the move leaves Buffer alone. The Prior after it reads record 4, code 90.
  State("recno 5", C.SetToRecordNumber(5));
  Prior();
  // As text, n90 sorts after n120, so an order by name differs from one by code and a move in the
  // wrong order would show.
  C.SetIndexName("ByName");
  C.SetToEnd();
  State("end by name", 0);
  Prior();
  Prior();
  C.SetIndexName("ByCode");
  // One key field is compared, so the empty name plays no part.
  std::vector<std::uint8_t> Search = PostingTest::RowOf(C, 70, "");
  State("find 70",
        C.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, Buffer.data()));
  // 75 is not among the codes, so this exercises the nearest mode, where an exact find would have
  // no match.
  Search = PostingTest::RowOf(C, 75, "");
  State("find 75",
        C.Find(TSearchData::Record, Search.data(), 1, TFindMode::Nearest, 0, Buffer.data()));
  // Only the name is listed in Fields, so the code 0 in this row is ignored.
  Search = PostingTest::RowOf(C, 0, "n30");
  TLocateFields Fields{};
  Fields[0] = pName;
  State("locate n30", C.Locate(1, Fields, Search.data(), TCaseMatch::Sensitive, 0, Buffer.data()));
  std::vector<std::uint8_t> Low = PostingTest::RowOf(C, 30, ""),
                            High = PostingTest::RowOf(C, 60, "");
  C.SetRange(TSearchData::Record, Low.data(), 1, High.data(), 1);
  C.SetToBegin();
  // The loop after this traces each record read inside the range; the read that ends it is not
  // traced, only its effect on the state after the reset.
  State("range", 0);
  while (C.GetNextRecord(Buffer.data()) == 0) State("in range", 0);
  C.ResetRange();
  State("reset range", 0);
  C.SetToRecordNumber(8);
  std::vector<char> Mark(C.GetBookmarkSize());
  C.GetBookmark(Mark.data());
  // Moves away first, so that returning to the bookmark is a real move. The record itself is read
  // by the "current" step.
  C.SetToBegin();
  State("bookmark", C.SetToBookmark(Mark.data(), {}));
  State("current", C.GetCurrentRecord(Buffer.data(), false));
  // Block reads.
  std::vector<std::uint8_t> Records(4u * C.GetRecordSize());
  std::vector<char> Bookmarks(4u * C.GetBookmarkSize());
  // Traces the codes inside the returned block; the cursor's own state is left out, and bookmarks
  // are not compared.
  auto BlockState = [&](const std::string& Step, int Answer, std::int32_t Count) {
    std::ostringstream Out;
    Out << Step << " -> " << Answer << " count " << Count << ":";
    for (int i = 0; i < Count; ++i)
      Out << " "
          << PostingTest::ReadOf(C, Records.data() + std::size_t(i) * C.GetRecordSize()).Code;
    Trace.push_back(Out.str());
  };
  std::int32_t Count = 4;
  BlockState("first block", C.ReadFirstRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
  Count = 4;
  BlockState("next block", C.ReadNextRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
  Count = 3;
  BlockState("last block", C.ReadLastRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
  Count = 4;
  BlockState("prior block", C.ReadPriorRecordBlock(Count, Records.data(), Bookmarks.data()), Count);
  // Edits.
  std::vector<std::uint8_t> Added = PostingTest::RowOf(C, 55, "added");
  // 55 is a new code between 50 and 60, so the new record lands inside the order by code and not
  // at its end.
  C.AppendRecord(Added.data());
  State("appended", C.GetCurrentRecord(Buffer.data(), false));
  C.SetToRecordNumber(2);
  C.GetCurrentRecord(Buffer.data(), false);
  // Reads again, this time with the lock, before the edit. PutField changes only Buffer;
  // ModifyRecord is what stores it.
  State("edit", C.GetCurrentRecord(Buffer.data(), true));
  C.PutField(pName, Buffer.data(), "changed", false, false);
  C.ModifyRecord(Buffer.data());
  State("modified", C.GetCurrentRecord(Buffer.data(), false));
  C.SetToRecordNumber(4);
  // Fills Buffer with the record about to be deleted, as DeleteRecord is given the buffer too.
  C.GetCurrentRecord(Buffer.data(), false);
  C.DeleteRecord(Buffer.data());
  State("deleted", C.GetCurrentRecord(Buffer.data(), false));
  C.SetToBegin();
  // Lists code and name of every remaining row, so the edits are compared by content. Twelve rows,
  // one added and one deleted, give twelve lines.
  while (C.GetNextRecord(Buffer.data()) == 0) {
    std::ostringstream Out;
    const TRow Each = PostingTest::ReadOf(C, Buffer.data());
    Out << "row " << Each.Code << " " << Each.Name;
    Trace.push_back(Out.str());
  }
  // Reads once more past the end, to compare the repeated answer and the crack flags there.
  Next();
  return Trace;
}

}  // namespace vorlex::testing
