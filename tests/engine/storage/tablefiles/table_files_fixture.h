// The fixture of the tests of the table files working together, with helpers
// for error codes and test rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundation/errors/engine_error.h"
#include "tests/support/engine_test.h"
#include "tests/support/temp_places.h"
#include "tests/support/test_table.h"

namespace vorlex::testing {

// A varied value that compresses well: a repeating sentence with a counter.
inline std::vector<char> TextValue(std::size_t Size, char Salt = 0) {
  std::vector<char> Value(Size);
  const std::string Text = "Hourloom keeps the time spent on each activity. ";
  for (std::size_t i = 0; i < Size; ++i)
    Value[i] = static_cast<char>(Text[i % Text.size()] + Salt + (i / 997) % 3);
  return Value;
}

inline std::vector<char> CharsOf(const std::string& Text) {
  return {Text.begin(), Text.end()};
}

// True when Needle occurs in Haystack.
inline bool Contains(const std::vector<std::uint8_t>& Haystack, const std::string& Needle) {
  return std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end()) !=
         Haystack.end();
}

// What an engine error raised by an action said; Code 0 when none was raised.
struct TRaised {
  int Code = 0;
  std::string TableName;
  std::string Text;
};

template <class TAction>
TRaised ErrorOf(TAction&& Action) {
  try {
    Action();
  } catch (const EVORLEXEngineError& E) {
    return {E.ErrorCode, E.ErrorTableName, E.what()};
  }
  return {};
}

}  // namespace vorlex::testing
