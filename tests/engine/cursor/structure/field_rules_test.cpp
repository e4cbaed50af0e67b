// The field rules: each refusal with its code and field context, and the
// canonical form of what they accept (names, sizes, scales, offsets).
#include "engine/cursor/structure/field_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/structure/structure_fixture.h"

namespace vorlex {
namespace {

using testing::MakeField;
using testing::OutcomeOf;
using testing::TestNames;
using testing::TStructure;

// For cases where just the name or number matters: an integer needs no declared size, so no size
// rule can interfere.
TFieldDefinition IntegerField(std::uint16_t FieldNo, const std::string& Name) {
  return MakeField(FieldNo, Name, VORLEX_TYPE_INT32);
}

// Like the two helpers below, works on its own copy, so calls can be nested around MakeField
// inside the case table.
TFieldDefinition WithDefault(TFieldDefinition D, const std::string& Text) {
  D.DefaultValue = Text;
  return D;
}

TFieldDefinition WithCompression(TFieldDefinition D, std::uint8_t Level) {
  D.Compression = Level;
  return D;
}

TFieldDefinition Calculated(TFieldDefinition D) {
  D.Calculated = 1;
  return D;
}

// Each row is checked on its own list, and code 0 marks a list that must be accepted. Limits are
// tested in pairs, with the last accepted value next to the first refused one where both matter.
TEST(FieldRulesTest, RefusalsWithTheirCodesAndFieldNames) {
  struct Case {
    const char* What;
    std::vector<TFieldDefinition> Fields;
    // Refuse is the usual setting. The two calculated-field rows use the same field and differ
    // just in this value, so the outcome depends on it alone.
    TCalculatedFields Calculated;
    int Code;
    // The name expected in the error context, in its trimmed and cut form. For a repeated name or
    // number it is the earlier field's: the pair Name and NAME reports Name.
    std::string FieldName;
  };
  // Sixty characters is the longest name kept. A 61st letter is cut off before names are compared,
  // so Sixty + "A" collides with Sixty.
  const std::string Sixty(60, 'N');
  // Wide strings are limited to 256 characters where narrow ones may have 512, in line with two
  // bytes per character. Compression is accepted up to 9 and for BLOB fields, while a string is
  // refused even at level 1. The number 0xFFFF may repeat, unlike an ordinary field number. The
  // last row breaks both the name rule and the size rule, so its code shows which is tested first.
  const std::vector<Case> Cases = {
      {"plain fields",
       {IntegerField(1, "ID"), IntegerField(2, "Qty")},
       TCalculatedFields::Refuse,
       0,
       ""},
      {"blank name",
       {IntegerField(1, "   ")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       ""},
      {"record ID in lower case",
       {IntegerField(1, "recordid")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       "recordid"},
      {"record hash",
       {IntegerField(1, " RecordHash")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       "RecordHash"},
      {"digit first",
       {IntegerField(1, "1st")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       "1st"},
      {"underscore first", {IntegerField(1, "_x")}, TCalculatedFields::Refuse, 0, ""},
      {"names equal ignoring case and blanks",
       {IntegerField(1, "Name"), IntegerField(2, " NAME ")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       "Name"},
      {"Windows-1252 letters equal ignoring case",
       {IntegerField(1,
                     "\xDC"
                     "ber"),
        IntegerField(2,
                     "\xFC"
                     "BER")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       "\xDC"
       "ber"},
      {"names equal once cut to 60 characters",
       {IntegerField(1, Sixty + "A"), IntegerField(2, Sixty)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       Sixty},
      {"repeated field number",
       {IntegerField(3, "A"), IntegerField(3, "B")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "A"},
      {"repeated record-ID number",
       {IntegerField(0xFFFF, "A"), IntegerField(0xFFFF, "B")},
       TCalculatedFields::Refuse,
       0,
       ""},
      {"no data type",
       {MakeField(1, "A", 0)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "A"},
      {"string of 512",
       {MakeField(1, "S", VORLEX_TYPE_ZSTRING, 512)},
       TCalculatedFields::Refuse,
       0,
       ""},
      {"string of 513",
       {MakeField(1, "S", VORLEX_TYPE_ZSTRING, 513)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "S"},
      {"string of 0",
       {MakeField(1, "S", VORLEX_TYPE_ZSTRING, 0)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "S"},
      {"wide string of 256",
       {MakeField(1, "W", VORLEX_TYPE_ZSTRING, 256, VORLEX_SUBTYPE_UNICODE)},
       TCalculatedFields::Refuse,
       0,
       ""},
      {"wide string of 257",
       {MakeField(1, "W", VORLEX_TYPE_ZSTRING, 257, VORLEX_SUBTYPE_UNICODE)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "W"},
      {"bytes of 512",
       {MakeField(1, "B", VORLEX_TYPE_BYTES, 512)},
       TCalculatedFields::Refuse,
       0,
       ""},
      {"variable bytes of 513",
       {MakeField(1, "V", VORLEX_TYPE_VARBYTES, 513)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "V"},
      {"integer default not a number",
       {WithDefault(IntegerField(1, "I"), "abc")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDVCHKSTRUCT,
       "I"},
      {"date minimum not a date",
       {[] {
         // The lambda is called on the spot, because the minimum has to be set on a finished
         // definition and no helper does that.
         TFieldDefinition D = MakeField(1, "D", VORLEX_TYPE_DATE);
         D.MinValue = "x";
         return D;
       }()},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDVCHKSTRUCT,
       "D"},
      {"timestamp maximum as a lower-case word",
       {[] {
         // A date or time limit may be a word instead of a literal value, and the lower-case
         // spelling has to be accepted too.
         TFieldDefinition D = MakeField(1, "T", VORLEX_TYPE_TIMESTAMP);
         D.MaxValue = "current_timestamp";
         return D;
       }()},
       TCalculatedFields::Refuse,
       0,
       ""},
      {"BLOB with a default",
       {WithDefault(MakeField(1, "B", VORLEX_TYPE_BLOB), "x")},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDVCHKSTRUCT,
       "B"},
      {"BLOB compressed at 9",
       {WithCompression(MakeField(1, "B", VORLEX_TYPE_BLOB), 9)},
       TCalculatedFields::Refuse,
       0,
       ""},
      {"BLOB compressed at 10",
       {WithCompression(MakeField(1, "B", VORLEX_TYPE_BLOB), 10)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "B"},
      {"string compressed",
       {WithCompression(MakeField(1, "S", VORLEX_TYPE_ZSTRING, 10), 1)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "S"},
      {"calculated field refused",
       {Calculated(IntegerField(1, "C"))},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFLDTYPE,
       "C"},
      {"calculated field allowed",
       {Calculated(IntegerField(1, "C"))},
       TCalculatedFields::Allow,
       0,
       ""},
      {"name tested before the size",
       {MakeField(1, "9", VORLEX_TYPE_ZSTRING, 999)},
       TCalculatedFields::Refuse,
       VORLEX_INVALIDFIELDNAME,
       "9"},
  };
  for (const Case& C : Cases) {
    // The check rewrites the definitions it is given, so it runs on a copy and the case table
    // stays as written.
    TStructure S;
    S.Fields = C.Fields;
    const auto Outcome = OutcomeOf([&] {
      VerifyFieldInformation(TestNames, TFieldOffsets::Set, S.FieldList(), C.Calculated);
    });
    EXPECT_EQ(Outcome.Code, C.Code) << C.What;
    // An accepted list raises no error, so there is no context to compare.
    if (C.Code == 0) continue;
    EXPECT_EQ(Outcome.Field, C.FieldName) << C.What;
    // Database and table names come from TestNames, which is passed to each call. A refusal must
    // carry them along with the field name.
    EXPECT_EQ(Outcome.Database, "Main") << C.What;
    EXPECT_EQ(Outcome.Table, "Orders") << C.What;
  }
}

// A single valid list covers the rewriting of names, sizes, decimals and offsets, and the
// definitions are changed in place.
TEST(FieldRulesTest, AcceptedFieldsTakeTheirCanonicalForm) {
  TStructure S;
  // Several values are given in a form that has to be corrected: blanks around a name, a size of
  // 20 on an integer, and a name of 70 letters.
  S.Fields = {MakeField(1, "  Customer Name  ", VORLEX_TYPE_ZSTRING, 40),
              MakeField(2, "Count", VORLEX_TYPE_INT32, 20),
              MakeField(3, "Price", VORLEX_TYPE_FLOAT),
              MakeField(4, "Amount", VORLEX_TYPE_BCD),
              MakeField(5, "Wide", VORLEX_TYPE_ZSTRING, 20, VORLEX_SUBTYPE_UNICODE),
              MakeField(6, std::string(70, 'L'), VORLEX_TYPE_BOOL)};
  // Decimals are set on a float and on a BCD field, so that one shows them dropped and the other
  // shows them kept.
  S.Fields[2].Decimals = 2;
  S.Fields[3].Decimals = 4;
  VerifyFieldInformation(TestNames, TFieldOffsets::Set, S.FieldList(), TCalculatedFields::Refuse);

  const auto& F = S.Fields;
  EXPECT_EQ(F[0].Name, "Customer Name");
  EXPECT_EQ(F[0].Size, 40);
  // The stored size includes the closing zero: 40 + 1.
  EXPECT_EQ(F[0].PhysicalSize, 41);
  EXPECT_EQ(F[1].Size, 0) << "types without a declared size drop it";
  EXPECT_EQ(F[1].PhysicalSize, 4);
  EXPECT_EQ(F[2].Decimals, 0) << "only BCD fields keep decimals";
  EXPECT_EQ(F[2].PhysicalDecimals, 0);
  EXPECT_EQ(F[3].Decimals, 4);
  EXPECT_EQ(F[3].PhysicalDecimals, 4);
  // This is the size in the record. A BCD value in an index key is much shorter, 8 bytes, as the
  // key-size tests show.
  EXPECT_EQ(F[3].PhysicalSize, 34);
  // The 20 wide characters take two bytes each, 2 * 20 + 1 = 41, as much as the narrow string of
  // 40.
  EXPECT_EQ(F[4].PhysicalSize, 41);
  EXPECT_EQ(F[5].Name, std::string(60, 'L'));
  // Each field takes its stored size plus its null-flag byte after the
  // 25-byte record header.
  EXPECT_EQ(F[0].Offset, 25);
  // In each sum the left number is where the previous field begins and the right one is that
  // field's stored size plus 1. The string of 40 gives 41 + 1 = 42, the integer 4 + 1 = 5, the
  // float 8 + 1 = 9 and the BCD field 34 + 1 = 35.
  EXPECT_EQ(F[1].Offset, 25 + 42);
  EXPECT_EQ(F[2].Offset, 67 + 5);
  EXPECT_EQ(F[3].Offset, 72 + 9);
  EXPECT_EQ(F[4].Offset, 81 + 35);
  EXPECT_EQ(F[5].Offset, 116 + 42);
}

// The calculated field sits between stored ones, so counting it by mistake would shift the fields
// behind it by 5 bytes.
TEST(FieldRulesTest, OffsetsSkipCalculatedFieldsAndAreKeptOnRequest) {
  // Three strings stored in 100 bytes each (99 characters and the closing
  // zero), each taking 101 bytes with its null-flag byte.
  TStructure S;
  S.Fields = {MakeField(1, "A", VORLEX_TYPE_ZSTRING, 99), Calculated(IntegerField(2, "Calc")),
              MakeField(3, "B", VORLEX_TYPE_ZSTRING, 99),
              MakeField(4, "C", VORLEX_TYPE_ZSTRING, 99)};
  // A value the layout would not produce here, so finding it afterwards proves the field was
  // passed over.
  S.Fields[1].Offset = 999;
  VerifyFieldInformation(TestNames, TFieldOffsets::Set, S.FieldList(), TCalculatedFields::Allow);
  EXPECT_EQ(S.Fields[0].Offset, 25);
  EXPECT_EQ(S.Fields[1].Offset, 999) << "calculated fields get no offset here";
  // The step from A to B is 25 + 101 = 126, with nothing added for Calc, and C follows at 126 +
  // 101 = 227.
  EXPECT_EQ(S.Fields[2].Offset, 126);
  EXPECT_EQ(S.Fields[3].Offset, 227);

  // Overwrites the offsets from the first call with one equal value. Any recalculation under Keep
  // would replace at least some of the 7s.
  for (TFieldDefinition& D : S.Fields) D.Offset = 7;
  VerifyFieldInformation(TestNames, TFieldOffsets::Keep, S.FieldList(), TCalculatedFields::Allow);
  for (const TFieldDefinition& D : S.Fields) EXPECT_EQ(D.Offset, 7);
}

// A refusal does not roll anything back. A caller that catches the error holds a list that is
// normalised up to the failing field and unchanged after it.
TEST(FieldRulesTest, FieldsBeforeAFailureKeepTheirNormalisation) {
  TStructure S;
  // The middle field has no data type, which places the failure between two fields that both need
  // trimming and a size reset.
  S.Fields = {MakeField(1, " First ", VORLEX_TYPE_INT32, 9), MakeField(2, "Second", 0),
              MakeField(3, " Third ", VORLEX_TYPE_INT32, 9)};
  const auto Outcome = OutcomeOf([&] {
    VerifyFieldInformation(TestNames, TFieldOffsets::Set, S.FieldList(), TCalculatedFields::Refuse);
  });
  EXPECT_EQ(Outcome.Code, VORLEX_INVALIDFLDTYPE);
  EXPECT_EQ(S.Fields[0].Name, "First");
  EXPECT_EQ(S.Fields[0].Size, 0);
  // The offset is already in place although a later field fails, so offsets are assigned as each
  // field passes and not after the whole list is accepted.
  EXPECT_EQ(S.Fields[0].Offset, 25);
  EXPECT_EQ(S.Fields[2].Name, " Third ") << "fields after the failure are not touched";
}

TEST(FieldRulesTest, AnOffsetBeyondSixteenBitsIsRefusedOnlyWhenOffsetsAreSet) {
  // 129 strings of 512 characters take 514 bytes each after the header: the
  // 129th would begin at 65817, past a 16-bit value.
  TStructure S;
  // Each string takes 512 + 1 bytes and a null flag. Numbers and names differ, so no duplicate
  // rule applies.
  for (std::uint16_t i = 1; i <= 129; ++i)
    S.Fields.push_back(MakeField(i, "F" + std::to_string(i), VORLEX_TYPE_ZSTRING, 512));
  // The copy has to be taken before the first call, which writes into S.
  TStructure Kept = S;
  const auto Set = OutcomeOf([&] {
    VerifyFieldInformation(TestNames, TFieldOffsets::Set, S.FieldList(), TCalculatedFields::Refuse);
  });
  EXPECT_EQ(Set.Code, VORLEX_RECTOOBIG);
  EXPECT_EQ(Set.Field, "F129");
  // The 128th field begins at 25 + 65278 = 65303 and still fits in 16 bits, so it keeps its offset
  // and the error names the next field.
  EXPECT_EQ(S.Fields[127].Offset, 25 + 127 * 514);

  // With Keep no offsets are worked out, so the same 129 fields pass.
  const auto Keep = OutcomeOf([&] {
    VerifyFieldInformation(TestNames, TFieldOffsets::Keep, Kept.FieldList(),
                           TCalculatedFields::Refuse);
  });
  EXPECT_EQ(Keep.Code, 0);
}

}  // namespace
}  // namespace vorlex
