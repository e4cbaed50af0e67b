// TRecordsBitmap: a growable set of physical record numbers (1 upward), one bit
// per record. Filters keep the records that pass them in one, combine sets with
// AND, OR and NOT and walk them with next/previous searches; tables keep their
// locked records in them.
//
// The set knows the stretch of words that may hold set bits (every word
// outside it is clear), so that counting, searching, combining and clearing
// a set of a few records in a large table cost the stretch rather than the
// whole table: a point query's set is built, combined and walked on every
// run.
#pragma once

#include <cstdint>

namespace vorlex {

class TRecordsBitmap {
 public:
  TRecordsBitmap() = default;
  ~TRecordsBitmap();
  TRecordsBitmap(const TRecordsBitmap&) = delete;
  TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

  // Grows the word buffer to Size bytes (zero-filled); a smaller size keeps
  // the buffer, 0 frees it.
  void ResizeBitmap(std::int32_t Size);
  // Makes the set cover records 1 to Count; bits above Count are cleared.
  void SetNumOfBits(std::int32_t Count);

  // Record numbers below 1 or above NumOfBits are ignored (false for IsBitSet).
  // The test and the clearing are inline: walks of an index or of a record
  // scan ask them once for every key or record they pass.
  bool IsBitSet(std::int32_t RecordNo) const {
    if (RecordNo <= 0 || RecordNo > NumOfBits) return false;
    const auto Bit = static_cast<std::uint32_t>(RecordNo - 1);
    return (Bits[Bit / 32] >> (Bit % 32) & 1u) != 0;
  }
  // In line as well: an append sets its record's bit; the stretch of used
  // words is widened only when the bit lies outside it.
  void SetBit(std::int32_t RecordNo) {
    if (RecordNo <= 0 || RecordNo > NumOfBits) return;
    const auto Bit = static_cast<std::uint32_t>(RecordNo - 1);
    Bits[Bit / 32] |= std::uint32_t{1} << (Bit % 32);
    const auto Word = static_cast<std::int32_t>(Bit / 32);
    if (Word < FirstUsedWord || Word >= EndUsedWord) TakeInWord(Word);
  }
  void ClearBit(std::int32_t RecordNo) {
    if (RecordNo <= 0 || RecordNo > NumOfBits) return;
    const auto Bit = static_cast<std::uint32_t>(RecordNo - 1);
    Bits[Bit / 32] &= ~(std::uint32_t{1} << (Bit % 32));
  }

  std::int32_t GetTotalBitsSet() const;
  // The Count-th set record strictly after Position (0: before the first).
  // Stores it in Position and answers true; false leaves Position unchanged.
  bool GetNextBitsSet(std::int32_t& Position, std::int32_t Count) const;
  // The Count-th set record strictly below Position (NumOfBits + 1: after the
  // last). False when fewer lie below or Position is 1 or less.
  bool GetPreviousBitsSet(std::int32_t& Position, std::int32_t Count) const;

  // Bit for bit over records 1 to NumOfBits. Records the other set does not
  // cover count as clear.
  void AndBits(const TRecordsBitmap& Other);
  void OrBits(const TRecordsBitmap& Other);
  void XorBits(const TRecordsBitmap& Other);
  void NotBits();
  void ClearBits();
  void SetBits();
  // Takes the other set's size and bits.
  void Assign(const TRecordsBitmap& Other);

  std::int32_t GetNumOfBits() const { return NumOfBits; }
  std::int32_t GetRoundedBits() const { return RoundedBits; }
  std::int32_t GetRemainderBits() const { return RemainderBits; }
  std::int32_t GetWordCount() const { return WordCount; }
  std::int32_t GetBitsSize() const { return BitsSize; }
  const std::uint32_t* GetBits() const { return Bits; }

 private:
  // Mask of the valid bits of the last word in use.
  std::uint32_t LastWordMask() const;
  // Widens the stretch of words that may hold set bits to take in Word.
  void TakeInWord(std::int32_t Word);
  // Clears the words of the stretch outside [From, To) and makes that the
  // stretch (an empty or inverted range clears all of it).
  void NarrowTo(std::int32_t From, std::int32_t To);

  std::uint32_t* Bits = nullptr;
  std::int32_t BitsSize = 0;
  std::int32_t NumOfBits = 0;
  std::int32_t RoundedBits = 0;
  std::int32_t RemainderBits = 0;
  std::int32_t WordCount = 0;
  // Words FirstUsedWord ... EndUsedWord - 1 may hold set bits, all others are
  // clear; empty when the two are equal.
  std::int32_t FirstUsedWord = 0;
  std::int32_t EndUsedWord = 0;
};

}  // namespace vorlex
