// Table "Notes" for the stream, cached-update and text tests: Code (16-bit
// integer, unique index "ByCode"), Name (string of 6, index "ByName") and
// Memo (memo BLOB). Rows are written and read through ordinary cursors.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cursor/structure/field_rules.h"
#include "engine/cursor/structure/index_rules.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

// These numbers are the positions MakeTable gives the columns listed in MakeNotes, counted from 1,
// so the enumerators and that list must keep the same order.
enum NoteField : std::uint16_t { nCode = 1, nName, nMemo };

// One row; an absent value is NULL (an empty name is NULL too).
struct TNote {
  std::optional<std::int16_t> Code;
  std::string Name;
  std::optional<std::string> Memo;
  // Lets tests compare whole vectors of rows. A NULL memo and an empty one count as different,
  // because an empty optional never equals one holding "".
  bool operator==(const TNote&) const = default;
};

// GoogleTest finds this overload by argument type and uses it in failure messages, so a row shows
// as {7, 'ab', 'xyz'} instead of raw bytes.
inline void PrintTo(const TNote& N, std::ostream* Out) {
  *Out << "{" << (N.Code ? std::to_string(*N.Code) : "NULL") << ", '" << N.Name << "', "
       << (N.Memo ? "'" + *N.Memo + "'" : "NULL") << "}";
}

// A field for MakeTable.
struct TColumn {
  const char* Name;
  std::uint8_t DataType;
  // The integer and BLOB columns of these tests leave this at 0; a string column gives its length
  // in characters, such as 6 for Name.
  std::uint16_t Size = 0;
  std::uint8_t SubType = 0;
};

// An index for MakeTable: key fields by position.
struct TIndexSpec {
  const char* Name;
  std::vector<std::int16_t> Fields;
  bool Unique = false;
};

class NotesTest : public CursorTest {
 protected:
  // Creates table Name (closed again) with Columns, the automatic primary
  // index and the secondary Indexes.
  void MakeTable(const std::string& Name, const std::vector<TColumn>& Columns,
                 const std::vector<TIndexSpec>& Secondary = {}) {
    // The definitions live in this vector until the table is created. Both checks and
    // CreateDataTable work on the same objects through pointers, so anything a check fills in goes
    // on to the created table.
    std::vector<TFieldDefinition> Fields;
    for (const TColumn& Column : Columns) {
      TFieldDefinition F;
      F.Name = Column.Name;
      F.DataType = Column.DataType;
      F.SubType = Column.SubType;
      F.Size = Column.Size;
      // The size before push_back plus one: the first column gets 1, the second 2.
      F.FieldNo = static_cast<std::uint16_t>(Fields.size() + 1);
      Fields.push_back(F);
    }
    // Pointers are taken only after the last push_back, since a growing vector moves its elements
    // and would leave earlier pointers dangling.
    std::vector<TFieldDefinition*> Pointers;
    for (TFieldDefinition& F : Fields) Pointers.push_back(&F);
    const TTableErrorNames Names{"Test", Name};
    VerifyFieldInformation(Names, TFieldOffsets::Set, Pointers, TCalculatedFields::Refuse);
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    std::size_t Slot = 0;
    for (const TIndexSpec& Spec : Secondary) {
      // Incrementing first puts the secondary indexes in slots 1, 2 and so on, so Slot ends as
      // their count. MakeNotes has two, and 2 is what the check and CreateDataTable receive.
      TIndexDefinition& D = Indexes[++Slot];
      D.Name = Spec.Name;
      D.Unique = Spec.Unique ? 1 : 0;
      for (std::size_t i = 0; i < Spec.Fields.size(); ++i) D.FieldNumbers[i] = Spec.Fields[i];
    }
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    // The slots in use and the full-text slot get a pointer; the others stay null.
    for (std::size_t i = 0; i <= Slot; ++i) Slots[i] = &Indexes[i];
    Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];
    VerifyIndexInformation(Names, 1024, Pointers, static_cast<std::uint8_t>(Slot), Slots);
    // The creation call wants pointers to const definitions, so the list is rebuilt with that
    // element type over the same objects.
    const std::vector<const TFieldDefinition*> Stored(Pointers.begin(), Pointers.end());
    TDataTable* Table = Database->CreateDataTable(
        Name, {.IndexPageSize = 1024}, static_cast<std::uint16_t>(Stored.size()), Stored.data(),
        static_cast<std::uint8_t>(Slot), Indexes.data());
    Database->CloseDataTable(Table);
  }

  // Tests call this with other names, such as "Copy" or "Target", to get a second table of the
  // same structure to load into.
  void MakeNotes(const std::string& Name = "Notes") {
    MakeTable(Name,
              {{"Code", VORLEX_TYPE_INT16},
               {"Name", VORLEX_TYPE_ZSTRING, 6},
               {"Memo", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO}},
              {{"ByCode", {nCode}, true}, {"ByName", {nName}}});
  }

  // The flag has to be set between NewCursor and OpenCursor, so that it is already in place when
  // the table is opened.
  TDataCursor& Open(const std::string& Name = "Notes", bool Exclusive = false) {
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.Flags().Exclusive = Exclusive;
    Cursor.OpenCursor();
    return Cursor;
  }

  // Puts the row's values into Buffer (its memo opened in it).
  static void PutNote(TDataCursor& Cursor, std::uint8_t* Buffer, const TNote& Note) {
    if (Note.Code)
      Cursor.PutField(nCode, Buffer, &*Note.Code, false, false);
    else
      Cursor.PutField(nCode, Buffer, nullptr, false, false);
    // An empty name goes in as an empty string, not as a null pointer, and still ends up NULL: the
    // saved-bytes test expects a lone 0 byte for it.
    Cursor.PutField(nName, Buffer, Note.Name.c_str(), false, false);
    if (Note.Memo) {
      Cursor.OpenBlob(nMemo, Buffer, {.Mode = TBlobOpenMode::ReadWrite});
      // Cutting the BLOB to nothing before writing at offset 0 keeps the tail of a longer earlier
      // memo from surviving behind a shorter one.
      Cursor.TruncateBlob(nMemo, Buffer, 0, TBlobFieldList::Logical);
      Cursor.PutBlob(nMemo, Buffer, 0, Note.Memo->data(),
                     static_cast<std::int32_t>(Note.Memo->size()), TBlobFieldList::Logical);
    }
  }

  // The order matters: InitRecord prepares the blank buffer, PutNote fills it and leaves the memo
  // open in it, AppendRecord stores the row, and only then are the open BLOBs released.
  static void Append(TDataCursor& Cursor, const TNote& Note) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.InitRecord(Buffer.data());
    PutNote(Cursor, Buffer.data(), Note);
    Cursor.AppendRecord(Buffer.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
  }

  static TNote Read(TDataCursor& Cursor, std::uint8_t* Buffer) {
    TNote Note;
    bool Null = false;
    std::int16_t Code = 0;
    Cursor.GetField(nCode, Buffer, &Code, Null);
    if (!Null) Note.Code = Code;
    // Six characters and the terminator fit into 8 bytes. The zeros make a NULL name read as "",
    // which is how TNote represents it.
    char Name[8] = {};
    Cursor.GetField(nName, Buffer, Name, Null);
    Note.Name = Name;
    // No destination is passed because only the NULL flag is wanted here; the contents are read
    // through the BLOB calls below.
    Cursor.GetField(nMemo, Buffer, nullptr, Null);
    if (!Null) {
      // The result of opening is the memo's length, which sizes the string before GetBlob copies
      // into it. The BLOB is freed again at once, so reading many rows through one buffer leaves
      // none open.
      const std::int32_t Length = Cursor.OpenBlob(nMemo, Buffer, {});
      std::string Memo(static_cast<std::size_t>(Length), '\0');
      Cursor.GetBlob(nMemo, Buffer, 0, Memo.data(), Length, TBlobFieldList::Logical);
      Cursor.FreeBlob(nMemo, Buffer, TBlobFieldList::Logical);
      Note.Memo = Memo;
    }
    return Note;
  }

  // The rows from the cursor's start in its order.
  static std::vector<TNote> Rows(TDataCursor& Cursor) {
    std::vector<TNote> Result;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    // Rewinding first makes the result independent of where earlier calls left the cursor. The
    // loop then leaves it at the end.
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) Result.push_back(Read(Cursor, Buffer.data()));
    return Result;
  }

  // The record images (RecordSize bytes) from the cursor's start.
  static std::vector<std::vector<std::uint8_t>> Images(TDataCursor& Cursor) {
    // Unlike Rows, this keeps what the fields don't show, such as the record ID and the hash, so
    // tests can check the identity of a record.
    std::vector<std::vector<std::uint8_t>> Result;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) Result.push_back(Buffer);
    return Result;
  }

  // Between them the rows cover a negative code, an empty name, a quote character, a 700-byte memo
  // and NULL in Code and Memo. The codes differ because "ByCode" is unique, and tests rely on the
  // order, for instance when they drop the first row.
  static std::vector<TNote> SampleNotes() {
    return {{7, "ab", "xyz"},
            {-2, "", std::nullopt},
            {300, "quote\"", std::string(700, 'm')},
            {std::nullopt, "zz", std::nullopt}};
  }
};

}  // namespace vorlex::testing
