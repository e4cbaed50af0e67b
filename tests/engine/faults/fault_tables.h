// The tables of the storage fault suite, shared by the writer program and the
// tests that check what it left: a counter, posts with two indexes and a
// BLOB, and two account tables between which amounts move. Everything a post
// holds follows from its code and version, and its Hash field is a hash of
// the rest, so a checker can tell a whole post from a torn one without
// knowing what the writer did.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/index_rules.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "tests/support/field_definitions.h"

namespace vorlex::faults {

inline constexpr const char* CounterTable = "Counter";
inline constexpr const char* PostsTable = "Posts";
inline constexpr const char* AccountsA = "AccountsA";
inline constexpr const char* AccountsB = "AccountsB";

// Field numbers.
enum CounterField : std::uint16_t { cName = 1, cValue };
enum PostField : std::uint16_t { pCode = 1, pName, pHash, pNotes };
enum AccountField : std::uint16_t { aID = 1, aAmount };

// An auditor stops once this file appears in the database directory.
inline constexpr const char* StopAuditFile = "stop-audit";

inline constexpr std::int32_t PostBlobBlockSize = 512;
inline constexpr std::int32_t AccountCount = 8;
inline constexpr std::int32_t StartAmount = 1000;

// One post as its writer meant it.
struct TPost {
  std::int32_t Code = 0;
  std::string Name;
  std::string Notes;
  std::int32_t Hash = 0;
  bool operator==(const TPost&) const = default;
};

// FNV-1a over the bytes, folded to 31 bits (a hash every process computes
// alike).
inline std::int32_t HashBytes(const std::string& Bytes, std::uint64_t Seed = 1469598103934665603u) {
  std::uint64_t H = Seed;
  for (const char C : Bytes) {
    H ^= static_cast<unsigned char>(C);
    H *= 1099511628211u;
  }
  return static_cast<std::int32_t>((H ^ (H >> 31)) & 0x7FFFFFFF);
}

inline std::int32_t HashOfPost(std::int32_t Code, const std::string& Name,
                               const std::string& Notes) {
  return HashBytes(std::to_string(Code) + "|" + Name + "|" + Notes);
}

// Version Version of post Code: its name changes with the version (so an
// update moves its key in the name index), its notes span from a few bytes
// to several BLOB blocks.
inline TPost PostOf(std::int32_t Code, std::int32_t Version) {
  TPost Post;
  Post.Code = Code;
  Post.Name = "n" + std::to_string(Code % 1000000) + "v" + std::to_string(Version % 100);
  const std::size_t Length =
      1 + static_cast<std::size_t>((std::int64_t{Code} * 397 + std::int64_t{Version} * 1009) %
                                   (4 * PostBlobBlockSize));
  Post.Notes.resize(Length);
  std::uint32_t State = static_cast<std::uint32_t>(Code * 31 + Version + 7);
  for (char& C : Post.Notes) {
    State = State * 1664525u + 1013904223u;
    C = static_cast<char>('a' + (State >> 24) % 26);
  }
  Post.Hash = HashOfPost(Code, Post.Name, Post.Notes);
  return Post;
}

// Makes table Name from Fields with secondary indexes over the fields
// named in Secondary (the first unique when FirstUnique), and closes it.
inline void MakeTable(TDataDirectory& Database, const std::string& Name,
                      std::vector<TFieldDefinition> Fields,
                      const std::vector<std::uint16_t>& Secondary, bool FirstUnique) {
  std::vector<TFieldDefinition*> Pointers;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    Fields[i].FieldNo = static_cast<std::uint16_t>(i + 1);
    Pointers.push_back(&Fields[i]);
  }
  const TTableErrorNames Names{"Faults", Name};
  VerifyFieldInformation(Names, TFieldOffsets::Set, Pointers, TCalculatedFields::Refuse);
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  Slots[0] = &Indexes[0];
  for (std::size_t i = 0; i < Secondary.size(); ++i) {
    TIndexDefinition& Index = Indexes[i + 1];
    Index.Name = "By" + Fields[Secondary[i] - 1].Name;
    Index.Unique = FirstUnique && i == 0 ? 1 : 0;
    Index.FieldNumbers[0] = Secondary[i];
    Slots[i + 1] = &Index;
  }
  Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
  const auto Count = static_cast<std::uint8_t>(Secondary.size());
  VerifyIndexInformation(Names, 1024, Pointers, Count, Slots);
  const std::vector<const TFieldDefinition*> Stored(Pointers.begin(), Pointers.end());
  TDataTable* Table = Database.CreateDataTable(
      Name, {.IndexPageSize = 1024, .BlobBlockSize = PostBlobBlockSize},
      static_cast<std::uint16_t>(Stored.size()), Stored.data(), Count, Indexes.data());
  Database.CloseDataTable(Table);
}

inline std::unique_ptr<TDataCursor> OpenFaultCursor(TDataDirectory& Database,
                                                    const std::string& Table,
                                                    bool Exclusive = false) {
  auto Cursor = std::make_unique<TDataCursor>(&Database, false);
  Cursor->SetTableName(Table);
  Cursor->Flags().Exclusive = Exclusive;
  Cursor->OpenCursor();
  return Cursor;
}

// Record buffers of one cursor's size.
inline std::vector<std::uint8_t> BufferOf(TDataCursor& Cursor) {
  return std::vector<std::uint8_t>(Cursor.GetRecordSize(), 0);
}

inline std::int32_t IntField(TDataCursor& Cursor, const std::vector<std::uint8_t>& Buffer,
                             std::uint16_t Field) {
  std::int32_t Value = 0;
  bool Null = false;
  Cursor.GetField(Field, Buffer.data(), &Value, Null);
  return Null ? 0 : Value;
}

inline void PutInt(TDataCursor& Cursor, std::vector<std::uint8_t>& Buffer, std::uint16_t Field,
                   std::int32_t Value) {
  Cursor.PutField(Field, Buffer.data(), &Value, false, false);
}

// Puts Post's fields and notes into Buffer (its BLOB opened in it).
inline void PutPost(TDataCursor& Cursor, std::vector<std::uint8_t>& Buffer, const TPost& Post) {
  PutInt(Cursor, Buffer, pCode, Post.Code);
  Cursor.PutField(pName, Buffer.data(), Post.Name.c_str(), false, false);
  PutInt(Cursor, Buffer, pHash, Post.Hash);
  Cursor.OpenBlob(pNotes, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite});
  Cursor.TruncateBlob(pNotes, Buffer.data(), 0, TBlobFieldList::Logical);
  Cursor.PutBlob(pNotes, Buffer.data(), 0, Post.Notes.data(),
                 static_cast<std::int32_t>(Post.Notes.size()), TBlobFieldList::Logical);
}

// The post a record buffer holds, its notes read whole.
inline TPost ReadPost(TDataCursor& Cursor, std::vector<std::uint8_t>& Buffer) {
  TPost Post;
  Post.Code = IntField(Cursor, Buffer, pCode);
  char Name[32] = {};
  bool Null = false;
  Cursor.GetField(pName, Buffer.data(), Name, Null);
  Post.Name = Name;
  Post.Hash = IntField(Cursor, Buffer, pHash);
  Cursor.OpenBlob(pNotes, Buffer.data(), {.Mode = TBlobOpenMode::Read});
  const std::int32_t Size = Cursor.GetBlobSize(pNotes, Buffer.data(), TBlobFieldList::Logical);
  Post.Notes.resize(static_cast<std::size_t>(Size));
  if (Size > 0)
    Cursor.GetBlob(pNotes, Buffer.data(), 0, Post.Notes.data(), Size, TBlobFieldList::Logical);
  Cursor.FreeBlob(pNotes, Buffer.data(), TBlobFieldList::Logical);
  return Post;
}

// Makes a counter table, Name, with its one record at 0.
inline void MakeCounterTable(TDataDirectory& Database, const std::string& Name) {
  MakeTable(Database, Name,
            {testing::MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10),
             testing::MakeColumn("Value", VORLEX_TYPE_INT32)},
            {}, false);
  auto Cursor = OpenFaultCursor(Database, Name);
  auto Buffer = BufferOf(*Cursor);
  Cursor->InitRecord(Buffer.data());
  Cursor->PutField(cName, Buffer.data(), "counter", false, false);
  PutInt(*Cursor, Buffer, cValue, 0);
  Cursor->AppendRecord(Buffer.data());
  Cursor->CloseCursor(false);
}

// Makes the four tables: the counter with its one record at 0, no posts,
// and AccountCount accounts of StartAmount in each account table.
inline void MakeFaultTables(TDataDirectory& Database) {
  MakeCounterTable(Database, CounterTable);
  MakeTable(Database, PostsTable,
            {testing::MakeColumn("Code", VORLEX_TYPE_INT32),
             testing::MakeColumn("Name", VORLEX_TYPE_ZSTRING, 16),
             testing::MakeColumn("Hash", VORLEX_TYPE_INT32),
             testing::MakeColumn("Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO)},
            {pCode, pName}, true);
  for (const char* Name : {AccountsA, AccountsB})
    MakeTable(Database, Name,
              {testing::MakeColumn("ID", VORLEX_TYPE_INT32),
               testing::MakeColumn("Amount", VORLEX_TYPE_INT32)},
              {aID}, true);
  for (const char* Name : {AccountsA, AccountsB}) {
    auto Cursor = OpenFaultCursor(Database, Name);
    for (std::int32_t ID = 1; ID <= AccountCount; ++ID) {
      auto Buffer = BufferOf(*Cursor);
      Cursor->InitRecord(Buffer.data());
      PutInt(*Cursor, Buffer, aID, ID);
      PutInt(*Cursor, Buffer, aAmount, StartAmount);
      Cursor->AppendRecord(Buffer.data());
    }
    Cursor->CloseCursor(false);
  }
}

}  // namespace vorlex::faults
