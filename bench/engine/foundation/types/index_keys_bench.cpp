// Cost of turning one stored value into its key part, and of comparing two
// key parts, for each field type.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/types/field_types.h"
#include "engine/foundation/types/index_keys.h"

namespace vorlex {
namespace {

constexpr int kValues = 1024;

struct Fixture {
  std::uint8_t DataType;
  int Size;                  // stored size = key part size (BCD: 34 stored, 8 keyed)
  std::vector<char> Values;  // kValues stored values
  std::vector<char> Keys;    // kValues key parts, each with its has-value byte
};

// Builds the stored values first and then derives the keys from them, so entry i of Keys always
// belongs to entry i of Values. The generator's fixed seed makes the data the same in each run.
Fixture MakeFixture(std::uint8_t DataType, int StoredSize) {
  Fixture fixture{DataType, StoredSize, {}, {}};
  std::mt19937_64 random(1);
  // resize fills with zeros, so bytes not written below, such as those after a string's
  // terminator, are zero and not leftovers.
  fixture.Values.resize(static_cast<std::size_t>(kValues * StoredSize));
  for (int i = 0; i < kValues; ++i) {
    char* value = fixture.Values.data() + i * StoredSize;
    if (DataType == VORLEX_TYPE_ZSTRING) {
      // The length runs from 0 to StoredSize - 1, which leaves room for the terminator: a stored
      // size of 41 gives 0 to 40 letters.
      const int length = static_cast<int>(random() % static_cast<unsigned>(StoredSize));
      for (int c = 0; c < length; ++c) value[c] = static_cast<char>('a' + random() % 26);
      value[length] = 0;
    } else if (DataType == VORLEX_TYPE_BCD) {
      value[0] = 32;
      value[1] = 2;
      // Packs two decimal digits into each byte, the first in the high half: 7 and 3 give 0x73.
      // Taking % 10 keeps each half within 0 to 9. Bytes 2 to 9 and those from 18 on stay zero.
      for (int c = 10; c < 18; ++c)
        value[c] = static_cast<char>(random() % 10 << 4 | random() % 10);
    } else {
      // Plain random bytes with no regard to the type, so a float may hold any bit pattern.
      for (int c = 0; c < StoredSize; ++c) value[c] = static_cast<char>(random());
    }
  }
  // The distance between keys, with one byte added for the has-value byte. For BCD it is 8 + 1 =
  // 9, not 35. Compare must compute it in the same way to find the keys.
  const int keySize = IndexedFieldSize(DataType, StoredSize) + 1;
  fixture.Keys.resize(static_cast<std::size_t>(kValues * keySize));
  for (int i = 0; i < kValues; ++i) {
    PrepareDataForIndex(DataType, StoredSize, fixture.Values.data() + i * StoredSize,
                        fixture.Keys.data() + i * keySize, false, 0);
  }
  return fixture;
}

void Encode(benchmark::State& State, std::uint8_t DataType, int StoredSize, bool CaseInsensitive) {
  const Fixture fixture = MakeFixture(DataType, StoredSize);
  // One byte more than the stored size is enough for every type, since a key part is at most as
  // wide as its stored value and the has-value byte comes on top.
  std::vector<char> key(static_cast<std::size_t>(StoredSize) + 1);
  int i = 0;
  for (auto _ : State) {
    PrepareDataForIndex(DataType, StoredSize, fixture.Values.data() + i * StoredSize, key.data(),
                        CaseInsensitive, 0x0409);
    benchmark::DoNotOptimize(key.data());
    i = (i + 1) % kValues;
  }
  State.SetItemsProcessed(State.iterations());
}

void Compare(benchmark::State& State, std::uint8_t DataType, int StoredSize) {
  const Fixture fixture = MakeFixture(DataType, StoredSize);
  const int keySize = IndexedFieldSize(DataType, StoredSize) + 1;
  int i = 0;
  int sum = 0;
  for (auto _ : State) {
    const char* a = fixture.Keys.data() + i * keySize;
    // Picks a scattered partner: i = 0 meets 3, i = 200 meets 1403 % 1024 = 379. A key never meets
    // itself, because i * 7 + 3 and i always differ in being odd or even, and 1024 is even.
    const char* b = fixture.Keys.data() + ((i * 7 + 3) % kValues) * keySize;
    // Key parts are compared as raw unsigned bytes, with no look at the field type; DataType
    // serves only to build the keys and their size.
    sum += std::memcmp(a, b, static_cast<std::size_t>(keySize)) < 0;
    i = (i + 1) % kValues;
  }
  benchmark::DoNotOptimize(sum);
  State.SetItemsProcessed(State.iterations());
}

// 41 is 40 characters plus the terminator.
BENCHMARK_CAPTURE(Encode, String40, VORLEX_TYPE_ZSTRING, 41, false);
BENCHMARK_CAPTURE(Encode, String40CaseInsensitive, VORLEX_TYPE_ZSTRING, 41, true);
BENCHMARK_CAPTURE(Encode, Date, VORLEX_TYPE_DATE, 4, false);
BENCHMARK_CAPTURE(Encode, Boolean, VORLEX_TYPE_BOOL, 2, false);
BENCHMARK_CAPTURE(Encode, SmallInt, VORLEX_TYPE_INT16, 2, false);
BENCHMARK_CAPTURE(Encode, Integer, VORLEX_TYPE_INT32, 4, false);
BENCHMARK_CAPTURE(Encode, Float, VORLEX_TYPE_FLOAT, 8, false);
BENCHMARK_CAPTURE(Encode, BCD, VORLEX_TYPE_BCD, 34, false);
BENCHMARK_CAPTURE(Encode, Bytes16, VORLEX_TYPE_BYTES, 16, false);
BENCHMARK_CAPTURE(Encode, Time, VORLEX_TYPE_TIME, 4, false);
BENCHMARK_CAPTURE(Encode, Timestamp, VORLEX_TYPE_TIMESTAMP, 8, false);
BENCHMARK_CAPTURE(Encode, Word, VORLEX_TYPE_UINT16, 2, false);
BENCHMARK_CAPTURE(Encode, LargeInt, VORLEX_TYPE_INT64, 8, false);

BENCHMARK_CAPTURE(Compare, String40, VORLEX_TYPE_ZSTRING, 41);
BENCHMARK_CAPTURE(Compare, Integer, VORLEX_TYPE_INT32, 4);
BENCHMARK_CAPTURE(Compare, SmallInt, VORLEX_TYPE_INT16, 2);
BENCHMARK_CAPTURE(Compare, Float, VORLEX_TYPE_FLOAT, 8);
BENCHMARK_CAPTURE(Compare, BCD, VORLEX_TYPE_BCD, 34);
BENCHMARK_CAPTURE(Compare, LargeInt, VORLEX_TYPE_INT64, 8);
BENCHMARK_CAPTURE(Compare, Bytes16, VORLEX_TYPE_BYTES, 16);

}  // namespace
}  // namespace vorlex
