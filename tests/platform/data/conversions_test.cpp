// Field conversions as a table: a value given through one accessor and read
// back through the others, the stored forms the fields write, and the
// locale-free text rule; then definitions and parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/os/convert_error.h"
#include "platform/data/data_errors.h"
#include "platform/data/field_classes.h"
#include "platform/data/params.h"
#include "platform/data/strings.h"
#include "tests/platform/data/memory_dataset.h"

namespace vorlex {
namespace {

using testing::TColumn;
using testing::TMemoryDataSet;

// Gives each test one open dataset with a column per field type, standing on a freshly appended
// record. That record is in insert state, so fields can be set at once, and those a test has not
// touched read as null. Nothing is posted: the tests work on the record's buffer alone.
class Conversions : public ::testing::Test {
 protected:
  void SetUp() override {
    Rows.Open();
    Rows.Append();
  }
  TField* F(const char* Name) { return Rows.FieldByName(Name); }

  // The third value depends on the type: ten characters for text, two decimal places for bcd, four
  // bytes for raw, and 38 characters for guid, which is 32 digits, 4 hyphens and 2 braces.
  TMemoryDataSet Rows{nullptr,
                      {{"text", ftString, 10},
                       {"small", ftSmallint},
                       {"word", ftWord},
                       {"int", ftInteger},
                       {"large", ftLargeint},
                       {"float", ftFloat},
                       {"money", ftCurrency},
                       {"bcd", ftBCD, 2},
                       {"flag", ftBoolean},
                       {"day", ftDate},
                       {"clock", ftTime},
                       {"stamp", ftDateTime},
                       {"raw", ftBytes, 4},
                       {"guid", ftGuid, 38}}};
};

TEST_F(Conversions, ValuesReadBackThroughEveryAccessor) {
  TDateTime Jan5 = 0;
  ASSERT_TRUE(TryEncodeDate(2007, 1, 5, Jan5));
  // One row of the table: how a field is set and what it must then give back. An empty String
  // marks a row whose Set has to raise EConvertError.
  struct TCase {
    const char* Field;
    std::function<void(TField*)> Set;
    std::string String;   // AsString
    std::string Display;  // DisplayText
    double Float;         // AsFloat (where it applies; NaN skips)
  };
  // NaN can stand for "not checked" because no row expects it as a result.
  const double Skip = std::nan("");
  // Where a value does not fit exactly, the row shows the outcome: "hello world!" is cut to the
  // ten characters of its column, and 12.345 keeps two places as 12.34. The money rows are the
  // ones where the two texts differ: DisplayText adds the $ sign, AsString leaves it out, and
  // SetText takes the value with or without it.
  const TCase Cases[] = {
      {"text", [](TField* X) { X->SetAsString("hello world!"); }, "hello worl", "hello worl", Skip},
      {"text", [](TField* X) { X->SetAsFloat(2.5); }, "2.5", "2.5", 2.5},
      {"text", [](TField* X) { X->SetAsInteger(-17); }, "-17", "-17", -17},
      {"small", [](TField* X) { X->SetAsString(" 12 "); }, "12", "12", 12},
      {"small", [](TField* X) { X->SetAsFloat(2.5); }, "2", "2", 2},  // halves to even
      {"word", [](TField* X) { X->SetAsInteger(65535); }, "65535", "65535", 65535},
      {"int", [](TField* X) { X->SetAsVariant(Variant("-2147483648")); }, "-2147483648",
       "-2147483648", -2147483648.0},
      {"large", [](TField* X) { X->SetAsLargeInt(9000000000); }, "9000000000", "9000000000", 9e9},
      {"float", [](TField* X) { X->SetAsString("1.5E3"); }, "1500", "1500", 1500},
      {"float", [](TField* X) { X->SetAsCurrency(12345); }, "1.2345", "1.2345", 1.2345},
      {"money", [](TField* X) { X->SetAsFloat(12.5); }, "12.5", "$12.50", 12.5},
      {"money", [](TField* X) { X->SetText("$7.25"); }, "7.25", "$7.25", 7.25},
      {"money", [](TField* X) { X->SetText("7.25"); }, "7.25", "$7.25", 7.25},
      {"money", [](TField* X) { X->SetText("-$0.05"); }, "-0.05", "-$0.05", -0.05},
      {"money", [](TField* X) { X->SetAsString("$1,000"); }, "", "", Skip},  // refused below
      {"bcd", [](TField* X) { X->SetAsString("12.345"); }, "12.34", "12.34", 12.34},
      {"bcd", [](TField* X) { X->SetAsCurrency(-5000); }, "-0.5", "-0.5", -0.5},
      {"flag", [](TField* X) { X->SetAsString("true"); }, "True", "True", Skip},
      {"day", [](TField* X) { X->SetAsString("2007-01-05"); }, "2007-01-05", "2007-01-05", Jan5},
      {"clock", [](TField* X) { X->SetAsString("01:30:00 PM"); }, "13:30", "13:30", 13.5 / 24},
      {"stamp", [](TField* X) { X->SetAsString("2007-01-05 01:30:00 PM"); }, "2007-01-05 13:30",
       "2007-01-05 13:30", Jan5 + 13.5 / 24},
      {"stamp", [&](TField* X) { X->SetAsDateTime(Jan5); }, "2007-01-05", "2007-01-05", Jan5},
      {"guid", [](TField* X) { X->SetAsString("{0AF2D4C8-1B2B-4C55-9A36-2F5C1E9A7B10}"); },
       "{0AF2D4C8-1B2B-4C55-9A36-2F5C1E9A7B10}", "{0AF2D4C8-1B2B-4C55-9A36-2F5C1E9A7B10}", Skip},
  };
  for (const TCase& C : Cases) {
    // Names the field and the expected text in a failure message, since all rows share the same
    // checks.
    SCOPED_TRACE(std::string(C.Field) + " -> " + C.String);
    TField* X = F(C.Field);
    if (C.String.empty()) {
      EXPECT_THROW(C.Set(X), EConvertError);
      continue;
    }
    C.Set(X);
    EXPECT_EQ(X->AsString(), C.String);
    EXPECT_EQ(X->DisplayText(), C.Display);
    if (!std::isnan(C.Float)) {
      // Compared with a tolerance, as values such as 13.5 / 24 or 1.2345 need not come out to the
      // last bit.
      EXPECT_NEAR(X->AsFloat(), C.Float, 1e-9);
    }
    EXPECT_FALSE(X->IsNull());
    // Several rows use the same field, so each leaves it null for the next. A null field reads as
    // an empty string.
    X->Clear();
    EXPECT_TRUE(X->IsNull());
    EXPECT_EQ(X->AsString(), "");
  }
}

TEST_F(Conversions, FieldsWriteTheEnginesStoredForms) {
  F("day")->SetAsString("0001-01-01");
  std::int32_t Day = 0;
  ASSERT_TRUE(F("day")->GetData(&Day));
  EXPECT_EQ(Day, 1);  // day 1 is 0001-01-01
  F("clock")->SetAsString("00:00:01.5");
  std::int32_t MSecs = 0;
  ASSERT_TRUE(F("clock")->GetData(&MSecs));
  EXPECT_EQ(MSecs, 1005);  // ".5" is five milliseconds, as the literals read it
  // Day 2 at midnight. The stamp is stored as milliseconds with the day number counted in, so it
  // is 2 times 86400000.
  F("stamp")->SetAsString("0001-01-02 00:00:00 AM");
  double Stamp = 0;
  ASSERT_TRUE(F("stamp")->GetData(&Stamp));
  EXPECT_EQ(Stamp, 2.0 * 86400000);
  F("flag")->SetAsBoolean(true);
  // The flag is written as a 16-bit value, so the variable receiving it must be that wide.
  std::uint16_t Flag = 0;
  ASSERT_TRUE(F("flag")->GetData(&Flag));
  EXPECT_EQ(Flag, 1);
  // Currency counts ten-thousandths, so 123400 is 12.34. Decoding the packed bytes must return the
  // same number, and the low six bits of byte 1 hold the number of places.
  F("bcd")->SetAsCurrency(123400);  // 12.34
  std::uint8_t Packed[34] = {};
  ASSERT_TRUE(F("bcd")->GetData(Packed));
  EXPECT_EQ(TBCDToCurr(BCDFromBytes(Packed)), 123400);
  EXPECT_EQ(Packed[1] & 0x3F, 2);  // two places
  F("text")->SetAsString("abc");
  // Ten characters and a terminator. The ones beforehand prove that the zeros after "abc" were
  // written by GetData and were not there already.
  char Text[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(F("text")->GetData(Text));
  EXPECT_EQ(std::memcmp(Text, "abc\0\0\0\0\0\0\0\0", 11), 0);
  F("raw")->SetAsString("ab");
  // Two bytes in a four-byte column are filled up with zeros. The length is passed because a
  // string built from the literal alone would stop at the first zero.
  EXPECT_EQ(F("raw")->AsString(), std::string("ab\0\0", 4));
}

// Two kinds of error are kept apart. A value that is readable but does not fit the field, such as
// 40000 in a smallint, raises EDatabaseError, as does an access the field does not offer. Text
// that cannot be read as the type raises EConvertError.
TEST_F(Conversions, OutOfRangeAndUnreadableValuesAreRefused) {
  EXPECT_THROW(F("small")->SetAsInteger(40000), EDatabaseError);
  EXPECT_THROW(F("word")->SetAsInteger(-1), EDatabaseError);
  EXPECT_THROW(F("int")->SetAsLargeInt(int64_t{1} << 40), EDatabaseError);
  EXPECT_THROW(F("int")->SetAsString("12x"), EConvertError);
  EXPECT_THROW(F("flag")->SetAsString("maybe"), EConvertError);
  // Well formed, but February has no 30th day.
  EXPECT_THROW(F("day")->SetAsString("2007-02-30"), EConvertError);
  EXPECT_THROW(F("float")->SetAsString("1,5"), EConvertError);
  EXPECT_THROW(F("float")->SetAsFloat(std::numeric_limits<double>::infinity()), EDatabaseError);
  EXPECT_THROW(F("flag")->AsDateTime(), EDatabaseError);  // no such access
  F("text")->SetAsString("abc");
  EXPECT_THROW(F("text")->AsInteger(), EConvertError);
}

TEST_F(Conversions, VariantsCarryTheirKinds) {
  F("int")->SetAsInteger(5);
  F("money")->SetAsFloat(2.5);
  F("day")->SetAsString("2007-01-05");
  EXPECT_EQ(F("int")->AsVariant().VarType(), TVarType::varInteger);
  // A currency field hands out a double, not a currency value.
  EXPECT_EQ(F("money")->AsVariant().VarType(), TVarType::varDouble);
  EXPECT_EQ(F("day")->AsVariant().VarType(), TVarType::varDate);
  // Not set in this test, so its variant is null, not an empty string.
  EXPECT_TRUE(F("text")->AsVariant().IsNull());
  F("text")->SetAsVariant(Variant::Null());
  EXPECT_TRUE(F("text")->IsNull());
  // Several names separated by semicolons give an array in the order of the names.
  const Variant Both = Rows.FieldValues("int;day");
  ASSERT_EQ(Both.ArrayCount(), 2);
  EXPECT_EQ(Both.ArrayItem(0).AsInteger(), 5);
}

TEST(FieldDefinitions, IndexForFieldsPrefersExactThenBoundaryPrefix) {
  TMemoryDataSet Rows(nullptr, {{"Name", ftString, 10}});
  TIndexDefs Indexes(&Rows);
  // Added ahead of the exact match, so that finding "ByName" shows an exact match beating an
  // earlier index that merely starts with the field.
  Indexes.Add("ByNameCity", "Name;City", {});
  Indexes.Add("ByName", "name", {});
  // Begins with the letters of "Name" but not with the whole field. A prefix counts only up to a
  // semicolon, which is also why "Nam" finds nothing.
  Indexes.Add("ByNameX", "NameX", {});
  Indexes.Add("Desc", "City", {ixDescending});
  EXPECT_EQ(Indexes.GetIndexForFields("Name", false)->Name(), "ByName");
  EXPECT_EQ(Indexes.GetIndexForFields("name;city", false)->Name(), "ByNameCity");
  EXPECT_EQ(Indexes.GetIndexForFields("Nam", false), nullptr);
  EXPECT_EQ(Indexes.GetIndexForFields("City", false), nullptr);  // descending never counts
  EXPECT_EQ(Indexes.GetIndexForFields("Name", true), nullptr);
  // The Find form raises an error where the Get form returns null.
  EXPECT_THROW(Indexes.FindIndexForFields("City"), EDatabaseError);
  // Index names are unique ignoring case, so "byname" clashes with "ByName".
  EXPECT_THROW(Indexes.Add("byname", "x", {}), EDatabaseError);

  TFieldDefs& Defs = Rows.FieldDefs();
  Defs.Update();
  ASSERT_EQ(Defs.Count(), 1);
  // Field numbers start at 1, while Items counts from 0.
  EXPECT_EQ(Defs.Items(0)->FieldNo(), 1);
  EXPECT_EQ(Defs.FindDef("NAME")->Size(), 10);
  EXPECT_THROW(Defs.FindDef("missing"), EDatabaseError);
  TFieldDef* Def = Defs.AddFieldDef();
  // Set before the type on purpose: choosing the type replaces the size, so 100 is lost. A size
  // that should stay must be set after the type.
  Def->SetSize(100);
  Def->SetDataType(ftString);
  EXPECT_EQ(Def->Size(), 20);  // the type's default size
  Def->SetDataType(ftADT);
  Def->SetName("odd");
  EXPECT_THROW(Def->CreateField(&Rows), EDatabaseError);  // no field class
  // Adding a definition marks the list as out of date. GetFieldNames therefore reads the store
  // again, and "odd" is gone from the result.
  EXPECT_FALSE(Defs.Updated());
  TStringList Names;
  Rows.GetFieldNames(Names);
  EXPECT_EQ(Names.Text(), "Name\n");  // read anew from the store
}

TEST(Params, ValuesBindTypeFollowsAndNamesCompareIgnoringCase) {
  TParams Params;
  TParam* Id = Params.CreateParam(ftUnknown, "projectID", ptInput);
  TParam* Notes = Params.CreateParam(ftString, "notes", ptInput);
  EXPECT_FALSE(Id->Bound());
  EXPECT_EQ(Id->AsInteger(), 0);  // null reads as 0
  // The parameter was created without a type, so it takes one from its first value: 7 makes it
  // ftInteger.
  Id->SetValue(Variant(7));
  EXPECT_TRUE(Id->Bound());
  EXPECT_EQ(Id->DataType(), ftInteger);
  EXPECT_EQ(Params.ParamByName("PROJECTID"), Id);
  EXPECT_THROW(Params.ParamByName("missing"), EDatabaseError);
  Params.SetParamValues("projectid;notes", VarArrayOf({9, "hi"}));
  EXPECT_EQ(Notes->AsString(), "hi");
  EXPECT_EQ(Params.ParamValues("projectID").AsInteger(), 9);
  Notes->SetDataType(ftInteger);  // "hi" has no integer form
  EXPECT_TRUE(Notes->IsNull());

  TParams Other;
  Other.CreateParam(ftString, "NOTES", ptInput)->SetAsString("copied");
  Other.CreateParam(ftString, "absent", ptInput)->SetAsString("ignored");
  // Values go over by name, ignoring case, and bring their type along, so notes becomes a string
  // again. "absent" has no partner here and is passed over, which keeps the count at 2.
  Params.AssignValues(Other);
  EXPECT_EQ(Notes->AsString(), "copied");
  EXPECT_EQ(Notes->DataType(), ftString);
  EXPECT_EQ(Params.Count(), 2);
  // Other has "absent" and no projectID, so the two lists differ although the notes values agree.
  EXPECT_FALSE(Params.IsEqual(Other));
  TParams Copy;
  Copy.Assign(&Params);
  EXPECT_TRUE(Copy.IsEqual(Params));
}

}  // namespace
}  // namespace vorlex
