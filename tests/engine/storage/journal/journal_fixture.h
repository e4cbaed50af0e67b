// Tables for the journal tests: a database over a private directory with
// table "Items" (Code string of 8, Number integer) and three indexes over
// them, one change at a time made as the posting code makes it (record and
// a key in every index, under the write lock, flushed), a check that a
// table's records, keys and counts agree, and copies of a table's files to
// start crash runs from one state.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/journal/journal_format.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/engine_errors.h"
#include "tests/support/field_definitions.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

inline constexpr int CodeSize = 8;
inline constexpr int CodeOffset = 25;
inline constexpr int NumberOffset = CodeOffset + 1 + CodeSize + 1;
// Index slots: a unique one over Code, one over Number, one more over Code.
inline constexpr std::uint8_t ByCode = 1;
inline constexpr std::uint8_t ByNumber = 2;
inline constexpr std::uint8_t ByCodeToo = 3;

struct TItem {
  std::string Code;
  std::int32_t Number = 0;
  bool operator==(const TItem&) const = default;
  bool operator<(const TItem& Other) const {
    return Code != Other.Code ? Code < Other.Code : Number < Other.Number;
  }
};

inline void PrintTo(const TItem& Item, std::ostream* Out) {
  *Out << "{" << Item.Code << ", " << Item.Number << "}";
}

inline void NoJournalPause(std::uint32_t) {}

// An engine, a session and a database of their own, as every process has.
class TJournalWorld {
 public:
  explicit TJournalWorld(const std::string& Path) {
    Engine.Engine().Initialize("vorlex.lck");
    Engine.Engine().MutableTableSettings().TableReadLockRetryCount = 50;
    Engine.Engine().MutableTableSettings().TableWriteLockRetryCount = 50;
    Engine.Engine().MutableTableSettings().TableTransLockRetryCount = 50;
    Session = std::make_unique<TDataSession>(&Engine.Engine());
    Database = std::make_unique<TDataDirectory>(Session.get(), "Main", Path);
  }
  ~TJournalWorld() {
    Cursors.clear();
    Database.reset();
    Session.reset();
  }

  TDataTable* Open(const std::string& Name, bool Exclusive = false) {
    TDataTable* Table = Database->OpenDataTable(Name, Name, {.Exclusive = Exclusive});
    Cursors[Table] = std::make_unique<TDataCursor>(Table);
    return Table;
  }
  TDataCursor& CursorOf(TDataTable* Table) { return *Cursors.at(Table); }

  TScopedDataEngine Engine;
  std::unique_ptr<TDataSession> Session;
  std::unique_ptr<TDataDirectory> Database;
  std::map<TDataTable*, std::unique_ptr<TDataCursor>> Cursors;
};

inline std::string CodeKey(const std::string& Code, bool WithRecord, std::int32_t Record) {
  std::string Key(CodeSize + 2, '\0');
  Key[0] = 1;
  std::string Source = Code;
  Source.resize(CodeSize + 1, '\0');
  PrepareDataForIndex(1, CodeSize + 1, Source.data(), Key.data(), false, 0);
  if (WithRecord)
    for (int i = 3; i >= 0; --i)
      Key.push_back(static_cast<char>((static_cast<std::uint32_t>(Record) >> (8 * i)) & 0xFF));
  return Key;
}

inline std::string NumberKey(std::int32_t Number, std::int32_t Record) {
  std::string Key(5, '\0');
  Key[0] = 1;
  FlipIntegerBits(Number, Key.data() + 1);
  for (int i = 3; i >= 0; --i)
    Key.push_back(static_cast<char>((static_cast<std::uint32_t>(Record) >> (8 * i)) & 0xFF));
  return Key;
}

inline std::string KeyOf(std::uint8_t Slot, const TItem& Item, std::int32_t Record) {
  if (Slot == ByCode) return CodeKey(Item.Code, false, Record);
  if (Slot == ByNumber) return NumberKey(Item.Number, Record);
  return CodeKey(Item.Code, true, Record);
}

inline void CreateItems(TDataDirectory& Database, const std::string& Name) {
  const TFieldDefinition Code = MakeField(1, "Code", 1, 0, CodeSize, CodeSize + 1, CodeOffset);
  const TFieldDefinition Number = MakeField(2, "Number", 6, 0, 0, 4, NumberOffset);
  const TFieldDefinition* Fields[] = {&Code, &Number};
  std::vector<TIndexDefinition> Indexes(IndexSlotCount);
  Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
  const auto Define = [&](std::uint8_t Slot, const char* IndexName, bool Unique,
                          std::uint16_t Field, std::uint16_t Size) {
    TIndexDefinition& I = Indexes[Slot];
    I.Name = IndexName;
    I.Unique = Unique ? 1 : 0;
    I.KeySize = Size;
    I.FieldCount = 1;
    I.FieldNumbers[0] = Field;
  };
  Define(ByCode, "ByCode", true, 1, CodeSize + 2);
  Define(ByNumber, "ByNumber", false, 2, 9);
  Define(ByCodeToo, "ByCodeToo", false, 1, CodeSize + 6);
  Indexes[FullTextIndexSlot] = MakeFullTextIndex();
  TDataTable* Table = Database.CreateDataTable(
      Name, {.Description = "Items", .IndexPageSize = 1024}, 2, Fields, 3, Indexes.data());
  Database.CloseDataTable(Table);
}

inline TItem ReadItem(TDataTable& Table, std::int32_t Record) {
  TRecord* Buffer = nullptr;
  EXPECT_TRUE(Table.GetRecord(nullptr, Record, false, ReadNoDirection, Buffer));
  const std::uint8_t* Bytes = Buffer->Bytes();
  TItem Item;
  Item.Code.assign(reinterpret_cast<const char*>(Bytes + CodeOffset + 1));
  if (Item.Code.size() > CodeSize) Item.Code.resize(CodeSize);
  std::uint32_t Value = 0;
  for (int i = 0; i < 4; ++i)
    Value |= static_cast<std::uint32_t>(Bytes[NumberOffset + 1 + i]) << (8 * i);
  Item.Number = static_cast<std::int32_t>(Value);
  Table.PutRecord(Buffer);
  return Item;
}

inline void WriteItem(TRecord* Buffer, const TItem& Item) {
  std::uint8_t* Bytes = Buffer->Bytes();
  Bytes[CodeOffset] = 1;
  for (int i = 0; i <= CodeSize; ++i)
    Bytes[CodeOffset + 1 + i] =
        i < static_cast<int>(Item.Code.size()) ? static_cast<std::uint8_t>(Item.Code[i]) : 0;
  Bytes[NumberOffset] = 1;
  for (int i = 0; i < 4; ++i)
    Bytes[NumberOffset + 1 + i] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(Item.Number) >> (8 * i));
  Buffer->Modified = true;
}

// A new record with a key in every index, as one post under the write lock,
// flushed before the lock goes (unless Flush is false: an exclusive table's
// changes may wait in its cache). The unique index refuses a duplicate
// before anything changes. Returns the record number.
inline std::int32_t InsertItem(TDataTable& Table, TDataCursor& Cursor, const TItem& Item,
                               bool Flush = true) {
  Table.WriteLockTable();
  struct TUnlock {
    TDataTable& Held;
    ~TUnlock() {
      try {
        Held.WriteUnlockTable();
      } catch (...) {
      }
    }
  } Unlock{Table};
  const std::int32_t Record = Table.GetPhysicalRecordsUsed() + 1;
  Cursor.SetIndexPos(ByCode);
  const std::string Unique = KeyOf(ByCode, Item, Record);
  if (Cursor.CheckForKeyViolation(Unique.data())) Cursor.RaiseKeyViolationError();
  TRecord* Buffer = nullptr;
  EXPECT_TRUE(Table.GetRecord(nullptr, Record, false, ReadNoDirection, Buffer));
  WriteItem(Buffer, Item);
  Table.PutRecord(Buffer);
  for (std::uint8_t Slot : {ByCode, ByNumber, ByCodeToo}) {
    Cursor.SetIndexPos(Slot);
    Cursor.AddIndexKey(KeyOf(Slot, Item, Record).data(), Record);
  }
  Table.IncRecordCount();
  if (Flush) Table.FlushBuffers();
  return Record;
}

// Changes record Record to Item, its keys with it, as one post.
inline void UpdateItem(TDataTable& Table, TDataCursor& Cursor, std::int32_t Record,
                       const TItem& Item) {
  Table.WriteLockTable();
  struct TUnlock {
    TDataTable& Held;
    ~TUnlock() {
      try {
        Held.WriteUnlockTable();
      } catch (...) {
      }
    }
  } Unlock{Table};
  const TItem Old = ReadItem(Table, Record);
  for (std::uint8_t Slot : {ByCode, ByNumber, ByCodeToo}) {
    Cursor.SetIndexPos(Slot);
    Cursor.UpdateIndexKey(KeyOf(Slot, Old, Record).data(), KeyOf(Slot, Item, Record).data(),
                          Record);
  }
  TRecord* Buffer = nullptr;
  EXPECT_TRUE(Table.GetRecord(nullptr, Record, false, ReadNoDirection, Buffer));
  WriteItem(Buffer, Item);
  Table.PutRecord(Buffer);
  Table.FlushBuffers();
}

// Every key of index Slot with its record number, first to last.
inline std::vector<std::pair<std::string, std::int32_t>> IndexKeys(TDataCursor& Cursor,
                                                                   std::uint8_t Slot) {
  std::vector<std::pair<std::string, std::int32_t>> Out;
  Cursor.SetIndexPos(Slot);
  Cursor.GotoFirstIndexPosition();
  if (Cursor.GetAtBOF() && Cursor.GetAtEOF()) return Out;
  for (;;) {
    Out.emplace_back(std::string(Cursor.GetKey(), static_cast<std::size_t>(Cursor.GetKeyLength())),
                     Cursor.GetCurrentRecordNumber());
    Cursor.SkipIndexKeys(1);
    if (Cursor.GetAtEOF()) break;
  }
  return Out;
}

// Checks that the table's records, index keys and counts agree: every
// record 1..count holds an item, and every index holds exactly one key per
// record, built from that record's values. Returns the items.
inline std::multiset<TItem> VerifyItems(TDataTable& Table, TDataCursor& Cursor) {
  std::multiset<TItem> Items;
  const std::int32_t Count = Table.GetRecordCount();
  EXPECT_EQ(Table.GetPhysicalRecordsUsed(), Count) << Table.GetTableName();
  std::map<std::int32_t, TItem> ByRecord;
  for (std::int32_t Record = 1; Record <= Table.GetPhysicalRecordsUsed(); ++Record) {
    ByRecord[Record] = ReadItem(Table, Record);
    Items.insert(ByRecord[Record]);
  }
  for (std::uint8_t Slot : {ByCode, ByNumber, ByCodeToo}) {
    const auto Keys = IndexKeys(Cursor, Slot);
    EXPECT_EQ(static_cast<std::int32_t>(Keys.size()), Count)
        << Table.GetTableName() << " index " << int(Slot);
    std::set<std::int32_t> Seen;
    for (const auto& [Key, Record] : Keys) {
      EXPECT_TRUE(Seen.insert(Record).second)
          << Table.GetTableName() << " index " << int(Slot) << ": two keys for record " << Record;
      if (ByRecord.count(Record) == 0) {
        ADD_FAILURE() << Table.GetTableName() << " index " << int(Slot) << ": a key for record "
                      << Record << " beyond the records";
        continue;
      }
      EXPECT_EQ(Key, KeyOf(Slot, ByRecord[Record], Record))
          << Table.GetTableName() << " index " << int(Slot) << ": record " << Record;
    }
  }
  // Reading took the table read lock; writers must not find it held.
  Table.ReadUnlockTable();
  return Items;
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPreviousPause = SetLockPauseFunction(&NoJournalPause);
    World = std::make_unique<TJournalWorld>(Path());
  }
  void TearDown() override {
    World.reset();
    SetLockPauseFunction(FPreviousPause);
  }

  std::string Path() const { return Dir.Path() + "/"; }
  // Journals are named in lower case, whatever the spelling of the table.
  std::string JournalOf(const std::string& Table) const {
    std::string Lower = Table;
    for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Path() + Lower + JournalExtension;
  }
  bool Exists(const std::string& FileName) const { return std::filesystem::exists(FileName); }
  // Takes every write right from Table's data and index files, so that
  // only a read-only opener can open it.
  void MakeReadOnly(const std::string& Table) const {
    const auto Writable = std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_write |
                          std::filesystem::perms::others_write;
    for (const char* Extension : {".dat", ".idx"})
      std::filesystem::permissions(Path() + Table + Extension, Writable,
                                   std::filesystem::perm_options::remove);
  }
  // A journal that asks for a rollback: one with bytes. A writer keeps its
  // journal file open and empty between its flushes.
  bool Live(const std::string& FileName) const {
    return Exists(FileName) && std::filesystem::file_size(FileName) > 0;
  }

  // The bytes of the table's three files.
  std::vector<std::string> FileBytes(const std::string& Table) const {
    std::vector<std::string> Out;
    for (const char* Extension : {".dat", ".idx", ".blb"}) {
      const std::string Name = Path() + Table + Extension;
      std::string Bytes;
      if (std::filesystem::exists(Name)) {
        std::ifstream In(Name, std::ios::binary);
        Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
      }
      Out.push_back(Bytes);
    }
    return Out;
  }

  // Copies the files of Tables to (or back from) a private place.
  void SaveFiles(const std::vector<std::string>& Tables) {
    std::filesystem::create_directories(Saved.Path());
    for (const std::string& Table : Tables)
      for (const char* Extension : {".dat", ".idx"})
        std::filesystem::copy_file(Path() + Table + Extension,
                                   Saved.Path() + "/" + Table + Extension,
                                   std::filesystem::copy_options::overwrite_existing);
  }
  void RestoreFiles(const std::vector<std::string>& Tables) {
    for (const std::string& Table : Tables) {
      std::filesystem::remove(JournalOf(Table));
      for (const char* Extension : {".dat", ".idx"})
        std::filesystem::copy_file(Saved.Path() + "/" + Table + Extension,
                                   Path() + Table + Extension,
                                   std::filesystem::copy_options::overwrite_existing);
    }
  }

  TempDir Dir;
  TempDir Saved;
  std::unique_ptr<TJournalWorld> World;

 private:
  TLockPauseFunction FPreviousPause = nullptr;
};

}  // namespace vorlex::testing
