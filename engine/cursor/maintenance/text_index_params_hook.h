// The full-text parameters a table stores (stop words, space characters and
// word characters) as table maintenance hands them to the cursor: worked out
// from the engine's defaults and the caller's choices, and handed to the
// cursor's full-text side, which writes them into the index file when the
// cursor closes.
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

// Makes Params the open local table's full-text parameters; they are
// written when the cursor closes.
void StoreTextIndexParams(TDataCursor& Cursor, const TTextIndexParams& Params);
// Reads the open table's full-text parameters (8965 for a broken chain)
// before its index file is emptied and marks them to be written back at
// close; parameters the cursor already holds are kept as they are.
void KeepTextIndexParams(TDataCursor& Cursor);

}  // namespace vorlex
