// TCustomConnection: the base of a component that connects to a data store.
// Connected switches it (Before/After events around DoConnect and
// DoDisconnect); the datasets that use it register as clients, are told when
// it connects or disconnects, and are listed in DataSets.
#pragma once

#include <functional>
#include <vector>

#include "platform/data/component.h"

namespace vorlex {

class TCustomConnection;
class TDataSet;

// Told of a connection's change: true when connecting, false when disconnecting.
using TConnectChangeEvent = std::function<void(TCustomConnection* Connection, bool Connecting)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(TComponent* Owner);
  // Disconnects through the base (derived classes disconnect in their own
  // destructors, while their state is whole) and lets its clients go.
  ~TCustomConnection() override;

  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool Connected() const { return GetConnected(); }
  // While loading, True is only remembered and applied by Loaded. An unchanged
  // value does nothing; True fires BeforeConnect, DoConnect, tells the
  // clients, fires AfterConnect; False fires BeforeDisconnect, tells the
  // clients, DoDisconnect, fires AfterDisconnect.
  void SetConnected(bool Value);

  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }

  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  // The registered dataset at Index, in registration order. A connection of
  // the engine hides it with one that answers its own dataset class.
  TDataSet* GetDataSet(int Index) const;
  TDataSet* DataSets(int Index) const { return GetDataSet(Index); }

  // A client registers with an optional event; a dataset client is also
  // listed in DataSets. Registering twice keeps one entry.
  void RegisterClient(TObject* Client, TConnectChangeEvent Event = nullptr);
  void UnRegisterClient(TObject* Client);

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterDisconnect;

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const { return false; }
  // Connects when Connected was set to True while loading; in design mode a
  // failure goes to the exception handler instead of the caller.
  void Loaded() override;
  // Tells every client's event of the change.
  void SendConnectEvent(bool Connecting);

  bool StreamedConnected() const { return FStreamedConnected; }

 private:
  struct TClient {
    TObject* Client;
    TConnectChangeEvent Event;
  };
  std::vector<TClient> FClients;
  std::vector<TDataSet*> FDataSets;
  bool FStreamedConnected = false;
  bool FLoginPrompt = false;
};

}  // namespace vorlex
