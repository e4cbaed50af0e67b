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

// Combines another set's used words From ... To - 1 into Bits with Combine (OR or
// XOR), which leaves the words the other set does not use as they are.
template <class TCombine>
void CombineUsedWords(std::uint32_t* Bits, const std::uint32_t* Theirs, std::int32_t From,
                      std::int32_t To, TCombine Combine) {
  for (std::int32_t i = From; i < To; ++i) Bits[i] = Combine(Bits[i], Theirs[i]);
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
  if (Size <= 0) FirstUsedWord = EndUsedWord = 0;
}

std::uint32_t TRecordsBitmap::LastWordMask() const {
  return RemainderBits == 0 ? 0xFFFFFFFFu : (std::uint32_t{1} << RemainderBits) - 1;
}

void TRecordsBitmap::TakeInWord(std::int32_t Word) {
  if (FirstUsedWord == EndUsedWord) {
    FirstUsedWord = Word;
    EndUsedWord = Word + 1;
    return;
  }
  FirstUsedWord = std::min(FirstUsedWord, Word);
  EndUsedWord = std::max(EndUsedWord, Word + 1);
}

void TRecordsBitmap::NarrowTo(std::int32_t From, std::int32_t To) {
  From = std::max(From, FirstUsedWord);
  To = std::min(To, EndUsedWord);
  if (From >= To) {
    std::fill(Bits + FirstUsedWord, Bits + EndUsedWord, 0u);
    FirstUsedWord = EndUsedWord = 0;
    return;
  }
  std::fill(Bits + FirstUsedWord, Bits + From, 0u);
  std::fill(Bits + To, Bits + EndUsedWord, 0u);
  FirstUsedWord = From;
  EndUsedWord = To;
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
    // size of 0 has freed the buffer instead. Only the used stretch can
    // hold bits.
    Bits[WordCount - 1] &= LastWordMask();
    for (std::int32_t i = std::max(WordCount, FirstUsedWord);
         i < std::min(oldWordCount, EndUsedWord); ++i)
      Bits[i] = 0;
  }
  EndUsedWord = std::min(EndUsedWord, WordCount);
  if (FirstUsedWord >= EndUsedWord) FirstUsedWord = EndUsedWord = 0;
}

std::int32_t TRecordsBitmap::GetTotalBitsSet() const {
  std::int32_t total = 0;
  std::int32_t i = FirstUsedWord;
  for (; i + BlockWords <= EndUsedWord; i += BlockWords) {
    if (BlockClear(Bits + i)) continue;
    for (std::int32_t k = 0; k < BlockWords; ++k) total += CountBits(Bits[i + k]);
  }
  for (; i < EndUsedWord; ++i) total += CountBits(Bits[i]);
  return total;
}

bool TRecordsBitmap::GetNextBitsSet(std::int32_t& Position, std::int32_t Count) const {
  if (Count < 1) return false;
  const std::int64_t start = Position < 0 ? 0 : static_cast<std::int64_t>(Position);  // bit index
  if (start >= NumOfBits) return false;
  std::int32_t wordIndex = static_cast<std::int32_t>(start / 32);
  // Words before the used stretch are clear: the search starts at its first.
  if (wordIndex >= EndUsedWord) return false;
  std::uint32_t word = wordIndex < FirstUsedWord ? Bits[wordIndex = FirstUsedWord]
                                                 : Bits[wordIndex] & (0xFFFFFFFFu << (start % 32));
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
    if (++wordIndex >= EndUsedWord) return false;
    // Empty stretches are passed a block at a time.
    while (wordIndex % BlockWords == 0 && wordIndex + BlockWords <= EndUsedWord &&
           BlockClear(Bits + wordIndex)) {
      wordIndex += BlockWords;
    }
    if (wordIndex >= EndUsedWord) return false;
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
  // Words past the used stretch are clear: the search starts at its last.
  if (wordIndex < FirstUsedWord || FirstUsedWord == EndUsedWord) return false;
  std::uint32_t word =
      wordIndex >= EndUsedWord
          ? Bits[wordIndex = EndUsedWord - 1]
          : Bits[wordIndex] & (topBit == 31 ? 0xFFFFFFFFu : (std::uint32_t{1} << (topBit + 1)) - 1);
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
    if (--wordIndex < FirstUsedWord) return false;
    word = Bits[wordIndex];
  }
}

// The words both sets may hold bits in are combined in one plain loop (which
// the compiler turns into wide operations); the words only this set holds
// meet the other set's zeros: AND clears them, OR and XOR leave them.
void TRecordsBitmap::AndBits(const TRecordsBitmap& Other) {
  const std::int32_t Shared = SharedWords(*this, Other);
  NarrowTo(Other.FirstUsedWord, std::min(Other.EndUsedWord, Shared));
  const std::uint32_t* Theirs = Other.Bits;
  for (std::int32_t i = FirstUsedWord; i < EndUsedWord; ++i) Bits[i] &= Theirs[i];
  // The result is often far smaller than either set (a range within a
  // range): its stretch shrinks to the words left holding bits.
  while (FirstUsedWord < EndUsedWord && Bits[FirstUsedWord] == 0) ++FirstUsedWord;
  while (EndUsedWord > FirstUsedWord && Bits[EndUsedWord - 1] == 0) --EndUsedWord;
  if (FirstUsedWord == EndUsedWord) FirstUsedWord = EndUsedWord = 0;
}

void TRecordsBitmap::OrBits(const TRecordsBitmap& Other) {
  const std::int32_t To = std::min(Other.EndUsedWord, SharedWords(*this, Other));
  if (Other.FirstUsedWord >= To) return;
  CombineUsedWords(Bits, Other.Bits, Other.FirstUsedWord, To,
                   [](std::uint32_t Mine, std::uint32_t Theirs) { return Mine | Theirs; });
  TakeInWord(Other.FirstUsedWord);
  TakeInWord(To - 1);
  Bits[WordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::XorBits(const TRecordsBitmap& Other) {
  const std::int32_t To = std::min(Other.EndUsedWord, SharedWords(*this, Other));
  if (Other.FirstUsedWord >= To) return;
  CombineUsedWords(Bits, Other.Bits, Other.FirstUsedWord, To,
                   [](std::uint32_t Mine, std::uint32_t Theirs) { return Mine ^ Theirs; });
  TakeInWord(Other.FirstUsedWord);
  TakeInWord(To - 1);
  Bits[WordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::NotBits() {
  for (std::int32_t i = 0; i < WordCount; ++i) Bits[i] = ~Bits[i];
  if (WordCount > 0) Bits[WordCount - 1] &= LastWordMask();
  FirstUsedWord = 0;
  EndUsedWord = WordCount;
}

void TRecordsBitmap::ClearBits() {
  std::fill(Bits + FirstUsedWord, Bits + EndUsedWord, 0u);
  FirstUsedWord = EndUsedWord = 0;
}

void TRecordsBitmap::SetBits() {
  if (WordCount == 0) return;
  std::memset(Bits, 0xFF, static_cast<std::size_t>(WordCount) * 4);
  Bits[WordCount - 1] &= LastWordMask();
  FirstUsedWord = 0;
  EndUsedWord = WordCount;
}

void TRecordsBitmap::Assign(const TRecordsBitmap& Other) {
  if (&Other == this) return;
  SetNumOfBits(Other.NumOfBits);
  // Both sets now have as many words, and each is clear outside its used
  // stretch: this set's words outside the other's stretch are cleared and
  // the other's stretch is copied.
  const std::int32_t From = Other.FirstUsedWord;
  const std::int32_t To = std::min(Other.EndUsedWord, WordCount);
  if (From >= To) {
    ClearBits();
    return;
  }
  NarrowTo(From, To);
  std::memcpy(Bits + From, Other.Bits + From, static_cast<std::size_t>(To - From) * 4);
  FirstUsedWord = From;
  EndUsedWord = To;
}

}  // namespace vorlex
