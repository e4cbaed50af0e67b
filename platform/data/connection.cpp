/*
 * Keeps a connection's clients and switches it on and off. RegisterClient fills two lists that
 * must stay in step: the clients with their events, and those among them that are datasets.
 * SetConnected calls the derived class's hooks and tells the clients through SendConnectEvent,
 * after the store connects but before it disconnects.
 */
#include "platform/data/connection.h"

#include <algorithm>

#include "platform/data/prompts.h"

namespace vorlex {

// The client as a dataset, or none (defined with the dataset class).
TDataSet* DataSetOfClient(TObject* Client);

TCustomConnection::TCustomConnection(TComponent* Owner) : TComponent(Owner) {}

TCustomConnection::~TCustomConnection() {
  FClients.clear();
  FDataSets.clear();
}

void TCustomConnection::SetConnected(bool Value) {
  if (IsLoading() && ComponentState().Contains(TComponentStateFlag::csReading)) {
    FStreamedConnected = Value;
    return;
  }
  if (Value == GetConnected()) return;
  if (Value) {
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

TDataSet* TCustomConnection::GetDataSet(int Index) const {
  // Raises std::out_of_range outside the list; a negative index turns into a huge unsigned one and
  // fails the same way.
  return FDataSets.at(Index);
}

void TCustomConnection::RegisterClient(TObject* Client, TConnectChangeEvent Event) {
  for (TClient& C : FClients)
    if (C.Client == Client) {
      // A second registration replaces only the event, so the dataset list gains no duplicate.
      C.Event = std::move(Event);
      return;
    }
  FClients.push_back(TClient{Client, std::move(Event)});
  if (TDataSet* DataSet = DataSetOfClient(Client)) FDataSets.push_back(DataSet);
}

void TCustomConnection::UnRegisterClient(TObject* Client) {
  FClients.erase(std::remove_if(FClients.begin(), FClients.end(),
                                [&](const TClient& C) { return C.Client == Client; }),
                 FClients.end());
  if (TDataSet* DataSet = DataSetOfClient(Client))
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

void TCustomConnection::Loaded() {
  TComponent::Loaded();
  try {
    // A stored True goes through the whole of SetConnected, so the events fire as for a later
    // call.
    if (FStreamedConnected) SetConnected(true);
  } catch (...) {
    if (!IsDesigning()) throw;
    HandleException(this, std::current_exception());
  }
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
  // A client may unregister while it is told.
  const std::vector<TClient> Clients = FClients;
  for (const TClient& C : Clients)
    if (C.Event) C.Event(this, Connecting);
}

}  // namespace vorlex
