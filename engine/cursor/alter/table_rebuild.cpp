// The whole-table rebuild of an alter: a temporary table made with the new
// structure, every live record copied into it with its fields mapped by
// field number and converted to their new types, and the new files swapped
// in. A stop deletes the temporary table and leaves the old one untouched.
#include <algorithm>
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

const TFieldDefinition* NewFieldFor(std::uint16_t FieldNo, std::uint16_t Count,
                                    TFieldDefinition* const* Fields) {
  for (std::uint16_t i = 0; i < Count; ++i)
    if (Fields[i]->FieldNo == FieldNo) return Fields[i];
  return nullptr;
}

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
    const TFieldDefinition* New = NewFieldFor(Old.FieldNo, FieldCount, Fields);
    if (New == nullptr) return Accepted(DataLossFieldDeletion, Old.Name, nullptr);
    bool IsNull = false;
    Source.GetPhysicalField(Pos, Record.data(), nullptr, IsNull);
    if (IsNull) {
      Target.PutField(New->FieldNo, Buffer.data(), nullptr, false, false);
      return true;
    }
    if (Old.DataType == VORLEX_TYPE_BLOB) {
      if (New->DataType != VORLEX_TYPE_BLOB)
        return Accepted(DataLossFieldConversion, Old.Name, New);
      CopyBlob(Pos, New->FieldNo);
      return true;
    }
    std::vector<std::uint8_t> Value(
        std::max<std::size_t>({ConversionRoom, Old.PhysicalSize + 1u, New->PhysicalSize + 1u}));
    Source.GetPhysicalField(Pos, Record.data(), Value.data(), IsNull);
    if (!ConvertExpression(Old.DataType, Old.PhysicalSize, Old.PhysicalDecimals, New->DataType,
                           New->PhysicalSize, New->PhysicalDecimals, Value.data()))
      return Accepted(DataLossFieldConversion, Old.Name, New);
    Target.PutField(New->FieldNo, Buffer.data(), Value.data(), false, false);
    return true;
  }

  // Asks about a lost value; an accepted loss leaves the new field NULL.
  bool Accepted(std::uint8_t Cause, const std::string& Context, const TFieldDefinition* New) {
    if (Questions.Ask(Cause, Context) != TLossAnswer::Accept) return false;
    if (New != nullptr) Target.PutField(New->FieldNo, Buffer.data(), nullptr, false, false);
    return true;
  }

  void CopyBlob(std::uint16_t Pos, std::uint16_t NewFieldNo) {
    std::uint8_t* Image = Record.data();
    Source.OpenBlob(
        Pos, Image,
        {.Mode = TBlobOpenMode::Read, .Fields = TBlobFieldList::Physical, .Internal = true});
    const std::int32_t Size = Source.GetBlobSize(Pos, Image, TBlobFieldList::Physical);
    std::vector<char> Value(static_cast<std::size_t>(std::max(Size, 0)));
    if (Size > 0) Source.GetBlob(Pos, Image, 0, Value.data(), Size, TBlobFieldList::Physical);
    Target.OpenBlob(NewFieldNo, Buffer.data(),
                    {.Mode = TBlobOpenMode::ReadWrite, .Internal = true});
    Target.PutBlob(NewFieldNo, Buffer.data(), 0, Value.data(), Size, TBlobFieldList::Logical);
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
  Target->CreateTable(Create, Work.FieldCount, Work.Fields, Work.IndexCount, Work.Indexes);
  try {
    Target->Flags().FieldNumberMapping = true;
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
    Target->ResetFieldNumbers();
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
