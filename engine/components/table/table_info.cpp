// Locks, table information and provider support of TVORLEXTable.
#include <type_traits>

#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/strings/path_utils.h"
#include "platform/data/data_errors.h"
#include "platform/data/params.h"

namespace vorlex {

namespace {

// Whether every name of a ";"-separated list is a field of DataSet.
bool AllFieldsOf(const TDataSet& DataSet, const std::string& Names) {
  std::size_t Start = 0;
  // Unlike NameList, this split trims nothing and drops nothing: blanks stay part of a name, and
  // an empty piece is looked up as well. The first name without a field ends the search.
  while (Start <= Names.size()) {
    const std::size_t End = std::min(Names.find(';', Start), Names.size());
    if (DataSet.FindField(std::string_view(Names).substr(Start, End - Start)) == nullptr)
      return false;
    Start = End + 1;
  }
  return true;
}

}  // namespace

// ---- locks ----

void TVORLEXTable::LockTable() {
  CheckActive();
  TTableCursor(Handle()).LockTable();
}

void TVORLEXTable::UnlockTable() {
  CheckActive();
  TTableCursor(Handle()).UnlockTable();
}

bool TVORLEXTable::RecordIsLocked() {
  if (!FHandle) return false;
  // The cursor may stand elsewhere than the dataset's current record, for instance after buffers
  // were read ahead. It is moved back first, because the question is put to the cursor's own
  // position.
  UpdateCursorPos();
  return TTableCursor(Handle()).RecordIsLocked();
}

bool TVORLEXTable::TableIsLocked() {
  // A closed table has no handle and counts as not locked. The test comes first so that no cursor
  // is built around a missing handle.
  return FHandle && TTableCursor(Handle()).TableIsLocked();
}

bool TVORLEXTable::LockSemaphore(std::int32_t Number) {
  // False stands both for a closed table and for a refused lock, so a caller that must tell them
  // apart has to check the table's state itself.
  return FHandle && TTableCursor(Handle()).LockSemaphore(Number);
}

bool TVORLEXTable::UnlockSemaphore(std::int32_t Number) {
  return FHandle && TTableCursor(Handle()).UnlockSemaphore(Number);
}

// ---- table information ----

template <typename TValue, typename TSettings>
TValue TVORLEXTable::TableSetting(TValue TSettings::*Member) {
  // TSettings is deduced apart from TTableSettings because a pointer to an inherited member has
  // the type of the base that declares it. The assertion admits TTableSettings and its bases and
  // refuses other classes.
  static_assert(std::is_base_of_v<TSettings, TTableSettings>);
  return UnderFlag(dbfTableInfo, [&] {
    return WithCursor(false, false, [&](TTableCursor Cursor) {
      // The settings are held in a local copy and the member is returned by value, so the result
      // does not depend on the cursor once WithCursor has returned.
      const TTableSettings Settings = Cursor.Settings();
      return Settings.*Member;
    });
  });
}

std::int32_t TVORLEXTable::GetIndexPageSize() {
  return TableSetting(&TTableSettings::IndexPageSize);
}
std::int32_t TVORLEXTable::GetBlobBlockSize() {
  return TableSetting(&TTableSettings::BlobBlockSize);
}
std::int32_t TVORLEXTable::GetLastAutoIncValue() {
  return TableSetting(&TTableSettings::LastAutoIncID);
}
std::string TVORLEXTable::GetVersionNum() {
  return TableSetting(&TTableSettings::VersionNum);
}
std::uint16_t TVORLEXTable::GetUserMajorVersion() {
  return TableSetting(&TTableSettings::UserMajorVersion);
}
std::uint16_t TVORLEXTable::GetUserMinorVersion() {
  return TableSetting(&TTableSettings::UserMinorVersion);
}
std::int32_t TVORLEXTable::GetLocaleID() {
  return TableSetting(&TTableSettings::LocaleID);
}
bool TVORLEXTable::GetEncrypted() {
  return TableSetting(&TTableSettings::Encrypted);
}
std::string TVORLEXTable::GetPassword() {
  return TableSetting(&TTableSettings::Password);
}
std::string TVORLEXTable::GetDescription() {
  return TableSetting(&TTableSettings::Description);
}
double TVORLEXTable::GetLastUpdated() {
  return TableSetting(&TTableSettings::LastUpdated);
}

std::string TVORLEXTable::GetTextIndexFields() {
  return UnderFlag(dbfTableInfo, [&] {
    // DecodeIndexDefinition looks up names in FFieldDefs by field number, so the definitions are
    // brought up to date before the text index is decoded.
    FFieldDefs->Update();
    return WithCursor(true, false, [&](TTableCursor Cursor) {
      // A table without a definition in the text index slot gives an empty field list, not an
      // error.
      const TIndexDefinition* Definition = Cursor.IndexDefinition(FullTextIndexSlot);
      return Definition == nullptr ? std::string()
                                   : DecodeIndexDefinition(*Definition, FullTextIndexSlot).Fields;
    });
  });
}

TStrings& TVORLEXTable::GetTextIndexStopWords() {
  // The words are collected completely before FStopWords is touched, so a failed read leaves the
  // former list in place. The returned reference is to that one member, and the next call refills
  // it.
  const std::vector<std::string> Words = UnderFlag(dbfTableInfo, [&] {
    return WithCursor(true, false, [](TTableCursor Cursor) { return Cursor.TextStopWords(); });
  });
  FStopWords->Clear();
  for (const std::string& Word : Words) FStopWords->Add(Word);
  return *FStopWords;
}

std::string TVORLEXTable::GetTextIndexSpaceChars() {
  return UnderFlag(dbfTableInfo, [&] {
    return WithCursor(true, false, [](TTableCursor Cursor) { return Cursor.TextSpaceChars(); });
  });
}

std::string TVORLEXTable::GetTextIndexIncludeChars() {
  return UnderFlag(dbfTableInfo, [&] {
    return WithCursor(true, false, [](TTableCursor Cursor) { return Cursor.TextIncludeChars(); });
  });
}

std::int32_t TVORLEXTable::GetPhysicalRecordCount() {
  CheckActive();
  // An active dataset without a cursor handle reports 0 records; a closed one has already been
  // stopped by CheckActive.
  return FHandle ? TTableCursor(Handle()).TotalRecordCount() : 0;
}

std::int64_t TVORLEXTable::GetTableSize() {
  CheckActive();
  return TTableCursor(Handle()).TableSize();
}

std::string TVORLEXTable::GetFullTableName() {
  CheckActive();
  const TVORLEXDatabase* Held = Database();
  std::string Place;
  if (Held != nullptr) {
    const TVORLEXSession* Owner = Held->GetSession();
    // In a remote session the place is the name of the remote database, otherwise the local
    // directory. A database without a session counts as local, and without a database the place
    // stays empty.
    Place = Owner != nullptr && Owner->GetSessionType() == stRemote ? Held->GetRemoteDatabase()
                                                                    : Held->GetDirectory();
  }
  return AddBS(Place) + FTableName;
}

// ---- provider support ----

void TVORLEXTable::PSSetCommandText(const std::string& Text) {
  // An empty text is ignored and keeps the present table name.
  if (!Text.empty()) SetTableName(Text);
}

// The choice falls first on the index in use, then on a primary index, then on a unique one, and
// an index is taken only if the dataset has all its fields. The caller owns the returned copy;
// null means that no index qualified.
std::unique_ptr<TIndexDef> TVORLEXTable::PSGetDefaultOrder() {
  FIndexDefs->Update();
  const auto Usable = [&](const TVORLEXIndexDef* Def) {
    return Def != nullptr && AllFieldsOf(*this, Def->Fields());
  };
  // FIndexName is an index name or, when FFieldsIndex is set, a list of fields. The lookup has to
  // follow that flag, or a field list would be searched for as a name.
  const TVORLEXIndexDef* Order = nullptr;
  if (!FIndexName.empty())
    Order = FFieldsIndex
                ? FIndexDefs->GetIndexForFields(FIndexName, false)
                : static_cast<TVORLEXIndexDef*>(FIndexDefs->TDefCollection::Find(FIndexName));
  if (!Usable(Order)) Order = nullptr;
  // The kind is the outer loop, so the whole list is searched for a primary index before a unique
  // one is considered, whatever their order. Order being set stops both loops.
  for (const TIndexOption Kind : {ixPrimary, ixUnique})
    for (int I = 0; Order == nullptr && I < FIndexDefs->Count(); ++I)
      if (FIndexDefs->Items(I)->Options().Contains(Kind) && Usable(FIndexDefs->Items(I)))
        Order = FIndexDefs->Items(I);
  if (Order == nullptr) return nullptr;
  auto Copy = std::make_unique<TIndexDef>(nullptr);
  Copy->Assign(Order);
  return Copy;
}

std::unique_ptr<TIndexDefs> TVORLEXTable::PSGetIndexDefs(TIndexOptions Types) {
  FIndexDefs->Update();
  auto Copy = std::make_unique<TIndexDefs>(this);
  for (int I = 0; I < FIndexDefs->Count(); ++I) {
    const TVORLEXIndexDef* Def = FIndexDefs->Items(I);
    // An empty Types asks for all indexes. Otherwise * is the intersection: Types {ixUnique}
    // against options {ixPrimary, ixUnique} leaves {ixUnique}, so the index stays, while one that
    // is merely descending is passed over.
    if (Types != TIndexOptions{} && Def->Options() * Types == TIndexOptions{}) continue;
    // Before the dataset has fields there is nothing to compare the names with, so the test is
    // left out; otherwise it would reject the indexes for want of fields.
    if (FieldCount() > 0 && !AllFieldsOf(*this, Def->Fields())) continue;
    Copy->AddIndexDef()->Assign(Def);
  }
  // The copy is marked as current so that it is used as filled here and not read again from the
  // dataset.
  Copy->SetUpdated(true);
  return Copy;
}

// The key is the first unique index, in definition order, whose fields the dataset has. A missing
// table, or one without such an index, gives an empty string.
std::string TVORLEXTable::PSGetKeyFields() {
  if (!GetExists()) return {};
  FIndexDefs->Update();
  for (int I = 0; I < FIndexDefs->Count(); ++I) {
    const TVORLEXIndexDef* Def = FIndexDefs->Items(I);
    if (Def->Options().Contains(ixUnique) &&
        (FieldCount() == 0 || AllFieldsOf(*this, Def->Fields())))
      return Def->Fields();
  }
  return {};
}

void TVORLEXTable::PSSetParams(const TParams& Values) {
  if (Values.Count() > 0) {
    Open();
    // Both bounds get the same values, which narrows the range to records equal in those fields: a
    // single parameter of 7 gives a range from 7 to 7.
    for (const TKeyIndex Bound : {kiRangeStart, kiRangeEnd}) {
      SetKeyBuffer(Bound, true);
      for (int I = 0; I < Values.Count(); ++I) {
        const TParam* Param = Values.Items(I);
        // A parameter without a name belongs to the index field at its position; a named one goes
        // to the field of that name, wherever it stands in the index.
        TField* Field = Param->Name().empty() ? GetIndexField(I) : FieldByName(Param->Name());
        Field->SetAsVariant(Param->Value());
      }
      // The count limits the comparison to the leading index fields. Two parameters on an index of
      // three fields leave the third one open.
      SetKeyFieldCount(Values.Count());
      // Post ends the editing of this key buffer. It must come before the next SetKeyBuffer and
      // before ApplyRange, which asks for browse mode.
      Post();
    }
    ApplyRange();
  } else if (Active()) {
    CancelRange();
  }
  PSReset();
}

}  // namespace vorlex
