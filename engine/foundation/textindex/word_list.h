// Splitting a text into the words a full-text index keys and a text search
// looks for. Characters of the space set end a word; characters of the
// include set make it up; every other character is dropped without ending
// the word (so "don't" gives "dont"). Each finished word passes the engine's
// token filter before it enters the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/locale/engine_string_list.h"
#include "engine/foundation/strings/char_classes.h"

namespace vorlex {

struct TTextIndexCallbacks;

// Longest word kept; further characters of a longer word are dropped. Keys
// of the full-text index hold this many characters (persistent).
inline constexpr std::size_t MaxTextWordLength = 61;

// Highest count a word of a counted list reaches.
inline constexpr std::intptr_t MaxTextWordCount = 65535;

struct TWordListOptions {
  // True: List is made sorted (duplicates ignored, by its own comparison, so
  // a TLocaleStringList merges words that its locale finds equal) and holds
  // each distinct word once with its number of occurrences as the object.
  // False: List is made unsorted and holds every word in text order with the
  // 0-based position of its first character as the object.
  bool CountWords = false;
  // True: "*" is part of a word even when it is a space character (search
  // texts: "smi*" stands for every word beginning with "smi").
  bool Wildcard = false;
};

// Empties List and fills it with the words of Text. TableName and FieldName
// are handed to the token filter of Callbacks.
void BuildWordList(const TTextIndexCallbacks& Callbacks, const std::string& TableName,
                   const std::string& FieldName, std::string_view Text, TEngineStringList& List,
                   const TCharSet& SpaceChars, const TCharSet& IncludeChars,
                   TWordListOptions Options);

}  // namespace vorlex
