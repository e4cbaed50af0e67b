#include "engine/components/session/session_proxy.h"

#include <memory>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/storage/session/component_session.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// What an engine session keeps of its component: a proxy it owns, or the
// session component that started it, which frees the engine session (and so
// this object) before it goes itself.
class TSessionProxyObject final : public TComponentSessionObject {
 public:
  TSessionProxyObject(TVORLEXSession* Session, bool Owned) : FSession(Session), FOwned(Owned) {}
  ~TSessionProxyObject() override {
    if (FOwned) delete FSession;
  }
  TSessionProxyObject(const TSessionProxyObject&) = delete;
  TSessionProxyObject& operator=(const TSessionProxyObject&) = delete;

  TVORLEXSession* Session() const { return FSession; }

 private:
  TVORLEXSession* FSession;
  bool FOwned;
};

}  // namespace

TVORLEXSession* SessionProxy(TDataSession& Session) {
  if (auto* Kept = dynamic_cast<TSessionProxyObject*>(Session.ComponentSession.get())) {
    return Kept->Session();
  }
  TRegisteredSession* Own = Engine()->FindSessionIf([&](TRegisteredSession& Registered) {
    auto* Component = dynamic_cast<TVORLEXSession*>(&Registered);
    return Component != nullptr && Component->GetActive() && Component->GetHandle() == &Session;
  });
  if (Own != nullptr) {
    auto* Component = static_cast<TVORLEXSession*>(Own);
    Session.ComponentSession = std::make_unique<TSessionProxyObject>(Component, false);
    return Component;
  }
  auto Proxy = std::make_unique<TVORLEXSession>(nullptr);
  Proxy->SetHandle(&Session);
  TVORLEXSession* Result = Proxy.get();
  Session.ComponentSession = std::make_unique<TSessionProxyObject>(Proxy.release(), true);
  return Result;
}

}  // namespace vorlex
