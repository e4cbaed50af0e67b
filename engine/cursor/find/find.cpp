// Key searches on the current index: Find with whole, leading-field and
// prefix keys, and the SQL engine's ExactFind and CompareFind.
#include <array>
#include <cstring>
#include <functional>

#include "engine/cursor/find/cursor_find.h"
#include "engine/cursor/remote/remote_cursor.h"

namespace vorlex {

void TCursorFind::CopyCurrentRecord(std::uint8_t* Result) const {
  const TRecord* Current = Records.GetCurrentRecord();
  if (Result != nullptr && Current != nullptr)
    std::memcpy(Result, Current->Bytes(), Records.GetRecordSize());
}

bool TCursorFind::CompareCurrentRecordToKey(const char* Key, std::uint16_t Length) {
  const TRecord* Current = Records.GetCurrentRecord();
  if (Key == nullptr || Current == nullptr || TCursorRecords::GetRecordNo(Current->Bytes()) == 0)
    return false;
  if (Tree.GetAtBOF() && Tree.GetAtEOF()) return false;
  // GetKeyValues writes the whole key: the buffer is not cleared first.
  std::array<char, MaxKeyBufferSize> Own;
  Navigation.GetKeyValues(Current->Bytes(), Own.data());
  return Tree.CompareKeys(Own.data(), Key, Length) == 0;
}

bool TCursorFind::SearchKey(char* Key, std::int32_t FieldCount, TFindMode Mode,
                            std::uint16_t PartialLength, std::uint16_t& Length) {
  const std::int32_t KeyFields = Tree.GetKeyFieldCount();
  const bool Unique = Tree.GetUniqueIndex();
  const bool Leading = (FieldCount > 0 && FieldCount < KeyFields) || !Unique ||
                       (FieldCount == 0 && PartialLength != 0);
  bool Found = false;
  Length = 0;
  if (Leading) {
    // The record ID of a non-unique index never takes part.
    if (!Unique && FieldCount == 0 && PartialLength == 0) FieldCount = KeyFields;
    Length = KeyFills().LeadingFieldsLength(FieldCount, PartialLength);
    KeyFills().SetLowBytes(Key, Length);
    Tree.FindIndexKey(Key, true, false);
    const char* Reached = Tree.GetKey();
    Found = !(Tree.GetAtBOF() && Tree.GetAtEOF()) && Reached != nullptr &&
            Tree.CompareKeys(Reached, Key, Length) == 0;
  } else {
    Found = Tree.FindIndexKey(Key, Mode == TFindMode::Nearest, false);
  }
  Navigation.RefreshCurrentRecord(TReadDirection::Forward);
  Navigation.VerifyCurrentRecord(TReadDirection::Forward);
  if (Tree.GetAtEOF()) {
    // Past the last key: the cursor stands on the last record.
    Tree.GotoLastIndexPosition();
    Navigation.RefreshCurrentRecord(TReadDirection::Backward);
    Navigation.VerifyCurrentRecord(TReadDirection::Backward);
  }
  return Found;
}

bool TCursorFind::Find(TSearchData Data, const void* Source, std::int32_t FieldCount,
                       TFindMode Mode, std::uint16_t PartialLength, std::uint8_t* Result) {
  if (Source == nullptr || Tree.GetIsPhysicalNavigation()) return false;
  if (Identity.GetIsRemote()) {
    // The server searches for the key built here from the current index.
    std::array<char, MaxKeyBufferSize> Key{};
    if (Data == TSearchData::Key)
      std::memcpy(Key.data(), Source, Tree.GetKeyLength());
    else
      Navigation.GetKeyValues(static_cast<const std::uint8_t*>(Source), Key.data());
    return RemoteCursorRequests(Identity).Find(*Identity.GetOwner(), Key.data(), FieldCount,
                                               Mode == TFindMode::Nearest, PartialLength, Result);
  }
  bool Found = false;
  // A find is one read: its key lives on the stack, and the body is handed
  // over by reference, so that a find costs no heap allocation of its own.
  // Both fills below write the whole key (of the index's key length), and
  // nothing reads past it, so the buffer is not cleared first: a clear of
  // the largest key every find would cost more than the key's own bytes.
  const auto Search = [&] {
    std::array<char, MaxKeyBufferSize> Key;
    if (Data == TSearchData::Key)
      std::memcpy(Key.data(), Source, Tree.GetKeyLength());
    else
      Navigation.GetKeyValues(static_cast<const std::uint8_t*>(Source), Key.data());
    std::uint16_t Length = 0;
    Found = SearchKey(Key.data(), FieldCount, Mode, PartialLength, Length);
    // The record reached after skipping records outside the filters must
    // still be the one searched for.
    if (Found && Mode == TFindMode::Exact)
      Found = CompareCurrentRecordToKey(Key.data(), Length != 0 ? Length : Tree.GetKeyLength());
    CopyCurrentRecord(Result);
  };
  Navigation.RunRead(std::ref(Search));
  return Found;
}

bool TCursorFind::ExactFind(const std::uint8_t* Record, std::uint8_t* Result) {
  if (Record == nullptr || Tree.GetIsPhysicalNavigation()) return false;
  std::array<char, MaxKeyBufferSize> Key{};
  Navigation.GetKeyValues(Record, Key.data());
  if (!Tree.FindExactIndexKey(Key.data())) return false;
  Navigation.RefreshCurrentRecord(TReadDirection::None);
  CopyCurrentRecord(Result);
  return true;
}

bool TCursorFind::CompareFind(const std::uint8_t* Record, std::int32_t FieldCount) {
  if (Record == nullptr || Tree.GetIsPhysicalNavigation()) return false;
  std::array<char, MaxKeyBufferSize> Key{};
  Navigation.GetKeyValues(Record, Key.data());
  bool Found = false;
  if (FieldCount > 0 && FieldCount < Tree.GetKeyFieldCount()) {
    const std::uint16_t Length = KeyFills().LeadingFieldsLength(FieldCount, 0);
    KeyFills().SetLowBytes(Key.data(), Length);
    Tree.FindIndexKey(Key.data(), true, false);
    const char* Reached = Tree.GetKey();
    Found = !(Tree.GetAtBOF() && Tree.GetAtEOF()) && Reached != nullptr &&
            Tree.CompareKeys(Reached, Key.data(), Length) <= 0;
  } else {
    Found = Tree.FindIndexKey(Key.data(), true, false);
  }
  if (Tree.GetAtEOF()) Tree.GotoLastIndexPosition();
  Navigation.RefreshCurrentRecord(TReadDirection::None);
  return Found;
}

}  // namespace vorlex
