// Expected numbers and dates below were computed independently with python3:
// day numbers with datetime.date.toordinal() (0001-01-01 is 1, as stored),
// timestamps as ordinal * 86400000 + milliseconds, float-to-fixed-point
// roundings with decimal.Decimal(x) * 10000 quantized half-even (the exact
// value of the binary float, not the rounded product).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/os_clock.h"

namespace vorlex {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// A value image: its type, its bytes and the size passed for it.
struct TImage {
  std::uint8_t Type = 0;
  ByteVector Bytes;
  // Kept apart from Bytes.size() because it is handed to ConvertExpression as the source size.
  // Zeros leaves it at 0, as its images serve only as expected values.
  std::uint16_t Size = 0;
};

// The width of T decides both the byte count and Size, so the wrappers below fix T through their
// parameter types. A bare literal passed here would take the width of the literal instead of that
// of the value type.
template <typename T>
TImage Raw(std::uint8_t Type, T Value) {
  TImage Image{Type, ByteVector(sizeof(T)), static_cast<std::uint16_t>(sizeof(T))};
  std::memcpy(Image.Bytes.data(), &Value, sizeof(T));
  return Image;
}

// Size counts the terminator and may exceed the text; the zero fill supplies the terminator and
// the padding. Text must not be longer than Size, or the copy would run past the vector.
TImage Str(const std::string& Text, std::uint16_t Size) {
  TImage Image{VORLEX_TYPE_ZSTRING, ByteVector(Size, 0), Size};
  std::memcpy(Image.Bytes.data(), Text.data(), Text.size());
  return Image;
}
// The expected text of a string destination.
TImage Text(const std::string& Value) {
  // One more than the length, for the terminator.
  return Str(Value, static_cast<std::uint16_t>(Value.size() + 1));
}
TImage I16(std::int16_t V) {
  return Raw(VORLEX_TYPE_INT16, V);
}
TImage U16(std::uint16_t V) {
  return Raw(VORLEX_TYPE_UINT16, V);
}
TImage I32(std::int32_t V) {
  return Raw(VORLEX_TYPE_INT32, V);
}
TImage I64(std::int64_t V) {
  return Raw(VORLEX_TYPE_INT64, V);
}
TImage F64(double V) {
  return Raw(VORLEX_TYPE_FLOAT, V);
}
// Takes the raw 16-bit word instead of a bool, so that cases can feed 2, 7 or 0xFFFF as true and
// tell 1 from 0xFFFF in a result.
TImage Bool(std::uint16_t V) {
  return Raw(VORLEX_TYPE_BOOL, V);
}
// Day counts from 0001-01-01 as 1, so 732735 is 2007-02-28.
TImage Date(std::int32_t Day) {
  return Raw(VORLEX_TYPE_DATE, Day);
}
TImage Time(std::int32_t MSecs) {
  return Raw(VORLEX_TYPE_TIME, MSecs);
}
// Milliseconds on the same day count, held in a double: day number * 86400000 plus the time of
// day.
TImage Stamp(double MSecs) {
  return Raw(VORLEX_TYPE_TIMESTAMP, MSecs);
}
// Value is the number times 10000 whatever the scale, and Scale is the number of decimals stored
// in the image. Bcd(-29000, 2) is therefore -2.9 with two decimals, and Bcd(30000, 6) is 3 with
// six.
TImage Bcd(TCurrency Value, std::uint8_t Scale) {
  TBCD Value34;
  EXPECT_TRUE(CurrToTBCD(Value, Scale, Value34));
  TImage Image{VORLEX_TYPE_BCD, ByteVector(34), 34};
  BCDToBytes(Value34, Image.Bytes.data());
  return Image;
}
TImage Bytes(std::uint8_t Type, ByteVector Value) {
  // Read before the move below, which leaves Value without its bytes.
  const auto Size = static_cast<std::uint16_t>(Value.size());
  return TImage{Type, std::move(Value), Size};
}
// The expected image of a failed conversion whose destination must be cleared.
TImage Zeros(std::uint8_t Type, std::size_t Count) {
  return TImage{Type, ByteVector(Count), 0};
}

// A BCD image with 20 nines and no decimals: beyond the fixed-point range.
TImage HugeBcd() {
  TImage Image{VORLEX_TYPE_BCD, ByteVector(34), 34};
  Image.Bytes[0] = 32;
  // Each byte packs two decimal digits, so ten bytes of 0x99 make the 20 nines. The image is
  // written by hand because the Bcd helper starts from a TCurrency, which cannot hold such a
  // number.
  for (int K = 0; K < 10; ++K) Image.Bytes[2 + 6 + K] = 0x99;
  return Image;
}

// Fills the buffer of Convert around the source image, so that a stray write shows up as a changed
// byte.
constexpr std::uint8_t kSentinel = 0xCC;

// The whole working buffer is kept, not just the value, so tests can also look at the bytes behind
// the destination.
struct TResult {
  bool Ok = false;
  ByteVector Buffer;
};

// The conversion works in place: the source image is laid at the start of the buffer, and
// ConvertExpression replaces it there with the destination value. The buffer must therefore hold
// the larger of the two images, and bytes of the source may remain behind a shorter result.
TResult Convert(const TImage& Source, std::uint8_t DestType, std::uint16_t DestSize,
                std::uint8_t DestScale = 0) {
  TResult Result{false, ByteVector(513, kSentinel)};
  std::memcpy(Result.Buffer.data(), Source.Bytes.data(), Source.Bytes.size());
  Result.Ok = ConvertExpression(Source.Type, Source.Size, 0, DestType, DestSize, DestScale,
                                Result.Buffer.data());
  return Result;
}

// One row of a conversion table. Expected counts for failures too: a row with Ok false still
// states what the destination must hold afterwards.
struct TCase {
  const char* Name;
  TImage Source;
  std::uint8_t DestType;
  std::uint16_t DestSize;
  std::uint8_t DestScale;
  bool Ok;
  TImage Expected;  // the destination value; its first DestSize bytes are compared
};

// Checks the return value, then the destination, whether or not the conversion succeeded. Text is
// compared as a C string up to its terminator, so what follows the terminator is not checked;
// other types are compared byte by byte over DestSize.
void CheckCase(const TCase& Case) {
  SCOPED_TRACE(Case.Name);
  const TResult R = Convert(Case.Source, Case.DestType, Case.DestSize, Case.DestScale);
  EXPECT_EQ(R.Ok, Case.Ok);
  if (Case.DestType == VORLEX_TYPE_ZSTRING) {
    // Reads up to the first zero byte, so an expected empty text demands that the first byte was
    // cleared.
    const std::string Got(reinterpret_cast<const char*>(R.Buffer.data()));
    const std::string Want(reinterpret_cast<const char*>(Case.Expected.Bytes.data()));
    EXPECT_EQ(Got, Want);
    return;
  }
  // Where Expected is shorter than DestSize, the rest must be zero; where it is longer, only its
  // first DestSize bytes count.
  ByteVector Want(Case.DestSize, 0);
  std::memcpy(Want.data(), Case.Expected.Bytes.data(),
              std::min<std::size_t>(Case.DestSize, Case.Expected.Bytes.size()));
  EXPECT_EQ(ByteVector(R.Buffer.begin(), R.Buffer.begin() + Case.DestSize), Want);
  // Nothing is written beyond the destination (nor beyond the source image).
  const std::size_t Written = std::max<std::size_t>(Case.DestSize, Case.Source.Bytes.size());
  // Starts behind the longer of the two images, since the source lies in the same buffer: for a
  // 34-byte BCD turned into a 4-byte integer the check covers bytes 34 to 49. The assertion leaves
  // CheckCase at the first stray byte, and the caller goes on with the next case.
  for (std::size_t K = Written; K < Written + 16; ++K)
    ASSERT_EQ(R.Buffer[K], kSentinel) << "byte " << K;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 24 * 60 * 60 * 1000. Multiplied by a double day number it gives the timestamp of that day's
// midnight.
constexpr std::int64_t kMsPerDay = 86400000;

// Text that cannot be read fails and still leaves a defined value: zero for numbers, booleans,
// times and BCD, but day 693594, which is 1899-12-30, for dates. The timestamp fallback is
// midnight of that same day, 693594 * 86400000 = 59926521600000.
TEST(ConvertExpression, FromString) {
  // Digits after the seconds count whole milliseconds, not a fraction: 10:20:30.5 is 37230000 + 5.
  // Integers that fit 32 bits are cut to a narrower destination without failing, so 70000 becomes
  // 70000 - 65536 = 4464, while 2147483648 fails for a 32-bit one. The BCD limit is that of a
  // 64-bit integer counting ten-thousandths: 922337203685477.5808 would need 2^63, one more than
  // the largest value.
  const std::vector<TCase> Cases = {
      {"date", Str("2007-02-28", 11), VORLEX_TYPE_DATE, 4, 0, true, Date(732735)},
      {"first day", Str("1-1-1", 6), VORLEX_TYPE_DATE, 4, 0, true, Date(1)},
      {"last day", Str("9999-12-31", 11), VORLEX_TYPE_DATE, 4, 0, true, Date(3652059)},
      {"no such date", Str("2007-02-30", 11), VORLEX_TYPE_DATE, 4, 0, false, Date(693594)},
      {"year 0", Str("0000-12-31", 11), VORLEX_TYPE_DATE, 4, 0, false, Date(693594)},
      {"time", Str("10:20:30.5", 11), VORLEX_TYPE_TIME, 4, 0, true, Time(37230005)},
      {"time pm", Str("1:05 pm", 8), VORLEX_TYPE_TIME, 4, 0, true, Time(47100000)},
      {"24:00", Str("24:00", 6), VORLEX_TYPE_TIME, 4, 0, false, Time(0)},
      {"timestamp", Str("2007-02-28 10:20:30.5", 22), VORLEX_TYPE_TIMESTAMP, 8, 0, true,
       Stamp(63308341230005.0)},
      {"timestamp before 1899", Str("1850-06-15 10:00", 17), VORLEX_TYPE_TIMESTAMP, 8, 0, true,
       Stamp(58363149600000.0)},
      {"not a timestamp", Str("soon", 5), VORLEX_TYPE_TIMESTAMP, 8, 0, false,
       Stamp(59926521600000.0)},
      {"true", Str("true", 5), VORLEX_TYPE_BOOL, 2, 0, true, Bool(1)},
      {"FALSE", Str("FALSE", 6), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0)},
      {"T", Str("T", 2), VORLEX_TYPE_BOOL, 2, 0, false, Bool(0)},
      {"abc", Str("abc", 4), VORLEX_TYPE_INT32, 4, 0, false, I32(0)},
      {"70000 to 16 bits", Str("70000", 6), VORLEX_TYPE_INT16, 2, 0, true, I16(4464)},
      {"-1 to word", Str("-1", 3), VORLEX_TYPE_UINT16, 2, 0, true, U16(65535)},
      {"hexadecimal", Str("$FF", 4), VORLEX_TYPE_INT32, 4, 0, true, I32(255)},
      {"beyond 32 bits", Str("2147483648", 11), VORLEX_TYPE_INT32, 4, 0, false, I32(0)},
      {"int64 max", Str("9223372036854775807", 20), VORLEX_TYPE_INT64, 8, 0, true, I64(INT64_MAX)},
      {"beyond 64 bits", Str("9223372036854775808", 20), VORLEX_TYPE_INT64, 8, 0, false, I64(0)},
      {"float", Str("-1.5E3", 7), VORLEX_TYPE_FLOAT, 8, 0, true, F64(-1500.0)},
      {"float beyond range", Str("1e400", 6), VORLEX_TYPE_FLOAT, 8, 0, false, F64(0.0)},
      {"not a float", Str("1.2.3", 6), VORLEX_TYPE_FLOAT, 8, 0, false, F64(0.0)},
      // -12.345 to two decimals: the tie goes to the even digit.
      {"bcd", Str("-12.345", 8), VORLEX_TYPE_BCD, 34, 2, true, Bcd(-123450, 2)},
      {"bcd six places", Str("0.5", 4), VORLEX_TYPE_BCD, 34, 6, true, Bcd(5000, 6)},
      {"not a bcd", Str("x", 2), VORLEX_TYPE_BCD, 34, 2, false, Zeros(VORLEX_TYPE_BCD, 34)},
      {"bcd beyond range", Str("922337203685477.5808", 21), VORLEX_TYPE_BCD, 34, 4, false,
       Zeros(VORLEX_TYPE_BCD, 34)},
      // The text zero-padded to its size is the raw image.
      {"bytes", Str("AB", 5), VORLEX_TYPE_BYTES, 4, 0, true,
       Bytes(VORLEX_TYPE_BYTES, {'A', 'B', 0, 0})},
      {"var bytes longer", Str("AB", 3), VORLEX_TYPE_VARBYTES, 6, 0, true,
       Bytes(VORLEX_TYPE_VARBYTES, {'A', 'B', 0, 0, 0, 0})},
      {"blob", Str("AB", 3), VORLEX_TYPE_BLOB, 8, 0, false, Zeros(VORLEX_TYPE_BLOB, 8)},
  };
  // The case name is put on the trace by CheckCase, so a failure in the loop names its row.
  for (const TCase& Case : Cases) CheckCase(Case);
}

TEST(ConvertExpression, TextSourcePaddingIsCleared) {
  // Garbage after the terminator inside the source size is not part of the
  // text, and becomes zeros in a bytes image.
  TImage Source = Str("7", 6);
  // Only the bytes are replaced; Size stays 6, so the letters behind the terminator still lie
  // inside the declared source.
  Source.Bytes = {'7', 0, 'x', 'y', 'z', 'w'};
  // Shows that reading stops at the terminator, as "7xyzw" would not be a number.
  CheckCase({"integer", Source, VORLEX_TYPE_INT32, 4, 0, true, I32(7)});
  // The bytes image covers the full source size, so it would expose the letters if the padding
  // were merely skipped and not cleared.
  CheckCase({"bytes", Source, VORLEX_TYPE_BYTES, 6, 0, true,
             Bytes(VORLEX_TYPE_BYTES, {'7', 0, 0, 0, 0, 0})});
}

// Dates have text only from day 1 to day 3652059, and times from 0 to 86399999 ms; one step
// outside either range fails with an empty text. Conversions that do not exist, such as date to
// integer or time to date, fail and leave zeros, whereas bytes destinations receive the raw image.
TEST(ConvertExpression, FromDateTimeAndTimeStamp) {
  // A timestamp splits into day and time of day: 63308341230005 is 732735 * 86400000 + 37230005,
  // hence 2007-02-28 and 10:20:30.5. Milliseconds are written without padding, so 5 ms appears as
  // .5, matching how the text is read. In 37200500 the seconds are zero, so its 500 ms are dropped
  // from the text. NaN and infinity have neither a day nor a time and fail.
  const std::vector<TCase> Cases = {
      {"date text", Date(732735), VORLEX_TYPE_ZSTRING, 11, 0, true, Text("2007-02-28")},
      {"first date", Date(1), VORLEX_TYPE_ZSTRING, 11, 0, true, Text("0001-01-01")},
      {"day 0", Date(0), VORLEX_TYPE_ZSTRING, 11, 0, false, Text("")},
      {"after 9999", Date(3652060), VORLEX_TYPE_ZSTRING, 11, 0, false, Text("")},
      {"date timestamp", Date(732735), VORLEX_TYPE_TIMESTAMP, 8, 0, true,
       Stamp(732735.0 * kMsPerDay)},
      {"date bytes", Date(732735), VORLEX_TYPE_BYTES, 4, 0, true, Date(732735)},
      {"date integer", Date(732735), VORLEX_TYPE_INT32, 4, 0, false, I32(0)},
      {"date time", Date(732735), VORLEX_TYPE_TIME, 4, 0, false, Time(0)},
      {"time text", Time(37230005), VORLEX_TYPE_ZSTRING, 20, 0, true, Text("10:20:30.5")},
      {"time whole hour", Time(36000000), VORLEX_TYPE_ZSTRING, 20, 0, true, Text("10:00")},
      // Milliseconds are written only with seconds.
      {"time ms no seconds", Time(37200500), VORLEX_TYPE_ZSTRING, 20, 0, true, Text("10:20")},
      {"negative time", Time(-1), VORLEX_TYPE_ZSTRING, 20, 0, false, Text("")},
      {"24:00", Time(86400000), VORLEX_TYPE_ZSTRING, 20, 0, false, Text("")},
      {"time date", Time(1000), VORLEX_TYPE_DATE, 4, 0, false, Date(0)},
      {"time var bytes", Time(1000), VORLEX_TYPE_VARBYTES, 4, 0, true, Time(1000)},
      // Timestamps are first rounded to whole milliseconds, ties to even.
      {"1.5 ms", Stamp(1.5), VORLEX_TYPE_TIME, 4, 0, true, Time(2)},
      {"2.5 ms", Stamp(2.5), VORLEX_TYPE_TIME, 4, 0, true, Time(2)},
      {"stamp date", Stamp(63308341230005.0), VORLEX_TYPE_DATE, 4, 0, true, Date(732735)},
      {"stamp time", Stamp(63308341230005.0), VORLEX_TYPE_TIME, 4, 0, true, Time(37230005)},
      {"stamp text", Stamp(63308341230005.0), VORLEX_TYPE_ZSTRING, 30, 0, true,
       Text("2007-02-28 10:20:30.5")},
      {"stamp midnight", Stamp(732735.0 * kMsPerDay), VORLEX_TYPE_ZSTRING, 30, 0, true,
       Text("2007-02-28 00:00")},
      {"stamp before 1899", Stamp(58363149600000.0), VORLEX_TYPE_ZSTRING, 30, 0, true,
       Text("1850-06-15 10:00")},
      {"stamp day 0", Stamp(5000.0), VORLEX_TYPE_ZSTRING, 30, 0, false, Text("")},
      {"stamp NaN text", Stamp(kNaN), VORLEX_TYPE_ZSTRING, 30, 0, false, Text("")},
      {"stamp NaN date", Stamp(kNaN), VORLEX_TYPE_DATE, 4, 0, false, Date(0)},
      {"stamp infinite time", Stamp(kInf), VORLEX_TYPE_TIME, 4, 0, false, Time(0)},
      {"stamp integer", Stamp(1.0), VORLEX_TYPE_INT64, 8, 0, false, I64(0)},
  };
  for (const TCase& Case : Cases) CheckCase(Case);
}

// Fixes the process's time zone to UTC for the scope of a test.
class TUtcZone {
 public:
  TUtcZone() {
    // The value is copied into a string because the setenv below may invalidate the pointer that
    // getenv returned.
    if (const char* Old = std::getenv("TZ")) FOld = Old, FHadOld = true;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ at once.
    tzset();
  }
  // Puts back the earlier value, or removes the variable if there was none, and then has the C
  // library read it again. Without this, later tests in the same process would run in UTC.
  ~TUtcZone() {
    if (FHadOld)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string FOld;
  // Tells a TZ that was unset from one set to an empty string, which FOld alone could not.
  bool FHadOld = false;
};

// A time carries no date, so the day comes from the clock, which is pinned here. The zone is
// pinned as well because 15:00 UTC already falls on March 1 in zones nine or more hours ahead.
// Zone is declared first and so outlives the clock scope.
TEST(ConvertExpression, TimeToTimeStampTakesToday) {
  TUtcZone Zone;
  // 2007-02-28 15:00 UTC: 13572 days after 1970-01-01 (python: date(2007,2,28)
  // - date(1970,1,1)).
  const TFixedClockScope Clock(std::chrono::system_clock::time_point(
      std::chrono::milliseconds(13572LL * kMsPerDay + 15LL * 3600000)));
  // The clock stands at 15:00, yet 10:00 is expected: only the day is taken from it, and the time
  // of day comes from the source.
  CheckCase({"10:00 today", Time(36000000), VORLEX_TYPE_TIMESTAMP, 8, 0, true,
             Stamp(732735.0 * kMsPerDay + 36000000.0)});
}

// As a source, any nonzero boolean word counts as true and yields exactly 1 in numeric
// destinations, so 2, 7 and 0xFFFF all give 1. Integers have no reading as dates or timestamps,
// which fail and leave zeros.
TEST(ConvertExpression, FromBooleanAndIntegers) {
  // Narrowing keeps the low bits and succeeds, so 2^40 + 5 becomes 5 in 16 bits. A boolean
  // destination looks at the whole value instead: 2^40 has 32 zero low bits and is still true. For
  // BCD the value times 10000 must fit 64 signed bits: 922337203685477 gives 9223372036854770000
  // and fits, while 922337203685478 gives 9223372036854780000 and exceeds 9223372036854775807. A
  // two-byte destination gets the two lowest bytes of 0x04030201.
  const std::vector<TCase> Cases = {
      {"true text", Bool(0xFFFF), VORLEX_TYPE_ZSTRING, 6, 0, true, Text("True")},
      {"false text", Bool(0), VORLEX_TYPE_ZSTRING, 6, 0, true, Text("False")},
      {"bool 2 to integer", Bool(2), VORLEX_TYPE_INT32, 4, 0, true, I32(1)},
      {"bool word", Bool(1), VORLEX_TYPE_UINT16, 2, 0, true, U16(1)},
      {"bool largeint", Bool(0xFFFF), VORLEX_TYPE_INT64, 8, 0, true, I64(1)},
      {"bool float", Bool(7), VORLEX_TYPE_FLOAT, 8, 0, true, F64(1.0)},
      {"bool bcd", Bool(1), VORLEX_TYPE_BCD, 34, 2, true, Bcd(10000, 2)},
      {"bool false bcd", Bool(0), VORLEX_TYPE_BCD, 34, 2, true, Bcd(0, 2)},
      {"bool date", Bool(1), VORLEX_TYPE_DATE, 4, 0, false, Date(0)},
      // The converter writes 0xFFFF for true, not 1.
      {"5 to boolean", I32(5), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0xFFFF)},
      {"0 to boolean", I64(0), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0)},
      {"int64 low bits to boolean", I64(1LL << 40), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0xFFFF)},
      {"-1 to word", I16(-1), VORLEX_TYPE_UINT16, 2, 0, true, U16(65535)},
      {"70000 to smallint", I32(70000), VORLEX_TYPE_INT16, 2, 0, true, I16(4464)},
      {"int64 low 16 bits", I64((1LL << 40) + 5), VORLEX_TYPE_INT16, 2, 0, true, I16(5)},
      {"int64 low 32 bits", I64((1LL << 32) + 7), VORLEX_TYPE_INT32, 4, 0, true, I32(7)},
      {"word zero-extends", U16(65535), VORLEX_TYPE_INT32, 4, 0, true, I32(65535)},
      {"smallint sign-extends", I16(-1), VORLEX_TYPE_INT64, 8, 0, true, I64(-1)},
      {"int64 min text", I64(INT64_MIN), VORLEX_TYPE_ZSTRING, 21, 0, true,
       Text("-9223372036854775808")},
      {"int32 min text", I32(INT32_MIN), VORLEX_TYPE_ZSTRING, 12, 0, true, Text("-2147483648")},
      {"word text", U16(65535), VORLEX_TYPE_ZSTRING, 6, 0, true, Text("65535")},
      {"int float", I32(-7), VORLEX_TYPE_FLOAT, 8, 0, true, F64(-7.0)},
      // 2^53 + 1 rounds to the even neighbour 2^53.
      {"int64 float", I64((1LL << 53) + 1), VORLEX_TYPE_FLOAT, 8, 0, true, F64(9007199254740992.0)},
      {"int bcd", I32(123), VORLEX_TYPE_BCD, 34, 2, true, Bcd(1230000, 2)},
      {"negative word bcd", I16(-5), VORLEX_TYPE_BCD, 34, 0, true, Bcd(-50000, 0)},
      {"largest bcd", I64(922337203685477), VORLEX_TYPE_BCD, 34, 4, true,
       Bcd(9223372036854770000, 4)},
      {"beyond bcd", I64(922337203685478), VORLEX_TYPE_BCD, 34, 4, false,
       Zeros(VORLEX_TYPE_BCD, 34)},
      {"beyond bcd negative", I64(-922337203685478), VORLEX_TYPE_BCD, 34, 4, false,
       Zeros(VORLEX_TYPE_BCD, 34)},
      {"int date", I32(5), VORLEX_TYPE_DATE, 4, 0, false, Date(0)},
      {"int timestamp", I32(5), VORLEX_TYPE_TIMESTAMP, 8, 0, false, Stamp(0.0)},
      {"int bytes", I32(0x04030201), VORLEX_TYPE_BYTES, 2, 0, true,
       Bytes(VORLEX_TYPE_BYTES, {1, 2})},
  };
  for (const TCase& Case : Cases) CheckCase(Case);
}

// Integer destinations truncate toward zero, so -2.9 gives -2 and -0.5 gives 0, and then keep the
// low bits: 70000.9 gives 70000 and finally 4464. Numbers beyond 64 bits, NaN and the infinities
// fail with zero. Text accepts them all and spells the special ones NAN and -INF.
TEST(ConvertExpression, FromFloat) {
  // Rounding to BCD uses the exact binary value: 0.00005 * 10000 would be a tie at 0.5 and go to
  // the even 0, but the stored double is slightly larger, so 1 is expected. The 64-bit range is
  // not symmetric, so -2^63 converts and +2^63 fails. Negative zero has its sign bit set, yet it
  // must read as false, as the text 0 and as an unsigned BCD zero; a test for nonzero bytes would
  // get the boolean wrong.
  const std::vector<TCase> Cases = {
      {"-2.9 to integer", F64(-2.9), VORLEX_TYPE_INT32, 4, 0, true, I32(-2)},
      {"-2.9 to bcd", F64(-2.9), VORLEX_TYPE_BCD, 34, 2, true, Bcd(-29000, 2)},
      // Exact binary values: 0.00005 and 0.12345 lie just above their halves.
      {"0.00005 to bcd", F64(0.00005), VORLEX_TYPE_BCD, 34, 4, true, Bcd(1, 4)},
      {"-0.00005 to bcd", F64(-0.00005), VORLEX_TYPE_BCD, 34, 4, true, Bcd(-1, 4)},
      {"0.12345 to bcd", F64(0.12345), VORLEX_TYPE_BCD, 34, 4, true, Bcd(1235, 4)},
      {"large to bcd", F64(123456789.12345), VORLEX_TYPE_BCD, 34, 4, true, Bcd(1234567891234, 4)},
      {"beyond bcd", F64(1e15), VORLEX_TYPE_BCD, 34, 4, false, Zeros(VORLEX_TYPE_BCD, 34)},
      {"negative zero to bcd", F64(-0.0), VORLEX_TYPE_BCD, 34, 2, true, Bcd(0, 2)},
      {"NaN to bcd", F64(kNaN), VORLEX_TYPE_BCD, 34, 4, false, Zeros(VORLEX_TYPE_BCD, 34)},
      {"70000.9 to smallint", F64(70000.9), VORLEX_TYPE_INT16, 2, 0, true, I16(4464)},
      {"-0.5 to integer", F64(-0.5), VORLEX_TYPE_INT32, 4, 0, true, I32(0)},
      {"int64 min", F64(-9223372036854775808.0), VORLEX_TYPE_INT64, 8, 0, true, I64(INT64_MIN)},
      {"beyond int64", F64(9223372036854775808.0), VORLEX_TYPE_INT64, 8, 0, false, I64(0)},
      {"NaN to integer", F64(kNaN), VORLEX_TYPE_INT32, 4, 0, false, I32(0)},
      {"infinity to word", F64(-kInf), VORLEX_TYPE_UINT16, 2, 0, false, U16(0)},
      {"1e15 text", F64(1e15), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("1E15")},
      {"0.0001 text", F64(0.0001), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("0.0001")},
      {"-2.9 text", F64(-2.9), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("-2.9")},
      {"negative zero text", F64(-0.0), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("0")},
      {"NaN text", F64(kNaN), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("NAN")},
      {"-inf text", F64(-kInf), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("-INF")},
      {"zero boolean", F64(0.0), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0)},
      {"negative zero boolean", F64(-0.0), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0)},
      {"tiny boolean", F64(1e-300), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0xFFFF)},
      {"float date", F64(1.0), VORLEX_TYPE_DATE, 4, 0, false, Date(0)},
      {"float bytes", F64(1.0), VORLEX_TYPE_VARBYTES, 8, 0, true, F64(1.0)},
  };
  for (const TCase& Case : Cases) CheckCase(Case);
}

// BCD to integer drops the decimals, so 1.9999 gives 1 and -2.9 gives -2. Text omits trailing
// zeros whatever the scale: 3 stored with six decimals is written as 3.
TEST(ConvertExpression, FromBCD) {
  // The image with 20 nines fails as text, float and integer, each leaving an empty or zero
  // destination. As a boolean it succeeds with 0xFFFF, so that path must not depend on the number
  // fitting the fixed-point range.
  const std::vector<TCase> Cases = {
      {"text", Bcd(12345, 4), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("1.2345")},
      {"text no trailing zeros", Bcd(-29000, 2), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("-2.9")},
      {"whole text", Bcd(30000, 6), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("3")},
      {"float", Bcd(12345, 4), VORLEX_TYPE_FLOAT, 8, 0, true, F64(1.2345)},
      {"integer", Bcd(19999, 4), VORLEX_TYPE_INT32, 4, 0, true, I32(1)},
      {"negative integer", Bcd(-29000, 2), VORLEX_TYPE_INT16, 2, 0, true, I16(-2)},
      {"largeint", Bcd(9223372036854770000, 4), VORLEX_TYPE_INT64, 8, 0, true,
       I64(922337203685477)},
      {"boolean", Bcd(1, 4), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0xFFFF)},
      {"zero boolean", Bcd(0, 2), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0)},
      {"date", Bcd(1, 4), VORLEX_TYPE_DATE, 4, 0, false, Date(0)},
      {"bytes", Bcd(12345, 4), VORLEX_TYPE_BYTES, 34, 0, true, Bcd(12345, 4)},
      // Beyond the fixed-point range the value cannot be read.
      {"huge text", HugeBcd(), VORLEX_TYPE_ZSTRING, 30, 0, false, Text("")},
      {"huge float", HugeBcd(), VORLEX_TYPE_FLOAT, 8, 0, false, F64(0.0)},
      {"huge integer", HugeBcd(), VORLEX_TYPE_INT32, 4, 0, false, I32(0)},
      {"huge boolean", HugeBcd(), VORLEX_TYPE_BOOL, 2, 0, true, Bool(0xFFFF)},
  };
  for (const TCase& Case : Cases) CheckCase(Case);
}

// Installs format settings with another decimal separator for a scope.
class TDecimalSeparatorScope {
 public:
  explicit TDecimalSeparatorScope(char Separator) {
    GetLocaleSettings(FSaved);
    // Changes a copy, so that FSaved keeps the settings as they were and the separator is the only
    // difference installed.
    TLocaleSettings Changed = FSaved;
    Changed.DecimalSeparator = Separator;
    SetLocaleSettings(Changed);
  }
  // The settings are shared beyond this object, so they are put back even when a test returns
  // early. Nested scopes unwind in reverse order, each restoring what it found.
  ~TDecimalSeparatorScope() { SetLocaleSettings(FSaved); }

 private:
  TLocaleSettings FSaved;
};

TEST(ConvertExpression, BCDTextFollowsTheUserDecimalSeparator) {
  // BCD text is read and written with the user's separator, while float text
  // keeps "." (and accepts the user's separator as well).
  const TDecimalSeparatorScope Comma(',');
  // With a comma installed, "1.25" is refused as BCD but still read as a float, and 1.25 is
  // written with a comma from BCD and with a point from a float. Code that routes BCD text through
  // the float conversion, or the reverse, would break one of these rows.
  const std::vector<TCase> Cases = {
      {"comma text to bcd", Str("-1,25", 6), VORLEX_TYPE_BCD, 34, 2, true, Bcd(-12500, 2)},
      {"point text to bcd", Str("1.25", 5), VORLEX_TYPE_BCD, 34, 2, false,
       Zeros(VORLEX_TYPE_BCD, 34)},
      {"bcd to text", Bcd(-12500, 2), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("-1,25")},
      {"float text", Str("1.25", 5), VORLEX_TYPE_FLOAT, 8, 0, true, F64(1.25)},
      {"float to text", F64(1.25), VORLEX_TYPE_ZSTRING, 30, 0, true, Text("1.25")},
  };
  for (const TCase& Case : Cases) CheckCase(Case);
}

// Bytes are taken as the image of the destination value, with no parsing: 1, 2, 3, 4 read as an
// integer give 0x04030201, lowest byte first. A blob destination is refused even so.
TEST(ConvertExpression, FromBytes) {
  // Text keeps at most DestSize - 1 bytes, so six bytes into size 4 give "abc", and three bytes
  // into size 3 give "ab". Shorter sources are filled up with zeros: 1, 2 as a 32-bit integer is
  // 0x0201. Since the conversion runs in place, a missing fill would leave the sentinel in the
  // upper bytes.
  const std::vector<TCase> Cases = {
      {"image of an integer", Bytes(VORLEX_TYPE_BYTES, {1, 2, 3, 4}), VORLEX_TYPE_INT32, 4, 0, true,
       I32(0x04030201)},
      {"cut string", Bytes(VORLEX_TYPE_VARBYTES, {'a', 'b', 'c', 'd', 'e', 'f'}),
       VORLEX_TYPE_ZSTRING, 4, 0, true, Text("abc")},
      {"to var bytes", Bytes(VORLEX_TYPE_BYTES, {1, 2, 3}), VORLEX_TYPE_VARBYTES, 3, 0, true,
       Bytes(VORLEX_TYPE_VARBYTES, {1, 2, 3})},
      {"to blob", Bytes(VORLEX_TYPE_BYTES, {1, 2, 3}), VORLEX_TYPE_BLOB, 8, 0, false,
       Zeros(VORLEX_TYPE_BLOB, 8)},
      // A destination larger than the bytes gets zeros after them, not
      // whatever the caller's buffer held there.
      {"short image of an integer", Bytes(VORLEX_TYPE_BYTES, {1, 2}), VORLEX_TYPE_INT32, 4, 0, true,
       I32(0x0201)},
      {"short image of a string", Bytes(VORLEX_TYPE_VARBYTES, {'a', 'b'}), VORLEX_TYPE_ZSTRING, 8,
       0, true, Text("ab")},
      // Bytes that fill a text destination still leave room for its terminator.
      {"string of equal size", Bytes(VORLEX_TYPE_BYTES, {'a', 'b', 'c'}), VORLEX_TYPE_ZSTRING, 3, 0,
       true, Text("ab")},
  };
  for (const TCase& Case : Cases) CheckCase(Case);
}

// With equal types the value is copied or cut and not converted, and source types without
// conversions report success and leave the buffer alone.
TEST(ConvertExpression, SameTypeAndTypesWithoutConversions) {
  // The scale asked for is ignored between two BCDs: the image with four decimals stays as it is
  // although two were requested. The blob row reads as 0x04030201 only because the first four
  // source bytes are still in the buffer.
  const std::vector<TCase> Cases = {
      // A string of size 21 into size 11 keeps 10 characters.
      {"cut string", Str("abcdefghijklmnopqrst", 21), VORLEX_TYPE_ZSTRING, 11, 0, true,
       Text("abcdefghij")},
      {"longer string", Str("abc", 4), VORLEX_TYPE_ZSTRING, 20, 0, true, Text("abc")},
      {"bcd keeps scale", Bcd(12345, 4), VORLEX_TYPE_BCD, 34, 2, true, Bcd(12345, 4)},
      {"integer", I32(-5), VORLEX_TYPE_INT32, 4, 0, true, I32(-5)},
      {"bytes keep length", Bytes(VORLEX_TYPE_BYTES, {1, 2, 3}), VORLEX_TYPE_BYTES, 2, 0, true,
       Bytes(VORLEX_TYPE_BYTES, {1, 2})},
      {"blob", Bytes(VORLEX_TYPE_BLOB, {1, 2, 3, 4, 5, 6, 7, 8}), VORLEX_TYPE_INT32, 4, 0, true,
       I32(0x04030201)},
      {"code 13", Bytes(13, {9, 9}), VORLEX_TYPE_ZSTRING, 2, 0, true, Bytes(13, {9, 9})},
  };
  for (const TCase& Case : Cases) {
    // Only the "code 13" row comes here. Its two bytes have no terminator, so the C string
    // comparison in CheckCase would read past the end of the expected image.
    if (Case.DestType == VORLEX_TYPE_ZSTRING && Case.Source.Type != VORLEX_TYPE_ZSTRING) {
      // A source without conversions leaves the buffer as it is.
      SCOPED_TRACE(Case.Name);
      const TResult R = Convert(Case.Source, Case.DestType, Case.DestSize);
      EXPECT_TRUE(R.Ok);
      EXPECT_EQ(ByteVector(R.Buffer.begin(), R.Buffer.begin() + 2), Case.Expected.Bytes);
      continue;
    }
    CheckCase(Case);
  }
  // The bytes beyond the cut stay as they were.
  const TResult R = Convert(Bytes(VORLEX_TYPE_BYTES, {1, 2, 3}), VORLEX_TYPE_BYTES, 2);
  // CheckCase cannot see this byte: its destination check ends at byte 1, and its sentinel check
  // starts behind the three source bytes.
  EXPECT_EQ(R.Buffer[2], 3);
}

// DestSize rules over the natural width of the destination type: a smaller one cuts the value and
// a larger one is filled with zeros. Neither is treated as a failure.
TEST(ConvertExpression, SmallDestinationKeepsLeadingBytes) {
  // A date as a timestamp of two bytes: the first two bytes of the double.
  const double Whole = 732735.0 * kMsPerDay;
  // The expected bytes are taken from a real double, so the test does not spell out its binary
  // form.
  ByteVector Image(8);
  std::memcpy(Image.data(), &Whole, 8);
  // Only two of the eight bytes of the timestamp may arrive in the destination.
  CheckCase({"leading bytes", Date(732735), VORLEX_TYPE_TIMESTAMP, 2, 0, true,
             Bytes(VORLEX_TYPE_TIMESTAMP, {Image[0], Image[1]})});
  // A larger destination is zero-filled after the value.
  CheckCase({"zero after", I16(-1), VORLEX_TYPE_INT32, 8, 0, true,
             Bytes(VORLEX_TYPE_INT32, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})});
}

// Text from a number is not cut to DestSize, unlike text from text or bytes, so the caller's
// buffer must have room for the longest result and not just for DestSize bytes.
TEST(ConvertExpression, TextDestinationIsWrittenInFull) {
  // Whatever DestSize says, the whole text and its terminator are written.
  const TResult R = Convert(I64(INT64_MIN), VORLEX_TYPE_ZSTRING, 4);
  EXPECT_TRUE(R.Ok);
  EXPECT_STREQ(reinterpret_cast<const char*>(R.Buffer.data()), "-9223372036854775808");
  // The text has 20 characters, so with its terminator it fills bytes 0 to 20, and byte 21 is the
  // first that must be untouched.
  EXPECT_EQ(R.Buffer[21], kSentinel);
}

}  // namespace
}  // namespace vorlex
