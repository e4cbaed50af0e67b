// Who owns the process's engine object. The engine component creates its
// TDataEngine and installs it here; DataEngine() then returns it. Until an
// engine is installed, DataEngine() returns a default engine created on first
// use, so that tools and tests work without a component.
#pragma once

#include <memory>

#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

// Makes Engine the process's engine (null returns to the default engine) and
// returns the engine installed before. The caller keeps ownership and must
// uninstall the engine before freeing it.
TDataEngine* InstallDataEngine(TDataEngine* Engine);
// The installed engine; null while none is installed.
TDataEngine* InstalledDataEngine();

// A fresh engine installed for the lifetime of a scope (tests); the engine
// installed before comes back at the end of the scope.
class TScopedDataEngine {
 public:
  TScopedDataEngine();
  ~TScopedDataEngine();
  TScopedDataEngine(const TScopedDataEngine&) = delete;
  TScopedDataEngine& operator=(const TScopedDataEngine&) = delete;

  TDataEngine& Engine() { return *FEngine; }

 private:
  std::unique_ptr<TDataEngine> FEngine;
  TDataEngine* FPrevious;
};

}  // namespace vorlex
