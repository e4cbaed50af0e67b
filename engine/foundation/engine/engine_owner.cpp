/*
 * One atomic pointer holds the installed engine, and DataEngine() reads it on each call, falling
 * back to the default engine when it is null. The callbacks that RegisterProcessServices sets
 * capture no engine: they call DataEngine() when they run, so errors, ciphers and the file
 * registry follow a later install without registering again. TScopedDataEngine swaps its own
 * engine in and puts the previous pointer back.
 */
#include "engine/foundation/engine/engine_owner.h"

#include <atomic>

namespace vorlex {

namespace {

std::atomic<TDataEngine*> Installed{nullptr};

// Created on first use while no engine is installed. It is never destroyed,
// so that nothing freed at process exit can reach an engine already gone.
TDataEngine& DefaultEngine() {
  static TDataEngine* Engine = new TDataEngine();
  return *Engine;
}

}  // namespace

void TDataEngine::RegisterProcessServices() {
  SetEngineErrorHooks({.RaiseError =
                           [](std::uint16_t Code, const TErrorContext& Context) {
                             DataEngine().RaiseError(
                                 Code, Context.ServerAddress, Context.UserName,
                                 Context.DatabaseName, Context.TableName, Context.FieldName,
                                 Context.IndexName, Context.Message, Context.ProcedureName,
                                 Context.EventName, Context.Line, Context.Column);
                           },
                       .ErrorInformation = [] { return DataEngine().GetErrorInformation(); }});
  SetCryptoCallbacksSource(
      []() -> const TCryptoCallbacks& { return DataEngine().CryptoCallbacks; });
  SetFileRegistrySource([]() -> TFileRegistry& { return DataEngine(); });
}

TDataEngine* InstallDataEngine(TDataEngine* Engine) {
  return Installed.exchange(Engine);
}

TDataEngine* InstalledDataEngine() {
  return Installed.load();
}

TDataEngine& DataEngine() {
  TDataEngine* Engine = Installed.load(std::memory_order_acquire);
  return Engine != nullptr ? *Engine : DefaultEngine();
}

TScopedDataEngine::TScopedDataEngine()
    : FEngine(std::make_unique<TDataEngine>()), FPrevious(InstallDataEngine(FEngine.get())) {}

// The body runs before FEngine is destroyed, so the pointer moves away while the engine is still
// alive. Nested scopes must end in reverse order, or an outer engine already freed would be
// installed again.
TScopedDataEngine::~TScopedDataEngine() {
  InstallDataEngine(FPrevious);
}

}  // namespace vorlex
