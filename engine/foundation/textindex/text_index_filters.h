// The two application hooks of full-text indexing, called through the
// callbacks registered with the engine object: a text filter that may
// replace a field's text before it is split into words, and a token filter
// that may leave single words out. A hook that raises is ignored.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/textindex/text_index_callbacks.h"

namespace vorlex {

// With a text-filter callback, hands it a copy of Text (with the owner value,
// table and field name) and answers true with the text it leaves in OutText.
// Without one, or when it raises, answers false and leaves OutText alone: the
// original text stands.
bool TextIndexFilter(const TTextIndexCallbacks& Callbacks, const std::string& TableName,
                     const std::string& FieldName, std::string_view Text, std::string& OutText);
// Whether Word is indexed: the token-filter callback's answer, or true
// without one or when it raises.
bool TextIndexTokenFilter(const TTextIndexCallbacks& Callbacks, const std::string& TableName,
                          const std::string& FieldName, const std::string& Word);

}  // namespace vorlex
