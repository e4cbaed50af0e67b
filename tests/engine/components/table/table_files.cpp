/*
 * Works on tables below the component layer, through raw file bytes, a bare cursor and an SQL
 * statement. The functions share no state: each takes a path, folder or open database and leaves
 * nothing open for the next. Together they let a test compare a component's table with one the
 * cursor made, byte for byte at the head, and then confirm that a separate engine can read the
 * rows.
 */
#include "tests/engine/components/table/table_files.h"

#include <cstring>
#include <functional>
#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

std::vector<std::uint8_t> DataFileHead(const std::string& Path) {
  std::vector<std::uint8_t> Bytes = ReadFileBytes(Path);
  // A file too short for the fixed header gives an empty result, so the header is never parsed
  // past the end of the bytes.
  if (Bytes.size() < TableFileHeaderSize) return {};
  const TDataHeader Header = ReadDataHeader(Bytes.data());
  // The head grows with the field count, so its length is known only once the fixed header is
  // parsed.
  const auto Size = static_cast<std::size_t>(DataFileHeaderSize(Header.FieldCount));
  if (Bytes.size() > Size) Bytes.resize(Size);
  // Both values change with time; zeroed, they let heads of like tables made at different moments
  // compare equal.
  std::memset(Bytes.data() + TableFileStampOffset, 0, 4);
  std::memset(Bytes.data() + DataHeaderOffset::LastUpdated, 0, 8);
  return Bytes;
}

void CreateReferenceTable(TDataDirectory* Database) {
  // Sized up front because Field returns pointers into the vector and FieldPointers keeps them;
  // growing it later would leave them dangling.
  std::vector<TFieldDefinition> Fields(6);
  const auto Field = [&](int At, const char* Name, std::uint8_t Type, std::uint8_t SubType) {
    TFieldDefinition& D = Fields[static_cast<std::size_t>(At)];
    // Field numbers start at 1, and the index slots use them: ByName's 2 means Fields[1], "name".
    D.FieldNo = static_cast<std::uint16_t>(At + 1);
    D.Name = Name;
    D.DataType = Type;
    D.SubType = SubType;
    return &D;
  };
  Field(0, "id", 6, 0)->Required = 1;
  TFieldDefinition* Name = Field(1, "name", 1, 0);
  Name->Size = 30;
  Name->CharCase = 2;
  Name->DefaultValue = "'x'";
  Field(2, "amount", 8, 0)->Decimals = 2;
  Field(3, "born", 2, 0);
  Field(4, "notes", 3, 22);
  Field(5, "code", 1, 50)->Size = 38;
  std::array<TIndexDefinition, IndexSlotCount> Slots{};
  Slots[0].FieldNumbers[0] = 1;
  Slots[0].FieldCount = 1;
  Slots[1].Name = "ByName";
  Slots[1].FieldNumbers[0] = 2;
  Slots[1].FieldCount = 1;
  Slots[1].DescendingFields[0] = 1;
  Slots[1].Descending = 1;
  Slots[1].CaseInsensitive = 1;
  Slots[FullTextIndexSlot].Name = FullTextIndexName;
  Slots[FullTextIndexSlot].Compression = 3;
  Slots[FullTextIndexSlot].NoKeyStatistics = 1;
  std::vector<TFieldDefinition*> FieldPointers;
  for (TFieldDefinition& D : Fields) FieldPointers.push_back(&D);
  std::array<TIndexDefinition*, IndexSlotCount> SlotPointers{};
  // Unused slots are passed too, as blank definitions rather than null pointers.
  for (std::size_t I = 0; I < Slots.size(); ++I) SlotPointers[I] = &Slots[I];
  TDataCursor Cursor(Database, false);
  Cursor.SetTableName("cursormade");
  Cursor.Flags().Exclusive = true;
  TTableMaintenance(Cursor).CreateTable({}, static_cast<std::uint16_t>(FieldPointers.size()),
                                        FieldPointers.data(), 1, SlotPointers);
}

bool OtherProcessReads(const std::string& Directory, const std::string& SQL,
                       const std::vector<std::string>& Expected) {
  return InOtherProcess([&] {
    // Declared first so that it is destroyed last, after the session, database and statement that
    // depend on it.
    TScopedDataEngine Other;
    PrepareTestEngine(Other.Engine());
    TDataSession Session(&Other.Engine());
    TDataDirectory Database(&Session, "Other", Directory + "/");
    TQueryStatement Statement(&Database);
    Statement.PrepareStatement(SQL, 1, 1);
    std::string Plan;
    TDataCursor* Cursor = Statement.ExecuteStatement({}, {}, Plan);
    std::vector<std::string> Rows;
    std::vector<std::uint8_t> Image(Cursor->GetRecordSize());
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(Image.data()) == 0) {
      std::string Row;
      for (std::uint16_t N = 1; N <= Cursor->GetFieldCount(); ++N) {
        const TFieldDefinition* D = Cursor->GetFieldDefinition(N);
        // Cleared for each field, so no bytes of the previous value remain.
        char Value[512] = {};
        bool Null = false;
        Cursor->GetField(N, Image.data(), Value, Null);
        std::string Text;
        if (Null) {
          Text = "<null>";
        } else if (D->DataType == 1) {
          Text = Value;
        } else if (D->DataType == 6) {
          std::int32_t Number = 0;
          std::memcpy(&Number, Value, sizeof Number);
          Text = std::to_string(Number);
        } else {
          // Other types show only that a value is present: 7, NULL and a date give "7|<null>|?".
          Text = "?";
        }
        Row += (N > 1 ? "|" : "") + Text;
      }
      Rows.push_back(Row);
    }
    // Compared in cursor order, so Expected must list the rows as the SQL returns them.
    return Rows == Expected;
  });
}

}  // namespace vorlex::testing
