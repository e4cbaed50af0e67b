// The application's hooks of full-text indexing as an engine holds them: a
// text filter that may replace a field's text before it is split into words,
// and a token filter that may leave single words out.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Each hook is an owner value (handed back as the first argument) and a
// function.
using pTextIndexFilterCallback = bool (*)(std::intptr_t Owner, const std::string& TableName,
                                          const std::string& FieldName, std::string& Text);
using pTextIndexTokenFilterCallback = bool (*)(std::intptr_t Owner, const std::string& TableName,
                                               const std::string& FieldName,
                                               const std::string& Word, bool& Include);

// The hooks an engine holds; both unset by default.
struct TTextIndexCallbacks {
  std::intptr_t TextIndexFilterOwner = 0;
  pTextIndexFilterCallback TextIndexFilterCallback = nullptr;
  std::intptr_t TextIndexTokenFilterOwner = 0;
  pTextIndexTokenFilterCallback TextIndexTokenFilterCallback = nullptr;
};

}  // namespace vorlex
