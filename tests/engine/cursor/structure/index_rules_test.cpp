// The index rules: the primary, secondary and full-text slots as they come
// out normalised, the key-size arithmetic and its limits, and each refusal
// with its code and contexts.
#include "engine/cursor/structure/index_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/structure/field_rules.h"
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

// Field numbers of the test table. Numbers are not positions: the rules look
// fields up by FieldNo.
constexpr std::int16_t ID = 10, Name = 20, Amount = 30, Memo = 40, Photo = 50, Code = 60,
                       Title = 70;

// A fresh table for each use, since the rules write into the definitions. The types cover what a
// key may hold (integers, strings, BCD) and what it may not (memo and graphic BLOBs). The Memo
// field is named Notes, which is the name errors report.
TStructure TestTable() {
  TStructure S;
  S.Fields = {MakeField(ID, "ID", VORLEX_TYPE_INT32),
              MakeField(Name, "Name", VORLEX_TYPE_ZSTRING, 30),
              MakeField(Amount, "Amount", VORLEX_TYPE_BCD),
              MakeField(Memo, "Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO),
              MakeField(Photo, "Photo", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_GRAPHIC),
              MakeField(Code, "Code", VORLEX_TYPE_INT16),
              MakeField(Title, "Title", VORLEX_TYPE_ZSTRING, 10, VORLEX_SUBTYPE_FIXED)};
  // Gives the fields the stored sizes from which the expected key sizes below are built.
  VerifyFieldInformation(TestNames, TFieldOffsets::Set, S.FieldList(), TCalculatedFields::Refuse);
  return S;
}

// IndexCount counts the secondary indexes alone. The primary slot and the full-text slot are
// checked even when it is 0.
TOutcome Verify(TStructure& S, int IndexCount, std::int32_t PageSize = 4096) {
  return OutcomeOf([&] {
    VerifyIndexInformation(TestNames, PageSize, S.FieldList(),
                           static_cast<std::uint8_t>(IndexCount), S.Slots(IndexCount));
  });
}

// A primary index whose list starts with 0 counts as having no fields, whatever else is set in it.
// The attributes are filled with values that must all be replaced, so anything left over from the
// caller would show.
TEST(IndexRulesTest, PrimaryWithoutFieldsBecomesTheAutomaticIndex) {
  TStructure S = TestTable();
  TIndexDefinition& Primary = S.Indexes[0];
  Primary.Name = "Mine";
  Primary.Descending = 1;
  Primary.CaseInsensitive = 1;
  Primary.Compression = 3;
  Primary.NoKeyStatistics = 1;
  Primary.FieldCount = 4;
  Primary.DescendingFields[0] = 1;
  Primary.FieldNumbers[2] = Name;  // behind the leading 0: cleared with the rest
  ASSERT_EQ(Verify(S, 0).Code, 0);
  EXPECT_EQ(Primary.FieldNumbers[2], 0);
  EXPECT_EQ(Primary.Name, "");
  EXPECT_EQ(Primary.Unique, 1);
  EXPECT_EQ(Primary.Descending, 0);
  EXPECT_EQ(Primary.CaseInsensitive, 0);
  EXPECT_EQ(Primary.Compression, 0);
  EXPECT_EQ(Primary.NoKeyStatistics, 0);
  EXPECT_EQ(Primary.FieldCount, 1);
  EXPECT_EQ(Primary.FieldNumbers[0], RecordIDKeyField);
  EXPECT_EQ(Primary.DescendingFields[0], 0);
  // Four bytes for the record ID and one has-value byte. The index is unique, so no record-ID
  // suffix is added.
  EXPECT_EQ(Primary.KeySize, 5);
}

// A key part is the stored size plus a has-value byte, and a non-unique index adds 4 bytes of
// record ID at the end.
TEST(IndexRulesTest, KeySizesAndFieldCounts) {
  struct Case {
    const char* What;
    TIndexDefinition Definition;
    int FieldCount;
    int KeySize;
  };
  // The record ID takes 5 bytes and the hash 17, which makes 22. The list ending in zeros counts
  // two fields, 4 + 1 and 2 + 1, plus the suffix of 4, which makes 12. The fixed string of 10
  // gives 11 + 1 = 12.
  const std::vector<Case> Cases = {
      {"non-unique integer: 4 + 1 and the record-ID suffix", MakeIndex("A", {ID}), 1, 9},
      {"unique integer", MakeIndex("A", {ID}, true), 1, 5},
      {"string of 30: 31 + 1", MakeIndex("A", {Name}, true), 1, 32},
      {"BCD keys in 8 bytes", MakeIndex("A", {Amount}, true), 1, 9},
      {"record ID and record hash", MakeIndex("A", {-1, -2}, true), 2, 22},
      {"list ending in two zeros", MakeIndex("A", {ID, Code, 0, 0}), 2, 5 + 3 + 4},
      {"fixed string and small integer", MakeIndex("A", {Title, Code}, true), 2, 12 + 3},
  };
  for (const Case& C : Cases) {
    TStructure S = TestTable();
    S.Indexes[1] = C.Definition;
    ASSERT_EQ(Verify(S, 1).Code, 0) << C.What;
    EXPECT_EQ(S.Indexes[1].FieldCount, C.FieldCount) << C.What;
    EXPECT_EQ(S.Indexes[1].KeySize, C.KeySize) << C.What;
  }
}

// Each limit is approached from both sides, one byte apart.
TEST(IndexRulesTest, KeySizeLimits) {
  // String sizes whose key part (stored size + has-value byte) is n + 2.
  struct Case {
    const char* What;
    std::int32_t PageSize;
    std::vector<std::uint16_t> StringSizes;
    bool Unique;
    int Code;
    int KeySize;
  };
  // At page size 1024 a string of 335 gives 337, the longest key accepted. Without Unique the same
  // key grows to 341 and still passes, since the limit is tested before the suffix is added. At
  // 16384 eight strings of 510 give 8 * 512 = 4096, and a last one of 8 adds 10 for 4106. The
  // final row reaches 8 * 514 + 88 = 4200.
  const std::vector<Case> Cases = {
      {"337 bytes at page size 1024", 1024, {335}, true, 0, 337},
      {"338 bytes at page size 1024", 1024, {336}, true, VORLEX_INVALIDKEY, 0},
      {"the suffix is not counted against the limit", 1024, {335}, false, 0, 341},
      {"4106 bytes at page size 16384",
       16384,
       {510, 510, 510, 510, 510, 510, 510, 510, 8},
       true,
       0,
       4106},
      {"4107 bytes at page size 16384",
       16384,
       {510, 510, 510, 510, 510, 510, 510, 510, 9},
       true,
       VORLEX_INVALIDKEY,
       0},
      {"a key of 4,200 bytes",
       16384,
       {512, 512, 512, 512, 512, 512, 512, 512, 86},
       true,
       VORLEX_INVALIDKEY,
       0},
  };
  for (const Case& C : Cases) {
    TStructure S;
    TIndexDefinition Index = MakeIndex("Wide", {}, C.Unique);
    // Builds one string field per size and puts its number at the same place in the key list, so
    // the key runs over the whole table.
    for (std::size_t i = 0; i < C.StringSizes.size(); ++i) {
      const auto No = static_cast<std::uint16_t>(i + 1);
      S.Fields.push_back(
          MakeField(No, "S" + std::to_string(No), VORLEX_TYPE_ZSTRING, C.StringSizes[i]));
      Index.FieldNumbers[i] = static_cast<std::int16_t>(No);
    }
    // The key sizes need just the stored sizes, so the offsets are left alone.
    VerifyFieldInformation(TestNames, TFieldOffsets::Keep, S.FieldList(),
                           TCalculatedFields::Refuse);
    S.Indexes[1] = Index;
    const TOutcome Outcome = Verify(S, 1, C.PageSize);
    EXPECT_EQ(Outcome.Code, C.Code) << C.What;
    // The key size is compared for accepted keys only. The 0 in the refused rows is a filler.
    if (C.Code == 0)
      EXPECT_EQ(S.Indexes[1].KeySize, C.KeySize) << C.What;
    else
      EXPECT_EQ(Outcome.Index, "Wide") << C.What;
  }
}

// Each row changes one thing in a valid table, so the refusal can be traced to that change.
TEST(IndexRulesTest, RefusalsWithTheirCodesAndContexts) {
  struct Case {
    const char* What;
    // Runs on a table built anew for its row, so no change carries over to the next one.
    std::function<void(TStructure&)> Change;
    int IndexCount;
    int Code;
    // The field's name if the number finds a field, otherwise the number itself as text, such as
    // 99 or -3.
    std::string Field;
    // The primary and full-text slots are reported as Primary and Sys Text although their
    // definitions here have empty names. A secondary index is reported under its trimmed name.
    std::string Index;
  };
  const std::vector<Case> Cases = {
      {"gap in a field list",
       [](TStructure& S) {
         // A 0 ends the list, so a number behind it is refused and not skipped, even though Code
         // is a valid key field.
         S.Indexes[1] = MakeIndex("ByID", {ID, 0, Code});
       },
       1, VORLEX_INVALIDIDXDESC, "", "ByID"},
      {"number after the two closing zeros",
       [](TStructure& S) {
         S.Indexes[1] = MakeIndex("ByID", {ID, 0, 0, Code});
       },
       1, VORLEX_INVALIDIDXDESC, "", "ByID"},
      {"number naming no field",
       [](TStructure& S) {
         S.Indexes[1] = MakeIndex("ByID", {ID, 99});
       },
       1, VORLEX_INVALIDIDXDESC, "99", "ByID"},
      {"primary naming no field", [](TStructure& S) { S.Indexes[0] = MakeIndex("", {-3}, true); },
       0, VORLEX_INVALIDIDXDESC, "-3", "Primary"},
      {"BLOB key field",
       [](TStructure& S) {
         // ID is a valid key field, so the error must name the second entry and not the first.
         S.Indexes[1] = MakeIndex("ByPhoto", {ID, Photo});
       },
       1, VORLEX_SEARCHCOLREQD, "Photo", "ByPhoto"},
      {"memo in the primary index",
       [](TStructure& S) { S.Indexes[0] = MakeIndex("", {Memo}, true); }, 0, VORLEX_SEARCHCOLREQD,
       "Notes", "Primary"},
      {"name beginning with a digit", [](TStructure& S) { S.Indexes[1] = MakeIndex("1st", {ID}); },
       1, VORLEX_INVALIDINDEXNAME, "", "1st"},
      {"blank name", [](TStructure& S) { S.Indexes[1] = MakeIndex("  ", {ID}); }, 1,
       VORLEX_INVALIDINDEXNAME, "", ""},
      {"name tested before the fields",
       [](TStructure& S) { S.Indexes[1] = MakeIndex("#", {Photo}); }, 1, VORLEX_INVALIDINDEXNAME,
       "", "#"},
      {"names equal ignoring case and blanks",
       [](TStructure& S) {
         // Both names are equal after trimming and ignoring case. The expected context, Name, is
         // the spelling of the first index.
         S.Indexes[1] = MakeIndex(" Name ", {Name});
         S.Indexes[2] = MakeIndex("name", {Name});
       },
       2, VORLEX_INDEXEXISTS, "", "Name"},
      {"31 secondary indexes", [](TStructure&) {}, 31, VORLEX_INDEXLIMIT, "", ""},
      {"full-text over an integer",
       [](TStructure& S) {
         // A string is accepted for full text, so the refusal has to point at the integer behind
         // it.
         S.Indexes[31] = MakeIndex("", {Name, ID});
       },
       0, VORLEX_SEARCHCOLREQD, "ID", "Sys Text"},
      {"full-text over a graphic", [](TStructure& S) { S.Indexes[31] = MakeIndex("", {Photo}); }, 0,
       VORLEX_SEARCHCOLREQD, "Photo", "Sys Text"},
      {"full-text over the record ID", [](TStructure& S) { S.Indexes[31] = MakeIndex("", {-1}); },
       0, VORLEX_INVALIDIDXDESC, "-1", "Sys Text"},
      {"full-text naming no field", [](TStructure& S) { S.Indexes[31] = MakeIndex("", {77}); }, 0,
       VORLEX_INVALIDIDXDESC, "77", "Sys Text"},
  };
  for (const Case& C : Cases) {
    TStructure S = TestTable();
    C.Change(S);
    // Slots 1 to 30 lie between the primary and the full-text slot, so 31 secondary indexes cannot
    // fit. That row makes its own call and does not go through Verify.
    const TOutcome Outcome = C.IndexCount > MaxSecondaryIndexes ? OutcomeOf([&] {
      // The slot pointers are all null, so the count has to be refused before any slot is read.
      // Reading one first would dereference null.
      std::array<TIndexDefinition*, IndexSlotCount> Null{};
      VerifyIndexInformation(TestNames, 4096, S.FieldList(),
                             static_cast<std::uint8_t>(C.IndexCount), Null);
    })
                                                                : Verify(S, C.IndexCount);
    EXPECT_EQ(Outcome.Code, C.Code) << C.What;
    // Compared even where the row expects an empty text, so a context that does not belong to the
    // refusal also fails the test.
    EXPECT_EQ(Outcome.Field, C.Field) << C.What;
    EXPECT_EQ(Outcome.Index, C.Index) << C.What;
    EXPECT_EQ(Outcome.Database, "Main") << C.What;
    EXPECT_EQ(Outcome.Table, "Orders") << C.What;
  }
}

// Index names follow the same form as field names: blanks removed at both ends and a cut at 60
// characters.
TEST(IndexRulesTest, SecondaryNamesAreTrimmedAndCut) {
  TStructure S = TestTable();
  S.Indexes[1] = MakeIndex("  ByName  ", {Name});
  S.Indexes[2] = MakeIndex(std::string(70, 'X'), {ID});
  ASSERT_EQ(Verify(S, 2).Code, 0);
  EXPECT_EQ(S.Indexes[1].Name, "ByName");
  EXPECT_EQ(S.Indexes[2].Name, std::string(60, 'X'));
}

// For the full-text index the caller chooses just the fields. Name, key size, compression and
// statistics setting are overwritten, whatever was given. Strings and memos are both accepted as
// its fields.
TEST(IndexRulesTest, FullTextSlotTakesItsFixedForm) {
  TStructure S = TestTable();
  S.Indexes[31] = MakeIndex("Whatever", {Name, Memo, Title});
  // A wrong size on purpose, to show that 68 is set and not merely kept.
  S.Indexes[31].KeySize = 9;
  ASSERT_EQ(Verify(S, 0).Code, 0);
  const TIndexDefinition& Text = S.Indexes[31];
  EXPECT_EQ(Text.Name, "Sys Text");
  EXPECT_EQ(Text.KeySize, 68);
  EXPECT_EQ(Text.Compression, 3);
  EXPECT_EQ(Text.NoKeyStatistics, 1);
  EXPECT_EQ(Text.FieldCount, 3);

  // Without fields the slot still gets its fixed name. A field count of 0 is what marks the index
  // as absent, so the name cannot be used to tell.
  TStructure Empty = TestTable();
  ASSERT_EQ(Verify(Empty, 0).Code, 0) << "no full-text fields: no full-text index";
  EXPECT_EQ(Empty.Indexes[31].FieldCount, 0);
  EXPECT_EQ(Empty.Indexes[31].Name, "Sys Text");
}

}  // namespace
}  // namespace vorlex
