// Which differences between old and new definitions make a restructure
// rebuild the table or an index.
#include "engine/cursor/structure/definition_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/structure/structure_fixture.h"

namespace vorlex {
namespace {

using testing::MakeField;
using testing::MakeIndex;
using testing::OutcomeOf;
using testing::TestNames;

// The base for the comparisons: a string of 20 characters whose stored size is 21. Default,
// minimum and maximum are filled so that cases can change or clear them.
TFieldDefinition StoredName() {
  TFieldDefinition D = MakeField(2, "Name", VORLEX_TYPE_ZSTRING, 20);
  D.PhysicalSize = 21;
  D.DefaultValue = "none";
  D.MinValue = "a";
  D.MaxValue = "zz";
  return D;
}

// Each case alters one aspect of two equal definitions, so the expected answer can be put down to
// that aspect alone.
TEST(DefinitionChangesTest, FieldDifferencesThatCount) {
  struct Case {
    const char* What;
    // Both definitions are passed because some cases need a different starting point in the old
    // one as well.
    std::function<void(TFieldDefinition& Old, TFieldDefinition& New)> Change;
    bool Changed;
  };
  const std::vector<Case> Cases = {
      {"nothing", [](auto&, auto&) {}, false},
      {"name and description",
       [](auto&, TFieldDefinition& New) {
         New.Name = "Other";
         New.Description = "text";
       },
       false},
      {"field number", [](auto&, TFieldDefinition& New) { New.FieldNo = 3; }, true},
      {"data type", [](auto&, TFieldDefinition& New) { New.DataType = VORLEX_TYPE_BYTES; }, true},
      {"stored size", [](auto&, TFieldDefinition& New) { New.PhysicalSize = 22; }, true},
      {"declared size alone", [](auto&, TFieldDefinition& New) { New.Size = 30; }, false},
      {"stored scale", [](auto&, TFieldDefinition& New) { New.PhysicalDecimals = 1; }, true},
      {"required", [](auto&, TFieldDefinition& New) { New.Required = 1; }, true},
      {"character case", [](auto&, TFieldDefinition& New) { New.CharCase = 2; }, true},
      {"compression", [](auto&, TFieldDefinition& New) { New.Compression = 1; }, true},
      {"default in other case", [](auto&, TFieldDefinition& New) { New.DefaultValue = "NONE"; },
       false},
      {"default", [](auto&, TFieldDefinition& New) { New.DefaultValue = "some"; }, true},
      {"minimum", [](auto&, TFieldDefinition& New) { New.MinValue = "b"; }, true},
      {"maximum", [](auto&, TFieldDefinition& New) { New.MaxValue = ""; }, true},
      {"integer becoming autoincrement",
       [](TFieldDefinition& Old, TFieldDefinition& New) {
         // Both sides become integers first, so the data type doesn't differ and only the new
         // subtype can cause the change.
         Old.DataType = New.DataType = VORLEX_TYPE_INT32;
         New.SubType = VORLEX_SUBTYPE_AUTOINC;
       },
       true},
      {"autoincrement becoming a plain integer",
       [](TFieldDefinition& Old, TFieldDefinition& New) {
         // The same pair in the other direction doesn't count, so the comparison is not symmetric
         // and its arguments must not be swapped.
         Old.DataType = New.DataType = VORLEX_TYPE_INT32;
         Old.SubType = VORLEX_SUBTYPE_AUTOINC;
       },
       false},
      {"string becoming fixed-length",
       [](auto&, TFieldDefinition& New) { New.SubType = VORLEX_SUBTYPE_FIXED; }, false},
  };
  for (const Case& C : Cases) {
    // Fresh copies for each case keep one case's change from reaching the next.
    TFieldDefinition Old = StoredName(), New = StoredName();
    C.Change(Old, New);
    EXPECT_EQ(FieldDefinitionHasChanged(Old, New), C.Changed) << C.What;
  }
}

// The stored table: ID (position 1), Name (2), Code (3). In the new
// structure the fields keep their old numbers but stand in another order.
class IndexChangesTest : public ::testing::Test {
 protected:
  IndexChangesTest() {
    Stored = {MakeField(1, "ID", VORLEX_TYPE_INT32), StoredName(),
              MakeField(3, "Code", VORLEX_TYPE_INT16)};
    Stored[0].PhysicalSize = 4;
    Stored[2].PhysicalSize = 2;
    // The order becomes Code, ID, Name. Number 2 still means Name, which now stands third, so a
    // lookup by position in this list would find ID instead.
    New = {Stored[2], Stored[0], Stored[1]};
  }

  // The pointer lists are built on each call because cases alter New and may add to it, which can
  // move its elements. Note the order of the last arguments: the indexes go old, new, but the
  // field lists go new, stored.
  bool Changed(const TIndexDefinition& Old, const TIndexDefinition& NewIndex) {
    std::vector<const TFieldDefinition*> StoredList, NewList;
    for (const TFieldDefinition& D : Stored) StoredList.push_back(&D);
    for (const TFieldDefinition& D : New) NewList.push_back(&D);
    return IndexDefinitionHasChanged(TestNames, Old, NewIndex, NewList, StoredList);
  }

  static TIndexDefinition Index(std::initializer_list<std::int16_t> Numbers) {
    TIndexDefinition D = MakeIndex("ByName", Numbers);
    D.KeySize = 30;
    // Counts the entries as given, -1 included, so {2, -1} makes 2.
    D.FieldCount = static_cast<std::uint8_t>(Numbers.size());
    return D;
  }

  // Stored stays as the constructor made it, while New is rebuilt for each case.
  std::vector<TFieldDefinition> Stored, New;
};

// Cases alter the old index, the new index or the new field list. A difference in a field counts
// only if the index uses that field and the difference affects what is stored: a new name for Name
// doesn't count, a new stored size does.
TEST_F(IndexChangesTest, IndexDifferencesThatCount) {
  struct Case {
    const char* What;
    std::function<void(TIndexDefinition& Old, TIndexDefinition& New,
                       std::vector<TFieldDefinition>& NewFields)>
        Change;
    bool Changed;
  };
  const std::vector<Case> Cases = {
      {"nothing", [](auto&, auto&, auto&) {}, false},
      {"name and descending flag of the index",
       [](auto&, TIndexDefinition& N, auto&) {
         N.Name = "Other";
         N.Descending = 1;
       },
       false},
      {"key size", [](auto&, TIndexDefinition& N, auto&) { N.KeySize = 31; }, true},
      {"field count", [](auto&, TIndexDefinition& N, auto&) { N.FieldCount = 3; }, true},
      {"case", [](auto&, TIndexDefinition& N, auto&) { N.CaseInsensitive = 1; }, true},
      {"uniqueness", [](auto&, TIndexDefinition& N, auto&) { N.Unique = 1; }, true},
      {"key compression", [](auto&, TIndexDefinition& N, auto&) { N.Compression = 2; }, true},
      {"other field", [](auto&, TIndexDefinition& N, auto&) { N.FieldNumbers[0] = 3; }, true},
      {"per-field descending flag",
       [](auto&, TIndexDefinition& N, auto&) { N.DescendingFields[1] = 1; }, true},
      {"a key field's stored size",
       [](auto&, auto&, std::vector<TFieldDefinition>& F) { F[2].PhysicalSize = 41; }, true},
      {"a key field's name",
       [](auto&, auto&, std::vector<TFieldDefinition>& F) { F[2].Name = "FullName"; }, false},
      {"a field outside the key",
       [](auto&, auto&, std::vector<TFieldDefinition>& F) { F[0].PhysicalSize = 4; }, false},
      {"an old number naming no stored field",
       [](TIndexDefinition& O, TIndexDefinition& N, auto&) {
         // Both indexes get 9, so the numbers themselves agree. The answer is still "changed",
         // because no stored field has that number to compare with.
         O.FieldNumbers[0] = N.FieldNumbers[0] = 9;
       },
       true},
  };
  for (const Case& C : Cases) {
    // Undoes what the previous case did to the fields, such as a changed size or the added field
    // 9.
    New = {Stored[2], Stored[0], Stored[1]};
    // Both start out equal with Name, number 2, as the first key field, so F[2] in the cases above
    // is that key field.
    TIndexDefinition Old = Index({2, -1}), NewIndex = Index({2, -1});
    C.Change(Old, NewIndex, New);
    // The last case names a field the new list must have.
    if (NewIndex.FieldNumbers[0] == 9) New.push_back(MakeField(9, "Extra", VORLEX_TYPE_INT32));
    EXPECT_EQ(Changed(Old, NewIndex), C.Changed) << C.What;
  }
}

TEST_F(IndexChangesTest, ANewNumberNamingNoFieldIsOutOfRange) {
  // The first key field agrees, so the comparison reaches the second, where 8 is missing from the
  // new field list. This raises an error, whereas an old number without a stored field merely
  // counts as a change.
  const auto Outcome = OutcomeOf([&] { Changed(Index({2, 1}), Index({2, 8})); });
  EXPECT_EQ(Outcome.Code, VORLEX_OUTOFRANGE);
  // There is no field name to report, so the error carries the number as text.
  EXPECT_EQ(Outcome.Field, "8");
  EXPECT_EQ(Outcome.Table, "Orders");
}

}  // namespace
}  // namespace vorlex
