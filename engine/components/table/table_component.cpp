// Opening and closing, properties and definitions of TVORLEXTable.
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/strings/path_utils.h"
#include "platform/data/data_errors.h"

namespace vorlex {

TVORLEXTable::TVORLEXTable(TComponent* Owner)
    : TVORLEXDBDataSet(Owner),
      FFieldDefs(std::make_unique<TVORLEXFieldDefs>(this)),
      FIndexDefs(std::make_unique<TVORLEXIndexDefs>(this)),
      FMasterLink(std::make_unique<TMasterDataLink>(this)),
      FStopWords(std::make_unique<TStringList>()) {
  // The lambdas capture this, so the collections and the link must not outlive the table; it owns
  // them through unique pointers. Both collections report edits to DefChanged, while OnUpdateDefs
  // is how FIndexDefs->Update gets its contents read from the table.
  FFieldDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
  FIndexDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
  FIndexDefs->OnUpdateDefs = [this] { UpdateIndexDefs(); };
  FMasterLink->OnMasterChange = [this](TObject* Sender) { MasterChanged(Sender); };
  FMasterLink->OnMasterDisable = [this](TObject* Sender) { MasterDisabled(Sender); };
}

TVORLEXTable::~TVORLEXTable() {
  Destroying();
  try {
    // An exception leaving a destructor would end the program, so a failing close is swallowed
    // here and the master link is still detached below.
    Close();
  } catch (...) {
    // Closing a table that is going away never stops it.
  }
  FMasterLink->SetDataSource(nullptr);
}

std::string TVORLEXTable::EngineVersion() const {
  return VORLEXEngineVersion;
}

void TVORLEXTable::SetExclusive(bool Value) {
  if (Value == FExclusive) return;
  // GetHandle hands this flag to the cursor when it makes it, so a change could not reach a cursor
  // that is already open. Setting the same value again returns earlier and is accepted on an open
  // table.
  CheckInactive();
  FExclusive = Value;
}

void TVORLEXTable::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

// Accepts a bare name or a path. For "data/orders" the part before the last slash, "data", becomes
// the database name and "orders" the table name. While the component is loading, the text is
// stored as it stands, with no splitting and no property event.
void TVORLEXTable::SetTableName(const std::string& Value) {
  if (IsLoading()) {
    FTableName = Value;
    return;
  }
  std::string Name = ConvertSlashes(Value);
  if (Name == FTableName) return;
  CheckInactive();
  const std::size_t Separator = Name.find_last_of('/');
  if (Separator != std::string::npos) {
    SetDatabaseName(Name.substr(0, Separator));
    Name = Name.substr(Separator + 1);
  }
  FTableName = Name;
  DataEvent(dePropertyChange, 0);
}

void TVORLEXTable::SetMasterSource(TDataSource* Value) {
  // Follows the chain of masters upwards before the link is changed. If this table is A and Value
  // leads to B, whose own data source leads back to A, the second step finds A and raises the
  // error, leaving the old link in place.
  for (const TDataSource* Source = Value; Source != nullptr && Source->DataSet() != nullptr;
       Source = Source->DataSet()->GetDataSource())
    if (Source->DataSet() == this) DatabaseError(SCircularDataLink, this);
  FMasterLink->SetDataSource(Value);
}

// ---- cursors ----

TDataCursor* TVORLEXTable::GetHandle() {
  TDataCursor* Cursor = TTableCursor::Make(GetDBHandle(), FTableName, FExclusive, FReadOnly);
  try {
    TTableCursor(Cursor).Open();
  } catch (...) {
    TTableCursor::Free(Cursor);
    throw;
  }
  // Reads back what the opened cursor reports, which can be read-only although it was not asked
  // for. GetCanModify then refuses changes on the strength of this field.
  FReadOnly = TTableCursor(Cursor).ReadOnly();
  return Cursor;
}

// Takes exclusiveness from the caller but read-only from the component. With Open false the cursor
// comes back closed. The caller must give it back through FreeTempCursor; if opening fails it is
// freed here and nothing is handed out.
TDataCursor* TVORLEXTable::GetTempCursor(bool Open, bool Exclusive) {
  TDataCursor* Cursor = TTableCursor::Make(GetDBHandle(), FTableName, Exclusive, FReadOnly);
  if (!Open) return Cursor;
  try {
    TTableCursor(Cursor).Open();
  } catch (...) {
    TTableCursor::Free(Cursor);
    throw;
  }
  return Cursor;
}

void TVORLEXTable::FreeTempCursor(TDataCursor* Cursor) {
  // The dataset's live cursor may be passed in too and is left alone, so callers need not know
  // which of the two they were working on.
  if (Cursor != Handle()) TTableCursor::Free(Cursor);
}

TDataCursor* TVORLEXTable::CreateHandle() {
  if (FTableName.empty()) DatabaseError(SNoTableName, this);
  CheckForMemoryTable(true);
  // Marks the index definitions stale first, so that the GetIndexParams call below reads them anew
  // instead of resolving the index against those of an earlier opening.
  FIndexDefs->SetUpdated(false);
  TDataCursor* Cursor = GetHandle();
  FHandle = TCursorAccess(Cursor);
  try {
    if (!FIndexName.empty()) FHandle.SetIndexName(GetIndexParams(FIndexName, FFieldsIndex));
  } catch (...) {
    // Drops the reference before the cursor is freed, so FHandle never points at a deleted cursor
    // after a failed opening.
    FHandle = TCursorAccess();
    TTableCursor::Free(Cursor);
    throw;
  }
  return Cursor;
}

void TVORLEXTable::DestroyHandle() {
  // Lets go of the handle before the cursor closes: what follows works on
  // cursors of its own.
  TVORLEXDBDataSet::DestroyHandle();
  CheckForMemoryTable(false);
}

void TVORLEXTable::PrepareCursor() {
  CheckMasterRange();
}

void TVORLEXTable::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == dePropertyChange) {
    // A property change, such as the new table name announced by SetTableName, may mean another
    // table, so both sets of definitions must be read again at their next update.
    FFieldDefs->SetUpdated(false);
    FIndexDefs->SetUpdated(false);
  }
  TVORLEXDBDataSet::DataEvent(Event, Info);
}

bool TVORLEXTable::GetCanModify() const {
  return TVORLEXDBDataSet::GetCanModify() && !FReadOnly;
}

bool TVORLEXTable::GetExists() {
  // An open table answers without a lookup, and an empty name answers false without asking for the
  // database handle.
  if (Active()) return true;
  if (FTableName.empty()) return false;
  return UnderFlag(dbfTableInfo, [&] {
    TDataDirectory* Database = GetDBHandle();
    return Database != nullptr && TTableCursor::TableExists(Database, FTableName);
  });
}

// ---- definitions ----

void TVORLEXTable::InitFieldDefs() {
  UnderFlag(dbfFieldDefs, [&] {
    if (FTableName.empty()) DatabaseError(SNoTableName, this);
    if (FHandle) {
      InternalInitFieldDefs();
    } else {
      // The dataset's own reading of the definitions, on a temporary cursor.
      TDataCursor* Cursor = GetTempCursor(true, false);
      FHandle = TCursorAccess(Cursor);
      Guarded([&] { InternalInitFieldDefs(); },
              [&] {
                // This order matters: FreeTempCursor skips the cursor that Handle() reports, so
                // freeing before FHandle is cleared could leave the temporary cursor open and
                // leaked.
                FHandle = TCursorAccess();
                FreeTempCursor(Cursor);
              });
    }
    // Reached only when the reading succeeded; after a failure the definitions are not marked as
    // current.
    FFieldDefs->SetUpdated(true);
  });
}

void TVORLEXTable::AddFieldDefinition(const TDecodedFieldDef& Definition) {
  TVORLEXDBDataSet::AddFieldDefinition(Definition);
  // A field of unknown type still goes to the base class above but gets no entry in FFieldDefs.
  // The flag around the Add below keeps DefChanged from taking the entry for an edit.
  if (Definition.DataType == ftUnknown) return;
  Internally(FFillingFieldDefs, [&] {
    FFieldDefs->Add(Definition.FieldNo, Definition.Name, Definition.DataType, Definition.Size,
                    Definition.Required, Definition.DefaultValue, Definition.MinValue,
                    Definition.MaxValue, Definition.Description, Definition.CharCase,
                    Definition.Compression);
  });
}

void TVORLEXTable::InternalClearFieldDefs() {
  Internally(FClearingFieldDefs, [&] {
    TVORLEXDBDataSet::InternalClearFieldDefs();
    FFieldDefs->Clear();
  });
}

void TVORLEXTable::DefChanged(TObject*) {
  // FStoreDefs is set only by changes from outside. Filling and clearing by the table itself raise
  // the same event, and their flags tell the two apart.
  if (!FFillingFieldDefs && !FClearingFieldDefs) FStoreDefs = true;
}

void TVORLEXTable::UpdateIndexDefs() {
  if (FIndexDefs->Updated()) return;
  UnderFlag(dbfIndexDefs, [&] {
    FFieldDefs->Update();
    WithCursor(true, false, [&](TTableCursor Cursor) {
      // Index definitions share the filling flag of the field definitions, because both
      // collections report to the same DefChanged.
      Internally(FFillingFieldDefs, [&] {
        FIndexDefs->Clear();
        // Slot 0 is the primary index and the secondary ones follow, hence the inclusive bound:
        // with two secondary indexes, slots 0, 1 and 2 are read. Slots without a definition are
        // skipped.
        for (int Slot = 0; Slot <= Cursor.SecondaryIndexCount(); ++Slot) {
          const TIndexDefinition* Definition =
              Cursor.IndexDefinition(static_cast<std::uint8_t>(Slot));
          if (Definition != nullptr) AddIndexDefinition(DecodeIndexDefinition(*Definition, Slot));
        }
      });
    });
    FIndexDefs->SetUpdated(true);
  });
}

void TVORLEXTable::GetIndexNames(TStrings& List) {
  FIndexDefs->Update();
  FIndexDefs->GetItemNames(List);
}

// Turns a property text into an index name. A plain name is returned unchanged, a field list is
// replaced by the name of the index found for those fields, and an empty text gives an empty name
// without updating the definitions.
std::string TVORLEXTable::GetIndexParams(const std::string& Text, bool IsFieldList) {
  if (Text.empty()) return {};
  FIndexDefs->Update();
  if (!IsFieldList) return Text;
  return FIndexDefs->FindIndexForFields(Text)->Name();
}

void TVORLEXTable::SetIndex(const std::string& Text, bool IsFieldList) {
  if (Active()) CheckBrowseMode();
  if (Text == FIndexName && IsFieldList == FFieldsIndex) return;
  if (Active()) {
    // The switch comes before the fields are assigned, so if the index cannot be resolved or
    // selected, FIndexName and FFieldsIndex keep their former values. On a closed table the text
    // is only stored, and CreateHandle resolves it at opening.
    SwitchToIndex(GetIndexParams(Text, IsFieldList));
    CheckMasterRange();
  }
  FIndexName = Text;
  FFieldsIndex = IsFieldList;
  if (Active()) Resync(TResyncMode{});
}

}  // namespace vorlex
