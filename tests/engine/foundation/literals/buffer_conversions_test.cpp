// In-place buffer conversions: literal and user-format texts to stored forms
// and back, the failure contents, and the buffer size limit.
#include "engine/foundation/literals/buffer_conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"
#include "literal_test_support.h"

namespace vorlex {
namespace {

// Reads four bytes with the lowest first, whatever the byte order or alignment of the host. The
// step through unsigned char keeps a byte of 0x80 or more from being sign-extended: 99 2E 0B 00
// gives 0x0B2E99, which is 732825.
std::int32_t Int32At(const char* Buffer) {
  std::uint32_t Value = 0;
  for (int K = 0; K < 4; ++K)
    Value |= static_cast<std::uint32_t>(static_cast<unsigned char>(Buffer[K])) << (8 * K);
  return static_cast<std::int32_t>(Value);
}

// Same byte order as Int32At, over eight bytes. Each byte is widened to 64 bits before the shift,
// because shifting an int by 32 or more is undefined.
double DoubleAt(const char* Buffer) {
  std::uint64_t Bits = 0;
  for (int K = 0; K < 8; ++K)
    Bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(Buffer[K])) << (8 * K);
  return std::bit_cast<double>(Bits);
}

class BufferConversions : public ::testing::Test {
 protected:
  // Every test gets a new fixture, so each starts with the clock fixed and with junk in the buffer
  // that no conversion should mistake for a result.
  BufferConversions() : FClock(testing::NoonOf(2007, 6, 15)) { Put("junk junk junk"); }
  void Put(const char* Text) {
    // The fill makes the bytes behind the text non-zero, so a result that lacks its own NUL or
    // zero bytes is not hidden. Text and its NUL must fit in the 64 bytes.
    std::memset(FBuffer, 0x55, sizeof FBuffer);
    std::strcpy(FBuffer, Text);
  }
  TFixedClockScope FClock;
  char FBuffer[64];
};

TEST_F(BufferConversions, LiteralTextsToStoredForms) {
  Put("2007-01-05");
  EXPECT_TRUE(ConvertStringToDateTime(FBuffer, sizeof FBuffer, VORLEX_TYPE_DATE));
  // A date is stored as its day number in four bytes, a time as the milliseconds since midnight in
  // four bytes, and a timestamp as a double holding day number * 86400000 plus those milliseconds.
  EXPECT_EQ(Int32At(FBuffer), 732681);
  Put("10:20:30.5");
  EXPECT_TRUE(ConvertStringToDateTime(FBuffer, sizeof FBuffer, VORLEX_TYPE_TIME));
  EXPECT_EQ(Int32At(FBuffer), 37230005);
  Put("1850-06-15 10:00");
  EXPECT_TRUE(ConvertStringToDateTime(FBuffer, sizeof FBuffer, VORLEX_TYPE_TIMESTAMP));
  EXPECT_EQ(DoubleAt(FBuffer), 675499.0 * 86400000.0 + 36000000.0);
}

// A failed conversion still replaces the text, with the value zero of the type. For dates and
// timestamps that is a real day, 1899-12-30, so only the returned flag tells a failure from a
// value.
TEST_F(BufferConversions, FailuresLeaveTheStoredFormOfZero) {
  Put("2007-02-29");
  EXPECT_FALSE(ConvertStringToDateTime(FBuffer, sizeof FBuffer, VORLEX_TYPE_DATE));
  EXPECT_EQ(Int32At(FBuffer), 693594);  // 1899-12-30
  Put("25:00");
  EXPECT_FALSE(ConvertStringToDateTime(FBuffer, sizeof FBuffer, VORLEX_TYPE_TIME));
  EXPECT_EQ(Int32At(FBuffer), 0);
  Put("x");
  EXPECT_FALSE(ConvertStringToDateTime(FBuffer, sizeof FBuffer, VORLEX_TYPE_TIMESTAMP));
  EXPECT_EQ(DoubleAt(FBuffer), 693594.0 * 86400000.0);
  Put("3,2,5");
  EXPECT_FALSE(ConvertFormatToNumber(FBuffer, sizeof FBuffer, VORLEX_TYPE_FLOAT, 0, ','));
  EXPECT_EQ(DoubleAt(FBuffer), 0.0);
  Put("1e20");  // beyond the fixed-point range
  EXPECT_FALSE(ConvertFormatToNumber(FBuffer, sizeof FBuffer, VORLEX_TYPE_BCD, 2, '.'));
  EXPECT_EQ(BCDFromBytes(FBuffer), TBCD{});
}

TEST_F(BufferConversions, OtherTypesAreLeftAlone) {
  Put("not a date");
  // The text is put in once, before the loop, so a write by any of the calls would show in a later
  // comparison. The result true therefore also means that there was nothing to convert.
  for (std::uint8_t Type : {VORLEX_TYPE_ZSTRING, VORLEX_TYPE_INT32, VORLEX_TYPE_BOOL}) {
    EXPECT_TRUE(ConvertStringToDateTime(FBuffer, sizeof FBuffer, Type));
    EXPECT_TRUE(ConvertFormatToDateTime(FBuffer, sizeof FBuffer, Type, "dd", "hh"));
    EXPECT_TRUE(ConvertDateTimeToFormat(FBuffer, sizeof FBuffer, Type, "dd", "hh"));
    EXPECT_TRUE(ConvertFormatToNumber(FBuffer, sizeof FBuffer, Type, 2, ','));
    EXPECT_TRUE(ConvertNumberToFormat(FBuffer, sizeof FBuffer, Type, ','));
    EXPECT_STREQ(FBuffer, "not a date");
  }
}

TEST_F(BufferConversions, UserFormatsBothWays) {
  struct TCase {
    std::uint8_t Type;
    const char* Text;
  };
  const TCase Cases[] = {
      {VORLEX_TYPE_DATE, "05.01.07"},
      {VORLEX_TYPE_DATE, "30.11.50"},
      {VORLEX_TYPE_TIME, "01:02:03 PM"},
      {VORLEX_TYPE_TIME, "12:00:00 AM"},
      {VORLEX_TYPE_TIMESTAMP, "05.01.07 11:59:59 PM"},
      {VORLEX_TYPE_TIMESTAMP, "15.06.50 10:00:00 AM"},  // 1850 would be written 50 too
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    Put(C.Text);
    // The second conversion works on the stored form that this one leaves in the buffer, so the
    // test stops if it fails.
    ASSERT_TRUE(
        ConvertFormatToDateTime(FBuffer, sizeof FBuffer, C.Type, "dd.mm.yy", "hh:mm:ss AM/PM"));
    ASSERT_TRUE(
        ConvertDateTimeToFormat(FBuffer, sizeof FBuffer, C.Type, "dd.mm.yy", "hh:mm:ss AM/PM"));
    // Equal texts do not prove the century, since only two digits of the year are written.
    EXPECT_STREQ(FBuffer, C.Text);
  }
  // A timestamp that is not a whole number of milliseconds is rounded first.
  const double MSecs = 732681.0 * 86400000.0 + 45296789.6;
  std::memcpy(FBuffer, &MSecs, sizeof MSecs);
  ASSERT_TRUE(ConvertDateTimeToFormat(FBuffer, sizeof FBuffer, VORLEX_TYPE_TIMESTAMP, "yyyy-mm-dd",
                                      "hh:nn:ss.zzz"));
  EXPECT_STREQ(FBuffer, "2007-01-05 12:34:56.790");
}

TEST_F(BufferConversions, NumbersBothWays) {
  // The current separator is set to a point while the texts use others, so the results show that
  // the separator passed in decides.
  testing::TSettingsScope Scope(testing::SettingsWithDecimalSeparator('.'));
  Put("3,25");
  ASSERT_TRUE(ConvertFormatToNumber(FBuffer, sizeof FBuffer, VORLEX_TYPE_FLOAT, 0, ','));
  EXPECT_EQ(DoubleAt(FBuffer), 3.25);
  ASSERT_TRUE(ConvertNumberToFormat(FBuffer, sizeof FBuffer, VORLEX_TYPE_FLOAT, ','));
  EXPECT_STREQ(FBuffer, "3,25");

  Put("-12,345");
  ASSERT_TRUE(ConvertFormatToNumber(FBuffer, sizeof FBuffer, VORLEX_TYPE_BCD, 2, ','));
  const TBCD Value = BCDFromBytes(FBuffer);
  // 0x82 is the sign bit 0x80 together with 2 decimal places.
  EXPECT_EQ(Value.SignSpecialPlaces, 0x82);
  EXPECT_EQ(TBCDToCurr(Value), -123400);  // 2 decimals: -12.345 -> -12.34 (halves to even)
  // A third separator, used for neither reading nor the settings, shows that the text is really
  // written anew.
  ASSERT_TRUE(ConvertNumberToFormat(FBuffer, sizeof FBuffer, VORLEX_TYPE_BCD, ';'));
  EXPECT_STREQ(FBuffer, "-12;34");
}

TEST_F(BufferConversions, TheBufferSizeIsNeverExceeded) {
  char Small[8];
  std::strcpy(Small, "1.5");
  // Too little room is handled differently from a bad text: the buffer keeps its contents instead
  // of receiving a zero value.
  EXPECT_FALSE(ConvertFormatToNumber(Small, sizeof Small, VORLEX_TYPE_BCD, 2, '.'));
  EXPECT_STREQ(Small, "1.5");  // a BCD value does not fit: nothing is written

  // A text without its NUL inside the buffer is read up to the buffer's end.
  char Exact[10];
  std::memcpy(Exact, "2007-01-05", 10);
  EXPECT_TRUE(ConvertStringToDateTime(Exact, sizeof Exact, VORLEX_TYPE_DATE));
  EXPECT_EQ(Int32At(Exact), 732681);

  // A formatted text that does not fit becomes the empty text.
  ASSERT_TRUE(ConvertDateTimeToFormat(Exact, sizeof Exact, VORLEX_TYPE_DATE, "yyyy-mm", ""));
  // Seven characters and the NUL fit in the ten bytes. The date written here is the one left in
  // the buffer by the conversion before.
  EXPECT_STREQ(Exact, "2007-01");
  // The formatted text has overwritten the date, so a new day number is needed, lowest byte first.
  // It is 2007-05-29, whose long form with weekday and month name needs far more than ten bytes.
  std::memcpy(Exact, "\x99\x2E\x0B\x00", 4);  // day number 732825 again
  EXPECT_FALSE(
      ConvertDateTimeToFormat(Exact, sizeof Exact, VORLEX_TYPE_DATE, "dddd, mmmm d, yyyy", ""));
  EXPECT_STREQ(Exact, "");
  // A date outside the calendar cannot be written.
  std::memset(Exact, 0, sizeof Exact);
  // All zero bytes are day number 0, the day before 0001-01-01.
  EXPECT_FALSE(ConvertDateTimeToFormat(Exact, sizeof Exact, VORLEX_TYPE_DATE, "yyyy", ""));
  EXPECT_STREQ(Exact, "");
}

}  // namespace
}  // namespace vorlex
