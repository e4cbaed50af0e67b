#include "engine/foundation/types/records_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/foundation/os/os_memory.h"

namespace vorlex {

namespace {

// Position (0-31) of the N-th (from 1) lowest set bit of Word, which has at
// least N set bits.
int NthLowestBit(std::uint32_t Word, std::int32_t N) {
  while (--N > 0) Word &= Word - 1;
  return std::countr_zero(Word);
}

// Position of the N-th highest set bit of Word.
int NthHighestBit(std::uint32_t Word, std::int32_t N) {
  int bit = 31 - std::countl_zero(Word);
  while (--N > 0) {
    Word &= ~(std::uint32_t{1} << bit);
    bit = 31 - std::countl_zero(Word);
  }
  return bit;
}

// Set bits of Word. Counted in the word's own bits: the baseline target has
// no population-count instruction, and the library's count is a call per
// word.
std::int32_t CountBits(std::uint32_t Word) {
  Word = Word - ((Word >> 1) & 0x55555555u);
  Word = (Word & 0x33333333u) + ((Word >> 2) & 0x33333333u);
  Word = (Word + (Word >> 4)) & 0x0F0F0F0Fu;
  return static_cast<std::int32_t>((Word * 0x01010101u) >> 24);
}

// The words in use in both sets.
std::int32_t SharedWords(const TRecordsBitmap& Mine, const TRecordsBitmap& Other) {
  return Mine.GetWordCount() < Other.GetWordCount() ? Mine.GetWordCount() : Other.GetWordCount();
}

// Words looked at together when a set is scanned: an empty stretch of a
// sparse set (a filter of a few records in a large table) costs one test.
constexpr std::int32_t BlockWords = 8;

// Whether the BlockWords words from Words on are all clear.
bool BlockClear(const std::uint32_t* Words) {
  std::uint32_t Any = 0;
  for (std::int32_t k = 0; k < BlockWords; ++k) Any |= Words[k];
  return Any == 0;
}

}  // namespace

TRecordsBitmap::~TRecordsBitmap() {
  ResizeBitmap(0);
}

void TRecordsBitmap::ResizeBitmap(std::int32_t Size) {
  // Grows zero-filled, never shrinks while the set lives, frees at 0. A set
  // that follows records as they are appended grows by one word at a time;
  // grown to the exact size, each word would copy the whole buffer again,
  // so it grows by half its size at least (in whole words).
  if (Size > BitsSize && BitsSize > 0) {
    const std::int64_t Grown = (static_cast<std::int64_t>(BitsSize) * 3 / 2 + 3) / 4 * 4;
    if (Grown > Size && Grown <= std::numeric_limits<std::int32_t>::max())
      Size = static_cast<std::int32_t>(Grown);
  }
  ResizeBuffer(Size, Bits, BitsSize, false);
}

std::uint32_t TRecordsBitmap::LastWordMask() const {
  return RemainderBits == 0 ? 0xFFFFFFFFu : (std::uint32_t{1} << RemainderBits) - 1;
}

void TRecordsBitmap::SetNumOfBits(std::int32_t Count) {
  if (Count < 0) Count = 0;
  if (Count == NumOfBits) return;
  // Sized in 64 bits (the largest counts round up past the 32-bit range) and
  // the buffer resized before any field changes, so that a failed allocation
  // leaves the set as it was.
  const std::int64_t words = (static_cast<std::int64_t>(Count) + 31) / 32;
  ResizeBitmap(static_cast<std::int32_t>(words * 4));
  const std::int32_t oldWordCount = WordCount;
  NumOfBits = Count;
  RemainderBits = Count % 32;
  // The rounded count of the very largest sets does not fit; it is held at
  // the largest 32-bit value instead of wrapping.
  RoundedBits = words * 32 > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(words * 32);
  WordCount = static_cast<std::int32_t>(words);
  if (WordCount > 0 && WordCount <= oldWordCount) {
    // Shrunk (or changed within the last word): clear what lies above the new
    // end, since the buffer keeps the old words and they would reappear. A
    // size of 0 has freed the buffer instead.
    Bits[WordCount - 1] &= LastWordMask();
    for (std::int32_t i = WordCount; i < oldWordCount; ++i) Bits[i] = 0;
  }
}

bool TRecordsBitmap::IsBitSet(std::int32_t RecordNo) const {
  if (RecordNo <= 0 || RecordNo > NumOfBits) return false;
  const std::uint32_t bit = static_cast<std::uint32_t>(RecordNo - 1);
  return (Bits[bit / 32] >> (bit % 32) & 1u) != 0;
}

void TRecordsBitmap::SetBit(std::int32_t RecordNo) {
  if (RecordNo <= 0 || RecordNo > NumOfBits) return;
  const std::uint32_t bit = static_cast<std::uint32_t>(RecordNo - 1);
  Bits[bit / 32] |= std::uint32_t{1} << (bit % 32);
}

void TRecordsBitmap::ClearBit(std::int32_t RecordNo) {
  if (RecordNo <= 0 || RecordNo > NumOfBits) return;
  const std::uint32_t bit = static_cast<std::uint32_t>(RecordNo - 1);
  Bits[bit / 32] &= ~(std::uint32_t{1} << (bit % 32));
}

std::int32_t TRecordsBitmap::GetTotalBitsSet() const {
  std::int32_t total = 0;
  std::int32_t i = 0;
  for (; i + BlockWords <= WordCount; i += BlockWords) {
    if (BlockClear(Bits + i)) continue;
    for (std::int32_t k = 0; k < BlockWords; ++k) total += CountBits(Bits[i + k]);
  }
  for (; i < WordCount; ++i) total += CountBits(Bits[i]);
  return total;
}

bool TRecordsBitmap::GetNextBitsSet(std::int32_t& Position, std::int32_t Count) const {
  if (Count < 1) return false;
  const std::int64_t start = Position < 0 ? 0 : static_cast<std::int64_t>(Position);  // bit index
  if (start >= NumOfBits) return false;
  std::int32_t wordIndex = static_cast<std::int32_t>(start / 32);
  std::uint32_t word = Bits[wordIndex] & (0xFFFFFFFFu << (start % 32));
  std::int32_t wanted = Count;
  for (;;) {
    if (word != 0) {
      const std::int32_t found = CountBits(word);
      if (found >= wanted) {
        Position = wordIndex * 32 + NthLowestBit(word, wanted) + 1;
        return true;
      }
      wanted -= found;
    }
    if (++wordIndex >= WordCount) return false;
    // Empty stretches are passed a block at a time.
    while (wordIndex % BlockWords == 0 && wordIndex + BlockWords <= WordCount &&
           BlockClear(Bits + wordIndex)) {
      wordIndex += BlockWords;
    }
    if (wordIndex >= WordCount) return false;
    word = Bits[wordIndex];
  }
}

bool TRecordsBitmap::GetPreviousBitsSet(std::int32_t& Position, std::int32_t Count) const {
  if (Count < 1 || Position <= 1 || NumOfBits == 0) return false;
  // Bit index of the record just below Position, held inside the set.
  const std::int64_t below =
      Position - 2 < NumOfBits - 1 ? static_cast<std::int64_t>(Position) - 2 : NumOfBits - 1;
  std::int32_t wordIndex = static_cast<std::int32_t>(below / 32);
  const int topBit = static_cast<int>(below % 32);
  std::uint32_t word =
      Bits[wordIndex] & (topBit == 31 ? 0xFFFFFFFFu : (std::uint32_t{1} << (topBit + 1)) - 1);
  std::int32_t wanted = Count;
  for (;;) {
    if (word != 0) {
      const std::int32_t found = CountBits(word);
      if (found >= wanted) {
        Position = wordIndex * 32 + NthHighestBit(word, wanted) + 1;
        return true;
      }
      wanted -= found;
    }
    if (--wordIndex < 0) return false;
    word = Bits[wordIndex];
  }
}

// The words both sets hold are combined in one plain loop (which the
// compiler turns into wide operations); the words only this set holds meet
// the other set's zeros: AND clears them, OR and XOR leave them.
void TRecordsBitmap::AndBits(const TRecordsBitmap& Other) {
  const std::int32_t Shared = SharedWords(*this, Other);
  const std::uint32_t* Theirs = Other.Bits;
  for (std::int32_t i = 0; i < Shared; ++i) Bits[i] &= Theirs[i];
  std::fill(Bits + Shared, Bits + WordCount, 0u);
}

void TRecordsBitmap::OrBits(const TRecordsBitmap& Other) {
  const std::int32_t Shared = SharedWords(*this, Other);
  const std::uint32_t* Theirs = Other.Bits;
  for (std::int32_t i = 0; i < Shared; ++i) Bits[i] |= Theirs[i];
  if (WordCount > 0) Bits[WordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::XorBits(const TRecordsBitmap& Other) {
  const std::int32_t Shared = SharedWords(*this, Other);
  const std::uint32_t* Theirs = Other.Bits;
  for (std::int32_t i = 0; i < Shared; ++i) Bits[i] ^= Theirs[i];
  if (WordCount > 0) Bits[WordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::NotBits() {
  for (std::int32_t i = 0; i < WordCount; ++i) Bits[i] = ~Bits[i];
  if (WordCount > 0) Bits[WordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::ClearBits() {
  if (WordCount > 0) std::memset(Bits, 0, static_cast<std::size_t>(WordCount) * 4);
}

void TRecordsBitmap::SetBits() {
  if (WordCount == 0) return;
  std::memset(Bits, 0xFF, static_cast<std::size_t>(WordCount) * 4);
  Bits[WordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::Assign(const TRecordsBitmap& Other) {
  if (&Other == this) return;
  SetNumOfBits(Other.NumOfBits);
  // Both buffers hold zeros above their sets' ends, so copying the words in
  // use is copying the whole set.
  const std::int32_t words = WordCount < Other.WordCount ? WordCount : Other.WordCount;
  if (words > 0) std::memcpy(Bits, Other.Bits, static_cast<std::size_t>(words) * 4);
}

}  // namespace vorlex
