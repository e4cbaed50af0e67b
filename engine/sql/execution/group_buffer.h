// The groups of a GROUP BY kept in memory while the rows are read, so that
// a row joins its group without a search and a rewrite of the result table.
// Each group is a record image in the result cursor's layout, filed under its
// key in the result's current (grouping) index and matched by that index's
// own key comparison: two rows fall in one group exactly when the index would
// find the one from the other. Keys the index compares byte by byte are found
// through a hash of their bytes (equal keys, equal bytes); keys with a
// locale-compared string, whose equal keys may differ in bytes, through an
// ordered set. The groups go to the result table once, in the order they
// first appeared, so that they get the record IDs (the tie-break of the
// result's ORDER BY index) a row-by-row append gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace vorlex {

class TDataCursor;
class TLaterResultKeys;

// What a lookup of a row found.
enum class TGroupLookup {
  Found,  // the row belongs to a kept group
  Added,  // the row starts a new group, kept as the row's image
  Full,   // the row starts a new group that does not fit; nothing was kept
};

class TGroupBuffer {
 public:
  // REQUIRES: Result is open on the grouping index and stays on it while
  // the buffer is in use. MemoryLimit bounds the bytes the group records and
  // keys take; 0 keeps no group at all (every lookup answers Full).
  TGroupBuffer(TDataCursor& Result, std::size_t MemoryLimit);
  TGroupBuffer(const TGroupBuffer&) = delete;
  TGroupBuffer& operator=(const TGroupBuffer&) = delete;

  // Looks up the group of Row (a result record image). Found: Group points
  // at the kept group record, valid until the next lookup. Added: Row's
  // image is kept as its group's record.
  TGroupLookup Lookup(const std::uint8_t* Row, std::uint8_t*& Group);
  // Appends every kept group to the result table in the order the groups
  // first appeared, then keeps none. Finish, when given, first completes
  // each group's record in place and tells whether the group is kept. The
  // groups get no index keys when Later is given and active.
  void WriteGroups(const std::function<bool(std::uint8_t* Group)>& Finish = nullptr,
                   TLaterResultKeys* Later = nullptr);
  std::size_t GetGroupCount() const { return FCount; }

 private:
  // Orders group numbers by their keys; ProbeGroup stands for the probe.
  struct TKeyOrder {
    const TGroupBuffer* Buffer;
    bool operator()(std::uint32_t A, std::uint32_t B) const;
  };
  static constexpr std::uint32_t ProbeGroup = UINT32_MAX;
  static constexpr std::uint32_t EmptySlot = UINT32_MAX;
  // Groups are kept in chunks of a fixed number of records and keys, so
  // that a new group never moves (copies) the ones kept before it.
  static constexpr std::uint32_t ChunkShift = 8;
  static constexpr std::uint32_t ChunkGroups = 1u << ChunkShift;
  const char* KeyOf(std::uint32_t Group) const;
  // The kept key and record of a group (not the probe).
  std::uint8_t* EntryOf(std::uint32_t Group) const;
  char* KeyAt(std::uint32_t Group) const;
  std::uint8_t* RecordOf(std::uint32_t Group) const;
  // Room for group number FCount: a new chunk when the last one is full.
  void MakeRoom();
  // A hash slot: a group and the hash of its key, so that a probe reads a
  // group's key only when the hashes agree and the slots grow without
  // reading any key.
  struct THashSlot {
    std::uint32_t Group;
    std::uint32_t Hash;
  };
  // The probe's group in the hash slots, or EmptySlot; Slot is where it is
  // or where it goes.
  std::uint32_t FindHashed(std::uint32_t Hash, std::size_t& Slot) const;
  // The first free slot for Hash.
  std::size_t FreeSlot(std::uint32_t Hash) const;
  // Doubles the hash slots once they are half full.
  void GrowSlots();
  std::uint32_t FindGroup(std::uint32_t& Hash, std::size_t& Slot) const;
  // Rows often come in runs of one group, or cycle through the groups in
  // the order they first appeared (read in the order of the grouping
  // columns or of columns they follow): the last group matched and the one
  // kept after it are tried before the hash slots, whose table outgrows
  // the processor's caches. The guess is tried while it keeps paying off:
  // a score counts the lookups it found (or would have found) up and those
  // it missed down. Hashed keys only: equal keys, equal bytes.
  std::uint32_t GuessGroup();
  void ScoreGuess(std::uint32_t Found);
  std::uint32_t NextGroup() const;
  void FileGroup(std::uint32_t Number, std::uint32_t Hash, std::size_t Slot);

  TDataCursor& FResult;
  std::size_t FRecordSize;
  std::size_t FKeyLength;
  // The bytes a kept key takes before its record, and a whole entry.
  std::size_t FKeySpace;
  std::size_t FEntrySize;
  std::size_t FMemoryLimit;
  std::size_t FCount = 0;
  // The group the last lookup found or added, and the guess's score.
  static constexpr int MaxGuessScore = 4;
  std::uint32_t FLast = 0;
  int FGuessScore = 0;
  // Each group's key followed by its record, so that the key a probe
  // compares and the record a found row is merged into share their cache
  // lines.
  std::vector<std::unique_ptr<std::uint8_t[]>> FChunks;
  // The probe's key, its room rounded up to whole words. The bytes past
  // the key stay zero, and a kept key takes them along, so that keys are
  // hashed and compared a word at a time.
  std::vector<char> FProbe;
  // True when the index compares every key byte for byte.
  bool FHashed;
  // Hashed: the group in each slot (EmptySlot for none); at most half of
  // them are taken. Otherwise the ordered set.
  std::vector<THashSlot> FSlots;
  std::set<std::uint32_t, TKeyOrder> FIndex;
};

}  // namespace vorlex
