// Conversions between separated texts and string lists, and the comparisons
// and copies of lists that table structure checks use.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/locale/engine_string_list.h"

namespace vorlex {

// Clears List and adds the parts of Text between separators (empty parts
// between separators are kept; a trailing separator adds none).
void StringToList(const std::string& Text, const std::string& Separator, TEngineStringList& List);
// The items joined; an item gets a separator before it only when the text
// built so far is not empty.
std::string ListToString(const TEngineStringList& List, const std::string& Separator);
// False when exactly one list is absent or the counts differ; otherwise true
// when every item equals the item at its position under the locale, ignoring
// case. Two absent lists are equal.
bool CompareTStrings(std::int32_t LocaleID, const TEngineStringList* List1,
                     const TEngineStringList* List2);
// Deletes the first item the list finds equal to Item and answers true; false
// when there is none.
bool RemoveFromTStrings(const std::string& Item, TEngineStringList& List);
// The target gets the source's items (and keeps its own sorting settings).
void CopyList(const TEngineStringList& Source, TEngineStringList& Target);

}  // namespace vorlex
