// Cursors posting to table "Posts": Code (32-bit integer, unique index
// "ByCode"), Name (string of 10, index "ByName"), Serial (autoincrement),
// Count (32-bit integer), plus whatever rules a test gives its fields. The
// fixture writes records through the cursor under test and reads the table
// back through a second cursor, and it records the trigger and error
// callbacks the engine receives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/index_rules.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

enum PostField : std::uint16_t { pCode = 1, pName, pSerial, pCount };

inline constexpr std::uint8_t ByCodeSlot = 1;
inline constexpr std::uint8_t ByNameSlot = 2;

// One callback the engine received.
struct TEvent {
  std::string What;  // "trigger" or "error"
  int Kind = 0;      // trigger kind or error operation
  int Number = 0;    // the record number argument
  bool operator==(const TEvent&) const = default;
};

// One row as the tests see it.
struct TRow {
  std::int32_t Code = 0;
  std::string Name;
  std::int32_t Serial = 0;
  std::int32_t ID = 0;
  bool operator==(const TRow&) const = default;
};

inline void PrintTo(const TEvent& E, std::ostream* Out) {
  *Out << E.What << "(" << E.Kind << ", " << E.Number << ")";
}
inline void PrintTo(const TRow& R, std::ostream* Out) {
  *Out << "{" << R.Code << ", '" << R.Name << "', " << R.Serial << ", id " << R.ID << "}";
}

// The fields of "Posts"; a test may give them rules before the table is
// made.
inline std::vector<TFieldDefinition> PostTableFields() {
  return {MakeColumn("Code", VORLEX_TYPE_INT32), MakeColumn("Name", VORLEX_TYPE_ZSTRING, 10),
          MakeColumn("Serial", VORLEX_TYPE_INT32, 0, VORLEX_SUBTYPE_AUTOINC),
          MakeColumn("Count", VORLEX_TYPE_INT32)};
}

// Creates table Name of Database (closed again) with Fields, the automatic
// primary index, "ByCode" (unique) and "ByName".
inline void CreatePostsTable(TDataDirectory& Database, const std::string& Name,
                             std::vector<TFieldDefinition> Fields = PostTableFields()) {
  std::vector<TFieldDefinition*> Pointers;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    Fields[i].FieldNo = static_cast<std::uint16_t>(i + 1);
    Pointers.push_back(&Fields[i]);
  }
  const TTableErrorNames Names{"Test", Name};
  VerifyFieldInformation(Names, TFieldOffsets::Set, Pointers, TCalculatedFields::Refuse);
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  Indexes[ByCodeSlot].Name = "ByCode";
  Indexes[ByCodeSlot].Unique = 1;
  Indexes[ByCodeSlot].FieldNumbers[0] = pCode;
  Indexes[ByNameSlot].Name = "ByName";
  Indexes[ByNameSlot].FieldNumbers[0] = pName;
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  for (int i = 0; i <= ByNameSlot; ++i) Slots[static_cast<std::size_t>(i)] = &Indexes[i];
  Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
  VerifyIndexInformation(Names, 1024, Pointers, ByNameSlot, Slots);
  const std::vector<const TFieldDefinition*> Stored(Pointers.begin(), Pointers.end());
  TDataTable* Table = Database.CreateDataTable(Name, {.IndexPageSize = 1024},
                                               static_cast<std::uint16_t>(Stored.size()),
                                               Stored.data(), ByNameSlot, Indexes.data());
  Database.CloseDataTable(Table);
}

class PostingTest : public CursorTest {
 protected:
  void SetUp() override {
    CursorTest::SetUp();
    Current = this;
  }
  void TearDown() override {
    Engine->Engine().SetTriggerCallback(0, nullptr);
    Engine->Engine().SetErrorCallback(0, nullptr);
    Current = nullptr;
    CursorTest::TearDown();
  }

  static std::vector<TFieldDefinition> PostFields() { return PostTableFields(); }

  // Creates "Posts" (closed again) with Fields, the automatic primary index,
  // "ByCode" (unique) and "ByName".
  void MakePosts(std::vector<TFieldDefinition> Fields = PostFields()) {
    CreatePostsTable(*Database, "Posts", std::move(Fields));
  }

  TDataCursor& OpenPosts(bool Exclusive = false) {
    TDataCursor& Cursor = NewCursor("Posts");
    Cursor.Flags().Exclusive = Exclusive;
    Cursor.OpenCursor();
    return Cursor;
  }

  // A record buffer for Cursor holding the row's Code and Name (Serial NULL
  // unless given).
 public:
  static std::vector<std::uint8_t> RowOf(TDataCursor& Cursor, std::int32_t Code,
                                         const std::string& Name, std::int32_t Serial = 0) {
    return Row(Cursor, Code, Name, Serial);
  }
  static TRow ReadOf(TDataCursor& Cursor, const std::uint8_t* Buffer) {
    return Read(Cursor, Buffer);
  }

 protected:
  static std::vector<std::uint8_t> Row(TDataCursor& Cursor, std::int32_t Code,
                                       const std::string& Name, std::int32_t Serial = 0) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.InitRecord(Buffer.data());
    Cursor.PutField(pCode, Buffer.data(), &Code, false, false);
    Cursor.PutField(pName, Buffer.data(), Name.c_str(), false, false);
    if (Serial != 0) Cursor.PutField(pSerial, Buffer.data(), &Serial, false, false);
    return Buffer;
  }

  static TRow Read(TDataCursor& Cursor, const std::uint8_t* Buffer) {
    TRow R;
    bool Null = false;
    Cursor.GetField(pCode, Buffer, &R.Code, Null);
    char Name[11] = {};
    Cursor.GetField(pName, Buffer, Name, Null);
    R.Name = Name;
    Cursor.GetField(pSerial, Buffer, &R.Serial, Null);
    R.ID = TCursorRecords::GetRecordID(Buffer);
    return R;
  }

  // Every row of the table walking Cursor's current index (or physical order).
  static std::vector<TRow> Walk(TDataCursor& Cursor) {
    std::vector<TRow> Rows;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) Rows.push_back(Read(Cursor, Buffer.data()));
    return Rows;
  }

 public:
  // The rows of a fresh cursor by each of its indexes and physically: all
  // four walks must agree on the set.
  std::vector<TRow> Contents() {
    TDataCursor& Reader = OpenPosts();
    std::vector<TRow> ByID = Walk(Reader);
    Reader.SetIndexName("ByCode");
    std::vector<TRow> ByCode = Walk(Reader);
    Reader.SetIndexName("ByName");
    std::vector<TRow> ByName = Walk(Reader);
    Reader.SetIndexPos(PhysicalOrderPosition);
    std::vector<TRow> Physical = Walk(Reader);
    auto Sorted = [](std::vector<TRow> Rows) {
      std::sort(Rows.begin(), Rows.end(), [](const TRow& A, const TRow& B) { return A.ID < B.ID; });
      return Rows;
    };
    EXPECT_EQ(Sorted(ByCode), ByID);
    EXPECT_EQ(Sorted(ByName), ByID);
    EXPECT_EQ(Sorted(Physical), ByID);
    Reader.CloseCursor(false);
    return ByID;
  }

  // Stands Cursor on its first record and reads it into a new buffer.
  static std::vector<std::uint8_t> First(TDataCursor& Cursor) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    EXPECT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
    return Buffer;
  }

 protected:
  // Records the engine's trigger and error callbacks; Answer decides the
  // error event's answers (none: raise).
  void WatchEvents() {
    Engine->Engine().SetTriggerCallback(0, &OnTrigger);
    Engine->Engine().SetErrorCallback(0, &OnError);
  }
  std::vector<TEvent> Events;
  std::vector<std::uint8_t> Answers;  // error answers, first first
  // Runs inside each trigger with its record buffer.
  std::function<void(int Kind, std::uint8_t* Record)> TriggerBody;
  // Runs inside each trigger with its old-record buffer (an insert's: the
  // cursor's edit record).
  std::function<void(int Kind, std::uint8_t* OldRecord)> OldRecordBody;

  // Appends a row of code 1 named Name to a table that holds code 1: the
  // first try collides, the error event answers retry, and the before
  // trigger of the second try mends the code to 2.
  void AppendMendedOnRetry(TDataCursor& Cursor, const char* Name) {
    int Tries = 0;
    TriggerBody = [&](int Kind, std::uint8_t* Record) {
      if (Kind != 0 || ++Tries != 2) return;
      const std::int32_t Code = 2;
      Cursor.PutField(pCode, Record, &Code, false, false);
    };
    Answers = {2};
    auto Buffer = Row(Cursor, 1, Name);
    Cursor.AppendRecord(Buffer.data());
    TriggerBody = nullptr;
  }

 private:
  static inline PostingTest* Current = nullptr;
  static bool OnTrigger(std::intptr_t, std::uint8_t Kind, TDataSession*, TDataDirectory*,
                        TDataCursor*, int Size, char* Record, char* OldRecord) {
    Current->Events.push_back({"trigger", Kind, Size});
    if (Current->TriggerBody) Current->TriggerBody(Kind, reinterpret_cast<std::uint8_t*>(Record));
    if (Current->OldRecordBody)
      Current->OldRecordBody(Kind, reinterpret_cast<std::uint8_t*>(OldRecord));
    return true;
  }
  static bool OnError(std::intptr_t, std::uint8_t Operation, TDataSession*, TDataDirectory*,
                      TDataCursor*, int Size, char*, const std::exception&, std::uint8_t& Action) {
    Current->Events.push_back({"error", Operation, Size});
    if (!Current->Answers.empty()) {
      Action = Current->Answers.front();
      Current->Answers.erase(Current->Answers.begin());
    }
    return true;
  }
};

}  // namespace vorlex::testing
