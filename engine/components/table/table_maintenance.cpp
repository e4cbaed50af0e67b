// Creation, restructuring and maintenance of the table of TVORLEXTable.
#include <algorithm>
#include <stdexcept>

#include "engine/components/dataset/cursor_services.h"
#include "engine/components/engine/checked_path.h"
#include "engine/components/table/vorlex_table.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/indexfile/index_definition.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// The callbacks one maintenance operation registers on its cursor; a slot
// is filled only when the event behind it has a handler, so that the
// cursor is asked for reports nobody hears.
struct TCallbackSet {
  // A null callback leaves its slot alone. Lost data needs just a flag, since its callback is the
  // same for all operations.
  pPercentCallback Progress = nullptr;
  pStepPercentCallback Stepped = nullptr;
  pLogLineCallback Log = nullptr;
  bool DataLost = false;
};

template <typename TBody>
void WithCallbacks(TVORLEXDataSet* Owner, TDataCursor* Cursor, const TCallbackSet& Set,
                   TBody&& Body) {
  const TCursorServices Services(Cursor);
  // The owner travels through the cursor as an integer and comes back to the static callbacks. It
  // is the address of the TVORLEXDataSet part, so a callback has to cast it back to that type and
  // no other.
  const auto Self = reinterpret_cast<std::intptr_t>(Owner);
  // All four slots are emptied, whether they were filled or not. A slot left behind would have a
  // later operation on the same cursor report to handlers that it did not ask for.
  const auto Clear = [&] {
    Services.SetProgressCallback(0, nullptr);
    Services.SetSteppedProgressCallback(0, nullptr);
    Services.SetLogCallback(0, nullptr);
    Services.SetDataLostCallback(0, nullptr);
  };
  if (Set.Progress != nullptr) Services.SetProgressCallback(Self, Set.Progress);
  if (Set.Stepped != nullptr) Services.SetSteppedProgressCallback(Self, Set.Stepped);
  if (Set.Log != nullptr) Services.SetLogCallback(Self, Set.Log);
  if (Set.DataLost) Services.SetDataLostCallback(Self, &TVORLEXDataSet::DataLost);
  // Clear is handed over as the cleanup that belongs to Body, so the registrations last for this
  // one operation.
  Guarded(Body, Clear);
}

template <typename TEvent, typename TCallback>
TCallback When(const TEvent& Event, TCallback Callback) {
  // An event without a handler tests false and gives a null callback, which WithCallbacks does not
  // register.
  return Event ? Callback : nullptr;
}

}  // namespace

// Definitions already present are left untouched. Otherwise they are built from the dataset's
// fields, and if those give none, from the definitions held by the TDataSet base.
void TVORLEXTable::CheckForEmptyFieldDefs() {
  if (FFieldDefs->Count() > 0) return;
  for (TField* Field : Fields()) {
    // Calculated and lookup fields have no place in the table, so fields of kind fkData alone
    // become definitions. Their field numbers are kept, which a restructure relies on.
    if (Field->FieldKind() != fkData) continue;
    FFieldDefs->Add(Field->FieldNo(), Field->FieldName(), Field->DataType(), Field->Size(),
                    Field->Required());
  }
  if (FFieldDefs->Count() == 0) FFieldDefs->Assign(&TDataSet::FieldDefs());
}

// Builds the complete description of the table from the options and the two definition lists. It
// also changes those lists: fields receive numbers and the primary index moves to the front.
TTableLayout TVORLEXTable::MakeLayout(const TVORLEXTableOptions& Options, bool Restructure) {
  TTableLayout Layout;
  Layout.Table = {.LocaleID = Options.LocaleID,
                  .UserMajorVersion = Options.UserMajorVersion,
                  .UserMinorVersion = Options.UserMinorVersion,
                  .Encrypted = Options.Encrypted,
                  .Password = ShortText(Options.Password),
                  .Description = ShortText(Options.Description),
                  .IndexPageSize = Options.IndexPageSize,
                  .BlobBlockSize = Options.BlobBlockSize,
                  .LastAutoIncID = Options.LastAutoIncValue};
  // A new table starts its numbering at 1 unless told otherwise; a value
  // below 0 would hand out 0 and negative numbers.
  if (!Restructure && Layout.Table.LastAutoIncID < 0) Layout.Table.LastAutoIncID = 0;
  Layout.StopWords = Options.TextIndexStopWords;
  Layout.SpaceChars = ShortText(Options.TextIndexSpaceChars);
  Layout.IncludeChars = ShortText(Options.TextIndexIncludeChars);

  // Field numbers: a new table numbers its fields in order; a restructure
  // keeps the numbers read from the table and numbers the added fields
  // above the highest.
  int Highest = 0;
  // The highest number is found over all fields before any is assigned, because an added field may
  // stand in front of existing ones. With numbers 1, 5 and 0 the new field gets 6, not 2.
  for (int I = 0; I < FFieldDefs->Count(); ++I)
    Highest = std::max(Highest, FFieldDefs->Items(I)->FieldNo());
  for (int I = 0; I < FFieldDefs->Count(); ++I) {
    TVORLEXFieldDef* Field = FFieldDefs->Items(I);
    // The number is written into the definition itself, not just into the layout:
    // EncodeIndexDefinition below looks fields up there. Number 0 marks a field that the table
    // does not have yet.
    if (!Restructure)
      Field->SetFieldNo(I + 1);
    else if (Field->FieldNo() == 0)
      Field->SetFieldNo(++Highest);
    Layout.Fields.emplace_back();
    EncodeFieldDefinition(Layout.Fields.back(), *Field, Field->FieldNo());
  }

  // The primary index goes first; only one may be marked.
  int Primaries = 0;
  TVORLEXIndexDef* Primary = nullptr;
  for (int I = 0; I < FIndexDefs->Count(); ++I) {
    // All primary marks are counted while the first is remembered, so that a second one is
    // reported as an error instead of being passed over.
    if (!FIndexDefs->Items(I)->Options().Contains(ixPrimary)) continue;
    ++Primaries;
    if (Primary == nullptr) Primary = FIndexDefs->Items(I);
  }
  if (Primaries > 1) DatabaseError(SOnePrimaryIndex, this);
  // The move changes the positions in FIndexDefs, so it has to be done before the loop below
  // derives slots from them.
  if (Primary != nullptr && Primary->Index() != 0) Primary->SetIndex(0);

  // The full text index has its own slot and is encoded even when TextIndexFields is empty; its
  // field count is then 0.
  EncodeIndexDefinition(Layout.Indexes[FullTextIndexSlot], FullTextIndexName,
                        Options.TextIndexFields, {}, {}, icFull, true);
  // Slot 0 belongs to the primary index. Without one, the definitions start at slot 1 and slot 0
  // stays at its default: three definitions fill slots 0 to 2 with a primary index and 1 to 3
  // without.
  const int First = Primary != nullptr ? 0 : 1;
  const int Count = FIndexDefs->Count();
  // Definitions past the secondary slots are not encoded; their count makes
  // the engine refuse the table (VORLEX_INDEXLIMIT).
  for (int I = 0; I < Count && I + First < FullTextIndexSlot; ++I) {
    const TVORLEXIndexDef* Def = FIndexDefs->Items(I);
    EncodeIndexDefinition(Layout.Indexes[static_cast<std::size_t>(I + First)], Def->Name(),
                          Def->Fields(), Def->Options(), Def->DescFields(), Def->Compression(),
                          false);
  }
  // The primary index is not counted. The cap is one more than the secondary slots, which end
  // below FullTextIndexSlot, so an excess stays visible, while a count of 256 would wrap to 0 in
  // the byte.
  Layout.SecondaryCount =
      static_cast<std::uint8_t>(std::min(Count - (Primary != nullptr ? 1 : 0), FullTextIndexSlot));
  return Layout;
}

void TVORLEXTable::CreateTable(const TVORLEXTableOptions& Options) {
  CheckInactive();
  CheckForEmptyFieldDefs();
  UnderFlag(dbfTableInfo, [&] {
    TDataCursor* Cursor = TTableCursor::Make(GetDBHandle(), FTableName, true, false);
    Guarded(
        [&] {
          // The layout is made inside the guarded body because MakeLayout can raise an error, such
          // as for two primary indexes, and the cursor must be freed then too.
          TTableLayout Layout = MakeLayout(Options, false);
          TTableCursor(Cursor).CreateTable(Layout);
        },
        [&] { TTableCursor::Free(Cursor); });
  });
}

void TVORLEXTable::AlterTable(const TVORLEXTableOptions& Options, bool NoBackup) {
  CheckInactive();
  CheckForEmptyFieldDefs();
  UnderFlag(dbfTableInfo, [&] {
    // The restructure works on a temporary cursor, since the table itself is closed. It is given
    // back by the cleanup below, after WithCallbacks has emptied the callback slots on it.
    TDataCursor* Cursor = GetTempCursor(false, true);
    Guarded(
        [&] {
          TTableLayout Layout = MakeLayout(Options, true);
          WithCallbacks(this, Cursor,
                        {.Progress = When(OnAlterProgress, &AlterProgress),
                         .DataLost = static_cast<bool>(OnDataLost)},
                        [&] {
                          // The cursor is told separately whether there is a handler for lost
                          // data, in agreement with the callback registered above. NoBackup is
                          // passed on as given.
                          TTableCursor(Cursor).AlterTable(Layout, NoBackup,
                                                          static_cast<bool>(OnDataLost));
                        });
        },
        [&] { FreeTempCursor(Cursor); });
    // The restructure numbers the table's fields anew by position (and an
    // alter stopped by a data-lost answer leaves the old ones): the
    // definitions are read back, so that the next restructure matches
    // fields by the numbers the table really has.
    FIndexDefs->SetUpdated(false);
    FFieldDefs->SetUpdated(false);
    // Update reads again because the mark was cleared just before. The index definitions are
    // merely marked and are read when they are next updated.
    FFieldDefs->Update();
  });
}

void TVORLEXTable::AddIndex(const std::string& Name, const std::string& Fields,
                            TIndexOptions Options, const std::string& DescFields,
                            TIndexCompression Compression) {
  UnderFlag(dbfIndexDefs, [&] {
    // The index is encoded with field numbers, so these must be the table's present ones before
    // names are looked up.
    FFieldDefs->Update();
    // A descending index without named descending fields is descending in all of them: Fields
    // "A;B" with ixDescending and an empty DescFields is encoded as if DescFields were "A;B".
    const std::string Descending =
        Options.Contains(ixDescending) && DescFields.empty() ? Fields : DescFields;
    TIndexDefinition Definition;
    EncodeIndexDefinition(Definition, Name, Fields, Options, Descending, Compression, false);
    // On an open table a pending edit is settled first, and the dataset is told that the cursor
    // will not stay on the record shown. A closed table has neither to care for.
    if (FHandle) {
      CheckBrowseMode();
      CursorPosChanged();
    }
    WithCursor(true, true, [&](TTableCursor Cursor) {
      WithCallbacks(this, Cursor.Cursor(),
                    {.Progress = When(OnIndexProgress, &IndexProgress),
                     .DataLost = static_cast<bool>(OnDataLost)},
                    [&] {
                      Cursor.AddIndex(Definition, Options.Contains(ixPrimary),
                                      static_cast<bool>(OnIndexProgress),
                                      static_cast<bool>(OnDataLost));
                    });
    });
    // The new index is not added to the list by hand. The list is marked as outdated, and the next
    // update takes it from the table.
    FIndexDefs->SetUpdated(false);
  });
}

void TVORLEXTable::ReturnToDefaultOrder() {
  // The cursor stands at the start of its primary index: the buffers show
  // nothing the old index placed, and the ring is read anew from there.
  ClearBuffers();
  SwitchToIndex(std::string());
  // Both members change together: with FFieldsIndex left set, the empty name would be read as a
  // list of fields. The Resync comes last, when the cursor and the names agree.
  FIndexName.clear();
  FFieldsIndex = false;
  Resync(TResyncMode{});
}

void TVORLEXTable::DeleteIndex(const std::string& Name) {
  UnderFlag(dbfIndexDefs, [&] {
    // The name of the ordering index is found before the deletion, as the index can no longer be
    // looked up by its fields afterwards. If FIndexName is "City;Name", Ordering holds the name of
    // the index over these fields.
    std::string Ordering;
    if (FHandle) {
      CheckBrowseMode();
      // The index the records come in, as the table names it.
      Ordering = FFieldsIndex ? GetIndexParams(FIndexName, true) : FIndexName;
    }
    WithCursor(true, true, [&](TTableCursor Cursor) { Cursor.DeleteIndex(Name); });
    FIndexDefs->SetUpdated(false);
    // Name is compared with both forms, ignoring ASCII case, since the order may have been chosen
    // by name or by fields. Deleting another index leaves the present order and position alone.
    if (FHandle && (SameTextAscii(Name, FIndexName) || SameTextAscii(Name, Ordering)))
      ReturnToDefaultOrder();
  });
}

void TVORLEXTable::DeleteAllIndexes() {
  UnderFlag(dbfIndexDefs, [&] {
    if (FHandle) CheckBrowseMode();
    WithCursor(true, true, [&](TTableCursor Cursor) { Cursor.DeleteAllIndexes(); });
    FIndexDefs->SetUpdated(false);
    // The index in use may be among those deleted, so an open table goes back to the default order
    // without a comparison of names.
    if (FHandle) ReturnToDefaultOrder();
  });
}

void TVORLEXTable::EmptyTable() {
  UnderFlag(dbfTableInfo, [&] {
    if (FHandle) CheckBrowseMode();
    WithCursor(true, true, [&](TTableCursor Cursor) { Cursor.EmptyTable(); });
    // The buffers still hold records that are gone. They are cleared before the event is sent, so
    // that controls reading the dataset in answer to it find no old records.
    if (FHandle) {
      ClearBuffers();
      DataEvent(deDataSetChange, 0);
    }
  });
}

void TVORLEXTable::DeleteTable() {
  // The table must be closed, because its files cannot go while this dataset has it open.
  // RenameTable, OptimizeTable and the checks share this rule.
  CheckInactive();
  UnderFlag(dbfTableInfo,
            [&] { WithCursor(false, true, [&](TTableCursor Cursor) { Cursor.DeleteTable(); }); });
}

void TVORLEXTable::RenameTable(const std::string& NewName) {
  CheckInactive();
  UnderFlag(dbfTableInfo, [&] {
    WithCursor(false, true, [&](TTableCursor Cursor) {
      Cursor.RenameTable(NewName);
      // The name is taken back from the cursor, in the form the table now has, and not from
      // NewName. If the renaming fails, this line is not reached and the old name stays.
      FTableName = Cursor.TableName();
    });
  });
}

void TVORLEXTable::CopyTable(const std::string& DatabaseName, const std::string& TableName) {
  // A folder path cut to 255 characters would copy into another folder.
  CheckedPathLength(DatabaseName);
  UnderFlag(dbfTableInfo, [&] {
    // The table may be open or closed here. Progress is the one report a copy gives, so the other
    // callback slots stay empty.
    WithCursor(true, false, [&](TTableCursor Cursor) {
      WithCallbacks(this, Cursor.Cursor(), {.Progress = When(OnCopyProgress, &CopyProgress)},
                    [&] { Cursor.CopyTable(DatabaseName, TableName); });
    });
    // The copy leaves the cursor at its end.
    if (FHandle) CursorPosChanged();
  });
}

void TVORLEXTable::OptimizeTable(const std::string& IndexName, bool NoBackup) {
  CheckInactive();
  UnderFlag(dbfTableInfo, [&] {
    WithCursor(false, true, [&](TTableCursor Cursor) {
      // The progress callback is registered on the same cursor that does the work, and is emptied
      // again before WithCursor ends.
      WithCallbacks(this, Cursor.Cursor(),
                    {.Progress = When(OnOptimizeProgress, &OptimizeProgress)},
                    [&] { Cursor.OptimizeTable(IndexName, NoBackup); });
    });
  });
}

bool TVORLEXTable::VerifyTable() {
  // Verifying never rebuilds indexes, so the second argument is fixed to false; RepairTable passes
  // the caller's choice.
  return CheckTable(true, false);
}

bool TVORLEXTable::RepairTable(bool ForceIndexRebuild) {
  return CheckTable(false, ForceIndexRebuild);
}

bool TVORLEXTable::CheckTable(bool VerifyOnly, bool ForceIndexRebuild) {
  CheckInactive();
  // Verifying and repairing differ in the events they serve. The pair is picked once, by
  // reference, and then decides both the callbacks and the Wants flags, so that these cannot
  // disagree.
  const TSteppedProgressEvent& Progress = VerifyOnly ? OnVerifyProgress : OnRepairProgress;
  const TLogEvent& Log = VerifyOnly ? OnVerifyLog : OnRepairLog;
  const TCallbackSet Callbacks{
      .Stepped = When(Progress, VerifyOnly ? &VerifyProgress : &RepairProgress),
      .Log = When(Log, VerifyOnly ? &VerifyLog : &RepairLog)};
  return UnderFlag(dbfTableInfo, [&] {
    return WithCursor(false, true, [&](TTableCursor Cursor) {
      // WithCallbacks returns nothing, so the result leaves its body through this variable. It
      // starts as false and becomes true only by the cursor's answer.
      bool Sound = false;
      WithCallbacks(this, Cursor.Cursor(), Callbacks, [&] {
        Sound = Cursor.RepairTable({.VerifyOnly = VerifyOnly,
                                    .ForceIndexRebuild = ForceIndexRebuild,
                                    .WantsProgress = static_cast<bool>(Progress),
                                    .WantsLog = static_cast<bool>(Log)});
      });
      return Sound;
    });
  });
}

void TVORLEXTable::UpgradeTable() {
  CheckInactive();
  UnderFlag(dbfTableInfo, [&] {
    WithCursor(false, true, [&](TTableCursor Cursor) {
      WithCallbacks(this, Cursor.Cursor(),
                    {.Stepped = When(OnUpgradeProgress, &UpgradeProgress),
                     .Log = When(OnUpgradeLog, &UpgradeLog)},
                    [&] {
                      // The two flags tell the cursor whether to produce progress and log lines,
                      // matching the callbacks registered above.
                      Cursor.UpgradeTable(static_cast<bool>(OnUpgradeProgress),
                                          static_cast<bool>(OnUpgradeLog));
                    });
    });
  });
}

void TVORLEXTable::ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                               const TStrings* Fields, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecimalSeparator) {
  UnderFlag(dbfTableInfo, [&] {
    // The import runs on the cursor that WithCursor supplies and does not demand a closed table.
    // ExportTable and the two stream methods follow the same pattern, each passing the bare cursor
    // to a helper.
    WithCursor(true, false, [&](TTableCursor Cursor) {
      ImportData(Cursor.Cursor(), FileName, Delimiter, ReadHeaders, Fields, DateFormat, TimeFormat,
                 DecimalSeparator);
    });
  });
}

void TVORLEXTable::ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                               const TStrings* Fields, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecimalSeparator) {
  UnderFlag(dbfTableInfo, [&] {
    WithCursor(true, false, [&](TTableCursor Cursor) {
      ExportData(Cursor.Cursor(), FileName, Delimiter, WriteHeaders, Fields, DateFormat, TimeFormat,
                 DecimalSeparator);
    });
  });
}

void TVORLEXTable::LoadFromStream(TStream& Source) {
  UnderFlag(dbfTableInfo, [&] {
    WithCursor(true, false,
               [&](TTableCursor Cursor) { LoadDataFromStream(Cursor.Cursor(), Source); });
  });
}

void TVORLEXTable::SaveToStream(TStream& Dest) {
  UnderFlag(dbfTableInfo, [&] {
    WithCursor(true, false, [&](TTableCursor Cursor) { SaveDataToStream(Cursor.Cursor(), Dest); });
  });
}

// A table in memory has no stored structure to be designed with, so at design time it is created
// on opening and deleted otherwise. At run time, or for a database on disk, nothing happens.
void TVORLEXTable::CheckForMemoryTable(bool Opening) {
  if (!IsDesigning()) return;
  TDataDirectory* Database = GetDBHandle();
  if (!TTableCursor::InMemory(Database)) return;
  const bool Exists = TTableCursor::TableExists(Database, FTableName);
  if (Opening) {
    // This error stands outside the try block and reaches the caller. It is raised even if the
    // table exists, as the test for that comes after it.
    if (FFieldDefs->Count() == 0) throw std::runtime_error(SMemoryTableFields);
    if (Exists) return;
    TVORLEXTableOptions Options;
    // MakeLayout turns this -1 into 0 for a new table, so the numbering starts at 1.
    Options.LastAutoIncValue = -1;
    try {
      CreateTable(Options);
    } catch (...) {
      // The opening reports what is wrong with the table.
    }
  } else if (Exists) {
    try {
      DeleteTable();
    } catch (...) {
      // A table that cannot go now stays until the database closes.
    }
  }
}

}  // namespace vorlex
