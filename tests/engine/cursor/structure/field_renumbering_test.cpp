// Renumbering a rebuilt table: key field lists first, then the fields, each
// definition written back through the table.
#include "engine/cursor/structure/field_renumbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/cursor/structure/structure_fixture.h"

namespace vorlex {
namespace {

using testing::MakeField;
using testing::MakeIndex;

// An open table's definitions held in memory, logging every write.
class TMemoryDefinitions : public TStoredDefinitions {
 public:
  std::uint16_t GetFieldCount() override { return static_cast<std::uint16_t>(Fields.size()); }
  // Positions count from 1 while the vector counts from 0. Position 0 wraps to a huge index, which
  // at() rejects with an exception. The pointer refers to the stored element itself, so a later
  // write through UpdateFieldByPos shows through it.
  const TFieldDefinition* GetFieldByPos(std::uint16_t Position) override {
    return &Fields.at(Position - 1u);
  }
  // The log entry keeps the position counted from 1, as the caller passed it.
  void UpdateFieldByPos(std::uint16_t Position, const TFieldDefinition& Definition) override {
    Fields.at(Position - 1u) = Definition;
    Writes.push_back("field " + std::to_string(Position));
  }
  std::uint8_t GetSecondaryIndexCount() override { return SecondaryCount; }
  const TIndexDefinition* GetIndex(std::uint8_t Slot) override { return &Indexes.at(Slot); }
  // Slots count from 0 and are used as given, unlike field positions: slot 0 is the primary index,
  // and slot 31 is used below for the full-text one.
  void UpdateIndex(std::uint8_t Slot, const TIndexDefinition& Definition) override {
    Indexes.at(Slot) = Definition;
    Writes.push_back("index " + std::to_string(Slot));
  }

  std::vector<TFieldDefinition> Fields;
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::uint8_t SecondaryCount = 0;
  // Fields and indexes share one log, so a test can check the order between the two kinds of write
  // as well as within each.
  std::vector<std::string> Writes;
};

// The positions give the mapping 5 to 1, 2 to 2 and 9 to 3. Key lists have to be translated while
// the fields still carry their old numbers: with the fields renumbered first, a 5 or 9 in a key
// list would match no field.
TEST(FieldRenumberingTest, NumbersBecomePositionsInIndexesAndFields) {
  TMemoryDefinitions Table;
  Table.Fields = {MakeField(5, "Code", VORLEX_TYPE_INT32),
                  MakeField(2, "Name", VORLEX_TYPE_ZSTRING, 9),
                  MakeField(9, "Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO)};
  Table.SecondaryCount = 2;
  // Negative entries stand for the record ID and record hash, not for table fields, so they must
  // come through unchanged.
  Table.Indexes[0] = MakeIndex("", {5, -1}, true);
  Table.Indexes[1] = MakeIndex("ByName", {2, 5, -2});
  Table.Indexes[2] = MakeIndex("ByCode", {5});
  Table.Indexes[3] = MakeIndex("Stale", {9});  // past the secondary count: untouched
  Table.Indexes[31] = MakeIndex("Sys Text", {9, 2});

  ResetFieldNumbers(Table);

  // Copies the first Count entries. Most calls ask for one more than the list holds, to show that
  // the closing zero is still in place.
  const auto Numbers = [&](int Slot, int Count) {
    const auto& All = Table.Indexes[static_cast<std::size_t>(Slot)].FieldNumbers;
    return std::vector<std::int16_t>(All.begin(), All.begin() + Count);
  };
  EXPECT_EQ(Numbers(0, 3), (std::vector<std::int16_t>{1, -1, 0}));
  EXPECT_EQ(Numbers(1, 4), (std::vector<std::int16_t>{2, 1, -2, 0}));
  EXPECT_EQ(Numbers(2, 2), (std::vector<std::int16_t>{1, 0}));
  EXPECT_EQ(Numbers(3, 1), (std::vector<std::int16_t>{9}));
  EXPECT_EQ(Numbers(31, 3), (std::vector<std::int16_t>{3, 2, 0}));
  for (std::uint16_t i = 0; i < 3; ++i) EXPECT_EQ(Table.Fields[i].FieldNo, i + 1);
  EXPECT_EQ(Table.Fields[0].Name, "Code");
  // The exact log also proves what is not written: slot 3 and the unused slots up to 30 do not
  // appear.
  EXPECT_EQ(Table.Writes, (std::vector<std::string>{"index 0", "index 1", "index 2", "index 31",
                                                    "field 1", "field 2", "field 3"}));
}

// Covers the two cases a well-formed table does not reach: a number carried by two fields and a
// number carried by none.
TEST(FieldRenumberingTest, OneDefinitionKeepsNumbersNoFieldHas) {
  const std::vector<TFieldDefinition> Fields = {MakeField(7, "A", VORLEX_TYPE_INT32),
                                                MakeField(7, "B", VORLEX_TYPE_INT32)};
  // The pointers refer to elements of Fields, which must outlive the call and not be resized. A
  // field's place in this list, counted from 1, becomes its new number.
  std::vector<const TFieldDefinition*> Pointers = {&Fields[0], &Fields[1]};
  TIndexDefinition Index = MakeIndex("X", {7, 4, -1});
  ResetIndexFieldNumbers(Index, Pointers);
  EXPECT_EQ(Index.FieldNumbers[0], 1) << "the first field with the number";
  EXPECT_EQ(Index.FieldNumbers[1], 4);
  EXPECT_EQ(Index.FieldNumbers[2], -1);
}

}  // namespace
}  // namespace vorlex
