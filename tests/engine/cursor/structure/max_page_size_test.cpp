// The page size a result table gets for its longest key.
#include "engine/cursor/structure/max_page_size.h"

#include <gtest/gtest.h>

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
using testing::TStructure;

// One secondary index over a string whose key part takes StringSize + 2
// bytes; the definitions are not normalised, so the stored sizes must be
// derived here.
std::int32_t PageSizeFor(std::uint16_t StringSize, bool Unique) {
  TStructure S;
  S.Fields = {MakeField(1, "S", VORLEX_TYPE_ZSTRING, StringSize)};
  // The primary slot is left empty and becomes the automatic index with a key of 5 bytes. That is
  // shorter than any string key used here, so the string decides the page size.
  S.Indexes[1] = MakeIndex("ByS", {1}, Unique);
  return GetMaxPageSize(TestNames, S.FieldList(), 1, S.Slots(1));
}

TEST(MaxPageSizeTest, LongestKeyChoosesThePageSize) {
  struct Case {
    std::uint16_t StringSize;
    bool Unique;
    std::int32_t PageSize;
  };
  // Keys up to 256 bytes get 4096, up to 512 get 8192, and longer ones 16384. The record-ID suffix
  // counts here: a unique string of 254 gives 256, while a non-unique one reaches 256 at 250 + 2 +
  // 4. This differs from the key-size limit in the index rules, which leaves the suffix out.
  const std::vector<Case> Cases = {
      {10, true, 4096},    {254, true, 4096},  {255, true, 8192},  {250, false, 4096},
      {251, false, 8192},  {510, true, 8192},  {511, true, 16384}, {506, false, 8192},
      {507, false, 16384}, {512, true, 16384},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(PageSizeFor(C.StringSize, C.Unique), C.PageSize)
        << "key of " << C.StringSize + 2 << (C.Unique ? " unique" : " non-unique");
}

TEST(MaxPageSizeTest, PrimaryWithoutFieldsBecomesAutomaticAndFieldsGetSizes) {
  TStructure S;
  S.Fields = {MakeField(7, "Big", VORLEX_TYPE_ZSTRING, 300), MakeField(8, "N", VORLEX_TYPE_INT32)};
  // Both keys, this one and the automatic primary, come to 5 bytes.
  S.Indexes[1] = MakeIndex("ByN", {8}, true);
  EXPECT_EQ(GetMaxPageSize(TestNames, S.FieldList(), 1, S.Slots(1)), 4096)
      << "the large field is in no key";
  // The slots refer to the caller's definitions, so the call leaves the automatic primary index
  // and the stored sizes behind in S.
  EXPECT_EQ(S.Indexes[0].FieldNumbers[0], RecordIDKeyField);
  EXPECT_EQ(S.Indexes[0].KeySize, 5);
  EXPECT_EQ(S.Fields[1].PhysicalSize, 4);

  // Now the large field is in a key: 301 + 1 for the string and 4 + 1 for the integer make 307
  // bytes, which is over 256.
  S.Indexes[0] = MakeIndex("", {7, 8}, true);
  EXPECT_EQ(GetMaxPageSize(TestNames, S.FieldList(), 1, S.Slots(1)), 8192);
  EXPECT_EQ(S.Fields[0].PhysicalSize, 301);
}

// The first key field exists and the second does not. The refusal has the same code and contexts
// as in the index rules, with the unknown number given as text.
TEST(MaxPageSizeTest, KeyFieldsMustNameFieldsOfTheList) {
  TStructure S;
  S.Fields = {MakeField(1, "N", VORLEX_TYPE_INT32)};
  S.Indexes[1] = MakeIndex("ByX", {1, 5});
  const auto Outcome = OutcomeOf([&] { GetMaxPageSize(TestNames, S.FieldList(), 1, S.Slots(1)); });
  EXPECT_EQ(Outcome.Code, VORLEX_INVALIDIDXDESC);
  EXPECT_EQ(Outcome.Field, "5");
  EXPECT_EQ(Outcome.Index, "ByX");
}

}  // namespace
}  // namespace vorlex
