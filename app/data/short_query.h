// The short-lived query every form uses for its own statements: a query
// component without owner on database "Tallybook", session "default", live or
// not as the caller asks, whose SQL is the given lines joined by line breaks.
// The caller opens or executes it, reads fields by name and lets it go.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "engine/components/query/vorlex_query.h"

namespace vorlex {

inline constexpr const char* TallybookName = "Tallybook";

std::unique_ptr<TVORLEXQuery> ShortQuery(bool RequestLive,
                                         std::initializer_list<std::string> Lines);

// The whole-number value of a field of an open query: 0 for null and for an
// empty result.
std::int32_t IntegerOf(const TVORLEXQuery& Query, const char* FieldName);
// The text of a field of an open query, as engine text; empty for null.
std::string TextOf(const TVORLEXQuery& Query, const char* FieldName);

}  // namespace vorlex
