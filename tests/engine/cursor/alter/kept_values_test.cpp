// A rebuilt table keeps every value of every kept column: fields are carried
// over under the numbers they had, whatever was added before them, dropped
// between them or moved, and are numbered by position again afterwards, in
// the fields and in the key fields of every index. An alter that changes
// nothing leaves the table's files byte for byte as they were.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/cursor/alter/alter_fixture.h"

namespace vorlex::testing {
namespace {

// A record's values by field name: absent for NULL, a string's or memo's
// text, else the stored bytes.
using TValues = std::map<std::string, std::string>;

// Records are compared as maps from field name to value, so a field's position and number play no
// part in whether its value was kept. Numbers and key fields are checked separately by
// ExpectRenumbered.
class KeptValuesTest : public AlterTest {
 protected:
  // Items with every field of every record given a value of its own
  // (every third record leaves the optional ones NULL), and memos that
  // differ per record.
  void FillEveryField(int Count) {
    CreateItems();
    TDataCursor& Writer = OpenWriter();
    for (int Row = 1; Row <= Count; ++Row) {
      std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
      Writer.InitRecord(Buffer.data());
      const std::int32_t CountValue = Row * 10;
      Writer.PutField(fCount, Buffer.data(), &CountValue, false, false);
      // Rows 3, 6, 9 and so on get only their count here. A rebuild must carry their NULLs over
      // too, not turn them into empty or zero values.
      if (Row % 3 != 0) PutOptionalFields(Writer, Buffer.data(), Row);
      Writer.AppendRecord(Buffer.data());
      // The memo opened by PutOptionalFields has to stay open until the record is appended. It is
      // released here, before the next row opens its own.
      Writer.FreeAllBlobs(TBlobsToFree::All);
    }
    Writer.CloseCursor(false);
  }

  // Every record of Items in record ID order.
  std::vector<TValues> Values() {
    TDataCursor& Cursor = NewCursor();
    Cursor.OpenCursor();
    std::vector<TValues> Result;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      TValues Record;
      for (std::uint16_t Pos = 1; Pos <= Cursor.GetFieldCount(); ++Pos) {
        const TFieldDefinition& Field = *Cursor.GetFieldDefinitionByPos(Pos);
        std::string Value;
        // A NULL leaves no entry at all, which keeps it distinct from an empty string.
        if (ReadValue(Cursor, Field, Buffer.data(), Value)) Record[Field.Name] = Value;
      }
      Result.push_back(Record);
    }
    Cursor.CloseCursor(false);
    return Result;
  }

  // Field numbers are positions again, and every key field of every index
  // names the field the index was declared over.
  void ExpectRenumbered(const std::map<std::string, std::vector<std::string>>& KeyFields) {
    TDataCursor& Cursor = NewCursor();
    Cursor.OpenCursor();
    for (std::uint16_t Pos = 1; Pos <= Cursor.GetFieldCount(); ++Pos)
      EXPECT_EQ(Cursor.GetFieldDefinitionByPos(Pos)->FieldNo, Pos);
    for (std::uint8_t Slot = 1; Slot < IndexSlotCount; ++Slot) {
      // Slots above the index count are unused, but the full-text index has a fixed slot outside
      // that count. With two ordinary indexes the loop looks at slots 1, 2 and FullTextIndexSlot.
      if (Slot > Cursor.GetIndexCount() && Slot != FullTextIndexSlot) continue;
      const TIndexDefinition& Index = *Cursor.Records().GetIndexDefinition(Slot);
      std::vector<std::string> Names;
      for (const std::int16_t Number : Index.FieldNumbers) {
        // The first 0 ends the key fields. An index without key fields, as "Sys Text" is by
        // default, gives an empty list.
        if (Number == 0) break;
        // A key field's number can serve as a position because the loop above has just checked
        // that the two agree.
        Names.push_back(Cursor.GetFieldDefinitionByPos(static_cast<std::uint16_t>(Number))->Name);
      }
      const auto Expected = KeyFields.find(Index.Name);
      // This must be an ASSERT, since the next line reads through Expected and end() may not be
      // dereferenced.
      ASSERT_NE(Expected, KeyFields.end()) << Index.Name;
      EXPECT_EQ(Names, Expected->second) << Index.Name;
    }
    Cursor.CloseCursor(false);
  }

 private:
  // Every value is derived from Row or carries it, so a value that ended up in the wrong record or
  // field shows in the comparison. Active is the exception, as it only alternates between 1 and 0.
  static void PutOptionalFields(TDataCursor& Writer, std::uint8_t* Buffer, int Row) {
    const std::string Suffix = std::to_string(Row);
    const std::string Lower = "n" + Suffix, Upper = "U" + Suffix, Code = "c" + Suffix;
    Writer.PutField(fName, Buffer, ("name" + Suffix).c_str(), false, false);
    Writer.PutField(fCode, Buffer, Code.c_str(), false, false);
    Writer.PutField(fLower, Buffer, Lower.c_str(), false, false);
    Writer.PutField(fUpper, Buffer, Upper.c_str(), false, false);
    const std::int32_t Born = 40000 + Row, At = Row * 1000;
    Writer.PutField(fBorn, Buffer, &Born, false, false);
    Writer.PutField(fAt, Buffer, &At, false, false);
    // Word runs from 301 upwards and so needs both of its bytes, which a copy of only one would
    // lose.
    const std::uint16_t Active = Row % 2, Word = static_cast<std::uint16_t>(Row + 300);
    Writer.PutField(fActive, Buffer, &Active, false, false);
    Writer.PutField(fWord, Buffer, &Word, false, false);
    const auto Small = static_cast<std::int16_t>(-Row);
    Writer.PutField(fSmall, Buffer, &Small, false, false);
    const double Price = Row + 0.25, Stamp = Row * 86400000.0 + 17;
    Writer.PutField(fPrice, Buffer, &Price, false, false);
    Writer.PutField(fStamp, Buffer, &Stamp, false, false);
    TBCD Amount;
    ASSERT_TRUE(CurrToTBCD(Row * 12345, 2, Amount));
    Writer.PutField(fAmount, Buffer, &Amount, false, false);
    const std::uint8_t Raw[6] = {1, 2, 3, 4, 5, static_cast<std::uint8_t>(Row)};
    Writer.PutField(fRaw, Buffer, Raw, false, false);
    // Seven of the twelve bytes are given and the language sets the other five to zero, so the
    // whole buffer has defined contents.
    const std::uint8_t Var[12] = {3, 0, 0, 0, 'x', 'y', static_cast<std::uint8_t>(Row)};
    Writer.PutField(fVar, Buffer, Var, false, false);
    // The LL constant makes this a 64-bit product. Even row 1 gives a value beyond 32 bits, so a
    // field cut to half its width would be noticed.
    const std::int64_t Big = Row * 1000000000000LL;
    Writer.PutField(fBig, Buffer, &Big, false, false);
    // The length grows with the row: 15 characters of text, the digits, then seven times Row
    // letters. Row 1 has 23 characters and row 2 has 30, so swapped memos differ in size as well
    // as in text.
    const std::string Notes = "memo of record " + Suffix + std::string(Row * 7, 'm');
    Writer.OpenBlob(fNotes, Buffer, {.Mode = TBlobOpenMode::ReadWrite});
    Writer.PutBlob(fNotes, Buffer, 0, Notes.data(), static_cast<std::int32_t>(Notes.size()),
                   TBlobFieldList::Logical);
  }

  // False for NULL.
  static bool ReadValue(TDataCursor& Cursor, const TFieldDefinition& Field, std::uint8_t* Buffer,
                        std::string& Value) {
    bool IsNull = false;
    // Passing no destination asks for the NULL flag alone, which works for memos as well and comes
    // before any blob is opened.
    Cursor.GetField(Field.FieldNo, Buffer, nullptr, IsNull);
    if (IsNull) return false;
    if (Field.DataType == VORLEX_TYPE_BLOB) {
      Cursor.OpenBlob(Field.FieldNo, Buffer, {});
      const std::int32_t Size = Cursor.GetBlobSize(Field.FieldNo, Buffer, TBlobFieldList::Logical);
      Value.resize(static_cast<std::size_t>(Size));
      Cursor.GetBlob(Field.FieldNo, Buffer, 0, Value.data(), Size, TBlobFieldList::Logical);
      // Freed at once, so that no memo is still open when the caller moves on to the next record.
      Cursor.FreeAllBlobs(TBlobsToFree::All);
      return true;
    }
    // The extra zero byte ends a string that fills its field completely.
    std::vector<char> Bytes(Field.PhysicalSize + 1u, 0);
    Cursor.GetField(Field.FieldNo, Buffer, Bytes.data(), IsNull);
    // A string is taken up to its zero byte, so widening its field does not change the value
    // compared. Other types are taken at full size, because zero bytes can be part of them.
    if (Field.DataType == VORLEX_TYPE_ZSTRING)
      Value = Bytes.data();
    else
      Value.assign(Bytes.data(), Field.PhysicalSize);
    return true;
  }
};

// The fields of Items as a structure edits them.
using TFields = std::vector<TFieldDefinition>;

// The pointer leads into Fields itself, so it can be used to edit the field but is invalid once
// the vector grows or shrinks. It is null for an unknown name, which the helpers below do not
// expect.
TFieldDefinition* Named(TFields& Fields, const std::string& Name) {
  const auto Found = std::find_if(Fields.begin(), Fields.end(),
                                  [&](const TFieldDefinition& F) { return F.Name == Name; });
  return Found == Fields.end() ? nullptr : &*Found;
}

// Position counts from 1 and is where the field stands afterwards. The field is copied first
// because erasing destroys it, and the insertion then counts among the remaining ones. With 18
// fields, position 18 inserts at index 17 of the 17 left, which is the end.
void MoveTo(TFields& Fields, const std::string& Name, std::size_t Position) {
  const TFieldDefinition Moved = *Named(Fields, Name);
  Fields.erase(Fields.begin() + (Named(Fields, Name) - Fields.data()));
  Fields.insert(Fields.begin() + static_cast<std::ptrdiff_t>(Position - 1), Moved);
}

// Subtracting data() turns the pointer from Named into an index. Name must be present, as a null
// pointer gives no valid index.
void Drop(TFields& Fields, const std::string& Name) {
  Fields.erase(Fields.begin() + (Named(Fields, Name) - Fields.data()));
}

// The default is given as text and converted by the alter. The test below expects the integer 5 in
// every added field, so the two must change together.
TFieldDefinition NewInteger(std::uint16_t FieldNo, const std::string& Name) {
  TFieldDefinition Field;
  Field.FieldNo = FieldNo;
  Field.Name = Name;
  Field.DataType = VORLEX_TYPE_INT32;
  Field.DefaultValue = "5";
  return Field;
}

TEST_F(KeptValuesTest, KeptColumnsKeepTheirValuesWhateverIsAddedDroppedOrMoved) {
  struct TCase {
    const char* What;
    std::function<void(TItemsStructure&)> Edit;
    std::map<std::string, std::string> Renamed;  // new name -> old name
    std::vector<std::string> Added, Dropped;
    std::map<std::string, std::vector<std::string>> KeyFields;  // by index name
  };
  const std::map<std::string, std::vector<std::string>> Unchanged{
      {"ByCount", {"Count"}}, {"ByName", {"Name"}}, {"Sys Text", {}}};
  const TCase Cases[] = {
      {"a field added first",
       [](TItemsStructure& S) { S.Fields.insert(S.Fields.begin(), NewInteger(100, "Extra")); },
       {},
       {"Extra"},
       {},
       Unchanged},
      {"a field added between, under the next free number",
       [](TItemsStructure& S) {
         // Extra becomes the seventh field and pushes the old seventh to eighth. Taking values
         // over by position instead of by number would shift every field from here on.
         S.Fields.insert(S.Fields.begin() + 6, NewInteger(fBig + 1, "Extra"));
       },
       {},
       {"Extra"},
       {},
       Unchanged},
      {"a field added under a number no lookup can find",
       [](TItemsStructure& S) {
         // With Raw dropped as well, the table has as many fields as before, so the field count
         // alone does not reveal the change.
         S.Fields.insert(S.Fields.begin() + 3, NewInteger(RecordIDFieldNo, "Extra"));
         Drop(S.Fields, "Raw");
       },
       {},
       {"Extra"},
       {"Raw"},
       Unchanged},
      {"renamed, widened and moved",
       [](TItemsStructure& S) {
         // Only the name changes. The field keeps the number fName, which leads the alter to its
         // old values, but the following lines must look it up as "Title".
         Named(S.Fields, "Name")->Name = "Title";
         Named(S.Fields, "Title")->Size = 30;
         MoveTo(S.Fields, "Title", S.Fields.size());
         MoveTo(S.Fields, "Count", 1);
         MoveTo(S.Fields, "Notes", 3);
       },
       {{"Title", "Name"}},
       {},
       {},
       {{"ByCount", {"Count"}}, {"ByName", {"Title"}}, {"Sys Text", {}}}},
      {"dropped before and between the indexed ones",
       [](TItemsStructure& S) {
         Drop(S.Fields, "Code");
         Drop(S.Fields, "Born");
         Drop(S.Fields, "Raw");
       },
       {},
       {},
       {"Code", "Born", "Raw"},
       Unchanged},
      {"all at once, with keys over moved and new fields",
       [](TItemsStructure& S) {
         Drop(S.Fields, "Code");
         Named(S.Fields, "Name")->Name = "Title";
         Named(S.Fields, "Title")->Size = 40;
         // The edits run in order, so 12 is Title's position only until Extra is inserted ahead of
         // it.
         MoveTo(S.Fields, "Title", 12);
         MoveTo(S.Fields, "Big", 1);
         S.Fields.insert(S.Fields.begin() + 2, NewInteger(500, "Extra"));
         S.IndexCount = 3;
         TIndexDefinition& ByExtra = S.Indexes[3];
         ByExtra.Name = "ByExtraBig";
         // Key fields are given by the numbers in the structure, not by position. Extra ends up
         // third and Big first, so the keys 500 and fBig must be stored as 3 and 1.
         ByExtra.FieldNumbers[0] = 500;
         ByExtra.FieldNumbers[1] = fBig;
         // The full-text slot is set directly and is not part of IndexCount. fName still means the
         // field now called Title.
         S.Indexes[FullTextIndexSlot].FieldNumbers[0] = fNotes;
         S.Indexes[FullTextIndexSlot].FieldNumbers[1] = fName;
       },
       {{"Title", "Name"}},
       {"Extra"},
       {"Code"},
       {{"ByCount", {"Count"}},
        {"ByName", {"Title"}},
        {"ByExtraBig", {"Extra", "Big"}},
        {"Sys Text", {"Notes", "Title"}}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Cursors.clear();
    if (Database->DataTableExists("Items", false, false)) Database->DeleteDataTable("Items");
    FillEveryField(30);
    const std::vector<TValues> Before = Values();
    TItemsStructure Structure;
    Case.Edit(Structure);
    // One answer is enough because it also stops the asking. It is set again each round, and cases
    // that drop nothing may leave it unused.
    Answers = {{true, true}};  // dropped columns: accept every loss
    Alter(Structure);

    std::vector<TValues> Expected = Before;
    for (TValues& Record : Expected) {
      for (const std::string& Name : Case.Dropped) Record.erase(Name);
      for (const auto& [New, Old] : Case.Renamed) {
        // The test for presence keeps a NULL absent under the new name too. Reading Record[Old]
        // without it would create an empty entry that the rebuilt table does not have.
        if (Record.contains(Old)) Record[New] = Record[Old];
        Record.erase(Old);
      }
      for (const std::string& Name : Case.Added) {
        const std::int32_t Default = 5;
        // ReadValue returns an integer as its stored bytes, so the default is expected in that
        // form. Records whose optional fields are NULL get it too.
        Record[Name].assign(reinterpret_cast<const char*>(&Default), sizeof Default);
      }
    }
    const std::vector<TValues> After = Values();
    // The loop below indexes Expected by the size of After, so differing sizes must end the test
    // here.
    ASSERT_EQ(After.size(), Expected.size());
    for (std::size_t i = 0; i < After.size(); ++i)
      EXPECT_EQ(After[i], Expected[i]) << "record " << i;
    ExpectRenumbered(Case.KeyFields);
    EXPECT_TRUE(Sound()) << "keys and full-text words name the right fields";
  }
}

// Whole files are compared, headers included, so rewriting even a single setting differently would
// fail. The rows include NULLs and memos, which a needless rebuild would have to write again.
TEST_F(KeptValuesTest, AnAlterThatChangesNothingLeavesTheFilesAsTheyWere) {
  FillEveryField(20);
  const auto Files = TableFiles();
  TItemsStructure Structure;
  Alter(Structure);
  EXPECT_EQ(TableFiles(), Files);
  EXPECT_TRUE(Questions.empty());
  EXPECT_EQ(FilesWith(".dat"), std::vector<std::string>{"Items"});
}

}  // namespace
}  // namespace vorlex::testing
