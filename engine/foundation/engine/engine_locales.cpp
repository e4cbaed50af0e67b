/*
 * Gives each engine a locale list that is created and filled on demand, and answers locale queries
 * from it. The query functions go through EngineLocales, which fills the list if needed and then
 * passes the question on to it. FreeLocales bypasses that step, so freeing never creates a list.
 */
#include "engine/foundation/engine/engine_locales.h"

#include <mutex>

#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

// Keeps an existing list object and fills it again. It takes no lock itself; EngineLocales calls
// it under its own.
void TDataEngine::PopulateLocales() {
  if (Locales == nullptr) Locales = new TLocaleList(this);
  Locales->Populate(this);
}

TLocaleList& EngineLocales(TDataEngine& Engine) {
  // An engine whose list was never filled (the default engine of a process
  // that has no engine component) fills it on first use, once.
  static std::mutex FillLock;
  // One mutex serves all engines. Test and fill both happen under it, so two threads making the
  // first request cannot both create a list. It is released on return, so it does not cover the
  // use of the returned list.
  std::lock_guard Lock(FillLock);
  if (Engine.GetLocales() == nullptr || !Engine.GetLocales()->Populated()) {
    Engine.PopulateLocales();
  }
  return *Engine.GetLocales();
}

void FreeLocales(TDataEngine& Engine) {
  if (Engine.GetLocales() != nullptr) Engine.GetLocales()->Free();
}

bool IsValidLocaleConstant(TDataEngine& Engine, std::string_view Name) {
  return EngineLocales(Engine).IsValidLocaleConstant(Name);
}

uint32_t ConvertLocaleConstantToID(TDataEngine& Engine, std::string_view Name) {
  return EngineLocales(Engine).ConvertLocaleConstantToID(Name);
}

std::string ConvertIDToLocaleConstant(TDataEngine& Engine, uint32_t LocaleID) {
  return EngineLocales(Engine).ConvertIDToLocaleConstant(LocaleID);
}

void GetLocaleCharMap(TDataEngine& Engine, uint32_t LocaleID, TLocaleCharMap& Map) {
  EngineLocales(Engine).GetLocaleCharMap(LocaleID, Map);
}

void GetLocaleNames(TDataEngine& Engine, TEngineStringList& List) {
  EngineLocales(Engine).GetLocaleNames(List);
}

}  // namespace vorlex
