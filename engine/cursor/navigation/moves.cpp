// The cursor's moves and record reads. Each is one read of the table (see
// RunRead): the tree positions, the current record is read in the move's
// direction and verified to belong to the set. A remote cursor asks the
// server instead.
#include <cstring>
#include <vector>

#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {
constexpr TReadDirection Forward = TReadDirection::Forward;
constexpr TReadDirection Backward = TReadDirection::Backward;
}  // namespace

void TCursorNavigation::SetToBegin() {
  if (Identity.GetIsRemote()) return RemoteCursorRequests(Identity).SetToBegin(RemoteCursor());
  RunRead([&] {
    Tree.GotoFirstIndexPosition();
    RefreshCurrentRecord(Forward);
    VerifyCurrentRecord(Forward);
    Tree.SkipIndexKeys(-1);
    RefreshCurrentRecord(Backward);
    VerifyCurrentRecord(Backward);
  });
}

void TCursorNavigation::SetToEnd() {
  if (Identity.GetIsRemote()) return RemoteCursorRequests(Identity).SetToEnd(RemoteCursor());
  RunRead([&] {
    Tree.GotoLastIndexPosition();
    RefreshCurrentRecord(Backward);
    VerifyCurrentRecord(Backward);
    Tree.SkipIndexKeys(1);
    RefreshCurrentRecord(Forward);
    VerifyCurrentRecord(Forward);
  });
}

bool TCursorNavigation::SetToRecordNumber(std::int32_t N) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).SetToRecordNumber(RemoteCursor(), N);
  bool Reached = false;
  RunRead([&] {
    Tree.GotoRecordNumber(N);
    RefreshCurrentRecord(Forward);
    VerifyCurrentRecord(Forward);
    // Physical order has no record numbers: there the move succeeded when
    // the cursor stands on a record.
    Reached = Tree.GetIsPhysicalNavigation() ? !Tree.GetAtBOF() && !Tree.GetAtEOF()
                                             : GetRecordNumber() == N;
  });
  return Reached;
}

std::uint16_t TCursorNavigation::Deliver(std::uint16_t Code, std::uint8_t* Buffer) const {
  if (Buffer == nullptr) return Code;
  if (Code != 0) {
    Records.ClearRecord(Buffer);
  } else {
    std::memcpy(Buffer, Records.GetCurrentRecord()->Bytes(), Records.GetRecordSize());
  }
  return Code;
}

std::uint16_t TCursorNavigation::GetNextRecord(std::uint8_t* Buffer) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).GetNextRecord(RemoteCursor(), Buffer);
  std::uint16_t Result = 0;
  RunRead([&] {
    if (Tree.GetAtBOF())
      Tree.GotoFirstIndexPosition();
    else
      Tree.SkipIndexKeys(1);
    RefreshCurrentRecord(Forward);
    // A step of a scan mostly lands on a record of the set, which the
    // verification would take at its first look: it is asked only when
    // that look fails.
    if (Tree.GetAtEOF() || !VerifyRecordInSet()) VerifyCurrentRecord(Forward);
    Result = Deliver(Tree.GetAtEOF() ? VORLEX_EOF : 0, Buffer);
  });
  return Result;
}

std::uint16_t TCursorNavigation::GetPriorRecord(std::uint8_t* Buffer) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).GetPriorRecord(RemoteCursor(), Buffer);
  std::uint16_t Result = 0;
  RunRead([&] {
    if (Tree.GetAtEOF())
      Tree.GotoLastIndexPosition();
    else
      Tree.SkipIndexKeys(-1);
    RefreshCurrentRecord(Backward);
    // As in GetNextRecord.
    if (Tree.GetAtBOF() || !VerifyRecordInSet()) VerifyCurrentRecord(Backward);
    Result = Deliver(Tree.GetAtBOF() ? VORLEX_BOF : 0, Buffer);
  });
  return Result;
}

std::uint16_t TCursorNavigation::GetCurrentRecord(std::uint8_t* Buffer) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).GetCurrentRecord(RemoteCursor(), Buffer);
  std::uint16_t Result = 0;
  RunRead([&] {
    RefreshCurrentRecord(TReadDirection::None);
    VerifyCurrentRecord(TReadDirection::None);
    const bool BeforeFirst = Tree.GetAtBOF();
    const bool AfterLast = Tree.GetAtEOF();
    Result = Deliver(BeforeFirst && AfterLast ? VORLEX_NOCURRREC
                     : BeforeFirst            ? VORLEX_BOF
                     : AfterLast              ? VORLEX_EOF
                                              : 0,
                     Buffer);
  });
  return Result;
}

void TCursorNavigation::SetToDataCursor(TDataCursor& Other, TCursorNavigation& OtherNavigation) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).SetToDataCursor(RemoteCursor(), Other);
  bool Same = false;
  RunRead([&] {
    const std::uint8_t* OtherRecord = OtherNavigation.GetCurrentRecordBuffer();
    if (Tree.GetIsPhysicalNavigation()) {
      // Physical order has no key: the record's slot is its identity.
      const std::int32_t Number = OtherNavigation.GetPhysicalRecordNumber();
      Tree.GotoPhysicalRecordNumber(Number);
      RefreshCurrentRecord(TReadDirection::None);
      VerifyCurrentRecord(TReadDirection::None);
      Same = Number != 0 && !Tree.GetAtBOF() && !Tree.GetAtEOF() &&
             GetPhysicalRecordNumber() == Number;
      return;
    }
    const std::uint16_t Length = Tree.GetKeyLength();
    std::vector<char> Key(MaxKeyBufferSize);
    GetKeyValues(OtherRecord, Key.data());
    // The whole key, with the record-ID suffix of a non-unique index: the
    // first of equal field values need not be Other's record.
    const bool Found = Tree.FindIndexKey(Key.data(), true, false);
    RefreshCurrentRecord(TReadDirection::None);
    VerifyCurrentRecord(TReadDirection::None);
    std::vector<char> Own(MaxKeyBufferSize);
    GetKeyValues(Records.GetCurrentRecord()->Bytes(), Own.data());
    Same = Found && !Tree.GetAtBOF() && !Tree.GetAtEOF() &&
           std::memcmp(Own.data(), Key.data(), Length) == 0;
  });
  if (!Same) CheckError(VORLEX_RECNOTFOUND, "");
}

// --- Bookmarks ---------------------------------------------------------------------------

bool TCursorNavigation::SetToBookmark(const char* Bookmark, const TBookmarkMoveOptions& Options) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).SetToBookmark(RemoteCursor(), Bookmark, Options);
  const bool KeepCracks = Options.KeepCracks;
  bool Result = false;
  RunRead(
      [&] {
        if (Tree.GetIsPhysicalNavigation()) {
          const std::int32_t Number =
              GetImageInt32(reinterpret_cast<const std::uint8_t*>(Bookmark), 0);
          const bool BeforeFirst = Tree.GetAtBOF();
          const bool AfterLast = Tree.GetAtEOF();
          Tree.GotoPhysicalRecordNumber(Number);
          if (KeepCracks) Tree.SetCracks(BeforeFirst, AfterLast);
        } else {
          Tree.FindIndexKey(Bookmark, true, KeepCracks);
        }
        RefreshCurrentRecord(Forward);
        VerifyCurrentRecord(Forward);
        if (KeepCracks) {
          Result = true;
          return;
        }
        const std::uint16_t Size = Records.GetBookmarkSize();
        std::vector<char> Own(MaxKeyBufferSize);
        Records.GetBookmark(Own.data());
        Result =
            !Tree.GetAtBOF() && !Tree.GetAtEOF() && std::memcmp(Own.data(), Bookmark, Size) == 0;
      },
      Options.NoChangeDetection);
  return Result;
}

void TCursorNavigation::VerifyBookmarkPosition(const char* Bookmark, const TClientCracks& Client) {
  if (InStepWithClient) return;
  try {
    Tree.SetCracks(Client.AtBOF, Client.AtEOF);
    std::vector<char> Own(MaxKeyBufferSize);
    Records.GetBookmark(Own.data());
    if (Records.CompareBookmarks(Own.data(), Bookmark) != 0)
      SetToBookmark(Bookmark, {.KeepCracks = true});
  } catch (...) {
    InStepWithClient = true;
    throw;
  }
  InStepWithClient = true;
}

void TCursorNavigation::CheckError(std::uint16_t Code, const std::string& Text) const {
  if (Code == 0) return;
  // A code kept from a caught failure (a read that lost its server) is
  // raised again here: a remote cursor's error names its server as the
  // first one did.
  RaiseEngineError(Code, {.ServerAddress = Identity.GetRemoteLocation(),
                          .DatabaseName = Identity.GetProperDataDirectoryName(),
                          .TableName = Identity.GetProperTableName(),
                          .Message = Text});
}

}  // namespace vorlex
