// Cursors on tables made for one test from a list of fields: each field is
// named, typed and given its rules (required, minimum, maximum, default) by
// the test, normalised by the field rules, and the table is created and
// opened with a record buffer ready.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/structure/field_rules.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

class EditingTest : public CursorTest {
 protected:
  // Creates Name with Fields (numbered by position) and the automatic
  // primary index, opens a cursor on it and clears Buffer for its records.
  TDataCursor& OpenTable(const std::string& Name, std::vector<TFieldDefinition> Fields) {
    std::vector<TFieldDefinition*> Pointers;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      Fields[i].FieldNo = static_cast<std::uint16_t>(i + 1);
      Pointers.push_back(&Fields[i]);
    }
    VerifyFieldInformation({"Test", Name}, TFieldOffsets::Set, Pointers, TCalculatedFields::Refuse);
    const std::vector<const TFieldDefinition*> Stored(Pointers.begin(), Pointers.end());
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    TDataTable* Table = Database->CreateDataTable(Name, {.IndexPageSize = 1024},
                                                  static_cast<std::uint16_t>(Stored.size()),
                                                  Stored.data(), 0, Indexes.data());
    Database->CloseDataTable(Table);
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.OpenCursor();
    Buffer.assign(Cursor.GetRecordSize(), 0);
    return Cursor;
  }

  template <class T>
  void Put(TDataCursor& Cursor, std::uint16_t Field, const T& Value) {
    Cursor.PutField(Field, Buffer.data(), &Value, false, false);
  }
  void PutText(TDataCursor& Cursor, std::uint16_t Field, const std::string& Text) {
    Cursor.PutField(Field, Buffer.data(), Text.c_str(), false, false);
  }
  void PutNull(TDataCursor& Cursor, std::uint16_t Field) {
    Cursor.PutField(Field, Buffer.data(), nullptr, false, false);
  }
  // The value of Field; IsNull tells a NULL one.
  template <class T>
  T Get(TDataCursor& Cursor, std::uint16_t Field, bool* IsNull = nullptr) {
    std::vector<std::uint8_t> Bytes(Cursor.GetFieldDefinitionByPos(Field)->PhysicalSize + 1u, 0);
    bool Null = true;
    Cursor.GetField(Field, Buffer.data(), Bytes.data(), Null);
    if (IsNull != nullptr) *IsNull = Null;
    T Value{};
    std::memcpy(&Value, Bytes.data(), std::min(sizeof(T), Bytes.size()));
    return Value;
  }
  std::string GetText(TDataCursor& Cursor, std::uint16_t Field) {
    std::vector<char> Bytes(Cursor.GetFieldDefinitionByPos(Field)->PhysicalSize + 1u, 0);
    bool Null = true;
    Cursor.GetField(Field, Buffer.data(), Bytes.data(), Null);
    return Bytes.data();
  }

  std::vector<std::uint8_t> Buffer;
};

}  // namespace vorlex::testing
