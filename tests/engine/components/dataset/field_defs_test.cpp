// Field and index definitions of the table component: size checks, the
// decoding of engine definitions, the type table towards the engine, the
// setters' side effects and the search for an index over fields.

#include "engine/components/dataset/vorlex_field_defs.h"
#include "engine/storage/datafile/field_definition.h"
#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {
namespace {

// A dataset without a store, owning the definition collections.
class TBareDataSet : public TVORLEXDataSet {
 public:
  TBareDataSet() : TVORLEXDataSet(nullptr) {}
  // This and the three overrides after it are empty because no test in this file moves rows; the
  // dataset is there for the collections to belong to.
  void ImportTable(const std::string&, char, bool, const TStrings*, const std::string&,
                   const std::string&, char) override {}
  void ExportTable(const std::string&, char, bool, const TStrings*, const std::string&,
                   const std::string&, char) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};

TEST(FieldDefsTest, SizesAreCheckedPerType) {
  // The cases sit on both sides of each limit: a string takes 1 to 512, so 0 and 513 fail, and a
  // BCD field takes 0 to 32, so 33 fails. A memo has no size of its own and refuses 1. The last
  // case adds 128 to ftString and must still pass with size 20.
  struct TCase {
    TFieldType Type;
    std::uint16_t Size;
    bool Valid;
  } Cases[] = {{ftString, 1, true},
               {ftString, 512, true},
               {ftString, 513, false},
               {ftString, 0, false},
               {ftGuid, 38, true},
               {ftVarBytes, 512, true},
               {ftBytes, 0, false},
               {ftBCD, 0, true},
               {ftBCD, 32, true},
               {ftBCD, 33, false},
               {ftMemo, 1, false},
               {ftInteger, 0, true},
               {static_cast<TFieldType>(ftString + 128), 20, true}};
  for (const TCase& Case : Cases) {
    // DatabaseErrorOf gives the message of the error raised, or empty text when there was none, so
    // one comparison covers valid and invalid cases.
    const std::string Error = DatabaseErrorOf([&] { CheckFieldSize(Case.Type, Case.Size); });
    EXPECT_EQ(Error, Case.Valid ? "" : "Invalid field size") << int(Case.Type) << "/" << Case.Size;
  }
}

TEST(FieldDefsTest, EngineDefinitionsDecodeToLibraryTypes) {
  // Each row gives the engine's type, subtype, size and decimals, then the library type and size
  // expected. The subtype refines the type: type 1 is a string with subtype 0, a fixed-length one
  // with 31 and a GUID with 50. Subtypes 22 and 33 of type 3 both become a memo. For a BCD field
  // the library size comes from the decimals, so {8, 0, 0, 2} gives 2. Types without a counterpart
  // decode to ftUnknown and raise nothing.
  struct TCase {
    std::uint8_t Type, SubType;
    std::uint16_t Size;
    std::uint8_t Decimals;
    TFieldType Expected;
    int ExpectedSize;
  } Cases[] = {
      {1, 0, 40, 0, ftString, 40}, {1, 31, 8, 0, ftFixedChar, 8},  {9, 32, 6, 0, ftWideString, 6},
      {1, 50, 38, 0, ftGuid, 38},  {15, 0, 16, 0, ftVarBytes, 16}, {2, 0, 0, 0, ftDate, 0},
      {3, 0, 0, 0, ftBlob, 0},     {3, 22, 0, 0, ftMemo, 0},       {3, 33, 0, 0, ftMemo, 0},
      {3, 26, 0, 0, ftGraphic, 0}, {4, 0, 0, 0, ftBoolean, 0},     {5, 0, 0, 0, ftSmallint, 0},
      {6, 29, 0, 0, ftAutoInc, 0}, {7, 21, 0, 0, ftCurrency, 0},   {8, 0, 0, 2, ftBCD, 2},
      {10, 0, 0, 0, ftTime, 0},    {11, 0, 0, 0, ftDateTime, 0},   {12, 0, 0, 0, ftWord, 0},
      {13, 0, 0, 0, ftInteger, 0}, {19, 0, 0, 0, ftLargeint, 0},   {21, 0, 0, 0, ftArray, 0},
      {14, 0, 0, 0, ftUnknown, 0}, {24, 0, 0, 0, ftUnknown, 0}};
  for (const TCase& Case : Cases) {
    TFieldDefinition Definition;
    // The values that do not depend on the type are the same for all cases, to show that they come
    // through whichever type is decoded.
    Definition.FieldNo = 7;
    Definition.Name = "f";
    Definition.DataType = Case.Type;
    Definition.SubType = Case.SubType;
    Definition.Size = Case.Size;
    Definition.Decimals = Case.Decimals;
    Definition.Required = 1;
    Definition.CharCase = 2;
    Definition.DefaultValue = "d";
    Definition.Compression = 5;
    const TDecodedFieldDef Out = DecodeFieldDefinition(Definition);
    EXPECT_EQ(Out.DataType, Case.Expected) << int(Case.Type) << "/" << int(Case.SubType);
    EXPECT_EQ(Out.Size, Case.ExpectedSize) << int(Case.Type);
    EXPECT_EQ(Out.FieldNo, 7);
    EXPECT_TRUE(Out.Required);
    EXPECT_EQ(Out.CharCase, fcUpperCase);
    EXPECT_EQ(Out.DefaultValue, "d");
    EXPECT_EQ(Out.Compression, 5);
  }
}

TEST(FieldDefsTest, TypesTheEngineCannotStoreAreRefusedWhereverATypeIsWritten) {
  EXPECT_EQ(EngineFieldType(ftMemo).DataType, 3);
  EXPECT_EQ(EngineFieldType(ftMemo).SubType, 22);
  EXPECT_EQ(EngineFieldType(ftAutoInc).SubType, 29);
  EXPECT_EQ(EngineFieldType(ftGuid).SubType, 50);
  // A large integer is written as type 18, while the table above decodes 19 to ftLargeint as well.
  // The round trip below covers 18, so the decoder must accept both.
  EXPECT_EQ(EngineFieldType(ftLargeint).DataType, 18);
  // These types have no form in the engine's storage. The error names the type, so the caller can
  // tell which field of a definition is at fault.
  for (TFieldType Type : {ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet, ftVariant,
                          ftInterface, ftIDispatch})
    EXPECT_EQ(DatabaseErrorOf([&] { EngineFieldType(Type); }),
              "Field type " + FieldTypeName(Type) + " is not supported by the engine")
        << int(Type);
  // Every type the engine stores decodes back to itself.
  for (TFieldType Type :
       {ftString,   ftFixedChar, ftWideString, ftGuid,     ftSmallint, ftInteger, ftAutoInc,
        ftWord,     ftBoolean,   ftFloat,      ftCurrency, ftBCD,      ftDate,    ftTime,
        ftDateTime, ftBytes,     ftVarBytes,   ftLargeint, ftBlob,     ftMemo,    ftGraphic}) {
    // Only the type and subtype are filled in, as those two alone must be enough to tell the
    // library type. That is why ftMemo and ftBlob, which share a type, need different subtypes.
    TFieldDefinition Definition;
    Definition.DataType = EngineFieldType(Type).DataType;
    Definition.SubType = EngineFieldType(Type).SubType;
    EXPECT_EQ(DecodeFieldDefinition(Definition).DataType, Type) << int(Type);
  }
}

TEST(FieldDefsTest, SettersKeepSizesAndOptionsInStep) {
  TBareDataSet DataSet;
  TVORLEXFieldDefs Fields(&DataSet);
  TVORLEXFieldDef* Def = Fields.Add("Name", ftString, 100);
  // Setting the type resets the size to the type's default even when the type stays the same: 100
  // becomes 20. Code that sets both must set the type first.
  Def->SetDataType(ftString);
  EXPECT_EQ(Def->Size(), 20);
  // The setter stores the size and then checks it, so 600 stays in the definition after the error.
  // A caller that catches the error must set a valid size again, as this test does further down.
  EXPECT_EQ(DatabaseErrorOf([&] { Def->SetSize(600); }), "Invalid field size");
  EXPECT_EQ(Def->Size(), 600);
  // Add takes a string of size 0 without an error, whereas the constructor with the full argument
  // list below refuses the same size.
  TVORLEXFieldDef* Empty = Fields.Add("Empty", ftString, 0);
  EXPECT_EQ(Empty->Size(), 0);
  EXPECT_EQ(DatabaseErrorOf([&] {
              TVORLEXFieldDef Refused(&Fields, "Refused", ftString, 0, false, "", "", "", "",
                                      fcNoChange, 0, 0);
            }),
            "Invalid field size");
  // The refused definition was built on this collection but is not left in it: only "Name" and
  // "Empty" count.
  EXPECT_EQ(Fields.Count(), 2);
  EXPECT_EQ(DatabaseErrorOf([&] { Fields.Add("", ftInteger); }), "Field name missing");
  EXPECT_EQ(DatabaseErrorOf([&] { Fields.Find("nope"); }), "Field 'nope' not found");
  // The flag and the attribute set are two views of one setting, so changing one must show in the
  // other.
  Def->SetRequired(true);
  EXPECT_TRUE(Def->Attributes().Contains(faRequired));

  // Into the library's definitions and back.
  Def->SetSize(30);
  // The library's definition has no description to carry. Assigning from it must therefore leave
  // the target's own text alone, which "kept" shows below.
  Def->SetDescription("the name");
  TFieldDef* Library = DataSet.FieldDefs().AddFieldDef();
  Library->Assign(Def);
  EXPECT_EQ(Library->Name(), "Name");
  EXPECT_EQ(Library->Size(), 30);
  EXPECT_TRUE(Library->Required());
  TVORLEXFieldDef* Copy = Fields.AddFieldDef();
  Copy->SetDescription("kept");
  Copy->Assign(Library);
  EXPECT_EQ(Copy->Size(), 30);
  EXPECT_EQ(Copy->Description(), "kept");
  // The field made from a definition takes over its name, size and required flag.
  TField* Field = Def->CreateField(&DataSet);
  EXPECT_EQ(Field->FieldName(), "Name");
  EXPECT_EQ(Field->Size(), 30);
  EXPECT_TRUE(Field->Required());

  TVORLEXIndexDefs Indexes(&DataSet);
  // Naming descending fields turns on ixDescending although the options passed are empty.
  TVORLEXIndexDef* Index = Indexes.Add("ByName", "Name", {}, "Name");
  EXPECT_TRUE(Index->Options().Contains(ixDescending));
  // Replacing the options drops ixDescending but does not clear the list of descending fields.
  Index->SetOptions(TIndexOptions{ixUnique});
  EXPECT_EQ(Index->DescFields(), "Name");
  // Index names are compared without regard to case, so BYNAME collides with ByName even though
  // the fields differ.
  EXPECT_EQ(DatabaseErrorOf([&] { Indexes.Add("BYNAME", "City", {}); }),
            "Duplicate index name 'BYNAME'");
  TVORLEXIndexDef* Primary = Indexes.Add("", "ID", TIndexOptions{ixPrimary});
  EXPECT_EQ(Primary->DisplayName(), "<Primary>");
}

TEST(FieldDefsTest, InsertPutsTheDefinitionAtItsPlaceOrNowhere) {
  TBareDataSet DataSet;
  TVORLEXFieldDefs Fields(&DataSet);
  Fields.Add("A", ftInteger);
  Fields.Add("C", ftInteger);
  // Position 1 lies between A and C. This form takes no field number, so the definition keeps 0.
  TVORLEXFieldDef* B = Fields.Insert(1, "B", ftString, 30, true, "x");
  // In this form the second argument is the field number, 7, and not part of the position.
  // Inserting at 0 moves the three others up by one.
  TVORLEXFieldDef* First = Fields.Insert(0, 7, "First", ftDate);
  std::vector<std::string> Names;
  for (int I = 0; I < Fields.Count(); ++I) Names.push_back(Fields.Items(I)->Name());
  EXPECT_EQ(Names, (std::vector<std::string>{"First", "A", "B", "C"}));
  EXPECT_EQ(B->FieldNo(), 0);
  EXPECT_EQ(B->Size(), 30);
  EXPECT_TRUE(B->Required());
  EXPECT_EQ(B->DefaultValue(), "x");
  EXPECT_EQ(First->FieldNo(), 7);
  // A refused definition leaves nothing behind.
  EXPECT_EQ(DatabaseErrorOf([&] { Fields.Insert(0, "Wide", ftString, 600); }),
            "Invalid field size");
  EXPECT_EQ(DatabaseErrorOf([&] { Fields.Insert(0, "", ftInteger); }), "Field name missing");
  EXPECT_EQ(Fields.Count(), 4);
}

TEST(FieldDefsTest, AnExactIndexBeatsAPrefixAndPrefixesEndAtAFieldBoundary) {
  TBareDataSet DataSet;
  TVORLEXIndexDefs Indexes(&DataSet);
  // Added before NameOnly on purpose: it also begins with Name, so a search that took the first
  // fitting index would return it for "Name" and miss the exact one.
  TVORLEXIndexDef* NameCity = Indexes.Add("NameCity", "Name;City", {});
  TVORLEXIndexDef* NameOnly = Indexes.Add("NameOnly", "name", {});
  Indexes.Add("NameX", "NameX", {});
  Indexes.Add("Desc", "Zip", TIndexOptions{ixDescending});
  TVORLEXIndexDef* NoCase = Indexes.Add("NoCase", "City;Zip", TIndexOptions{ixCaseInsensitive});
  EXPECT_EQ(Indexes.GetIndexForFields("Name", false), NameOnly);
  // Field names match without regard to case.
  EXPECT_EQ(Indexes.GetIndexForFields("NAME;city", false), NameCity);
  // With true both name indexes are turned down, as neither has ixCaseInsensitive. With false,
  // below, a case-insensitive index is still accepted.
  EXPECT_EQ(Indexes.GetIndexForFields("Name", true), nullptr);
  // City is the first field of "City;Zip", so that index serves as a prefix match when no exact
  // one exists.
  EXPECT_EQ(Indexes.GetIndexForFields("City", false), NoCase);
  // Zip has an index of its own, but a descending one, and in "City;Zip" it is not the leading
  // field. Neither serves.
  EXPECT_EQ(Indexes.GetIndexForFields("Zip", false), nullptr);
  // "Nam" begins the text of several indexes but ends inside a field name, so it matches none.
  EXPECT_EQ(Indexes.GetIndexForFields("Nam", false), nullptr);
  // The same search, but finding nothing raises an error here where GetIndexForFields returns
  // null.
  EXPECT_EQ(DatabaseErrorOf([&] { Indexes.FindIndexForFields("Zip"); }),
            "No index for fields 'Zip'");
}

}  // namespace
}  // namespace vorlex::testing
