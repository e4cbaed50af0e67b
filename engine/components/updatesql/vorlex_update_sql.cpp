/*
 * Writes a changed record by running the SQL text kept for its kind of change. Apply first fills
 * the parameters of that kind's query from the dataset's fields and then executes it. Texts and
 * queries sit in two arrays indexed by the kind, and a query is made only when first asked for. A
 * text's change event carries later edits into a query that already exists.
 */
#include "engine/components/updatesql/vorlex_update_sql.h"

#include "engine/components/query/vorlex_query.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

constexpr std::string_view OldPrefix = "OLD_";

}  // namespace

TVORLEXUpdateSQL::TVORLEXUpdateSQL(TComponent* Owner) : TVORLEXSQLUpdateObject(Owner) {
  for (auto& Text : FSQLText) {
    Text = std::make_unique<TStringList>();
    Text->OnChange = [this](TObject* Sender) { SQLChanged(Sender); };
  }
}

TVORLEXUpdateSQL::~TVORLEXUpdateSQL() {
  // The dataset refers to its update object by pointer, so it must let go before this one is gone.
  // The comparison spares another update object that has since taken this one's place.
  if (FDataSet != nullptr && FDataSet->UpdateObject() == this) FDataSet->SetUpdateObject(nullptr);
  for (auto& Text : FSQLText) Text->OnChange = nullptr;
}

TStrings& TVORLEXUpdateSQL::GetSQL(TUpdateKind UpdateKind) {
  return GetSQLIndex(static_cast<int>(UpdateKind));
}

TStrings& TVORLEXUpdateSQL::GetSQLIndex(int Index) {
  return *FSQLText.at(static_cast<std::size_t>(Index));
}

void TVORLEXUpdateSQL::SetSQL(TUpdateKind UpdateKind, const TStrings& Lines) {
  SetSQLIndex(static_cast<int>(UpdateKind), Lines);
}

void TVORLEXUpdateSQL::SetSQLIndex(int Index, const TStrings& Lines) {
  GetSQLIndex(Index).Assign(&Lines);
}

TVORLEXQuery& TVORLEXUpdateSQL::GetQuery(TUpdateKind UpdateKind) {
  TVORLEXQuery*& Query = FQueries.at(static_cast<std::size_t>(UpdateKind));
  if (Query == nullptr) {
    // The smart pointer frees the query if setting it up throws; the slot then stays null and the
    // next call starts over.
    auto Made = std::make_unique<TVORLEXQuery>(this);
    Made->SetSQL(GetSQL(UpdateKind));
    // The cast gives null without a dataset or for one of another type, and the query then keeps
    // its own default names. The names are taken only here, when the query is made.
    if (const auto* Bound = dynamic_cast<const TVORLEXDBDataSet*>(FDataSet)) {
      Made->SetSessionName(Bound->SessionName());
      Made->SetDatabaseName(Bound->DatabaseName());
    }
    Query = Made.release();
  }
  return *Query;
}

void TVORLEXUpdateSQL::SQLChanged(TObject* Sender) {
  for (std::size_t Kind = 0; Kind < FSQLText.size(); ++Kind) {
    if (FSQLText[Kind].get() != Sender || FQueries[Kind] == nullptr) continue;
    FQueries[Kind]->Params().Clear();
    FQueries[Kind]->SetSQL(*FSQLText[Kind]);
  }
}

void TVORLEXUpdateSQL::SetParams(TUpdateKind UpdateKind) {
  if (FDataSet == nullptr) return;
  TVORLEXParams& Params = GetQuery(UpdateKind).Params();
  for (int I = 0; I < Params.Count(); ++I) {
    TVORLEXParam* Param = Params.Items(I);
    const std::string_view Name = Param->Name();
    // For "old_Price" the first four characters match in any case, so the field sought is "Price"
    // and its old value is used.
    const bool Old = Name.size() >= OldPrefix.size() &&
                     SameTextAscii(Name.substr(0, OldPrefix.size()), OldPrefix);
    TField* Field = FDataSet->FindField(Old ? Name.substr(OldPrefix.size()) : Name);
    // A parameter that matches no field keeps the value it already has.
    if (Field == nullptr) continue;
    Variant Value = Old ? Field->OldValue() : Field->NewValue();
    // An unchanged field has no new value: it writes its old one.
    if (!Old && Value.IsEmpty()) Value = Field->OldValue();
    Param->AssignFieldValue(Field, Value);
  }
}

void TVORLEXUpdateSQL::ExecSQL(TUpdateKind UpdateKind) {
  TVORLEXQuery& Query = GetQuery(UpdateKind);
  Query.Prepare();
  Query.ExecSQL();
  // Zero rows is the usual sign that the WHERE clause no longer finds the record.
  if (Query.RowsAffected() != 1) DatabaseError(SUpdateFailed);
}

void TVORLEXUpdateSQL::Apply(TUpdateKind UpdateKind) {
  SetParams(UpdateKind);
  ExecSQL(UpdateKind);
}

}  // namespace vorlex
