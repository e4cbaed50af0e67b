// The rules against the table files: a structure the rules accepted is
// created and then opened with every header check, and a table created under
// the numbers of another table opens with those checks once renumbered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor/structure/field_renumbering.h"
#include "engine/cursor/structure/table_rules.h"
#include "tests/engine/cursor/structure/structure_fixture.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex {
namespace {

using testing::MakeField;
using testing::MakeIndex;
using testing::TestNames;
using testing::TStructure;

// An open table's definitions, read and written through the table itself.
class TTableDefinitions : public TStoredDefinitions {
 public:
  explicit TTableDefinitions(TDataTable& ATable) : Table(ATable) {}
  std::uint16_t GetFieldCount() override { return Table.GetFieldCount(); }
  const TFieldDefinition* GetFieldByPos(std::uint16_t Position) override {
    return Table.GetFieldDefinitionByPos(static_cast<std::int16_t>(Position));
  }
  void UpdateFieldByPos(std::uint16_t Position, const TFieldDefinition& Definition) override {
    Table.UpdateFieldDefinitionByPos(static_cast<std::int16_t>(Position), Definition);
  }
  std::uint8_t GetSecondaryIndexCount() override { return Table.GetIndexCount(); }
  const TIndexDefinition* GetIndex(std::uint8_t Slot) override {
    return Table.GetIndexDefinition(Slot);
  }
  void UpdateIndex(std::uint8_t Slot, const TIndexDefinition& Definition) override {
    Table.UpdateIndexDefinition(Slot, Definition);
  }

 private:
  TDataTable& Table;
};

class StructureFilesTest : public testing::DatabaseTest {
 protected:
  // Creates the table from the structure as it stands and closes it again.
  void Create(TStructure& S, std::uint8_t IndexCount, std::int32_t PageSize) {
    std::vector<const TFieldDefinition*> Fields;
    for (const TFieldDefinition& D : S.Fields) Fields.push_back(&D);
    auto Database = OpenDatabase();
    TDataTable* Table = Database->CreateDataTable("Orders", {.IndexPageSize = PageSize},
                                                  static_cast<std::uint16_t>(Fields.size()),
                                                  Fields.data(), IndexCount, S.Indexes.data());
    Database->CloseDataTable(Table);
  }

  // A structure whose definitions come in rough: blanks around names, sizes
  // on types without one, a named non-unique primary index, no key sizes.
  static TStructure RoughStructure(std::initializer_list<std::uint16_t> Numbers) {
    const std::vector<std::uint16_t> No(Numbers);
    TStructure S;
    S.Fields = {MakeField(No[0], " ID ", VORLEX_TYPE_INT32, 12),
                MakeField(No[1], "Name", VORLEX_TYPE_ZSTRING, 30),
                MakeField(No[2], "Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO),
                MakeField(No[3], "Price", VORLEX_TYPE_BCD),
                MakeField(No[4], "Stamp", VORLEX_TYPE_TIMESTAMP)};
    S.Fields[3].Decimals = 2;
    S.Fields[4].DefaultValue = "current_timestamp";
    const auto Key = [&](int i) {
      return static_cast<std::int16_t>(No[static_cast<std::size_t>(i)]);
    };
    S.Indexes[0] = MakeIndex("Mine", {Key(0)});
    S.Indexes[1] = MakeIndex(" ByName ", {Key(1), -1});
    S.Indexes[2] = MakeIndex("ByPrice", {Key(3), Key(4)}, true);
    S.Indexes[31] = MakeIndex("", {Key(1), Key(2)});
    return S;
  }
};

TEST_F(StructureFilesTest, AcceptedStructureOpensWithEveryHeaderCheck) {
  TStructure S = RoughStructure({1, 2, 3, 4, 5});
  VerifyStructureInformation(TestNames, {.IndexPageSize = 1024, .BlobBlockSize = 512},
                             S.FieldList(), 2, S.Slots(2), TCalculatedFields::Refuse);
  Create(S, 2, 1024);

  auto Database = OpenDatabase();
  TDataTable* Table = nullptr;
  ASSERT_NO_THROW(Table = testing::OpenForCursor(*Database, "Orders"));
  EXPECT_EQ(Table->GetFieldDefinitionByPos(1)->Name, "ID");
  EXPECT_EQ(Table->GetRecordSize(), 120) << "25 + 5 + 32 + 9 + 35 + 9, rounded up to 8";
  for (int Slot : {0, 1, 2, 31})
    EXPECT_EQ(*Table->GetIndexDefinition(Slot), S.Indexes[static_cast<std::size_t>(Slot)])
        << "slot " << Slot;
  testing::CloseForCursor(*Database, Table);
}

TEST_F(StructureFilesTest, RenumberedTableOpensWithEveryHeaderCheck) {
  // A rebuilt table is created under the numbers of the fields it came from
  // and opened without header checks, as the rebuild's target is.
  TStructure S = RoughStructure({7, 2, 12, 9, 4});
  VerifyStructureInformation(TestNames, {.IndexPageSize = 4096, .BlobBlockSize = 512},
                             S.FieldList(), 2, S.Slots(2), TCalculatedFields::Refuse);
  Create(S, 2, 4096);
  {
    auto Database = OpenDatabase();
    TDataTable* Table =
        Database->OpenDataTable("Orders", "Orders", {.Exclusive = true, .CheckHeaders = false});
    TTableDefinitions Definitions(*Table);
    ResetFieldNumbers(Definitions);
    Table->FlushBuffers();
    Database->CloseDataTable(Table);
  }
  auto Database = OpenDatabase();
  TDataTable* Table = nullptr;
  ASSERT_NO_THROW(Table = testing::OpenForCursor(*Database, "Orders"));
  EXPECT_EQ(Table->GetFieldDefinitionByPos(5)->FieldNo, 5);
  EXPECT_EQ(Table->GetIndexDefinition(2)->FieldNumbers[0], 4) << "Price";
  EXPECT_EQ(Table->GetIndexDefinition(31)->FieldNumbers[1], 3) << "Notes";
  testing::CloseForCursor(*Database, Table);
}

}  // namespace
}  // namespace vorlex
