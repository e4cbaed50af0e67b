#include "engine/sql/execution/later_result_keys.h"

#include <algorithm>
#include <utility>

#include "engine/cursor/btree/key_bytes.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/sql/execution/private_result_append.h"
#include "engine/sql/execution/result_row_run.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

void EmptyQuietly(TDataCursor& Result) {
  try {
    TTableMaintenance(Result).EmptyTable();
  } catch (...) {
    // The next execution empties it before anything is appended.
  }
}

}  // namespace

TLaterResultKeys::TLaterResultKeys(TDataCursor& Result, bool Allowed, std::int64_t ExpectedRows)
    : FResult(Result) {
  FActive = Allowed && ExpectedRows >= MinimumExpectedRows && Result.Flags().IsTemporary &&
            !Result.Flags().KeepRecordIDs && !Result.GetIsRemote() && Result.GetIndexCount() == 0 &&
            Result.GetTable()->GetRecordCount() == 0;
  FPrivate = FActive && AppendsPrivately(Result);
  if (FPrivate && TResultRowRun::Fits(Result) && TResultRowRun::OutgrowsCache(Result, ExpectedRows))
    FRun = std::make_unique<TResultRowRun>(Result);
  FKeyLength = Result.GetKeyLength();
  FKeeping = FActive && Result.GetIndexPos() == PrimaryIndexSlot && FKeyLength > 0;
  if (FKeeping) {
    // The expected rows may be a filter's candidates: the rest grows as rows
    // come.
    constexpr std::int64_t MostReserved = 1 << 16;
    const auto Rows = static_cast<std::size_t>(std::min(ExpectedRows, MostReserved));
    FKeys.reserve(Rows * FKeyLength);
    FNumbers.reserve(Rows);
    FIntegerKey = TIntegerResultKey(Result.Tree());
    FBytewise = Result.Tree().ComparesKeysAsBytes();
    FShortKeys = FBytewise && FKeyLength >= 4 && FKeyLength <= 16;
    FKeysFromImages =
        FIntegerKey.Fits() && FIntegerKey.Reach() <= Result.Records().GetPhysicalRecordSize();
  }
}

namespace {

// A key of 8 to 16 bytes as two numbers that order as its bytes do: its
// first eight bytes and its last eight (which may overlap them), most
// significant first. Where the first eight bytes of two keys are equal, so
// are the overlapped ones, and the last eight order as the rest of the key.
// A key of 4 to 7 bytes is two such halves of four bytes in one number.
struct TKeyRank {
  std::uint64_t Head = 0;
  std::uint64_t Tail = 0;
};

TKeyRank RankOfShortKey(const char* Key, std::size_t Length) {
  if (Length < 8)
    return {std::uint64_t{keybytes::HalfWord(Key)} << 32 | keybytes::HalfWord(Key + Length - 4), 0};
  return {keybytes::Word(Key), keybytes::Word(Key + Length - 8)};
}

}  // namespace

inline bool TLaterResultKeys::FollowsLast(const char* Key) {
  if (FShortKeys) {
    const TKeyRank Rank = RankOfShortKey(Key, FKeyLength);
    const bool Above = FKeyBytes == 0 || Rank.Head > FLastHead ||
                       (Rank.Head == FLastHead && Rank.Tail > FLastTail);
    FLastHead = Rank.Head;
    FLastTail = Rank.Tail;
    return Above;
  }
  if (FKeyBytes == 0) return true;
  const char* Last = Key - FKeyLength;
  return (FBytewise ? CompareKeyBytes(Key, Last, FKeyLength)
                    : FResult.Tree().CompareWholeKeys(Key, Last)) > 0;
}

void TLaterResultKeys::AppendPrivately(std::uint8_t* Row) {
  const std::uint8_t* Stored = nullptr;
  if (FRun) {
    Stored = FRun->Append(Row);
  } else {
    AppendPrivateResultRow(FResult, Row);
  }
  if (!FKeeping) return;
  if (Stored != nullptr && FKeysFromImages) {
    // The stored header carries no slot number: the row's header has it.
    KeepKey(Stored, TCursorRecords::GetRecordNo(Row));
    return;
  }
  // Any other key is made from the cursor's current record.
  if (FRun) FRun->StandOnLast();
  Keep();
}

void TLaterResultKeys::Keep() {
  if (!FKeeping) return;
  const std::uint8_t* Current = FResult.Records().GetCurrentRecord()->Bytes();
  KeepKey(Current, TCursorRecords::GetRecordNo(Current));
}

void TLaterResultKeys::KeepKey(const std::uint8_t* Stored, std::int32_t Number) {
  const std::size_t End = FKeyBytes + FKeyLength;
  if (FResult.GetIndexPos() != PrimaryIndexSlot || End > TCursorIndexes::DefaultSortBytes) {
    FKeeping = false;
    FKeys = {};
    FNumbers = {};
    return;
  }
  if (End > FKeys.size()) {
    constexpr std::size_t FirstBytes = 4096;
    FKeys.resize(
        std::min(std::max({End, 2 * FKeys.size(), FirstBytes}), TCursorIndexes::DefaultSortBytes));
  }
  char* Key = FKeys.data() + FKeyBytes;
  if (FIntegerKey.Fits()) {
    FIntegerKey.Make(Stored, Key);
  } else {
    FResult.GetKeyValues(Stored, Key);
  }
  if (FAscending) FAscending = FollowsLast(Key);
  FKeyBytes = End;
  FNumbers.push_back(Number);
}

TLaterResultKeys::~TLaterResultKeys() {
  if (FActive) EmptyQuietly(FResult);
}

void TLaterResultKeys::Finish() {
  if (!FActive) return;
  FActive = false;
  // Private appends left the data's stamps to this flush.
  const bool DataChanged = FPrivate;
  TCursorLocks& Locks = FResult.Locks();
  try {
    Locks.InternalWriteLockTable();
    try {
      // The fill may read the records: the last run goes to the file first.
      if (FRun) FRun->Write();
      if (FKeeping) {
        FKeeping = false;
        FKeys.resize(FKeyBytes);
        FResult.Indexes().FillIndexFromKeys(PrimaryIndexSlot, std::move(FKeys), std::move(FNumbers),
                                            FAscending ? TCursorIndexes::TKeysOrder::Ascending
                                                       : TCursorIndexes::TKeysOrder::Unknown);
      } else {
        FResult.Indexes().FillIndexInKeyOrder(PrimaryIndexSlot);
      }
      Locks.FlushBuffers({.DataChanged = DataChanged, .IndexChanged = true});
    } catch (...) {
      Locks.InternalWriteUnlockTable();
      throw;
    }
    Locks.InternalWriteUnlockTable();
    // The cursor's range and counts were taken while the index was empty.
    FResult.ForceRefresh();
  } catch (...) {
    EmptyQuietly(FResult);
    throw;
  }
}

}  // namespace vorlex
