// The full-text parameters a table stores (stop words, space characters and
// word characters) as table maintenance hands them to the cursor. The
// cursor's own keeping and storing of these parameters belongs to the
// full-text index; until it joins the cursor, these hooks stand in for it:
// the parameters are worked out as they would be stored, and storing them
// keeps the index file's full-text slot as the table has it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/locale/locale_string_list.h"
#include "engine/foundation/strings/char_classes.h"

namespace vorlex {

class TDataCursor;

struct TTextIndexParams {
  TLocaleStringList StopWords;  // sorted under the table's locale, no duplicates
  TCharSet SpaceChars{};
  TCharSet IncludeChars{};
};

// The engine's defaults under LocaleID, replaced by the caller's stop words
// when given (even none) and by each caller's set that is not empty.
TTextIndexParams MakeTextIndexParams(std::int32_t LocaleID,
                                     const std::optional<std::vector<std::string>>& StopWords,
                                     const TCharSet& SpaceChars, const TCharSet& IncludeChars);

// Hook: stores Params as the open table's full-text parameters.
void StoreTextIndexParams(TDataCursor& Cursor, const TTextIndexParams& Params);
// Hook: reads the open table's full-text parameters before its files are
// emptied and marks them to be written back at close.
void KeepTextIndexParams(TDataCursor& Cursor);

}  // namespace vorlex
