// Plan text wrapping at 80 columns.
#include "engine/sql/statement/plan_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlex {
namespace {

std::vector<std::string> Wrapped(const std::string& Text) {
  std::vector<std::string> Lines;
  AppendPlanText(Lines, Text);
  return Lines;
}

TEST(PlanLines, WrapAfterTheLastBreakWithinEightyColumns) {
  const std::string Eighty(80, 'x');
  EXPECT_EQ(Wrapped(Eighty), std::vector<std::string>{Eighty});
  // 81 characters with a space at column 41: the space ends the first line.
  const std::string Left(40, 'a');
  const std::string Right(40, 'b');
  EXPECT_EQ(Wrapped(Left + " " + Right), (std::vector<std::string>{Left + " ", Right}));
  // The last break character that still fits wins, whichever kind it is: here
  // the space in column 80.
  const std::string Text = std::string(30, 'a') + "," + std::string(30, 'b') + "-" +
                           std::string(17, 'c') + " " + std::string(10, 'd');
  EXPECT_EQ(Wrapped(Text), (std::vector<std::string>{Text.substr(0, 80), Text.substr(80)}));
  const std::string AtEighty = std::string(79, 'a') + " " + "tail";
  EXPECT_EQ(Wrapped(AtEighty), (std::vector<std::string>{std::string(79, 'a') + " ", "tail"}));
}

TEST(PlanLines, ALineWithoutABreakIsCutAtEighty) {
  const std::string Long(200, 'z');
  EXPECT_EQ(Wrapped(Long),
            (std::vector<std::string>{Long.substr(0, 80), Long.substr(80, 80), Long.substr(160)}));
  // A break beyond column 80 does not help the first line.
  const std::string Late = std::string(85, 'q') + " r";
  EXPECT_EQ(Wrapped(Late), (std::vector<std::string>{std::string(80, 'q'), "qqqqq r"}));
}

TEST(PlanLines, LineBreaksInsideTheTextAndEmptyLines) {
  EXPECT_EQ(Wrapped("Tables Involved\r\n---------------"),
            (std::vector<std::string>{"Tables Involved", "---------------"}));
  EXPECT_EQ(Wrapped("a\nb\rc\r\n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Wrapped(""), std::vector<std::string>{""});
  EXPECT_EQ(Wrapped("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  std::vector<std::string> Lines;
  AppendPlanText(Lines, "one");
  AppendPlanText(Lines, "");
  AppendPlanText(Lines, "two");
  EXPECT_EQ(JoinPlanLines(Lines), "one\r\n\r\ntwo\r\n");
}

}  // namespace
}  // namespace vorlex
