// The whole-table rebuild of an alter: a temporary table made with the new
// structure, every live record copied into it with its fields mapped by
// field number and converted to their new types, and the new files swapped
// in. A stop deletes the temporary table and leaves the old one untouched.
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <vector>

#include "engine/cursor/alter/table_alter.h"
#include "engine/cursor/copy/copy_progress.h"
#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// Room for one value in any type's form, text conversions included.
constexpr std::size_t ConversionRoom = 64;

// The position of the new field that comes from the field numbered
// FieldNo; 0 for none.
std::uint16_t NewPositionOf(std::int32_t FieldNo, std::uint16_t Count,
                            TFieldDefinition* const* Fields) {
  for (std::uint16_t i = 0; i < Count; ++i)
    if (Fields[i]->FieldNo == FieldNo) return static_cast<std::uint16_t>(i + 1);
  return 0;
}

// The new structure as the target table is made with it: fields numbered
// by position, and index keys naming those positions, so that the
// target's keys are built right while the records come in.
struct TTargetStructure {
  TTargetStructure(std::uint16_t Count, TFieldDefinition* const* NewFields,
                   TIndexSlots NewIndexes) {
    for (std::uint16_t i = 0; i < Count; ++i) {
      Fields.push_back(*NewFields[i]);
      Fields.back().FieldNo = static_cast<std::uint16_t>(i + 1);
    }
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    for (std::size_t Slot = 0; Slot < Indexes.size(); ++Slot) {
      if (NewIndexes[Slot] != nullptr) Indexes[Slot] = *NewIndexes[Slot];
      Indexes[Slot].RebuildMark = 0;
      for (std::int16_t& Number : Indexes[Slot].FieldNumbers)
        if (Number > 0) Number = static_cast<std::int16_t>(NewPositionOf(Number, Count, NewFields));
      Slots[Slot] = &Indexes[Slot];
    }
  }
  std::vector<TFieldDefinition> Fields;
  std::vector<TFieldDefinition*> Pointers;
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
};

// The record loop of one rebuild: the source cursor's table read slot by
// slot, each live record written into the target.
class TRecordMapper {
 public:
  TRecordMapper(TDataCursor& ASource, TDataCursor& ATarget, std::uint16_t AFieldCount,
                TFieldDefinition* const* AFields, TDataLossQuestions& AQuestions)
      : Source(ASource),
        Target(ATarget),
        FieldCount(AFieldCount),
        Fields(AFields),
        Questions(AQuestions),
        Record(Source.GetRecordSize()),
        Buffer(Target.GetRecordSize()) {}

  // Runs to the last slot or until an answer stops it; a refused loss is
  // raised.
  void Run() {
    const std::int32_t Used = Source.GetPhysicalRecordsUsed();
    TCopyProgress Progress(Source);
    for (std::int32_t N = 1; N <= Used && !Questions.Stopped(); ++N) {
      if (Read(N)) {
        std::exception_ptr Failure;
        try {
          MapRecord();
        } catch (...) {
          Failure = std::current_exception();
        }
        KeepFirstFailure(Failure, [&] { Target.FreeAllBlobs(TBlobsToFree::InternalOnly); });
        KeepFirstFailure(Failure, [&] { Source.FreeAllBlobs(TBlobsToFree::InternalOnly); });
        if (Failure) std::rethrow_exception(Failure);
      }
      Progress.Update(N, Used);
    }
    if (!Questions.Stopped()) Progress.Finish();
  }

 private:
  // The slot's record into Record; false for a deleted slot.
  bool Read(std::int32_t N) {
    TRecord* Stored = nullptr;
    // The table is exclusive: a read that reports a change is repeated.
    while (!Source.Records().GetRecord(N, true, static_cast<std::uint8_t>(TReadDirection::Forward),
                                       Stored, false)) {
    }
    const bool Live = Stored->GetStatus() != RecordStatusDeleted;
    if (Live) Source.Records().CopyStoredRecord(Record.data(), *Stored);
    Source.Records().PutRecord(Stored);
    return Live;
  }

  void MapRecord() {
    Target.InitRecord(Buffer.data());
    const std::uint16_t Count = Source.Records().GetPhysicalFieldCount();
    for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
      if (!MapField(*Source.GetPhysicalFieldDefinitionByPos(Pos), Pos)) return;
    }
    TCursorRecords::PutRecordID(TCursorRecords::GetRecordID(Record.data()), Buffer.data());
    try {
      Target.AppendRecord(Buffer.data(), {.Reposition = false});
    } catch (...) {
      const std::exception_ptr Failure = std::current_exception();
      Target.FreeAllBlobs(TBlobsToFree::InternalOnly);
      std::uint8_t Cause = DataLossUnknown;
      std::string Context;
      ClassifyLoss(Failure, Cause, Context);
      if (Questions.Ask(Cause, Context) == TLossAnswer::Refuse) std::rethrow_exception(Failure);
    }
  }

  // One source field into its new field; false when an answer stopped the
  // alter.
  bool MapField(const TFieldDefinition& Old, std::uint16_t Pos) {
    const std::uint16_t At = NewPositionOf(Old.FieldNo, FieldCount, Fields);
    if (At == 0) return Accepted(DataLossFieldDeletion, Old.Name, 0);
    const TFieldDefinition* New = Fields[At - 1];
    bool IsNull = false;
    Source.GetPhysicalField(Pos, Record.data(), nullptr, IsNull);
    if (IsNull) {
      Target.PutField(At, Buffer.data(), nullptr, false, false);
      return true;
    }
    if (Old.DataType == VORLEX_TYPE_BLOB) {
      if (New->DataType != VORLEX_TYPE_BLOB) return Accepted(DataLossFieldConversion, Old.Name, At);
      CopyBlob(Pos, At);
      return true;
    }
    std::vector<std::uint8_t> Value(
        std::max<std::size_t>({ConversionRoom, Old.PhysicalSize + 1u, New->PhysicalSize + 1u}));
    Source.GetPhysicalField(Pos, Record.data(), Value.data(), IsNull);
    if (!ConvertExpression(Old.DataType, Old.PhysicalSize, Old.PhysicalDecimals, New->DataType,
                           New->PhysicalSize, New->PhysicalDecimals, Value.data()))
      return Accepted(DataLossFieldConversion, Old.Name, At);
    Target.PutField(At, Buffer.data(), Value.data(), false, false);
    return true;
  }

  // Asks about a lost value; an accepted loss leaves the new field at
  // position At (0: none) NULL.
  bool Accepted(std::uint8_t Cause, const std::string& Context, std::uint16_t At) {
    if (Questions.Ask(Cause, Context) != TLossAnswer::Accept) return false;
    if (At != 0) Target.PutField(At, Buffer.data(), nullptr, false, false);
    return true;
  }

  void CopyBlob(std::uint16_t Pos, std::uint16_t At) {
    std::uint8_t* Image = Record.data();
    Source.OpenBlob(
        Pos, Image,
        {.Mode = TBlobOpenMode::Read, .Fields = TBlobFieldList::Physical, .Internal = true});
    const std::int32_t Size = Source.GetBlobSize(Pos, Image, TBlobFieldList::Physical);
    std::vector<char> Value(static_cast<std::size_t>(std::max(Size, 0)));
    if (Size > 0) Source.GetBlob(Pos, Image, 0, Value.data(), Size, TBlobFieldList::Physical);
    Target.OpenBlob(At, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite, .Internal = true});
    Target.PutBlob(At, Buffer.data(), 0, Value.data(), Size, TBlobFieldList::Logical);
  }

  TDataCursor& Source;
  TDataCursor& Target;
  std::uint16_t FieldCount;
  TFieldDefinition* const* Fields;
  TDataLossQuestions& Questions;
  std::vector<std::uint8_t> Record;
  std::vector<std::uint8_t> Buffer;
};

}  // namespace

void TTableAlter::RebuildTable(TAlterWork& Work) {
  TDataDirectory& Database = *Cursor.GetDirectory();
  TDataDirectory& WorkDatabase = Work.WorkDatabase;
  const std::string TableName = Cursor.GetTableName();
  const std::string TempName = StripFilePathAndExtension(WorkDatabase.GetTempDataTableName(),
                                                         DataEngine().TableDataExtension);
  TCreateTableRequest Create;
  Create.Table = Work.Request.Table;
  Create.Table.LastAutoIncID = Cursor.Records().GetLastAutoIncID();
  std::vector<std::string> Words;
  for (int i = 0; i < Work.StopWords.Count(); ++i) Words.push_back(Work.StopWords.Strings(i));
  Create.StopWords = std::move(Words);
  Create.SpaceChars = Work.SpaceChars;
  Create.IncludeChars = Work.IncludeChars;
  Create.Existing = TExistingTable::Replace;

  auto Target = std::make_unique<TDataCursor>(&WorkDatabase, false);
  Target->SetTableName(TempName);
  Target->SetErrorTableName(Cursor.GetProperTableName());
  Target->Flags().Exclusive = true;
  TTargetStructure Structure(Work.FieldCount, Work.Fields, Work.Indexes);
  Target->CreateTable(Create, Work.FieldCount, Structure.Pointers.data(), Work.IndexCount,
                      Structure.Slots);
  try {
    Target->OpenCursor();
    Target->Flags().KeepRecordIDs = true;
    Target->Flags().NoTriggers = true;
    Target->SetIndexPos(PhysicalOrderPosition);
    TRecordMapper(Cursor, *Target, Work.FieldCount, Work.Fields, Work.Questions).Run();
    if (Work.Questions.Stopped()) {
      Target->CloseCursor(true);
      WorkDatabase.DeleteDataTable(TempName);
      return;
    }
    TCursorRecords& Records = Target->Records();
    if (Work.Request.Table.LastAutoIncID > Records.GetLastAutoIncID())
      Records.SetLastAutoIncID(Work.Request.Table.LastAutoIncID);
    Records.SetLastRecordID(Cursor.Records().GetLastRecordID());
    Target->CloseCursor(false);
    Cursor.CloseCursor(false);
    const bool Delete = Database.GetInMemory() || Work.Request.OldFiles == TReplacedFiles::Delete;
    SwapInRebuiltTable(
        {.Database = &Database,
         .TableName = TableName,
         .NewDatabase = &WorkDatabase,
         .NewTableName = TempName,
         .Replaced = Delete ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup});
  } catch (...) {
    std::exception_ptr Failure = std::current_exception();
    KeepFirstFailure(Failure, [&] { Target->CloseCursor(true); });
    KeepFirstFailure(Failure, [&] {
      if (WorkDatabase.DataTableExists(TempName, false, false))
        WorkDatabase.DeleteDataTable(TempName);
    });
    std::rethrow_exception(Failure);
  }
}

}  // namespace vorlex
