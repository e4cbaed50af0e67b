// The full-text parameters a table uses until it stores its own: the stop
// words that get no key, the characters that separate words and the
// characters that words are made of.
#pragma once

#include "engine/foundation/locale/engine_string_list.h"
#include "engine/foundation/strings/char_classes.h"

namespace vorlex {

// Codes 1 to 32 and the separators of IsSpace (* + , - . / : ; < = > \ `).
TCharSet GetDefaultTextIndexSpaceChars();
// The characters 33 to 255 that IsAlphaNumeric accepts: A-Z, a-z, "_", 0-9
// and the codes 128 to 254.
TCharSet GetDefaultTextIndexIncludeChars();
// Empties StopWords and adds the 22 default stop words ("A", "AN", "AND",
// ... "WILL"; placed as the list's own sorting places them), and sets both
// character sets to their defaults.
void GetDefaultTextIndexParams(TEngineStringList& StopWords, TCharSet& SpaceChars,
                               TCharSet& IncludeChars);

}  // namespace vorlex
