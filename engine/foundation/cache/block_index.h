// The page cache's lookup from a block number to the buffer that holds the
// block: an open-addressed hash table of (number, buffer) pairs kept beside
// the buffers, so that a cache hit costs one hash and, as a rule, one probe
// of a flat array instead of a search through the buffers themselves.
// Block numbers start at 1; 0 marks an empty place.
//
// Each probe run keeps its entries in the order of their home places (an
// entry that has come further from its home passes one that has not), so
// that a search for an absent number ends at the first entry closer to its
// home than the search has come, and a removal moves back only the entries
// that stand away from their homes. A full cache evicts and places a block
// on every miss: without the order, each removal walked the whole rest of
// its run, and the runs of neighbouring blocks a read ahead places are long.
//
// Blocks made new at the end of the file, one after another, go into a flat
// array beside the hash instead (the appended run): a transaction that
// appends many records would otherwise place each in the hash and regrow it
// again and again, every growth a rehash of all it holds. The run holds
// every number from its first on, the hash only numbers below it; a run
// left mostly empty by evictions, or passed by a block read further on, is
// moved into the hash and ended.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/foundation/cache/memory_pool.h"

namespace vorlex {

class TBuffer;

// Where a block placed in the index comes from: a block of the file (read,
// or taken for reading), or a block made new right after the file's last.
enum class TBlockOrigin { Existing, Appended };

class TBlockIndex {
 public:
  // The buffer of block Number, or null.
  TBuffer* Find(std::int32_t Number) const {
    if (Number >= RunFirst) {
      const auto At = static_cast<std::size_t>(Number - RunFirst);
      return At < Run.size() ? Run[At] : nullptr;
    }
    if (Places.empty()) return nullptr;
    for (std::size_t At = Home(Number), Come = 0;; At = (At + 1) & Mask(), ++Come) {
      const TPlace& Place = Places[At];
      if (Place.Number == Number) return Place.Buffer;
      if (Place.Number == 0 || Distance(Place, At) < Come) return nullptr;
    }
  }
  // Adds Number's buffer, or replaces it when Number is there already.
  // Number must be 1 or more. An appended block may start or lengthen the
  // appended run.
  void Put(std::int32_t Number, TBuffer* Buffer, TBlockOrigin Origin = TBlockOrigin::Existing);
  // Takes Number out; nothing when it is not there.
  void Remove(std::int32_t Number) { Remove(Number, nullptr); }
  // Takes Number out when Buffer is its buffer (any buffer when Buffer is
  // null), in the one probe that finds it; false, changing nothing, when
  // Number is not there or has another buffer.
  bool Remove(std::int32_t Number, const TBuffer* Buffer);
  // Moves Buffer's entry from number From to number To, which must not be
  // there: the removal and placing of one evicted buffer taking another
  // block, without the growth check of Put (the count stays) while both
  // numbers lie below the appended run. False, changing nothing, when From
  // is not there with Buffer.
  bool Renumber(std::int32_t From, std::int32_t To, TBuffer* Buffer,
                TBlockOrigin Origin = TBlockOrigin::Existing);
  void Clear();
  std::size_t Count() const { return Used + RunUsed; }

 private:
  struct TPlace {
    std::int32_t Number = 0;
    // The entry's home place, kept in what would be padding: searches,
    // placings and removals ask each entry they pass how far it stands
    // from its home.
    std::uint32_t Home = 0;
    TBuffer* Buffer = nullptr;
  };
  std::size_t Mask() const { return Places.size() - 1; }
  // How far the entry at At stands from its home place.
  std::size_t Distance(const TPlace& Place, std::size_t At) const {
    return (At - Place.Home) & Mask();
  }
  // The helpers below are forced inline: each is the whole of a short
  // public operation, and a full cache runs two of them on every miss.
  static constexpr std::size_t NoPlace = ~std::size_t{0};
  // Put once the table has room for one more entry.
  [[gnu::always_inline]] inline void PlaceEntry(std::int32_t Number, TBuffer* Buffer);
  // The place of Number's entry when Buffer is its buffer (any buffer when
  // Buffer is null); NoPlace otherwise.
  [[gnu::always_inline]] inline std::size_t PlaceOf(std::int32_t Number,
                                                    const TBuffer* Buffer) const;
  // Takes the entry at Hole out.
  [[gnu::always_inline]] inline void EraseAt(std::size_t Hole);
  // Places Entry, whose number is not in the table, in its probe run,
  // looking from place At, Come places from its home.
  void Insert(TPlace Entry, std::size_t At, std::size_t Come);
  // Fibonacci hashing spreads groups of eight neighbouring numbers over
  // the table, so that long runs of consecutive numbers do not pile up into
  // one probe run; within its group a number keeps its place, so that a run
  // of consecutive blocks (a file growing at its end, a scan) touches one
  // cache line for several blocks instead of one line for each.
  static constexpr unsigned GroupBits = 3;
  std::size_t Home(std::int32_t Number) const {
    const auto Value = static_cast<std::uint32_t>(Number);
    const auto Group = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(Value >> GroupBits) * 0x9E3779B97F4A7C15ull) >>
        (Shift + GroupBits));
    return (Group << GroupBits) | (Value & ((1u << GroupBits) - 1));
  }
  void Resize(std::size_t Size);
  // Put into the hash, for a number below the appended run.
  void PutHashed(std::int32_t Number, TBuffer* Buffer);
  // Moves every entry of the appended run into the hash and ends the run.
  void FoldRun();
  void EndRun();

  std::vector<TPlace> Places;  // a power of two in size (64 or more), at most half used
  std::size_t Used = 0;
  unsigned Shift = 64;
  // No number in the hash is larger (it may be smaller, after removals):
  // an appended run starts only above it.
  std::int32_t HashedAtMost = 0;
  // The appended run: the buffer of number RunFirst + i at Run[i] (null for
  // none), RunUsed of them set; every number from RunFirst on is looked up
  // here. NoRun while there is none.
  static constexpr std::int64_t NoRun = std::numeric_limits<std::int64_t>::max();
  std::int64_t RunFirst = NoRun;
  // From the memory pool: a transaction grows it by one entry for every
  // block it appends, and it goes with the cache at the commit.
  TPoolVector<TBuffer*> Run;
  std::size_t RunUsed = 0;
};

}  // namespace vorlex
