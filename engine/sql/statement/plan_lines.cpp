/*
 * Splits plan text at its line breaks and wraps each piece to the plan width.
 */
#include "engine/sql/statement/plan_lines.h"

namespace vorlex {

namespace {

bool IsPlanBreak(char C) {
  return C == ' ' || C == ',' || C == '-';
}

void AppendWrapped(std::vector<std::string>& Lines, std::string Line) {
  while (Line.size() > PlanLineWidth) {
    std::size_t Cut = PlanLineWidth;
    // Searches back from the width for a break character, which stays on the line it ends: if the
    // last one in reach is a comma at index 78, Cut is 79.
    for (std::size_t Index = PlanLineWidth; Index > 0; --Index) {
      if (IsPlanBreak(Line[Index - 1])) {
        Cut = Index;
        break;
      }
    }
    Lines.push_back(Line.substr(0, Cut));
    Line.erase(0, Cut);
  }
  Lines.push_back(std::move(Line));
}

}  // namespace

void AppendPlanText(std::vector<std::string>& Lines, const std::string& Text) {
  std::size_t Start = 0;
  for (;;) {
    const std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string::npos) {
      AppendWrapped(Lines, Text.substr(Start));
      return;
    }
    AppendWrapped(Lines, Text.substr(Start, End - Start));
    Start = End + (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n' ? 2 : 1);
    // A break that ends the text adds no empty line: in "ab\r\n" the break is at 2, so Start
    // becomes 4, the size.
    if (Start == Text.size()) return;
  }
}

std::string JoinPlanLines(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Line : Lines) Text.append(Line).append("\r\n");
  return Text;
}

}  // namespace vorlex
