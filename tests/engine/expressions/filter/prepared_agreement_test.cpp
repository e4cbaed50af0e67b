// Random filters over random records: the prepared tree selects exactly the
// records the verified source tree selects. The forms where preparation
// deliberately answers otherwise are left out of the generator: a trailing
// "*" in "= 'text'" without NoPartial, the CaseInsensitive option, LIKE '%'
// (which takes NULLs) and < or > between a string and the NULL literal.
#include <cstdint>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/locale/string_compare.h"
#include "filter_fixture.h"

namespace vorlex::filter_test {
namespace {

constexpr std::int32_t Feb29 = 738945;  // 2024-02-29
// Timestamps are milliseconds on the same day count as dates, so Feb29 * MSecsPerDay is midnight
// of that day.
constexpr double MSecsPerDay = 86400000.0;

// Builds filter texts from a small grammar, drawing each choice from one seeded random sequence.
// Adding, removing or reordering a draw changes the texts that follow it, so an edit here replaces
// much of the tested set.
class TGenerator {
 public:
  TGenerator(std::uint32_t Seed, bool StarTexts) : FRandom(Seed), FStarTexts(StarTexts) {}

  std::string Predicate(int Depth) {
    // Choices 8 to 10 are the recursive ones and are drawn only while Depth is above zero, which
    // ends the recursion. At Depth 3 a compound form comes up 3 times in 11, and at Depth 0 the
    // first eight choices yield plain predicates only.
    const int Choice = Pick(Depth > 0 ? 11 : 8);
    switch (Choice) {
      case 0:
      case 1:
        return NumberPredicate();
      case 2:
      case 3:
        return NamePredicate();
      case 4:
        return OneOf(
            {"Active = TRUE", "Active", "NOT Active", "Active <> FALSE", "Active IS NULL"});
      case 5:
        return OneOf({"Day >= CAST('2024-02-29 12:00:00' AS TIMESTAMP)",
                      "Day = CAST('2024-02-29 00:00:00' AS TIMESTAMP)",
                      "Day < CAST('2024-02-29 00:00:01' AS TIMESTAMP)",
                      "At >= CAST('2024-02-29 06:00:00' AS TIMESTAMP)", "At > Day", "Day = At",
                      "Day IS NOT NULL"});
      case 6:
        return OneOf({"1 = 1", "1 = 0", "NOT (2 > 3)", "(1 + 1) = 2", "'a' = 'a'"});
      case 7:
        return NumberPredicate();
      case 8:
        return "NOT (" + Predicate(Depth - 1) + ")";
      case 9:
        // C++ does not fix which operand of + is evaluated first, so the same seed may give other
        // texts under another compiler. The traced text identifies a failing filter more reliably
        // than the seed.
        return "(" + Predicate(Depth - 1) + " AND " + Predicate(Depth - 1) + ")";
      default:
        return "(" + Predicate(Depth - 1) + " OR " + Predicate(Depth - 1) + ")";
    }
  }

 private:
  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }
  std::string OneOf(std::initializer_list<const char*> Items) {
    // Items must not be empty, because Pick needs a Count of at least 1.
    return *(Items.begin() + Pick(static_cast<int>(Items.size())));
  }
  std::string Operator() { return OneOf({"=", "<>", "<", ">", "<=", ">="}); }
  std::string NumberColumn() { return OneOf({"Qty", "Small", "U16", "Big", "Price", "Amount"}); }
  std::string Number() {
    // The numbers sit on and just past the column limits: 32767 and 32768 for Small, 65535 and
    // 65536 for U16, 5000000000 beyond Qty. Fractions and 1e20 cannot be held exactly by the
    // integer columns, and the bracketed sums give preparation something to fold.
    return OneOf({"0",        "5",     "-1",        "7",       "32767",      "32768",
                  "65535",    "65536", "100000",    "-40000",  "5000000000", "5.5",
                  "-0.5",     "2.0",   "1.25",      "12.34",   "1e20",       "(2 + 3)",
                  "(10 / 4)", "-3",    "(7 MOD 4)", "4.99999", "-32768.5"});
  }
  std::string Text() {
    // About one text in four comes from the star list when it is allowed. 'a*b' is also in the
    // ordinary list, because a star in the middle does not make a prefix comparison.
    if (FStarTexts && Pick(4) == 0) return OneOf({"'Sm*'", "'*'", "'**'", "'a*b'"});
    return OneOf({"'Smith'", "'Sm'", "'sm'", "'Jones'", "''", "'a*b'", "'%x'", "'SMITH'"});
  }

  std::string NumberPredicate() {
    switch (Pick(8)) {
      case 0:
      case 1:
        return NumberColumn() + " " + Operator() + " " + Number();
      case 2:
        return Number() + " " + Operator() + " " + NumberColumn();
      case 3:
        return NumberColumn() + " " + Operator() + " " + NumberColumn();
      case 4:
        return "(" + NumberColumn() + " + " + Number() + ") " + Operator() + " " + Number();
      case 5:
        return NumberColumn() + OneOf({" IN (", " NOT IN ("}) + Number() + ", " + Number() + ", " +
               Number() + ")";
      case 6:
        // The bounds are drawn independently, so the lower may exceed the upper, as in BETWEEN 7
        // AND 0; both trees must agree on such ranges too.
        return NumberColumn() + OneOf({" BETWEEN ", " NOT BETWEEN "}) + Number() + " AND " +
               Number();
      default:
        return NumberColumn() + OneOf({" IS NULL", " IS NOT NULL", " = NULL", " <> NULL"});
    }
  }

  std::string NamePredicate() {
    switch (Pick(8)) {
      case 0:
      case 1:
        return "Name " + Operator() + " " + Text();
      case 2:
        return OneOf({"UPPER(Name)", "LOWER(Name)"}) + " " + OneOf({"=", "<>", "<"}) + " " +
               OneOf({"UPPER(", "LOWER("}) + Text() + ")";
      case 3:
      case 4:
        // The patterns mix plain prefixes, which can become partial comparisons, with "_", inner
        // "%" and escaped "%", which have to stay LIKE. The last one declares an escape character
        // that its pattern does not use.
        return "Name" + OneOf({" LIKE ", " NOT LIKE "}) +
               OneOf({"'Sm%'", "'S_%'", "'%th'", "'a%b%'", "'J%%'", "'%x'", "'sm%'", "'Smi%'",
                      "'Sm\\%%' ESCAPE '\\'", "'\\%%' ESCAPE '\\'", "'Sm%' ESCAPE '!'"});
      case 5:
        return "UPPER(Name)" + OneOf({" LIKE ", " NOT LIKE "}) + OneOf({"UPPER('sm%')", "'SM%'"});
      case 6:
        return "Name" + OneOf({" IN ('Smith', 'Jones')", " NOT IN ('Sm', '')",
                               " BETWEEN 'A' AND 'Sn'", " NOT BETWEEN 'Smith' AND 'Smythe'"});
      default:
        return "Name" + OneOf({" = NULL", " <> NULL", " >= NULL", " <= NULL", " IS NULL"});
    }
  }

  std::mt19937 FRandom;
  bool FStarTexts;
};

// Draws from its own generator, so changes to the filter grammar leave the records alone. Each
// column is NULL about one time in seven, independently of the others.
std::vector<TRecord> RandomRecords(std::uint32_t Seed, int Count) {
  std::mt19937 Random(Seed);
  const auto Pick = [&](auto Items) {
    return Items[std::uniform_int_distribution<std::size_t>(0, Items.size() - 1)(Random)];
  };
  const auto Null = [&] { return std::uniform_int_distribution<int>(0, 6)(Random) == 0; };
  std::vector<TRecord> Records;
  for (int K = 0; K < Count; ++K) {
    TRecord R;
    // A skipped setter leaves the column without a value, which is NULL. The smallest 32-bit value
    // is written as a subtraction because 2147483648 does not fit an int.
    if (!Null())
      R.Qty(Pick(std::vector<std::int32_t>{-5, 0, 4, 5, 6, 7, 32767, 100000, 2147483647,
                                           -2147483647 - 1}));
    if (!Null()) R.Small(Pick(std::vector<std::int16_t>{-32768, -1, 0, 2, 5, 7, 32767}));
    if (!Null()) R.U16(Pick(std::vector<std::uint16_t>{0, 5, 7, 32767, 32768, 65535}));
    if (!Null())
      R.Big(Pick(std::vector<std::int64_t>{-1, 0, 5, 6, 5000000000, std::int64_t{1} << 62}));
    if (!Null()) R.Price(Pick(std::vector<double>{-0.5, 0, 2, 2.5, 5.5, 1e20, 12.34, 4.99999}));
    // In ten-thousandths: 12500, 55000 and 123400 are 1.25, 5.5 and 12.34, which also occur among
    // the generated constants, so equality can hold.
    if (!Null()) R.Amount(Pick(std::vector<TCurrency>{0, 12500, 12501, 55000, -5000, 123400}));
    // A hex escape takes in every hex digit after it, so the letter following each one must not be
    // a to f; "t", "m" and "n" are not.
    if (!Null())
      R.Name(Pick(std::vector<std::string>{"Smith", "Smythe", "Sm*", "sm", "Jones", "Sm%x", "%x",
                                           "SMITH", "Sn", "", "a*b", "ab", "Sm\xEDth", "\xC9mile",
                                           "J\xF6nes"}));
    if (!Null()) R.Active(Pick(std::vector<bool>{false, true}));
    if (!Null()) R.Day(Pick(std::vector<std::int32_t>{Feb29 - 1, Feb29, Feb29 + 1}));
    // The offsets are midnight, 06:00, noon and the next midnight. 21600000 ms is 6 hours, exactly
    // the bound in the generated At filter, and the midnights let "Day = At" hold.
    if (!Null())
      R.At(Feb29 * MSecsPerDay + Pick(std::vector<double>{0, 21600000, 43200000, MSecsPerDay}));
    Records.push_back(R);
  }
  return Records;
}

// Under the engine's byte order and under a locale whose collation ignores
// accents (1033, English): "Sm\xEDth" then matches LIKE 'Smi%' and a prefix
// comparison alike.
TEST(PreparedAgreement, PreparedAndSourceTreesSelectTheSameRecords) {
  // Checks the premise of the 1033 runs: if this collation told the two names apart, they would no
  // longer cover accent-insensitive prefixes.
  ASSERT_EQ(OSCompareStrings(1033, "Sm\xEDth", "Smith", 0, false), 0);
  const std::vector<TRecord> Records = RandomRecords(20261212, 80);
  TFilterFixture Fixture;
  for (const std::int32_t LocaleID : {0, 1033}) {
    // The seed depends on NoPartial alone and the generator is rebuilt on each pass, so both
    // locales judge the same 300 texts per setting. That makes 1200 rounds, each over 80 records.
    for (const bool NoPartial : {true, false}) {
      // Texts ending in "*" compare literally only with NoPartial.
      TGenerator Generator(NoPartial ? 7 : 11, NoPartial);
      for (int Round = 0; Round < 300; ++Round) {
        const std::string Text = Generator.Predicate(3);
        SCOPED_TRACE(Text + " locale " + std::to_string(LocaleID));
        TTree Source;
        try {
          Source = Fixture.Verify(Text);
        } catch (const std::exception& E) {
          // A text the verifier refuses counts as a failure, not a skip, since the grammar is
          // meant to yield valid filters. The loop moves on because Source is still empty.
          ADD_FAILURE() << "not a valid filter: " << E.what();
          continue;
        }
        // Preparation and both evaluations need the same locale, as string constants are compared
        // under it.
        TTree Prepared = TFilterFixture::Prepare(Source.get(), {false, NoPartial, LocaleID});
        ASSERT_NE(Prepared, nullptr);
        for (std::size_t K = 0; K < Records.size(); ++K) {
          const bool Expected = TFilterFixture::Accepts(Source.get(), Records[K], LocaleID);
          // The first disagreement ends the test; the trace names the filter and locale, and K
          // gives the record's index in the seeded list.
          ASSERT_EQ(TFilterFixture::Accepts(Prepared.get(), Records[K], LocaleID), Expected)
              << "record " << K;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlex::filter_test
