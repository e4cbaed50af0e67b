// The table-level check: the settings in their order, each with its code,
// and that no field or index is read before the settings have passed.
#include "engine/cursor/structure/table_rules.h"

#include <gtest/gtest.h>

#include <array>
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
using testing::TOutcome;
using testing::TStructure;

// Runs VerifyStructureInformation on small structures and compares the code it raises. The
// structure doubles as a probe: the rules normalise definitions in place, so a name that still has
// its blanks shows that its definition was not reached. Settings start from values that pass, and
// a case spoils one or two of them to find which check answers. A structure that has passed is
// already trimmed, so a test for untouched names needs a freshly built one.
TTableSettings GoodSettings() {
  return {.LocaleID = 0,
          .Encrypted = false,
          .Password = "",
          .IndexPageSize = 4096,
          .BlobBlockSize = 512,
          .LastAutoIncID = 0};
}

// Two fields whose names still carry blanks: the field rules would trim
// them, so untouched names show that the rules never reached them.
TStructure TwoFields() {
  TStructure S;
  S.Fields = {MakeField(1, " ID ", VORLEX_TYPE_INT32),
              MakeField(2, " Name ", VORLEX_TYPE_ZSTRING, 20)};
  return S;
}

// S comes by reference because the rules write trimmed names, offsets and key sizes into it, which
// the callers then inspect. The same IndexCount goes to the rules and to Slots, so the filled
// slots match the count the rules are told.
TOutcome Verify(TStructure& S, const TTableSettings& Settings, int IndexCount,
                TCalculatedFields Calculated = TCalculatedFields::Refuse) {
  return OutcomeOf([&] {
    VerifyStructureInformation(TestNames, Settings, S.FieldList(),
                               static_cast<std::uint8_t>(IndexCount), S.Slots(IndexCount),
                               Calculated);
  });
}

TEST(TableRulesTest, SettingsInTheirOrder) {
  struct Case {
    const char* What;
    void (*Change)(TTableSettings&);
    int Code;
  };
  const std::vector<Case> Cases = {
      {"good settings", [](TTableSettings&) {}, 0},
      {"encrypted with a blank password",
       [](TTableSettings& T) {
         T.Encrypted = true;
         // Blanks alone count as no password.
         T.Password = "   ";
       },
       VORLEX_INVALIDPASSWORD},
      {"encrypted with 128 characters and blanks",
       [](TTableSettings& T) {
         T.Encrypted = true;
         // The string is 132 characters long, yet it passes: blanks at both ends do not count
         // towards the limit, which leaves 128, the longest length accepted.
         T.Password = "  " + std::string(128, 'p') + "  ";
       },
       0},
      {"encrypted with 129 characters",
       [](TTableSettings& T) {
         T.Encrypted = true;
         T.Password = std::string(129, 'p');
       },
       VORLEX_INVALIDPASSWORD},
      {"password not examined without encryption",
       [](TTableSettings& T) { T.Password = std::string(300, ' '); }, 0},
      {"unknown locale", [](TTableSettings& T) { T.LocaleID = 0x12345678; },
       VORLEX_CANNOTLOADLDDRV},
      {"US English locale", [](TTableSettings& T) { T.LocaleID = 0x0409; }, 0},
      {"password before the locale",
       [](TTableSettings& T) {
         // Two settings are wrong at once, so the code that comes back tells which check runs
         // first.
         T.Encrypted = true;
         T.LocaleID = 0x12345678;
       },
       VORLEX_INVALIDPASSWORD},
      {"page size 1023", [](TTableSettings& T) { T.IndexPageSize = 1023; }, VORLEX_INDEXLIMIT},
      {"page size 1024", [](TTableSettings& T) { T.IndexPageSize = 1024; }, 0},
      {"page size 16384", [](TTableSettings& T) { T.IndexPageSize = 16384; }, 0},
      {"page size 16392", [](TTableSettings& T) { T.IndexPageSize = 16392; }, VORLEX_INDEXLIMIT},
      {"block size 63", [](TTableSettings& T) { T.BlobBlockSize = 63; }, VORLEX_BLOBLIMIT},
      {"block size 64", [](TTableSettings& T) { T.BlobBlockSize = 64; }, 0},
      {"block size 65536", [](TTableSettings& T) { T.BlobBlockSize = 65536; }, 0},
      {"block size 65544", [](TTableSettings& T) { T.BlobBlockSize = 65544; }, VORLEX_BLOBLIMIT},
      {"page size before block size",
       [](TTableSettings& T) {
         // Zero lies below both minimums, 1024 and 64, so the index code proves that the page size
         // is judged first.
         T.IndexPageSize = 0;
         T.BlobBlockSize = 0;
       },
       VORLEX_INDEXLIMIT},
      {"last autoincrement value not examined", [](TTableSettings& T) { T.LastAutoIncID = -5; }, 0},
  };
  for (const Case& C : Cases) {
    // Built anew for each case, because a passing run trims the names and would spoil the probe
    // for the next one.
    TStructure S = TwoFields();
    TTableSettings Settings = GoodSettings();
    C.Change(Settings);
    const TOutcome Outcome = Verify(S, Settings, 0);
    EXPECT_EQ(Outcome.Code, C.Code) << C.What;
    // A passing case carries no error contexts and has had its names trimmed, so the checks below
    // hold for refused settings only.
    if (C.Code == 0) continue;
    EXPECT_EQ(Outcome.Database, "Main") << C.What;
    EXPECT_EQ(Outcome.Table, "Orders") << C.What;
    EXPECT_EQ(S.Fields[0].Name, " ID ") << C.What << ": no field is read before the settings pass";
  }
}

TEST(TableRulesTest, FieldCountLimits) {
  for (const std::size_t Count :
       {std::size_t{0}, std::size_t{1}, std::size_t{1024}, std::size_t{1025}}) {
    TStructure S;
    // Numbers run from 1 without gaps and the names differ, which leaves the count as the one
    // thing that can be refused.
    for (std::size_t i = 1; i <= Count; ++i)
      S.Fields.push_back(
          MakeField(static_cast<std::uint16_t>(i), "F" + std::to_string(i), VORLEX_TYPE_BOOL));
    const bool Fits = Count >= 1 && Count <= 1024;
    EXPECT_EQ(Verify(S, GoodSettings(), 0).Code, Fits ? 0 : VORLEX_FLDLIMIT) << Count << " fields";
  }
}

TEST(TableRulesTest, ThirtyOneSecondaryIndexesAreRefusedBeforeAnyFieldIsRead) {
  TStructure S = TwoFields();
  // The slots are null, so a rule that looked at an index definition before refusing the count
  // would find nothing to read. Slot 31 belongs to the full-text index, which leaves slots 1 to 30
  // for secondary indexes.
  std::array<TIndexDefinition*, IndexSlotCount> NoSlots{};
  const TOutcome Outcome = OutcomeOf([&] {
    VerifyStructureInformation(TestNames, GoodSettings(), S.FieldList(), 31, NoSlots,
                               TCalculatedFields::Refuse);
  });
  EXPECT_EQ(Outcome.Code, VORLEX_INDEXLIMIT);
  EXPECT_EQ(S.Fields[0].Name, " ID ");
  EXPECT_EQ(S.Fields[0].Offset, 0);
}

TEST(TableRulesTest, FieldsThenIndexesAreCheckedAndNormalised) {
  TStructure S = TwoFields();
  S.Indexes[1] = MakeIndex(" ByName ", {2});
  ASSERT_EQ(Verify(S, GoodSettings(), 1).Code, 0);
  EXPECT_EQ(S.Fields[0].Name, "ID");
  // Field data starts at byte 25 of the record. The INT32 takes 5 bytes, so the second field
  // begins at 25 + 5 = 30.
  EXPECT_EQ(S.Fields[0].Offset, 25);
  EXPECT_EQ(S.Fields[1].Offset, 30);
  EXPECT_EQ(S.Indexes[0].KeySize, 5) << "the automatic primary index";
  EXPECT_EQ(S.Indexes[1].Name, "ByName");
  // A string of 20 takes 22 bytes, and the key of this non-unique index is 4 bytes longer: 26.
  EXPECT_EQ(S.Indexes[1].KeySize, 22 + 4);
  EXPECT_EQ(S.Indexes[31].Name, "Sys Text");

  // A field failure comes before any index is looked at; a calculated field
  // is refused unless the caller allows it.
  TStructure Bad = TwoFields();
  // Both the field and the index name are bad. The first run stops at the calculated field; the
  // second allows it, and only then does the index name give its own code.
  Bad.Fields[1].Calculated = 1;
  Bad.Indexes[1] = MakeIndex("1st", {2});
  EXPECT_EQ(Verify(Bad, GoodSettings(), 1).Code, VORLEX_INVALIDFLDTYPE);
  EXPECT_EQ(Bad.Indexes[1].Name, "1st");
  EXPECT_EQ(Verify(Bad, GoodSettings(), 1, TCalculatedFields::Allow).Code, VORLEX_INVALIDINDEXNAME);
}

}  // namespace
}  // namespace vorlex
