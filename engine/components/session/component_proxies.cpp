#include "engine/components/session/component_proxies.h"

#include <memory>

#include "engine/components/dataset/vorlex_record.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/trigger_cursor.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/component_session.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// A session component of its own for an engine session that no component
// started. It stays out of the engine component's registry: it is no
// session the application names, opens or closes, and it lives on the
// thread of its engine session.
class TSessionProxy : public TComponentSessionObject {
 public:
  explicit TSessionProxy(TDataSession& Session)
      : Component(std::make_unique<TVORLEXSession>(nullptr)) {
    Engine()->RemoveSession(Component.get());
    // Adopting the engine session points its password callback at the
    // component; the proxy only shows the session to event handlers, so
    // whoever asked for passwords (a server's client thread) keeps asking.
    const auto Asking = Session.PasswordCallback;
    const auto Saved = Session.SavedPasswordCallback;
    Component->SetHandle(&Session);
    Session.SetPasswordCallback(Asking.Owner, Asking.Callback);
    Session.SavedPasswordCallback = Saved;
  }
  std::unique_ptr<TVORLEXSession> Component;
};

// A database component made for an engine database. Its session component
// owns it as it owns any database made for it; the engine database frees it
// when that goes first, and forgets it when the session component freed it.
class TDatabaseProxy : public TDatabaseComponent, public TComponent {
 public:
  TDatabaseProxy(TVORLEXSession& Session, TDataDirectory& Directory) : TComponent(nullptr) {
    auto Made = std::make_unique<TVORLEXDatabase>(&Session);
    Made->SetHandle(&Directory);
    Component = Made.release();
    FreeNotification(Component);
  }
  ~TDatabaseProxy() override { delete Component; }
  TDatabaseProxy(const TDatabaseProxy&) = delete;
  TDatabaseProxy& operator=(const TDatabaseProxy&) = delete;

  TVORLEXDatabase* Component = nullptr;

 protected:
  void Notification(TComponent* Other, TOperation Operation) override {
    TComponent::Notification(Other, Operation);
    if (Operation == TOperation::opRemove && Other == Component) Component = nullptr;
  }
};

// The registered session component that started Session, or null. Its
// password callback names it; the address is only followed once the
// registry knows it.
TVORLEXSession* StartingComponent(TDataSession& Session) {
  TVORLEXEngine* Owner = Engine();
  if (Owner == nullptr) return nullptr;
  for (const std::intptr_t Address :
       {Session.PasswordCallback.Owner, Session.SavedPasswordCallback.Owner}) {
    if (Address == 0 || !Owner->IsRegisteredSession(Address)) continue;
    auto* Component = dynamic_cast<TVORLEXSession*>(reinterpret_cast<TRegisteredSession*>(Address));
    if (Component != nullptr && Component->GetActive() && Component->GetHandle() == &Session)
      return Component;
  }
  return nullptr;
}

}  // namespace

TVORLEXSession& SessionComponentOf(TDataSession& Session) {
  if (auto* Kept = dynamic_cast<TSessionProxy*>(Session.ComponentSession.get()))
    return *Kept->Component;
  if (TVORLEXSession* Starting = StartingComponent(Session)) return *Starting;
  auto Made = std::make_unique<TSessionProxy>(Session);
  TVORLEXSession& Component = *Made->Component;
  Session.ComponentSession = std::move(Made);
  return Component;
}

TVORLEXDatabase& DatabaseComponentOf(TVORLEXSession& Session, TDataDirectory& Directory) {
  if (auto* Kept = dynamic_cast<TDatabaseProxy*>(Directory.ComponentDatabase.get());
      Kept != nullptr && Kept->Component != nullptr)
    return *Kept->Component;
  for (int N = 0; N < Session.GetDatabaseCount(); ++N) {
    TVORLEXDatabase* Database = Session.GetDatabase(N);
    if (Database->GetHandle() == &Directory) return *Database;
  }
  auto Made = std::make_unique<TDatabaseProxy>(Session, Directory);
  TVORLEXDatabase& Component = *Made->Component;
  Directory.ComponentDatabase = std::move(Made);
  return Component;
}

TVORLEXRecord& TriggerRecordOf(TDataCursor& Cursor) {
  if (TVORLEXRecord* Kept = KeptTriggerRecordOf(Cursor)) return *Kept;
  auto Made = std::make_unique<TKeptRecord>();
  TVORLEXRecord& Record = Made->Record;
  TTriggerCursor(Cursor).SetTriggerRecord(std::move(Made));
  return Record;
}

TVORLEXRecord* KeptTriggerRecordOf(TDataCursor& Cursor) {
  auto* Kept = dynamic_cast<TKeptRecord*>(TTriggerCursor(Cursor).TriggerRecord());
  return Kept == nullptr ? nullptr : &Kept->Record;
}

}  // namespace vorlex
