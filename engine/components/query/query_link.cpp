// The query as the detail of a master data source: the data link, the
// detail fields and the parameters that follow the master.

#include "engine/components/query/vorlex_query.h"
#include "platform/data/data_errors.h"
#include "platform/data/field.h"

namespace vorlex {

// Keeps a detail query in step with its master. The link's notifications lead to RefreshParams,
// which closes and re-opens the query; the new run calls SetParamsFromCursor, which copies the
// master's current values into the parameters that are not bound. Parameters and fields are paired
// by name alone.
TDataSet* TVORLEXQueryDataLink::GetDetailDataSet() const {
  return FQuery;
}

void TVORLEXQueryDataLink::ActiveChanged() {
  if (FQuery->Active()) FQuery->RefreshParams();
}

void TVORLEXQueryDataLink::RecordChanged(TField* Field) {
  // A null Field stands for a change of the whole record; a change to one field does not run the
  // query again.
  if (Field == nullptr && FQuery->Active()) FQuery->RefreshParams();
}

void TVORLEXQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

TDataSource* TVORLEXQuery::GetDataSource() const {
  return FDataLink->DataSource();
}

void TVORLEXQuery::SetDataSource(TDataSource* Value) {
  // The source's dataset, or a master up its chain, must not be this query.
  for (const TDataSet* DataSet = Value == nullptr ? nullptr : Value->DataSet();
       DataSet != nullptr;) {
    // If B takes its master from this query, giving this query a source on B visits B, then this
    // query, and raises before the link is touched.
    if (DataSet == this) DatabaseError(SCircularDataLink, this);
    TDataSource* Master = DataSet->GetDataSource();
    DataSet = Master == nullptr ? nullptr : Master->DataSet();
  }
  FDataLink->SetDataSource(Value);
}

void TVORLEXQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                       std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* Source = DataSource();
  TDataSet* Master = Source == nullptr ? nullptr : Source->DataSet();
  if (Master == nullptr) return;
  for (int I = 0; I < FParams->Count(); ++I) {
    const std::string& Name = static_cast<TVORLEXParam*>(FParams->TCollection::Items(I))->Name();
    TField* MasterField = Master->FindField(Name);
    if (MasterField == nullptr) continue;
    MasterFields.push_back(MasterField);
    if (TField* Mine = FindField(Name)) DetailFields.push_back(Mine);
  }
}

void TVORLEXQuery::RefreshParams() {
  DisableControls();
  try {
    TDataSource* Source = DataSource();
    TDataSet* Master = Source == nullptr ? nullptr : Source->DataSet();
    // In set-key state the master's fields hold search values, not a record to follow.
    if (Master != nullptr && Master->Active() && Master->State() != dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TVORLEXQuery::SetParamsFromCursor() {
  TDataSource* Source = DataSource();
  TDataSet* Master = Source == nullptr ? nullptr : Source->DataSet();
  if (Master == nullptr) return;
  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TVORLEXParam*>(FParams->TCollection::Items(I));
    if (Param->Bound()) continue;
    Param->AssignField(Master->FieldByName(Param->Name()));
    // The parameter must stay unbound to follow the master: left bound, it would be skipped above
    // on the next run and keep this record's value.
    Param->SetBound(false);
  }
}

}  // namespace vorlex
