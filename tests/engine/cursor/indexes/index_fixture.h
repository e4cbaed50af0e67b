// Tables for the index management tests: "people" (ID integer, Memo BLOB,
// Name string of 20, Photo BLOB) written by the test-only table writer, its
// index file then dropped so that the first open fills the automatic primary
// index from the records. Helpers read the files whole, walk an index's
// order and the index file's free chain, and build index definitions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"
#include "tests/support/test_table.h"

namespace vorlex::testing {

// Field positions of "people".
enum PeopleField : std::int16_t { pID = 1, pMemo, pName, pPhoto };

class IndexTest : public CursorTest {
 protected:
  std::string PeoplePath() { return Path() + "people"; }

  // Writes Rows into a new "people" (replacing an older one) and drops its
  // index file.
  void MakePeople(const std::vector<TTestRow>& Rows) {
    for (const std::string& Extension : {DataEngine().FileSettings().TableDataExtension,
                                         DataEngine().FileSettings().TableIndexExtension,
                                         DataEngine().FileSettings().TableBlobExtension})
      std::remove(FileOf(Extension).c_str());
    {
      TTestTable Writer(PeoplePath());
      Writer.CreateTable();
      Writer.OpenTable();
      for (const TTestRow& Row : Rows) Writer.InsertRecord(Row);
      Writer.CloseTable();
    }
    ASSERT_EQ(std::remove(FileOf(DataEngine().FileSettings().TableIndexExtension).c_str()), 0);
    // The first open rebuilds the primary index and writes it out.
    OpenPeople();
    Cursors.clear();
  }

  TDataCursor& OpenPeople(bool Exclusive = true) {
    TDataCursor& Cursor = NewCursor("people");
    Cursor.Flags().Exclusive = Exclusive;
    Cursor.OpenCursor();
    return Cursor;
  }

  std::string FileOf(const std::string& Extension) { return PeoplePath() + Extension; }

  // The bytes of the three table files.
  std::vector<std::string> FileBytes() {
    std::vector<std::string> Bytes;
    for (const std::string& Extension : {DataEngine().FileSettings().TableDataExtension,
                                         DataEngine().FileSettings().TableIndexExtension,
                                         DataEngine().FileSettings().TableBlobExtension}) {
      std::ifstream In(FileOf(Extension), std::ios::binary);
      Bytes.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    return Bytes;
  }

  // The ID field values in the order the cursor's current index walks them.
  static std::vector<std::int32_t> WalkIDs(TDataCursor& Cursor) {
    std::vector<std::int32_t> IDs;
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(nullptr) == 0) {
      std::int32_t Value = 0;
      bool IsNull = true;
      Cursor.GetPhysicalField(pID, Cursor.GetCurrentRecordBuffer(), &Value, IsNull);
      IDs.push_back(IsNull ? -1 : Value);
    }
    return IDs;
  }

  // The pages on the index file's free chain, from its head.
  static std::vector<std::int32_t> FreePages(TDataCursor& Cursor) {
    TDataTable& Table = *Cursor.GetTable();
    std::vector<std::int32_t> Pages;
    std::int32_t Next = Table.GetNextFreePageNumber();
    while (Next > 0 && Next <= Table.GetPhysicalPagesUsed() &&
           Pages.size() <= static_cast<std::size_t>(Table.GetPhysicalPagesUsed())) {
      Pages.push_back(Next);
      TPage* Page = Cursor.Tree().GetPage(Next);
      EXPECT_NE(Page, nullptr);
      Next = Page->GetRightNumber();
      Cursor.Tree().PutPage(Page);
    }
    return Pages;
  }

  static TIndexDefinition Definition(const std::string& Name, std::vector<std::int16_t> Fields,
                                     bool Unique = false, bool Descending = false,
                                     bool CaseInsensitive = false) {
    TIndexDefinition D;
    D.Name = Name;
    for (std::size_t i = 0; i < Fields.size(); ++i) D.FieldNumbers[i] = Fields[i];
    D.Unique = Unique ? 1 : 0;
    D.Descending = Descending ? 1 : 0;
    for (std::size_t i = 0; i < Fields.size(); ++i) D.DescendingFields[i] = D.Descending;
    D.CaseInsensitive = CaseInsensitive ? 1 : 0;
    return D;
  }
};

// A row with a memo and a photo of the given sizes (0: none).
inline TTestRow Row(std::int32_t ID, const std::string& Name, std::size_t MemoSize = 0,
                    std::size_t PhotoSize = 0) {
  TTestRow R;
  R.ID = ID;
  R.Name = Name;
  for (std::size_t i = 0; i < MemoSize; ++i) R.Memo.push_back(static_cast<char>('a' + i % 26));
  for (std::size_t i = 0; i < PhotoSize; ++i) R.Photo.push_back(static_cast<char>(i * 7));
  return R;
}

}  // namespace vorlex::testing
