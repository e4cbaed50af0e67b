// Creating a table from the component's definitions: what a fresh
// component reads back, the data file the cursor would have written for
// the same structure, and the definitions the engine refuses.
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "platform/data/field_classes.h"
#include "tests/engine/components/table/table_files.h"
#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

// Creates tables from a component's field and index definitions and checks what reaches the disk.
// The helpers flatten definitions into bar-separated strings, so a whole structure is compared in
// one expectation. A test usually fills the definitions, calls CreateTable and then reads them
// back with Update through a second component of the same name, so that nothing is answered from
// the creator's memory. Other tests compare data file heads byte by byte, or check that a refused
// definition leaves no table behind.
std::string OptionsText(TIndexOptions Options) {
  std::string Text;
  // The order of this array fixes the order of the letters: a primary unique index reads "PU"
  // however its options were set.
  const std::pair<TIndexOption, const char*> Names[] = {
      {ixPrimary, "P"}, {ixUnique, "U"}, {ixDescending, "D"}, {ixCaseInsensitive, "C"}};
  for (const auto& [Option, Name] : Names)
    if (Options.Contains(Option)) Text += Name;
  return Text;
}

// Every index definition as "name|fields|options|descending fields|compression".
std::vector<std::string> IndexTexts(TVORLEXIndexDefs& Defs) {
  std::vector<std::string> Texts;
  for (int I = 0; I < Defs.Count(); ++I) {
    const TVORLEXIndexDef* Def = Defs.Items(I);
    // Empty parts keep their bars. "|id|PU||0" is an index without a name on id, primary and
    // unique, with no descending fields and compression 0.
    Texts.push_back(Def->Name() + "|" + Def->Fields() + "|" + OptionsText(Def->Options()) + "|" +
                    Def->DescFields() + "|" + std::to_string(Def->Compression()));
  }
  return Texts;
}

// Every field definition as
// "no|name|type|size|required|default|min|max|description|case|compression".
std::vector<std::string> FieldTexts(TVORLEXFieldDefs& Defs) {
  std::vector<std::string> Texts;
  for (int I = 0; I < Defs.Count(); ++I) {
    const TVORLEXFieldDef* Def = Defs.Items(I);
    // For example "2|name|String|30||'x'||||2|0" is field 2, not required, with default 'x', no
    // minimum, maximum or description, case 2 and compression 0.
    Texts.push_back(std::to_string(Def->FieldNo()) + "|" + Def->Name() + "|" +
                    FieldTypeName(Def->DataType()) + "|" + std::to_string(Def->Size()) + "|" +
                    (Def->Required() ? "R" : "") + "|" + Def->DefaultValue() + "|" +
                    Def->MinValue() + "|" + Def->MaxValue() + "|" + Def->Description() + "|" +
                    std::to_string(Def->CharCase()) + "|" + std::to_string(Def->Compression()));
  }
  return Texts;
}

// The fields of the reference table, as the component defines them.
void AddReferenceFields(TVORLEXTable& Table) {
  TVORLEXFieldDefs& Fields = Table.FieldDefs();
  Fields.Add("id", ftInteger, 0, true);
  // The default is text that carries its own quotes, and it is expected back with them.
  Fields.Add("name", ftString, 30, false, "'x'", {}, {}, {}, fcUpperCase);
  Fields.Add("amount", ftBCD, 2);
  Fields.Add("born", ftDate);
  Fields.Add("notes", ftMemo);
  // No size is given here; the size 38 in the expected text is filled in on the way.
  Fields.Add("code", ftGuid);
}

using TableDefinitions = TableTest;

TEST_F(TableDefinitions, CreatedTableReadsBackItsDefinitionsInAFreshComponent) {
  struct TCase {
    const char* Label;
    std::vector<TDecodedIndexDef> Indexes;
    std::vector<std::string> Expected;
  };
  const TIndexOptions Primary{ixPrimary};
  // The primary index always comes back first, unnamed and unique, even when it was added second;
  // without one, an index on RecordID takes its place. Descending works in both directions:
  // "Mixed" gains the D option from its descending field id, and "Down" gains the descending field
  // born from its D option.
  const std::vector<TCase> Cases = {
      {"second index primary",
       {{"ByName", "name", {ixCaseInsensitive}, "", icNone}, {"Key", "id", Primary, "", icNone}},
       {"|id|PU||0", "ByName|name|C||0"}},
      {"no primary",
       {{"ByName", "name", {}, "", icDuplicateByte}},
       {"|RecordID|PU||0", "ByName|name|||1"}},
      {"descending fields",
       {{"Mixed", "name;id", {}, "id", icFull}, {"Down", "born", {ixDescending}, "", icNone}},
       {"|RecordID|PU||0", "Mixed|name;id|D|id|3", "Down|born|D|born|0"}},
      {"RecordID in an index",
       {{"ByNameRec", "name;RecordID", {ixUnique}, "", icTrailingByte}},
       {"|RecordID|PU||0", "ByNameRec|name;RecordID|U||2"}},
  };
  int Made = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    // Each case gets a table of its own, made1 to made4, so no case meets the files of another.
    const std::string Name = "made" + std::to_string(++Made);
    auto Table = MakeTable(Name);
    AddReferenceFields(*Table);
    for (const TDecodedIndexDef& Index : Case.Indexes)
      Table->IndexDefs().Add(Index.Name, Index.Fields, Index.Options, Index.DescFields,
                             Index.Compression);
    Table->CreateTable();
    const std::vector<std::string> Written = FieldTexts(Table->FieldDefs());

    auto Fresh = MakeTable(Name);
    Fresh->FieldDefs().Update();
    // The expected fields are the same for each case, because indexes do not change them. RecordID
    // is not listed, not even when an index uses it.
    EXPECT_EQ(FieldTexts(Fresh->FieldDefs()),
              (std::vector<std::string>{"1|id|Integer|0|R|||||0|0", "2|name|String|30||'x'||||2|0",
                                        "3|amount|BCD|2||||||0|0", "4|born|Date|0||||||0|0",
                                        "5|notes|Memo|0||||||0|0", "6|code|Guid|38||||||0|0"}));
    // Only the counts are compared with the creator's list, since the content read back is already
    // checked in full above.
    EXPECT_EQ(FieldTexts(Fresh->FieldDefs()).size(), Written.size());
    Fresh->IndexDefs().Update();
    EXPECT_EQ(IndexTexts(Fresh->IndexDefs()), Case.Expected);
    // Reading the definitions is no change of them.
    EXPECT_FALSE(Fresh->StoreDefs());
    Fresh->Open();
    EXPECT_EQ(Fresh->FieldCount(), 6);
  }
}

TEST_F(TableDefinitions, DataFileHeadEqualsTheOneTheCursorWritesForTheSameStructure) {
  // The reference table is made directly on the database handle, so the database is opened before
  // the handle is taken.
  Database->Open();
  CreateReferenceTable(Database->GetHandle());
  auto Table = MakeTable("componentmade");
  AddReferenceFields(*Table);
  Table->IndexDefs().Add("Key", "id", {ixPrimary});
  Table->IndexDefs().Add("ByName", "name", {ixCaseInsensitive, ixDescending});
  Table->CreateTable();
  const std::vector<std::uint8_t> Mine = DataFileHead(FilePath("componentmade.dat"));
  // Two empty heads would compare equal, so the content is checked before the comparison.
  ASSERT_FALSE(Mine.empty());
  EXPECT_EQ(Mine, DataFileHead(FilePath("cursormade.dat")));
}

TEST_F(TableDefinitions, AnIndexListOf130NamesKeepsTheFirst128) {
  auto Table = MakeTable("wide");
  std::string List;
  for (int I = 1; I <= 130; ++I) {
    const std::string Name = "f" + std::to_string(I);
    Table->FieldDefs().Add(Name, ftSmallint);
    // The semicolon goes in front of each name but the first: "f1;f2;f3".
    List += (I > 1 ? ";" : "") + Name;
  }
  Table->IndexDefs().Add("All", List, {});
  Table->CreateTable({.IndexPageSize = 16384});
  auto Fresh = MakeTable("wide");
  Fresh->IndexDefs().Update();
  // The implied primary index on RecordID stands at 0 and "All" at 1. The assertion stops the test
  // before Items(1) is read from a shorter list.
  ASSERT_EQ(Fresh->IndexDefs().Count(), 2);
  std::string Kept;
  // Rebuilds the list from f1 to f128; f129 and f130 are dropped without CreateTable raising an
  // error.
  for (int I = 1; I <= 128; ++I) Kept += (I > 1 ? ";" : "") + std::string("f") + std::to_string(I);
  EXPECT_EQ(Fresh->IndexDefs().Items(1)->Fields(), Kept);
}

TEST_F(TableDefinitions, DefinitionsTheEngineCannotTakeAreRefused) {
  // Types without a stored form go through the one type table and are
  // refused by the engine's structure check.
  for (const TFieldType Type : {ftCursor, ftADT, ftArray, ftReference, ftDataSet}) {
    SCOPED_TRACE(FieldTypeName(Type));
    auto Table = MakeTable("refused");
    // One valid field comes first, so the odd type is the only thing wrong with the structure.
    Table->FieldDefs().Add("id", ftInteger);
    Table->FieldDefs().Add("odd", Type);
    EXPECT_EQ(ErrorCodeOf([&] { Table->CreateTable(); }), VORLEX_INVALIDFLDTYPE);
    // A refused creation must leave nothing behind, which also lets the next pass use the same
    // name.
    EXPECT_FALSE(Table->GetExists());
  }
  auto TwoPrimaries = MakeTable("refused");
  AddReferenceFields(*TwoPrimaries);
  TwoPrimaries->IndexDefs().Add("A", "name", {});
  TwoPrimaries->IndexDefs().Add("B", "id", {ixPrimary});
  // B is already primary, so this second one is what the creation is refused for.
  TwoPrimaries->IndexDefs().Add("C", "born", {ixPrimary});
  EXPECT_EQ(DatabaseErrorOf([&] { TwoPrimaries->CreateTable(); }), SOnePrimaryIndex);
  auto UnknownField = MakeTable("refused");
  AddReferenceFields(*UnknownField);
  // The first name is a real field; the error must single out the missing one.
  UnknownField->IndexDefs().Add("A", "name;nosuch", {});
  EXPECT_EQ(DatabaseErrorOf([&] { UnknownField->CreateTable(); }), "Field 'nosuch' not found");
  EXPECT_FALSE(UnknownField->GetExists());
  // Nothing is left holding the database.
  EXPECT_EQ(UnknownField->DBFlags(), 0);
}

TEST_F(TableDefinitions, EmptyDefinitionsComeFromThePersistentFieldsOrTheLibrarysDefinitions) {
  auto FromFields = MakeTable("fromfields");
  // The component is passed as the owner of the field, so the test does not delete it.
  auto* Number = new TIntegerField(FromFields.get());
  Number->SetFieldName("n");
  Number->SetDataSet(FromFields.get());
  auto* Text = new TStringField(FromFields.get());
  Text->SetFieldName("t");
  Text->SetSize(12);
  Text->SetDataSet(FromFields.get());
  FromFields->CreateTable();
  auto FromLibrary = MakeTable("fromlibrary");
  // The qualified call reaches the base class's definitions, not the component's own, which stay
  // empty here. CreateTable has to fall back on them.
  FromLibrary->TDataSet::FieldDefs().Add("when", ftDateTime);
  FromLibrary->CreateTable();

  auto Fresh = MakeTable("fromfields");
  Fresh->FieldDefs().Update();
  EXPECT_EQ(FieldTexts(Fresh->FieldDefs()),
            (std::vector<std::string>{"1|n|Integer|0||||||0|0", "2|t|String|12||||||0|0"}));
  Fresh = MakeTable("fromlibrary");
  Fresh->FieldDefs().Update();
  EXPECT_EQ(FieldTexts(Fresh->FieldDefs()),
            (std::vector<std::string>{"1|when|DateTime|0||||||0|0"}));
}

}  // namespace
}  // namespace vorlex::testing
