// The table structure rules as a cursor applies them: its names on every
// refusal, its flags in the guards, field lists installed in its records
// only when they pass, origins of its own fields, and the renumbering of a
// rebuilt table written through the cursor.
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/core/cursor_fixture.h"
#include "tests/engine/cursor/structure/structure_fixture.h"

namespace vorlex::testing {
namespace {

// Drives cursors on a real table and checks what they hand to the structure rules and what they
// take back: guard flags, error names, field lists, field origins and field numbers. Refusals are
// caught with ErrorOf, so a test can compare the code and the names and then go on using the same
// cursor. SetUp leaves "Items" created and closed, and the tests open it through the fixture. The
// last test builds its own table, "Rebuilt", and follows it through a repair cursor to a plain
// one.
class StructureWiringTest : public CursorTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first: it opens the Database that MakeItems creates the table in.
    CursorTest::SetUp();
    MakeItems();
  }
};

TEST_F(StructureWiringTest, GuardsReadTheCursorsFlagsAndNameIt) {
  TDataCursor& Shared = OpenItems();
  const auto Refused = ErrorOf([&] { Shared.CheckExclusive(); });
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Refused->ErrorCode, VORLEX_NEEDEXCLACCESS);
  EXPECT_EQ(Refused->ErrorTableName, "Items");
  EXPECT_EQ(Refused->ErrorDatabaseName, Shared.GetProperDataDirectoryName());
  EXPECT_NO_THROW(Shared.CheckNotReadOnly());
  // Renaming is refused while the cursor is open, and the refused call leaves the old name in
  // place.
  const auto Open = ErrorOf([&] { Shared.SetTableName("Other"); });
  ASSERT_TRUE(Open);
  EXPECT_EQ(Open->ErrorCode, VORLEX_TABLEOPEN);
  EXPECT_EQ(Shared.GetTableName(), "Items");

  TDataCursor& Closed = NewCursor();
  // The flags are set on a cursor that is not open, so the guards must answer from the flags
  // themselves and not from an open table.
  Closed.Flags().Exclusive = true;
  Closed.Flags().ReadOnly = true;
  EXPECT_NO_THROW(Closed.CheckExclusive());
  EXPECT_NO_THROW(Closed.CheckNotOpen());
  EXPECT_EQ(ErrorOf([&] { Closed.CheckNotReadOnly(); })->ErrorCode, VORLEX_OSEACCES);
  EXPECT_NO_THROW(Closed.CheckTransaction());
}

TEST_F(StructureWiringTest, FieldMappingReplacesTheListOnlyWhenItPasses) {
  TDataCursor& Cursor = OpenItems();
  const std::uint16_t RecordSize = Cursor.GetRecordSize();
  TStructure S;
  S.Fields = {MakeField(1, "Name", VORLEX_TYPE_ZSTRING, 10),
              MakeField(2, "Total", VORLEX_TYPE_FLOAT)};
  // The first field starts right behind the 25-byte record header. The calculated field gets no
  // offset here, because the cursor places it.
  S.Fields[0].Offset = 25;
  S.Fields[1].Calculated = 1;

  TStructure Clash = S;
  // Differs from "Name" in case alone, so the refusal shows that field names are compared without
  // regard to case.
  Clash.Fields[1].Name = "name";
  const TFieldList Bad = Clash.FieldList();
  const auto Refused =
      ErrorOf([&] { Cursor.SetFieldMapping(static_cast<std::uint16_t>(Bad.size()), Bad.data()); });
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Refused->ErrorCode, VORLEX_INVALIDFIELDNAME);
  EXPECT_EQ(Refused->ErrorTableName, "Items");
  EXPECT_EQ(Cursor.GetFieldCount(), 18) << "the table's own list stays";
  EXPECT_EQ(Cursor.GetRecordSize(), RecordSize);

  const TFieldList Good = S.FieldList();
  Cursor.SetFieldMapping(static_cast<std::uint16_t>(Good.size()), Good.data());
  EXPECT_EQ(Cursor.GetFieldCount(), 2);
  EXPECT_EQ(Cursor.GetFieldDefinitionByPos(2)->Offset, RecordSize) << "after the record";
  // The calculated float adds 9 bytes to the record: one NULL flag byte and the 8 bytes of the
  // double.
  EXPECT_EQ(Cursor.GetRecordSize(), RecordSize + 9);
  EXPECT_TRUE(Cursor.Records().GetHasCalculatedFields());
  EXPECT_NE(Cursor.GetFieldDefinitionByPos(1), S.FieldPointers[0]) << "a copy";
}

TEST_F(StructureWiringTest, DefaultFieldMappingRecordsTheOriginOfAResultSetsFields) {
  TDataCursor& Cursor = NewCursor();
  // Must be set before OpenCursor, since the fields get their origins, or are left without them,
  // while the cursor opens.
  Cursor.Flags().IsResultSet = true;
  Cursor.OpenCursor();
  EXPECT_EQ(Cursor.GetFieldDefinitionByPos(1)->OriginName, "") << "a result set names none";
  const std::uint16_t RecordSize = Cursor.GetRecordSize();
  Cursor.SetDefaultFieldMapping();
  const TFieldDefinition& Name = *Cursor.GetFieldDefinitionByPos(1);
  EXPECT_EQ(Name.OriginName, "Items.Name");
  EXPECT_EQ(Name.SourceFieldNo, 1);
  // The origin holds at most the first 100 characters of the directory path, so a longer temporary
  // path is compared cut to that length.
  EXPECT_EQ(Name.OriginDatabase, Database->DataDirectoryPath.substr(0, 100));
  EXPECT_EQ(Cursor.GetRecordSize(), RecordSize);
  EXPECT_FALSE(Cursor.Records().GetHasCalculatedFields());
  // A table cursor records the same origin when it opens.
  EXPECT_EQ(OpenItems().GetFieldDefinitionByPos(1)->OriginName, "Items.Name");
}

TEST_F(StructureWiringTest, RebuiltTableIsRenumberedThroughTheCursor) {
  // Created under the numbers of the table it came from: Name is numbered
  // 3, which is the memo's position.
  TStructure S;
  S.Fields = {MakeField(7, "ID", VORLEX_TYPE_INT32), MakeField(3, "Name", VORLEX_TYPE_ZSTRING, 30),
              MakeField(12, "Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO)};
  // Indexes name fields by number, not by position: 7 is ID at position 1, 3 is Name at position
  // 2, and 12 is Notes at position 3. The -1 in the next index ends its field list.
  S.Indexes[0] = MakeIndex("", {7}, true);
  S.Indexes[1] = MakeIndex("ByName", {3, -1});
  S.Indexes[31] = MakeIndex("", {3, 12});
  TDataCursor& Checker = NewCursor("Rebuilt");
  const TFieldList Fields = S.FieldList();
  Checker.VerifyStructureInformation(0, false, "", 1024, 512, 0,
                                     static_cast<std::uint16_t>(Fields.size()), Fields.data(), 1,
                                     S.Slots(1), TCalculatedFields::Refuse);
  // Points at the same definitions the checker was given, so the table is created from exactly
  // what was verified.
  std::vector<const TFieldDefinition*> Stored(Fields.begin(), Fields.end());
  TDataTable* Table = Database->CreateDataTable("Rebuilt", {.IndexPageSize = 1024}, 3,
                                                Stored.data(), 1, S.Indexes.data());
  Database->CloseDataTable(Table);

  TDataCursor& Rebuild = NewCursor("Rebuilt");
  Rebuild.Flags().Exclusive = true;
  Rebuild.Flags().RepairOpen = true;
  Rebuild.OpenCursor();
  TIndexDefinition ByName = *Rebuild.Records().GetIndexDefinition(1);
  // Works on a copy of the definition while the fields still carry their old numbers: 3 finds
  // Name, which is at position 2. After ResetFieldNumbers the number 3 would mean Notes. The -1
  // stays as it is.
  Rebuild.ResetIndexFieldNumbers(ByName);
  EXPECT_EQ(ByName.FieldNumbers[0], 2);
  EXPECT_EQ(ByName.FieldNumbers[1], -1);
  Rebuild.ResetFieldNumbers();
  // The repair cursor holds the table exclusively, so it is closed before a plain cursor opens the
  // table and reads back the stored numbers.
  Rebuild.CloseCursor(false);

  TDataCursor& Cursor = NewCursor("Rebuilt");
  ASSERT_NO_THROW(Cursor.OpenCursor());
  for (std::uint16_t Pos = 1; Pos <= 3; ++Pos)
    EXPECT_EQ(Cursor.GetPhysicalFieldDefinitionByPos(Pos)->FieldNo, Pos);
  EXPECT_EQ(Cursor.Records().GetIndexDefinition(0)->FieldNumbers[0], 1);
  EXPECT_EQ(Cursor.Records().GetIndexDefinition(1)->FieldNumbers[0], 2);
  EXPECT_EQ(Cursor.Records().GetIndexDefinition(31)->FieldNumbers[1], 3);
  // The stored index over Name compared with a new one over the same field.
  TIndexDefinition Same = *Cursor.Records().GetIndexDefinition(1);
  const TFieldDefinition* NewFields[] = {Cursor.GetPhysicalFieldDefinitionByPos(1),
                                         Cursor.GetPhysicalFieldDefinitionByPos(2)};
  EXPECT_FALSE(Cursor.IndexDefinitionHasChanged(Same, Same, 2, NewFields));
  // Field number 5 lies past the two new fields and past the table's three, so the comparison
  // raises an error instead of reporting a change.
  Same.FieldNumbers[0] = 5;
  EXPECT_EQ(ErrorOf([&] {
              Cursor.IndexDefinitionHasChanged(*Cursor.Records().GetIndexDefinition(1), Same, 2,
                                               NewFields);
            })->ErrorCode,
            VORLEX_OUTOFRANGE);
}

}  // namespace
}  // namespace vorlex::testing
