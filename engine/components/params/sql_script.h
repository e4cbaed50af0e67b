// Taking one statement at a time out of an SQL script. Statements end at a
// ";" outside literals, bracketed names and comments; each statement's
// ":name" parameter markers become "?" and, when asked, items of a
// parameter collection (one per marker, so repeated names share one value).
// Positions, lines and columns count from 1, so that errors in a statement
// can be reported at their place in the whole script.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TVORLEXParams;

// Where the parse stands in the script, and where the statement it took
// last begins. Every counter starts at 1.
struct TScriptPosition {
  std::int32_t Position = 1;  // character after the statement taken last
  std::int32_t Line = 1;      // line and column of Position
  std::int32_t Column = 1;
  std::int32_t StatementLine = 1;  // where the statement taken last begins
  std::int32_t StatementColumn = 1;
  bool operator==(const TScriptPosition&) const = default;
};

// Takes the statement that starts at Where.Position: its text with leading
// gaps and comments kept, markers as "?" and without the ending ";" (the
// gap after the ";" belongs to it). Where moves past it. With Params, the
// collection is emptied first (Create) and a parameter added per named
// marker. Line breaks inside literals, bracketed names and parameter names
// are not counted.
std::string ParseSQL(const std::string& SQL, TScriptPosition& Where, TVORLEXParams* Params);

}  // namespace vorlex
