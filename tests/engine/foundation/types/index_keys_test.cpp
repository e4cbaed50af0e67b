/*
 * Checks that stored column values turn into index key bytes whose plain memcmp order matches the
 * order of the values. KeyOf sends a value through PrepareDataForIndex and strips the leading
 * has-value byte; KeyOrder compares two such keys and ValueOrder compares the source values, so an
 * order test only has to compare two signs. Tables of fixed rows pin the exact bytes or numbers of
 * each encoding, while loops with fixed seeds look for order violations over many value pairs. BCD
 * values are built by MakeBcd and pass through a fixed-point number with four decimals on their
 * way to a key.
 */
#include "engine/foundation/types/index_keys.h"

#include "engine/foundation/literals/bcd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vorlex {
namespace {

// Wide integers for exact decimal comparisons in the tests.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

std::string Hex(const char* Bytes, int Count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < Count; ++i) {
    // The cast matters where char is signed: a byte such as 0x80 would be negative, and shifting
    // it would give a negative index into digits.
    const unsigned char b = static_cast<unsigned char>(Bytes[i]);
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Sign of the plain unsigned byte comparison of two key parts.
int KeyOrder(const std::vector<char>& A, const std::vector<char>& B) {
  // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 to be comparable
  // with ValueOrder. The length comes from A alone, so both keys must have the same size.
  const int c = std::memcmp(A.data(), B.data(), A.size());
  return (c > 0) - (c < 0);
}

template <class T>
int ValueOrder(T A, T B) {
  // For doubles, -0.0 against 0.0 gives 0. A NaN would also give 0 against anything, so callers
  // must keep NaN out.
  return (A > B) - (A < B);
}

// The key part of a stored value through PrepareDataForIndex, without the
// has-value byte.
std::vector<char> KeyOf(std::uint8_t DataType, const void* Value, int Size) {
  // The key starts at index 1 because index 0 belongs to the caller's has-value flag. The filler
  // 0x55 makes a write to that flag visible. Size is the width of the key part, which for BCD
  // differs from the width of the stored value.
  std::vector<char> dest(static_cast<std::size_t>(Size) + 1, '\x55');
  PrepareDataForIndex(DataType, Size, static_cast<const char*>(Value), dest.data(), false, 0);
  EXPECT_EQ(dest[0], '\x55');  // the caller's has-value byte is left alone
  return std::vector<char>(dest.begin() + 1, dest.end());
}

TEST(IndexKeys, IntegerTransformsAreBigEndianWithFlippedSign) {
  char key[8];
  // -1 is ffffffff; with the sign bit flipped it becomes 7fffffff, directly below the 80000000 of
  // zero. Without the flip, negative numbers would sort above positive ones under an unsigned byte
  // comparison.
  FlipIntegerBits(-1, key);
  EXPECT_EQ(Hex(key, 4), "7fffffff");
  FlipIntegerBits(0, key);
  EXPECT_EQ(Hex(key, 4), "80000000");
  FlipIntegerBits(1, key);
  EXPECT_EQ(Hex(key, 4), "80000001");
  FlipIntegerBits(std::numeric_limits<std::int32_t>::min(), key);
  EXPECT_EQ(Hex(key, 4), "00000000");
  FlipSmallIntBits(-32768, key);
  EXPECT_EQ(Hex(key, 2), "0000");
  // A signed 16-bit value has its top bit flipped, so 1234 becomes 9234. The unsigned word below
  // is only put in big-endian order and stays 1234.
  FlipSmallIntBits(0x1234, key);
  EXPECT_EQ(Hex(key, 2), "9234");
  FlipWordBits(0x1234, key);
  EXPECT_EQ(Hex(key, 2), "1234");
  FlipLargeIntBits(-2, key);
  EXPECT_EQ(Hex(key, 8), "7ffffffffffffffe");
  FlipCurrencyBits(15000, key);  // 1.5 in ten-thousandths
  EXPECT_EQ(Hex(key, 8), "8000000000003a98");
}

TEST(IndexKeys, FloatKeysFollowTheIeeeEncoding) {
  // IEEE 754 encodings as Python's struct.pack('>d', v) gives them; the key is
  // the encoding with its top bit set for values >= 0, else every bit inverted.
  struct Row {
    double Value;
    const char* Ieee;
    const char* Key;
  };
  // -1.0 starts with bff0 and inverts to 400f, so larger magnitudes below zero get smaller keys.
  // -0.0 passes the >= 0 test and lands on the key of 0.0. A NaN fails that test, so even one with
  // a clear sign bit is inverted.
  const Row rows[] = {
      {1.0, "3ff0000000000000", "bff0000000000000"},
      {-1.0, "bff0000000000000", "400fffffffffffff"},
      {0.0, "0000000000000000", "8000000000000000"},
      {-0.0, "8000000000000000", "8000000000000000"},
      {2.5, "4004000000000000", "c004000000000000"},
      {std::numeric_limits<double>::infinity(), "7ff0000000000000", "fff0000000000000"},
      {-std::numeric_limits<double>::infinity(), "fff0000000000000", "000fffffffffffff"},
      {5e-324, "0000000000000001", "8000000000000001"},
      {std::numeric_limits<double>::quiet_NaN(), "7ff8000000000000", "8007ffffffffffff"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Ieee);
    char ieee[8];
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(row.Value);
    // Shifting by 56 first takes the most significant byte first whatever the byte order of the
    // host. This verifies the table's own encoding column before the key is checked against it.
    for (int i = 0; i < 8; ++i) ieee[i] = static_cast<char>(bits >> (56 - 8 * i));
    EXPECT_EQ(Hex(ieee, 8), row.Ieee);
    char key[8];
    FlipFloatBits(row.Value, key);
    EXPECT_EQ(Hex(key, 8), row.Key);
  }
}

TEST(IndexKeys, KeyOrderIsValueOrderForEveryFixedType) {
  std::mt19937_64 random(20261212);
  auto anyBits = [&random] { return random(); };
  // Values concentrate around zero and the ends of each range.
  auto pick64 = [&]() -> std::int64_t {
    // Uniform 64-bit draws would hardly ever produce neighbours or equal values. The other cases
    // give -1000 to 1000, the three lowest and the three highest values, with offsets of 0 to 2
    // that cannot overflow.
    switch (random() % 4) {
      case 0:
        return static_cast<std::int64_t>(anyBits());
      case 1:
        return static_cast<std::int64_t>(random() % 2001) - 1000;
      case 2:
        return std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>(random() % 3);
      default:
        return std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(random() % 3);
    }
  };
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t a64 = pick64();
    const std::int64_t b64 = pick64();
    // Taking the high half keeps extremes extreme: the lowest 64-bit value shifted by 32 is the
    // lowest 32-bit value, while its low half is just 0. The low half in turn keeps the small
    // values around zero.
    const auto a32 = static_cast<std::int32_t>(a64 >> (random() % 2 ? 32 : 0));
    const auto b32 = static_cast<std::int32_t>(b64 >> (random() % 2 ? 32 : 0));
    const auto a16 = static_cast<std::int16_t>(a32);
    const auto b16 = static_cast<std::int16_t>(b32);
    const auto aWord = static_cast<std::uint16_t>(a32);
    const auto bWord = static_cast<std::uint16_t>(b32);
    // Dates (day numbers, negative before 1899-12-30 and before year 1),
    // times and integers share the 32-bit encoding.
    for (std::uint8_t type : {VORLEX_TYPE_INT32, VORLEX_TYPE_DATE, VORLEX_TYPE_TIME}) {
      ASSERT_EQ(KeyOrder(KeyOf(type, &a32, 4), KeyOf(type, &b32, 4)), ValueOrder(a32, b32))
          << a32 << " " << b32;
    }
    ASSERT_EQ(KeyOrder(KeyOf(VORLEX_TYPE_INT16, &a16, 2), KeyOf(VORLEX_TYPE_INT16, &b16, 2)),
              ValueOrder(a16, b16));
    // BOOL gets the same arbitrary words as UINT16, so its keys must keep unsigned order for every
    // 16-bit pattern and not just for 0 and 1.
    for (std::uint8_t type : {VORLEX_TYPE_UINT16, VORLEX_TYPE_BOOL}) {
      ASSERT_EQ(KeyOrder(KeyOf(type, &aWord, 2), KeyOf(type, &bWord, 2)), ValueOrder(aWord, bWord));
    }
    ASSERT_EQ(KeyOrder(KeyOf(VORLEX_TYPE_INT64, &a64, 8), KeyOf(VORLEX_TYPE_INT64, &b64, 8)),
              ValueOrder(a64, b64));
    // Currency is checked on the transform itself rather than through KeyOf, so the sign of memcmp
    // is reduced here by hand.
    char currencyA[8];
    char currencyB[8];
    FlipCurrencyBits(a64, currencyA);
    FlipCurrencyBits(b64, currencyB);
    const int c = std::memcmp(currencyA, currencyB, 8);
    ASSERT_EQ((c > 0) - (c < 0), ValueOrder(a64, b64));
  }
}

TEST(IndexKeys, KeyOrderIsValueOrderForFloatsAndTimestamps) {
  std::mt19937_64 random(7);
  std::vector<double> specials = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  5e-324,
                                  -5e-324,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  -693593.5,  // a timestamp in year 1
                                  46000.25};
  auto pick = [&]() -> double {
    // One draw in four comes from the list, so pairs of equal values and pairs of 0.0 and -0.0 do
    // occur within 20000 rounds.
    if (random() % 4 == 0) return specials[random() % specials.size()];
    double value;
    do {
      // Random bit patterns spread over all exponents, which a uniform range of values would not.
      // NaN is drawn again because it has no order to compare with.
      value = std::bit_cast<double>(random());
    } while (std::isnan(value));
    // The second form keeps the signed fraction and scales it by 1024, so 2.75 becomes 0.75 and
    // then 768. That adds values of ordinary size to draws that are mostly huge or tiny.
    return random() % 2 ? value : std::ldexp(std::fmod(value, 1.0), 10);
  };
  for (int i = 0; i < 20000; ++i) {
    const double a = pick();
    const double b = pick();
    for (std::uint8_t type : {VORLEX_TYPE_FLOAT, VORLEX_TYPE_TIMESTAMP}) {
      // -0.0 and 0.0 compare equal and share one key.
      ASSERT_EQ(KeyOrder(KeyOf(type, &a, 8), KeyOf(type, &b, 8)), ValueOrder(a, b))
          << a << " " << b;
    }
  }
  // A NaN of either sign is keyed with all bits inverted, like a negative value.
  const double negativeNan = -std::numeric_limits<double>::quiet_NaN();
  char key[8];
  // Negation sets the sign bit, giving fff8000000000000, which inverts to 0007ffffffffffff. This
  // key lies below that of negative infinity, 000fffffffffffff.
  FlipFloatBits(negativeNan, key);
  EXPECT_EQ(Hex(key, 8), "0007ffffffffffff");
}

// A stored BCD value: precision 32, the digits of Magnitude right-aligned in
// the 32 digit places, Places decimals.
std::vector<char> MakeBcd(bool Negative, UInt128 Magnitude, int Places) {
  // Byte 0 is the precision, byte 1 holds the sign in its top bit and the number of decimals below
  // it, and packed digits follow from byte 2. The 32 digits fill bytes 2 to 17; the rest stays
  // zero.
  std::vector<char> bcd(34, 0);
  bcd[0] = 32;
  bcd[1] = static_cast<char>((Negative ? 0x80 : 0) | Places);
  // Digits are peeled off from the right, and leading places keep their zeros. For 1250 the places
  // 28 to 31 receive 1, 2, 5 and 0, so byte 16 is 0x12 and byte 17 is 0x50.
  for (int place = 31; place >= 0 && Magnitude != 0; --place) {
    const int digit = static_cast<int>(Magnitude % 10);
    Magnitude /= 10;
    char& packed = bcd[2 + place / 2];
    // An even place is the high half of its byte and an odd place the low half. The new digit is
    // or-ed in because the other half may already be filled.
    packed = static_cast<char>(place % 2 == 0 ? (packed | digit << 4) : (packed | digit));
  }
  return bcd;
}

TEST(IndexKeys, BcdKeysAreFixedPointRoundedHalfToEven) {
  struct Row {
    bool Negative;
    std::uint64_t Magnitude;
    int Places;
    // The value in ten-thousandths: 0.12345 is 1234.5 of them and rounds to the even 1234, while
    // 0.12355 is 1235.5 and rounds to 1236.
    std::int64_t FixedPoint;
  };
  const Row rows[] = {
      {true, 1250, 2, -125000},  // -12.50
      {false, 12345, 5, 1234},   // 0.12345: the tie goes to the even digit
      {false, 12355, 5, 1236},   // 0.12355
      {false, 123451, 6, 1235},  // 0.123451: above the half
      {true, 12345, 5, -1234},   // ties to even on the magnitude
      {false, 7, 0, 70000},      // 7
      {false, 5, 8, 0},          // 0.00000005
      {false, 0, 2, 0},
  };
  for (const Row& row : rows) {
    const std::vector<char> bcd = MakeBcd(row.Negative, row.Magnitude, row.Places);
    EXPECT_EQ(BcdToKeyFixedPoint(bcd.data()), row.FixedPoint) << row.Magnitude << "/" << row.Places;
  }
  std::vector<char> zeroPrecision(34, 0);
  zeroPrecision[2] = 0x12;  // digits without precision do not count
  EXPECT_EQ(BcdToKeyFixedPoint(zeroPrecision.data()), 0);
  // Beyond the 64-bit range the key holds at the ends instead of wrapping.
  const UInt128 huge = static_cast<UInt128>(1) << 100;
  // 2 to the 100th has 31 digits, so it fits the 32 digit places but not a 64-bit result. The
  // temporary vector lives until the end of the full expression, which keeps the pointer from
  // data() valid during the call.
  EXPECT_EQ(BcdToKeyFixedPoint(MakeBcd(false, huge, 0).data()),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(BcdToKeyFixedPoint(MakeBcd(true, huge, 0).data()),
            std::numeric_limits<std::int64_t>::min());
}

TEST(IndexKeys, BcdKeysAgreeWithTheFixedPointConversion) {
  std::mt19937_64 random(17);
  for (int i = 0; i < 20000; ++i) {
    const bool negative = random() % 2;
    // Below 10^14, even a value with no decimals scales to less than 10^18 ten-thousandths, which
    // fits 64 bits. Neither conversion can therefore run into the end of its range here.
    const std::uint64_t magnitude = random() % 100000000000000ull;  // within range at any scale
    // Up to 4 places convert exactly; 5 to 11 places force both conversions to round, so their
    // treatment of ties and remainders must agree too.
    const int places = static_cast<int>(random() % 12);
    const std::vector<char> bytes = MakeBcd(negative, magnitude, places);
    TCurrency expected = 0;
    ASSERT_TRUE(TryTBCDToCurr(BCDFromBytes(bytes.data()), expected));
    ASSERT_EQ(BcdToKeyFixedPoint(bytes.data()), expected) << magnitude << "/" << places;
  }
}

TEST(IndexKeys, BcdKeyOrderFollowsValueOrderAcrossScales) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 20000; ++i) {
    const bool negativeA = random() % 2;
    const bool negativeB = random() % 2;
    const std::uint64_t magnitudeA = random() % 100000000000ull;
    // Reusing the digits of A half of the time yields pairs that differ only in sign or scale,
    // such as 12.5 and 1.25, and also exactly equal ones.
    const std::uint64_t magnitudeB = random() % 2 ? magnitudeA : random() % 100000000000ull;
    const int placesA = static_cast<int>(random() % 9);
    const int placesB = static_cast<int>(random() % 9);
    // Exact comparison of A = ±mA / 10^pA and B = ±mB / 10^pB.
    Int128 exactA = negativeA ? -static_cast<Int128>(magnitudeA) : magnitudeA;
    Int128 exactB = negativeB ? -static_cast<Int128>(magnitudeB) : magnitudeB;
    // Both sides are brought to eight decimals, so 125 with 2 places and 1250 with 3 places both
    // become 125000000. A magnitude near 10^11 grows to nearly 10^19, which is too large for a
    // signed 64-bit integer.
    for (int p = placesA; p < 8; ++p) exactA *= 10;
    for (int p = placesB; p < 8; ++p) exactB *= 10;
    const std::vector<char> bcdA = MakeBcd(negativeA, magnitudeA, placesA);
    const std::vector<char> bcdB = MakeBcd(negativeB, magnitudeB, placesB);
    // The 8 is the size of the fixed-point key, not of the 34-byte stored value.
    const std::vector<char> keyA = KeyOf(VORLEX_TYPE_BCD, bcdA.data(), 8);
    const std::vector<char> keyB = KeyOf(VORLEX_TYPE_BCD, bcdB.data(), 8);
    // Rounding to four decimals may merge neighbours, never reverse them.
    const int keyOrder = KeyOrder(keyA, keyB);
    // 0.00001 and 0.00002 both round to 0 and share a key, so unequal values may only be required
    // not to swap.
    if (exactA < exactB) {
      ASSERT_LE(keyOrder, 0);
    } else if (exactA > exactB) {
      ASSERT_GE(keyOrder, 0);
    } else {
      ASSERT_EQ(keyOrder, 0);
    }
  }
}

TEST(IndexKeys, StringKeysAreBoundedTerminatedAndLeaveTheSourceAlone) {
  // A 5-character field stores 6 bytes; the key part is those 6 bytes.
  char source[16] = "abcdefghij";  // no terminator within the stored size
  char dest[8];
  std::memset(dest, 'x', sizeof dest);
  PrepareDataForIndex(VORLEX_TYPE_ZSTRING, 6, source, dest, true, 0);
  // The sixth source character is dropped for the terminator, so the key part always ends in zero.
  // The letters are upper-cased in dest only, as the check of source below confirms.
  EXPECT_EQ(std::string(dest + 1, 6), std::string("ABCDE\0", 6));
  EXPECT_EQ(dest[7], 'x');  // nothing written past the key part
  EXPECT_STREQ(source, "abcdefghij");

  char shortText[6] = "ab";
  std::memset(dest, 'x', sizeof dest);
  PrepareDataForIndex(VORLEX_TYPE_ZSTRING, 6, shortText, dest, false, 0);
  EXPECT_EQ(std::string(dest + 1, 6), std::string("ab\0\0\0\0", 6));  // zero-filled
}

TEST(IndexKeys, CaseInsensitiveStringKeysUseTheLocaleCaseMap) {
  for (int locale : {0, 0x0409}) {
    char dest[8];
    // Byte E9 must become C9 under both locales, which a case map limited to ASCII would miss.
    PrepareDataForIndex(VORLEX_TYPE_ZSTRING, 6, "\xE9t\xE9s", dest, true, locale);
    EXPECT_EQ(std::string(dest + 1, 6), std::string("\xC9T\xC9S\0\0", 6)) << locale;
  }
}

TEST(IndexKeys, StringKeyOrderIsByteOrderOfTheTexts) {
  std::mt19937 random(3);
  const int size = 9;
  for (int i = 0; i < 5000; ++i) {
    std::string a;
    std::string b;
    // Lengths run from 0 to 8, leaving room for the terminator in 9 bytes. Zero is excluded
    // because it would end the text early, and bytes above 127 catch a comparison that treats char
    // as signed.
    for (int n = static_cast<int>(random() % size); n > 0; --n)
      a += static_cast<char>(1 + random() % 255);
    for (int n = static_cast<int>(random() % size); n > 0; --n)
      b += static_cast<char>(1 + random() % 255);
    // A text that is a prefix of another must sort first, which works because the zero fill is
    // lower than any byte of a text.
    if (random() % 3 == 0) b = a.substr(0, a.size() / 2);
    const std::vector<char> keyA = KeyOf(VORLEX_TYPE_ZSTRING, a.c_str(), size);
    const std::vector<char> keyB = KeyOf(VORLEX_TYPE_ZSTRING, b.c_str(), size);
    const int expected = ValueOrder(std::string_view(a).compare(b), 0);
    ASSERT_EQ(KeyOrder(keyA, keyB), expected);
  }
}

TEST(IndexKeys, BytesAreCopiedWhole) {
  const char bytes[4] = {0, 1, 0, 2};
  // Unlike in a string, a zero byte does not end the value: the 01 and 02 after the zeros must
  // arrive in the key.
  const std::vector<char> key = KeyOf(VORLEX_TYPE_BYTES, bytes, 4);
  EXPECT_EQ(Hex(key.data(), 4), "00010002");
}

TEST(IndexKeys, IntegerHelpers) {
  // The largest value continues at 1, not at 0 or at a negative number, while -1 still steps to 0.
  EXPECT_EQ(WrapIncInteger(2147483647), 1);
  EXPECT_EQ(WrapIncInteger(-1), 0);
  EXPECT_EQ(WrapIncInteger(41), 42);
  EXPECT_EQ(FlipIntegerSign(5), -5);
  // The lowest 32-bit integer has no positive counterpart, so it comes back unchanged.
  EXPECT_EQ(FlipIntegerSign(std::numeric_limits<std::int32_t>::min()),
            std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(FlipCurrencySign(-15000), 15000);
}

}  // namespace
}  // namespace vorlex
