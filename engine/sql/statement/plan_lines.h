// Query plan text: lines wrapped at 80 columns and joined with CR LF.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

inline constexpr std::size_t PlanLineWidth = 80;

// Appends Text to Lines. A line break inside the text (CR LF, CR or LF)
// starts a new line; a line longer than 80 characters is broken after the
// last space, comma or hyphen that keeps it within 80 columns, or at 80
// characters when there is none. An empty text adds an empty line.
void AppendPlanText(std::vector<std::string>& Lines, const std::string& Text);

// The lines joined, each followed by CR LF.
std::string JoinPlanLines(const std::vector<std::string>& Lines);

}  // namespace vorlex
