// The engine object's locale services: its locale list (filled by
// TDataEngine::PopulateLocales) and the conversions between locale IDs and
// names that the components and tables use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/locale/locale_info.h"
#include "engine/foundation/locale/locale_list.h"

namespace vorlex {

class TDataEngine;
class TEngineStringList;

// The engine's locale list, made and filled on first use when the engine has
// none yet.
TLocaleList& EngineLocales(TDataEngine& Engine);
// Frees every locale of the engine's list, last to first.
void FreeLocales(TDataEngine& Engine);

bool IsValidLocaleConstant(TDataEngine& Engine, std::string_view Name);
uint32_t ConvertLocaleConstantToID(TDataEngine& Engine, std::string_view Name);
std::string ConvertIDToLocaleConstant(TDataEngine& Engine, uint32_t LocaleID);
void GetLocaleCharMap(TDataEngine& Engine, uint32_t LocaleID, TLocaleCharMap& Map);
void GetLocaleNames(TDataEngine& Engine, TEngineStringList& List);

}  // namespace vorlex
