// The three ways an alter goes, each doing no more than the change needs:
// settings rewritten in place, changed indexes rebuilt from the records
// with the data file untouched, or the whole table rebuilt with its fields
// mapped by number, new fields filled with their defaults and values
// converted to their new types.
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/cursor/alter/alter_fixture.h"

namespace vorlex::testing {
namespace {

class AlterPathsTest : public AlterTest {};

// The structure keeps its layout and gives a field a new description and one index a new name, so
// the alter has nothing in the records or keys to rebuild. The contents and files taken beforehand
// show what was left alone.
TEST_F(AlterPathsTest, DescriptionsAndNamesAreRewrittenInPlace) {
  Fill(SampleItems(10, 300));
  const std::vector<TItemRow> Before = Rows();
  const auto Files = TableFiles();
  TItemsStructure Structure;
  // fCount is a field number counted from 1, while Fields is a vector counted from 0. Indexes
  // needs no such shift, because its slots start at 1.
  Structure.Fields[fCount - 1].Description = "how many";
  Structure.Indexes[1].Name = "ByHowMany";
  TAlterTableRequest Request = SameSettings();
  Request.Table.Description = "Stock items";
  Request.Table.UserMajorVersion = 3;
  Alter(Structure, Request);

  EXPECT_EQ(Header().Description, "Stock items");
  EXPECT_EQ(Header().UserMajorVersion, 3);
  EXPECT_EQ(Rows("Items", "ByHowMany"), Rows("Items", "ByHowMany"));
  // The renamed index delivers the rows in key order, so ByID sorts them back before they are
  // compared with Before.
  EXPECT_EQ(ByID(Rows("Items", "ByHowMany")), Before);
  EXPECT_EQ(TableFiles()[2], Files[2]) << "BLOB file untouched";
  // Only the size can be compared here, because the new descriptions change bytes in the file's
  // header and field definitions.
  EXPECT_EQ(Bytes(FileOf("Items", ".dat")).size(), Files[0].size()) << "no record rewritten";
  // SameSettings leaves OldFiles at its default, under which a table rebuild keeps a .dbk file.
  // Finding neither kind of backup therefore shows that no file was replaced.
  EXPECT_TRUE(FilesWith(".dbk").empty());
  EXPECT_TRUE(FilesWith(".ibk").empty());
  EXPECT_EQ(FilesWith(".dat"), std::vector<std::string>{"Items"});
  TDataCursor& Cursor = NewCursor();
  Cursor.OpenCursor();
  EXPECT_EQ(Cursor.GetFieldDefinitionByName("Count")->Description, "how many");
  Cursor.CloseCursor(false);
  EXPECT_TRUE(Sound());
}

TEST_F(AlterPathsTest, AnAddedIndexIsBuiltWithoutRewritingTheDataFile) {
  Fill(SampleItems(40, 200));
  const std::vector<TItemRow> Before = Rows();
  const std::vector<char> Body = DataBody();
  const std::vector<char> Blobs = TableFiles()[2];
  // Deleting comes first because a backup kept by the other round could still be lying there when
  // the check for no .ibk file is made.
  for (const TReplacedFiles Saved : {TReplacedFiles::Delete, TReplacedFiles::KeepAsBackup}) {
    SCOPED_TRACE(Saved == TReplacedFiles::Delete ? "saved index deleted" : "saved index kept");
    // Each round adds one more index over Serial, descending.
    TItemsStructure Structure;
    const bool First = Saved == TReplacedFiles::Delete;
    Structure.IndexCount = First ? 3 : 4;
    // The structure is made afresh in each round, so the second one must declare slot 3 again
    // beside the new slot 4. Leaving it out would ask for the earlier index to be dropped.
    for (std::uint8_t Slot = 3; Slot <= Structure.IndexCount; ++Slot) {
      TIndexDefinition& Index = Structure.Indexes[Slot];
      Index.Name = "BySerial" + std::to_string(Slot);
      // The serials run from 1 to 40 without a repeat, so a unique index costs no record.
      Index.Unique = 1;
      Index.FieldNumbers[0] = fSerial;
      Index.DescendingFields[0] = 1;
    }
    const TIndexDefinition& BySerial = Structure.Indexes[Structure.IndexCount];
    TAlterTableRequest Request = SameSettings();
    Request.OldFiles = Saved;
    Alter(Structure, Request);

    // Body was read before the first round, so the second round also proves that two alters in a
    // row left definitions and records alone.
    EXPECT_EQ(DataBody(), Body);
    EXPECT_EQ(TableFiles()[2], Blobs);
    const std::vector<TItemRow> Descending = Rows("Items", BySerial.Name);
    ASSERT_EQ(Descending.size(), Before.size());
    EXPECT_EQ(Descending.front().Serial, 40);
    EXPECT_EQ(Descending.back().Serial, 1);
    EXPECT_EQ(ByID(Descending), Before);
    EXPECT_EQ(FilesWith(".ibk").empty(), Saved == TReplacedFiles::Delete);
    EXPECT_TRUE(Sound());
  }
  EXPECT_EQ(FilesWith(".dat"), std::vector<std::string>{"Items"});
}

TEST_F(AlterPathsTest, ARebuildMapsFieldsByNumberAndFillsNewOnesWithDefaults) {
  Fill(SampleItems(25, 500));
  const std::vector<TItemRow> Before = Rows();
  const std::int32_t LastID = Header().LastRecordID;
  TItemsStructure Structure;
  // Name moves to the end and widens; a new field with a default comes
  // first; Raw goes.
  TFieldDefinition Name = Structure.Fields[fName - 1];
  Name.Size = 30;
  TFieldDefinition Extra;
  // No field of Items has the number 200, which is what marks this one as new. The fields copied
  // below keep their numbers, and by those the alter finds their old values.
  Extra.FieldNo = 200;
  Extra.Name = "Extra";
  Extra.DataType = VORLEX_TYPE_INT32;
  Extra.DefaultValue = "5";
  std::vector<TFieldDefinition> Fields{Extra};
  for (const TFieldDefinition& Field : Structure.Fields)
    if (Field.FieldNo != fName && Field.FieldNo != fRaw) Fields.push_back(Field);
  Fields.push_back(Name);
  Structure.Fields = Fields;
  Alter(Structure);

  EXPECT_EQ(WithoutHashes(Rows()), WithoutHashes(Before))
      << "IDs kept, values carried over by number";
  // Answers is empty, so each question gets Continue without StopAsking and the next record asks
  // again.
  ASSERT_EQ(Questions.size(), 25u) << "Raw dropped: one question per record";
  EXPECT_EQ(Questions[0], (TQuestion{DataLossFieldDeletion, "Raw"}));
  EXPECT_EQ(Questions[1], (TQuestion{DataLossFieldDeletion, "Raw"}));
  EXPECT_EQ(Header().LastRecordID, LastID);
  TDataCursor& Cursor = NewCursor();
  Cursor.OpenCursor();
  for (std::uint16_t Pos = 1; Pos <= Cursor.GetFieldCount(); ++Pos)
    EXPECT_EQ(Cursor.GetFieldDefinitionByPos(Pos)->FieldNo, Pos) << "numbers reset";
  EXPECT_EQ(Cursor.GetFieldDefinitionByName("Name")->Size, 30);
  EXPECT_FALSE(Cursor.FieldExists("Raw"));
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  int Seen = 0;
  while (Cursor.GetNextRecord(Buffer.data()) == 0) {
    // Both start with the wrong result, so a GetField that wrote nothing would fail the checks.
    std::int32_t Value = 0;
    bool IsNull = true;
    // Extra was declared as number 200 but stands first, so after the renumbering it is read as
    // field 1.
    Cursor.GetField(1, Buffer.data(), &Value, IsNull);
    EXPECT_FALSE(IsNull);
    EXPECT_EQ(Value, 5);
    ++Seen;
  }
  // Without this count, a loop that met no record would pass unnoticed.
  EXPECT_EQ(Seen, 25);
  Cursor.CloseCursor(false);
  EXPECT_EQ(WithoutHashes(ByID(Rows("Items", "ByName"))), WithoutHashes(Before))
      << "index keys follow the moved field";
  EXPECT_TRUE(Sound());
  EXPECT_FALSE(FilesWith(".dbk").empty()) << "old files kept as backups";
}

TEST_F(AlterPathsTest, TheLastAutoincrementValueIsKeptOrRaised) {
  struct TCase {
    const char* What;
    bool Rebuild;
    std::int32_t Given;
    std::int32_t Expected;
  };
  const TCase Cases[] = {
      {"in place, kept", false, KeepLastAutoIncID, 6},
      {"in place, raised", false, 100, 100},
      {"rebuild, kept", true, KeepLastAutoIncID, 6},
      {"rebuild, raised", true, 100, 100},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // The cursors of the previous round go before its table is deleted and filled again.
    Cursors.clear();
    if (Database->DataTableExists("Items", false, false)) Database->DeleteDataTable("Items");
    Fill(SampleItems(6, 0));
    TItemsStructure Structure;
    // A changed Size alters the record layout, which forces the rebuild. Without it only the
    // settings differ and the alter stays in place.
    if (Case.Rebuild) Structure.Fields[fName - 1].Size = 12;
    TAlterTableRequest Request = SameSettings();
    Request.Table.LastAutoIncID = Case.Given;
    Alter(Structure, Request);
    EXPECT_EQ(Header().LastAutoIncID, Case.Expected);
    TDataCursor& Writer = OpenWriter();
    // The count 1000 sorts behind those of the six sample records, so the last row by ByCount is
    // this one. Its serial is 7 when the value 6 was kept and 101 when it was raised to 100.
    Append(Writer, {1000, "new", ""});
    Writer.CloseCursor(false);
    EXPECT_EQ(Rows("Items", "ByCount").back().Serial, Case.Expected + 1);
  }
}

}  // namespace
}  // namespace vorlex::testing
