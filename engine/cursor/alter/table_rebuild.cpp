// The whole-table rebuild of an alter: a temporary table made with the new
// structure, every live record copied into it with its fields mapped by
// field number and converted to their new types, and the new files swapped
// in. A stop deletes the temporary table and leaves the old one untouched.
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <set>
#include <vector>

#include "engine/cursor/alter/table_alter.h"
#include "engine/cursor/copy/copy_progress.h"
#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/copy/target_cache.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// Room for one value in any type's form, text conversions included.
constexpr std::size_t ConversionRoom = 64;

// The new field that comes from the field numbered FieldNo; null for none.
const TFieldDefinition* NewFieldOf(std::uint16_t FieldNo,
                                   const std::vector<TFieldDefinition*>& Fields) {
  for (const TFieldDefinition* Field : Fields)
    if (Field->FieldNo == FieldNo) return Field;
  return nullptr;
}

// Whether a field can be found by FieldNo: 0 ends a key field list, and the
// two system numbers name the record ID and hash.
bool Addressable(std::uint16_t FieldNo) {
  return FieldNo != 0 && FieldNo != RecordIDFieldNo && FieldNo != RecordHashFieldNo;
}

// The new structure as the target table is made with it: every field keeps
// the number it was given, so a kept field keeps its old number and the
// index definitions name fields by those numbers; a new field whose number
// cannot be looked up (nothing can name it in a key either) gets the lowest
// number neither table uses. The target is filled under field-number
// mapping and renumbered to positions at the end.
struct TTargetStructure {
  TTargetStructure(TDataCursor& Source, std::uint16_t Count, TFieldDefinition* const* NewFields,
                   TIndexSlots NewIndexes) {
    std::set<std::uint16_t> Used;
    const std::uint16_t SourceCount = Source.Records().GetPhysicalFieldCount();
    for (std::uint16_t Pos = 1; Pos <= SourceCount; ++Pos)
      Used.insert(Source.GetPhysicalFieldDefinitionByPos(Pos)->FieldNo);
    for (std::uint16_t i = 0; i < Count; ++i) {
      Fields.push_back(*NewFields[i]);
      Used.insert(NewFields[i]->FieldNo);
    }
    std::uint16_t Free = 1;
    for (TFieldDefinition& Field : Fields) {
      if (Addressable(Field.FieldNo)) continue;
      while (Used.contains(Free)) ++Free;
      Field.FieldNo = Free++;
    }
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    for (std::size_t Slot = 0; Slot < Indexes.size(); ++Slot) {
      if (NewIndexes[Slot] != nullptr) Indexes[Slot] = *NewIndexes[Slot];
      Indexes[Slot].RebuildMark = 0;
      Slots[Slot] = &Indexes[Slot];
    }
  }
  std::vector<TFieldDefinition> Fields;
  std::vector<TFieldDefinition*> Pointers;
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
};

// A password the session holds while this lives: a new table password the
// session did not hold is lent to it for the rebuild only, so that the
// target's files are enciphered under it.
class TLentPassword {
 public:
  TLentPassword(TDataSession& ASession, const TCreateTableOptions& Table)
      : Session(ASession),
        Password(Table.Password),
        Lent(Table.Encrypted && !Session.CheckForPassword(Password)) {
    if (Lent) Session.AddPassword(Password);
  }
  ~TLentPassword() {
    if (!Lent) return;
    try {
      Session.DeletePassword(Password);
    } catch (...) {
      // The rebuild's own outcome is what the caller hears of.
    }
  }
  TLentPassword(const TLentPassword&) = delete;
  TLentPassword& operator=(const TLentPassword&) = delete;

 private:
  TDataSession& Session;
  std::string Password;
  bool Lent;
};

// The record loop of one rebuild: the source cursor's table read slot by
// slot, each live record written into the target.
class TRecordMapper {
 public:
  // Target is open under field-number mapping; Fields are its definitions.
  TRecordMapper(TDataCursor& ASource, TDataCursor& ATarget,
                const std::vector<TFieldDefinition*>& AFields, TDataLossQuestions& AQuestions)
      : Source(ASource),
        Target(ATarget),
        Fields(AFields),
        Questions(AQuestions),
        Cache(ATarget),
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
        Cache.RecordAdded();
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

  // One source field into the new field of its number; false when an
  // answer stopped the alter.
  bool MapField(const TFieldDefinition& Old, std::uint16_t Pos) {
    const TFieldDefinition* New = NewFieldOf(Old.FieldNo, Fields);
    if (New == nullptr) return Accepted(DataLossFieldDeletion, Old.Name, nullptr);
    const std::uint16_t To = New->FieldNo;
    bool IsNull = false;
    Source.GetPhysicalField(Pos, Record.data(), nullptr, IsNull);
    if (IsNull) {
      Target.PutField(To, Buffer.data(), nullptr, false, false);
      return true;
    }
    if (Old.DataType == VORLEX_TYPE_BLOB) {
      if (New->DataType != VORLEX_TYPE_BLOB)
        return Accepted(DataLossFieldConversion, Old.Name, New);
      CopyBlob(Pos, To);
      return true;
    }
    std::vector<std::uint8_t> Value(
        std::max<std::size_t>({ConversionRoom, Old.PhysicalSize + 1u, New->PhysicalSize + 1u}));
    Source.GetPhysicalField(Pos, Record.data(), Value.data(), IsNull);
    if (!ConvertExpression(Old.DataType, Old.PhysicalSize, Old.PhysicalDecimals, New->DataType,
                           New->PhysicalSize, New->PhysicalDecimals, Value.data()))
      return Accepted(DataLossFieldConversion, Old.Name, New);
    Target.PutField(To, Buffer.data(), Value.data(), false, false);
    return true;
  }

  // Asks about a lost value; an accepted loss leaves the new field (null:
  // none) NULL.
  bool Accepted(std::uint8_t Cause, const std::string& Context, const TFieldDefinition* New) {
    if (Questions.Ask(Cause, Context) != TLossAnswer::Accept) return false;
    if (New != nullptr) Target.PutField(New->FieldNo, Buffer.data(), nullptr, false, false);
    return true;
  }

  void CopyBlob(std::uint16_t Pos, std::uint16_t To) {
    std::uint8_t* Image = Record.data();
    Source.OpenBlob(
        Pos, Image,
        {.Mode = TBlobOpenMode::Read, .Fields = TBlobFieldList::Physical, .Internal = true});
    const std::int32_t Size = Source.GetBlobSize(Pos, Image, TBlobFieldList::Physical);
    std::vector<char> Value(static_cast<std::size_t>(std::max(Size, 0)));
    if (Size > 0) Source.GetBlob(Pos, Image, 0, Value.data(), Size, TBlobFieldList::Physical);
    Target.OpenBlob(To, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite, .Internal = true});
    Target.PutBlob(To, Buffer.data(), 0, Value.data(), Size, TBlobFieldList::Logical);
  }

  TDataCursor& Source;
  TDataCursor& Target;
  const std::vector<TFieldDefinition*>& Fields;
  TDataLossQuestions& Questions;
  TTargetCache Cache;
  std::vector<std::uint8_t> Record;
  std::vector<std::uint8_t> Buffer;
};

}  // namespace

void TTableAlter::RebuildTable(TAlterWork& Work) {
  TDataDirectory& Database = *Cursor.GetDirectory();
  TDataDirectory& WorkDatabase = Work.WorkDatabase;
  const std::string TableName = Cursor.GetTableName();
  TCreateTableRequest Create;
  Create.Table = Work.Request.Table;
  Create.Table.LastAutoIncID = Cursor.Records().GetLastAutoIncID();
  std::vector<std::string> Words;
  for (int i = 0; i < Work.StopWords.Count(); ++i) Words.push_back(Work.StopWords.Strings(i));
  Create.StopWords = std::move(Words);
  Create.SpaceChars = Work.SpaceChars;
  Create.IncludeChars = Work.IncludeChars;
  Create.Existing = TExistingTable::Replace;

  const TLentPassword Password(*Cursor.GetDataSession(), Work.Request.Table);
  const bool Delete = Database.GetInMemory() || Work.Request.OldFiles == TReplacedFiles::Delete;
  TRebuiltTableSwap Swap(
      {.Database = &Database,
       .TableName = TableName,
       .NewDatabase = &WorkDatabase,
       .NewTableName = {},
       .Replaced = Delete ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup});
  const std::string TempName = Swap.NewTableName();
  auto Target = std::make_unique<TDataCursor>(&WorkDatabase, false);
  Target->SetTableName(TempName);
  Target->SetErrorTableName(Cursor.GetProperTableName());
  Target->Flags().Exclusive = true;
  TTargetStructure Structure(Cursor, Work.FieldCount, Work.Fields, Work.Indexes);
  TTableMaintenance(*Target).CreateTable(Create, Work.FieldCount, Structure.Pointers.data(),
                                         Work.IndexCount, Structure.Slots);
  try {
    // Its fields are addressed by number until they are renumbered.
    Target->Flags().FieldNumberMapping = true;
    Target->OpenCursor();
    Target->Flags().KeepRecordIDs = true;
    Target->Flags().NoTriggers = true;
    Target->SetIndexPos(PhysicalOrderPosition);
    TRecordMapper(Cursor, *Target, Structure.Pointers, Work.Questions).Run();
    if (Work.Questions.Stopped()) {
      Target->CloseCursor(true);
      WorkDatabase.DeleteDataTable(TempName);
      return;
    }
    // Physical order: no current index whose key fields the renumbering
    // changes under it.
    Target->ResetFieldNumbers();
    TCursorRecords& Records = Target->Records();
    if (Work.Request.Table.LastAutoIncID > Records.GetLastAutoIncID())
      Records.SetLastAutoIncID(Work.Request.Table.LastAutoIncID);
    Records.SetLastRecordID(Cursor.Records().GetLastRecordID());
    Target->CloseCursor(false);
    Swap.HoldTable();
    Cursor.CloseCursor(false);
    Swap.SwapIn();
    Swap.Finish();
  } catch (...) {
    std::exception_ptr Failure = std::current_exception();
    KeepFirstFailure(Failure, [&] { Target->CloseCursor(true); });
    KeepFirstFailure(Failure, [&] {
      if (WorkDatabase.DataTableExists(TempName, false, false))
        WorkDatabase.DeleteDataTable(TempName);
    });
    // Whatever of the temporary table is left goes, or its record keeps it.
    Swap.Abandon();
    std::rethrow_exception(Failure);
  }
}

}  // namespace vorlex
