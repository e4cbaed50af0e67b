// Filter texts prepared as a cursor's filter prepares them, checked by the
// shape of the prepared tree and by the records it then selects.
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expressions/filter/build_filter_expression.h"
#include "engine/foundation/types/field_types.h"
#include "filter_fixture.h"

namespace vorlex::filter_test {
namespace {

// Names covering prefixes, case, the wildcard characters themselves and NULL.
const std::vector<std::optional<std::string>> kNames = {"Smith", "Smythe", "Sm*", "sm",
                                                        "Jones", "Sm%x",   "%x",  std::nullopt};

std::set<std::string> Selected(TExpToken* Tree) {
  std::set<std::string> Out;
  for (const auto& Name : kNames) {
    TRecord Record;
    if (Name) Record.Name(*Name);
    if (TFilterFixture::Accepts(Tree, Record)) Out.insert(Name ? *Name : "NULL");
  }
  return Out;
}

bool IsTrueConstant(const TExpToken* Node) {
  return Node != nullptr && Node->TokenType == etCONST && Node->DataType == VORLEX_TYPE_BOOL &&
         Node->DataSize == 2 && Node->ValueData[0] == 1;
}

const std::set<std::string> kAll = {"Smith", "Smythe", "Sm*", "sm", "Jones", "Sm%x", "%x", "NULL"};
const std::set<std::string> kSmPrefix = {"Smith", "Smythe", "Sm*", "Sm%x"};
const std::set<std::string> kNotSmPrefix = {"sm", "Jones", "%x", "NULL"};
const std::set<std::string> kSmAnyCase = {"Smith", "Smythe", "Sm*", "sm", "Sm%x"};

TEST(FilterPreparation, StringComparisonsAndLikePatterns) {
  constexpr TPrepareOptions Plain{};
  constexpr TPrepareOptions NoPartial{false, true};
  constexpr TPrepareOptions CaseFree{true, false};
  const struct {
    const char* Text;
    TPrepareOptions Options;
    TExpTokenType Kind;
    // For compare nodes: the partial length, case-insensitivity and the
    // constant's text; an all-or-nothing node has TRUE on both sides.
    std::int32_t Partial;
    bool CaseInsensitive;
    const char* Constant;
    std::set<std::string> Expected;
    // Whether the source tree selects the same names.
    bool AsUnprepared;
  } Cases[] = {
      {"Name = 'Sm*'", Plain, etCOMPARE, 2, false, "Sm", kSmPrefix, false},
      {"Name = 'Sm**'", Plain, etCOMPARE, 2, false, "Sm", kSmPrefix, false},
      {"Name = 'Sm*'", NoPartial, etCOMPARE, 0, false, "Sm*", {"Sm*"}, true},
      {"Name <> 'Sm*'", Plain, etCOMPARE, 2, false, "Sm", kNotSmPrefix, false},
      {"Name = '*'", Plain, etBINARY, 0, false, nullptr, kAll, false},
      {"Name <> '*'", Plain, etBINARY, 0, false, nullptr, {}, false},
      {"Name = 'a*b'", Plain, etBINARY, 0, false, "a*b", {}, true},
      {"Name = 'smith'", CaseFree, etCOMPARE, 0, true, "smith", {"Smith"}, false},
      {"Name = 'sm*'", CaseFree, etCOMPARE, 2, true, "sm", kSmAnyCase, false},
      {"UPPER(Name) = UPPER('smith')", Plain, etBINARY, 0, true, "SMITH", {"Smith"}, true},
      {"UPPER(Name) = LOWER('smith')", Plain, etBINARY, 0, false, "smith", {}, true},
      {"Name LIKE 'Sm%'", Plain, etCOMPARE, 2, false, "Sm", kSmPrefix, true},
      {"Name LIKE 'Sm%%'", CaseFree, etCOMPARE, 2, false, "Sm", kSmPrefix, true},
      {"Name NOT LIKE 'Sm%'", Plain, etCOMPARE, 2, false, "Sm", kNotSmPrefix, true},
      {"UPPER(Name) LIKE UPPER('sm%')", Plain, etCOMPARE, 2, true, "SM", kSmAnyCase, true},
      {"Name LIKE 'S_y%'", Plain, etEXTBINARY, 0, false, nullptr, {"Smythe"}, true},
      {"Name LIKE '%x'", Plain, etEXTBINARY, 0, false, nullptr, {"Sm%x", "%x"}, true},
      {"Name LIKE '%'", Plain, etBINARY, 0, false, nullptr, kAll, false},
      {"Name NOT LIKE '%'", Plain, etBINARY, 0, false, nullptr, {}, false},
      // An escape in the pattern keeps LIKE: "\%" is a literal "%".
      {"Name LIKE 'Sm\\%%' ESCAPE '\\'", Plain, etEXTBINARY, 0, false, nullptr, {"Sm%x"}, true},
      {"Name LIKE '\\%' ESCAPE '\\'", Plain, etEXTBINARY, 0, false, nullptr, {}, true},
  };
  TFilterFixture Fixture;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TTree Source = Fixture.Verify(Case.Text);
    TTree Prepared = TFilterFixture::Prepare(Source.get(), Case.Options);
    ASSERT_NE(Prepared, nullptr);
    EXPECT_EQ(Prepared->TokenType, Case.Kind);
    EXPECT_EQ(Prepared->PartialLength, Case.Partial);
    EXPECT_EQ(Prepared->CaseInsensitive, Case.CaseInsensitive);
    if (Case.Kind == etEXTBINARY) {
      EXPECT_EQ(Prepared->TokenOperator, Source->TokenOperator);
    } else if (Case.Constant != nullptr) {
      EXPECT_EQ(ConstantText(Prepared->RightToken), Case.Constant);
      EXPECT_TRUE(Prepared->Arguments.empty());
    } else {
      EXPECT_TRUE(IsTrueConstant(Prepared->LeftToken));
      EXPECT_TRUE(IsTrueConstant(Prepared->RightToken));
    }
    EXPECT_EQ(Selected(Prepared.get()), Case.Expected);
    if (Case.AsUnprepared) {
      EXPECT_EQ(Selected(Source.get()), Case.Expected);
    }
  }
}

// A constant that the compared column's type cannot hold exactly keeps its
// value and type and is marked clipped; one that it can hold takes the
// column's type. Either way the prepared filter selects what the source does.
TEST(FilterPreparation, ConstantsTakeTheColumnTypeOnlyWhenExact) {
  const struct {
    const char* Text;
    std::uint8_t ConstantType;
    bool Clipped;
    std::optional<TRecord> Accepted;
    std::optional<TRecord> Rejected;
  } Cases[] = {
      {"Qty < 5.5", VORLEX_TYPE_FLOAT, true, TRecord().Qty(5), TRecord().Qty(6)},
      {"Qty = 5.0", VORLEX_TYPE_INT32, false, TRecord().Qty(5), TRecord().Qty(6)},
      {"Qty > 3000000000", VORLEX_TYPE_INT64, true, std::nullopt, TRecord().Qty(2147483647)},
      {"Small < 100000", VORLEX_TYPE_INT32, true, TRecord().Small(32767), std::nullopt},
      {"Small > -100000", VORLEX_TYPE_INT32, true, TRecord().Small(-32768), std::nullopt},
      {"Small = 7", VORLEX_TYPE_INT16, false, TRecord().Small(7), TRecord().Small(8)},
      {"U16 < 70000", VORLEX_TYPE_INT32, true, TRecord().U16(65535), std::nullopt},
      {"U16 > -1", VORLEX_TYPE_INT32, true, TRecord().U16(0), std::nullopt},
      {"Big > 5.5", VORLEX_TYPE_FLOAT, true, TRecord().Big(6), TRecord().Big(5)},
      {"Big = 5", VORLEX_TYPE_INT64, false, TRecord().Big(5), TRecord().Big(4)},
      {"Price > 2", VORLEX_TYPE_FLOAT, false, TRecord().Price(2.5), TRecord().Price(2)},
      {"Amount > 1.25", VORLEX_TYPE_BCD, false, TRecord().Amount(12600), TRecord().Amount(12500)},
      // 2024-02-29 is day 738,945; its noon is not a date, its midnight is.
      {"Day >= CAST('2024-02-29 12:00:00' AS TIMESTAMP)", VORLEX_TYPE_TIMESTAMP, true,
       TRecord().Day(738946), TRecord().Day(738945)},
      {"Day = CAST('2024-02-29 00:00:00' AS TIMESTAMP)", VORLEX_TYPE_DATE, false,
       TRecord().Day(738945), TRecord().Day(738946)},
  };
  TFilterFixture Fixture;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TTree Source = Fixture.Verify(Case.Text);
    TTree Prepared = TFilterFixture::Prepare(Source.get());
    const TExpToken* Constant = Prepared->RightToken;
    ASSERT_NE(Constant, nullptr);
    EXPECT_EQ(Constant->TokenType, etCONST);
    EXPECT_EQ(Constant->DataType, Case.ConstantType);
    EXPECT_EQ(Constant->ValueClipped, Case.Clipped);
    for (const auto& [Record, Expected] :
         {std::pair{&Case.Accepted, true}, std::pair{&Case.Rejected, false}}) {
      if (!Record->has_value()) continue;
      EXPECT_EQ(TFilterFixture::Accepts(Prepared.get(), **Record), Expected);
      EXPECT_EQ(TFilterFixture::Accepts(Source.get(), **Record), Expected);
    }
  }
}

TEST(FilterPreparation, ListItemsAndBoundsAreNotRounded) {
  TFilterFixture Fixture;
  TTree In = Fixture.Verify("Qty IN (1, 5.5, 7)");
  TTree PreparedIn = TFilterFixture::Prepare(In.get());
  ASSERT_EQ(PreparedIn->Arguments.size(), 4u);
  EXPECT_EQ(PreparedIn->Arguments[1]->DataType, VORLEX_TYPE_INT32);
  EXPECT_FALSE(PreparedIn->Arguments[1]->ValueClipped);
  EXPECT_TRUE(PreparedIn->Arguments[2]->ValueClipped);
  EXPECT_FALSE(TFilterFixture::Accepts(PreparedIn.get(), TRecord().Qty(5)));
  EXPECT_TRUE(TFilterFixture::Accepts(PreparedIn.get(), TRecord().Qty(7)));

  TTree Between = Fixture.Verify("Qty BETWEEN 4.5 AND 5.5");
  TTree PreparedBetween = TFilterFixture::Prepare(Between.get());
  EXPECT_FALSE(TFilterFixture::Accepts(PreparedBetween.get(), TRecord().Qty(4)));
  EXPECT_TRUE(TFilterFixture::Accepts(PreparedBetween.get(), TRecord().Qty(5)));
  EXPECT_FALSE(TFilterFixture::Accepts(PreparedBetween.get(), TRecord().Qty(6)));
}

TEST(FilterPreparation, ColumnFreeParts) {
  TFilterFixture Fixture;
  const TRecord Any = TRecord().Qty(1).Small(1);
  for (const auto& [Text, Expected] :
       {std::pair{"1 = 1", true}, {"1 = 0", false}, {"NOT (1 = 2)", true}}) {
    TTree Prepared = TFilterFixture::Prepare(Fixture.Verify(Text).get());
    EXPECT_EQ(TFilterFixture::Accepts(Prepared.get(), Any), Expected) << Text;
  }
  // A whole NOT without columns is one constant.
  TTree Not = TFilterFixture::Prepare(Fixture.Verify("NOT (1 = 2)").get());
  EXPECT_EQ(Not->TokenType, etCONST);
  EXPECT_TRUE(IsTrueConstant(Not.get()));

  // Arithmetic beside a column: the column-free operand is folded.
  TTree Sum = TFilterFixture::Prepare(Fixture.Verify("Qty + (2 * 3) > 10").get());
  ASSERT_EQ(Sum->LeftToken->TokenOperator, eoADD);
  EXPECT_EQ(Sum->LeftToken->RightToken->TokenType, etCONST);
  EXPECT_TRUE(TFilterFixture::Accepts(Sum.get(), TRecord().Qty(5)));
  EXPECT_FALSE(TFilterFixture::Accepts(Sum.get(), TRecord().Qty(4)));
}

// "5 < Small" as it is normalised for a filter ("Small > 5") gets the
// constant in Small's type; left as written it is still judged correctly.
TEST(FilterPreparation, ConstantOnTheLeft) {
  TFilterFixture Fixture;
  TTree Written = Fixture.Verify("5 < Small");
  TTree AsWritten = TFilterFixture::Prepare(Written.get());
  EXPECT_EQ(AsWritten->LeftToken->TokenType, etCONST);
  EXPECT_TRUE(TFilterFixture::Accepts(AsWritten.get(), TRecord().Small(6)));
  EXPECT_FALSE(TFilterFixture::Accepts(AsWritten.get(), TRecord().Small(5)));

  ReverseBinaryTokenOperator(Written.get());
  TTree Normalised = TFilterFixture::Prepare(Written.get());
  EXPECT_EQ(Normalised->TokenOperator, eoGT);
  EXPECT_EQ(Normalised->LeftToken->TokenType, etFIELD);
  EXPECT_EQ(Normalised->RightToken->DataType, VORLEX_TYPE_INT16);
  EXPECT_TRUE(TFilterFixture::Accepts(Normalised.get(), TRecord().Small(6)));
  EXPECT_FALSE(TFilterFixture::Accepts(Normalised.get(), TRecord().Small(5)));
}

// The WHEN list of a CASE is read condition by condition, so folding it into
// one value would leave the CASE with no conditions at all.
TEST(FilterPreparation, CaseKeepsItsConditionList) {
  TFilterFixture Fixture;
  TTree Prepared =
      TFilterFixture::Prepare(Fixture.Verify("CASE WHEN 1 = 1 THEN Qty ELSE 0 END > 3").get());
  EXPECT_TRUE(TFilterFixture::Accepts(Prepared.get(), TRecord().Qty(5)));
  EXPECT_FALSE(TFilterFixture::Accepts(Prepared.get(), TRecord().Qty(2)));
}

TEST(FilterPreparation, SourceTreeStaysAsItWas) {
  TFilterFixture Fixture;
  TTree Source = Fixture.Verify("Name = 'Sm*' AND Qty < 5.5 OR Name LIKE 'ab%' OR Small < 100000");
  TTree Before(CopyExpressionTokens(Source.get()));
  TTree Prepared = TFilterFixture::Prepare(Source.get());
  EXPECT_TRUE(CompareExpressionTokens(Source.get(), Before.get()));
  EXPECT_FALSE(CompareExpressionTokens(Prepared.get(), Before.get()));
}

// A fold that raises leaves no part of the new tree behind (the sanitizer
// build reports a leak otherwise).
TEST(FilterPreparation, FailedFoldRaises) {
  TFilterFixture Fixture;
  TTree Source = Fixture.Verify("Name = 'x' AND Price > 1e308 * 10");
  EXPECT_THROW(TFilterFixture::Prepare(Source.get()), std::overflow_error);
}

}  // namespace
}  // namespace vorlex::filter_test
