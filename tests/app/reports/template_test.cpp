// The template format: the shipped templates parse; every malformed text is
// refused with the line at fault; a missing file, a malformed file and a
// field the data lacks raise one report error each.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/reports/component/report_component.h"
#include "app/reports/template/report_template.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Drives the template reader by two routes: ParseReportTemplate on text held in memory, and
// TReportComponent::LoadFromFile on files on disk. Both signal a bad template with an EReportError
// whose text names the file, so the tests check the message as well as the throw. No data set is
// bound anywhere here, so field names such as ReportData.a are only parsed, never looked up in
// data. Each test builds its own component or template, and they can run in any order.
// ShippedTemplate joins folder and name with no separator, so HOURLOOM_REPORT_FOLDER must end in
// one.
std::string ShippedTemplate(const std::string& Name) {
  return std::string(HOURLOOM_REPORT_FOLDER) + Name;
}

TEST(ReportTemplate, TheShippedTemplatesLoad) {
  for (const char* Name :
       {"clientdetails.fr3", "byproject.fr3", "billingrate.fr3", "invoice.fr3"}) {
    // A new component for each name, so that Loaded() can't still be true from the template
    // before.
    TReportComponent Report;
    EXPECT_NO_THROW(Report.LoadFromFile(ShippedTemplate(Name))) << Name;
    EXPECT_TRUE(Report.Loaded());
    EXPECT_EQ(Report.FileName(), ShippedTemplate(Name));
  }
}

TEST(ReportTemplate, ReadsBandsObjectsValuesAndFormats) {
  const TReportTemplate T = ParseReportTemplate(
      "# a comment\n"
      "report \"Sheet \\\"A\\\"\"\n"
      "page width=100 height=150 margin=5\n"
      "variable ReportTitle\n"
      "money Amount hours=ReportData.h rate=ReportData.r\n"
      "band groupheader field=ReportData.projectID height=6 stretch\n"
      "  text x=1 y=2 w=50 h=4 size=12 bold align=right if=ReportTitle \"[[x] [ReportTitle] "
      "[SUM(Amount) | $#,##0.00] [ReportData.a|yyyy]\"\n"
      "  line x1=0 y1=5 x2=90 y2=5 width=0.5\n"
      "end\n"
      "band masterdata height=5\n"
      "end\n",
      "t.fr3");
  // Two layers of escaping: the C++ literal yields \" in the template text, and the parser turns
  // that into a plain quote.
  EXPECT_EQ(T.Title, "Sheet \"A\"");
  EXPECT_EQ(T.PageWidth, 100);
  EXPECT_EQ(T.MarginLeft, 5);
  ASSERT_EQ(T.Bands.size(), 2u);
  const TReportBand& Group = T.Bands[0];
  EXPECT_EQ(Group.Kind, TBandKind::GroupHeader);
  EXPECT_EQ(Group.GroupField, "ReportData.projectID");
  EXPECT_TRUE(Group.Stretch);
  ASSERT_EQ(Group.Objects.size(), 2u);
  const TReportObject& Text = Group.Objects[0];
  EXPECT_TRUE(Text.Style.Bold);
  EXPECT_EQ(Text.Style.Align, TTextAlign::Right);
  EXPECT_EQ(Text.If, "ReportTitle");
  // The text splits into a literal, ReportTitle, a space, the sum, a space and ReportData.a, which
  // makes six. The doubled [[ stands for one literal bracket, so "[x] " is plain text and not a
  // value named x.
  ASSERT_EQ(Text.Pieces.size(), 6u);
  EXPECT_EQ(Text.Pieces[0].Literal, "[x] ");
  EXPECT_EQ(Text.Pieces[1].Value->Name, "ReportTitle");
  EXPECT_TRUE(Text.Pieces[3].Value->Sum);
  EXPECT_EQ(Text.Pieces[3].Value->Name, "Amount");
  // The format is what follows the bar, without the spaces around the bar; its own commas and #
  // signs are kept.
  EXPECT_EQ(Text.Pieces[3].Value->Format, "$#,##0.00");
  EXPECT_EQ(Text.Pieces[5].Value->Format, "yyyy");
  const TReportObject& Line = Group.Objects[1];
  EXPECT_EQ(Line.Kind, TObjectKind::Line);
  // A line is given by its ends, and x1=0 to x2=90 reads back as W = 90. The width= setting is the
  // stroke and goes to LineWidth.
  EXPECT_EQ(Line.W, 90);
  EXPECT_EQ(Line.LineWidth, 0.5);
}

TEST(ReportTemplate, MalformedTextsAreRefusedWithTheirLine) {
  // Message is a part of the expected error, not all of it. A band without an end is reported at
  // the line that opens it, and a repeated band at the second one. Two cases, the group footer
  // without a header and the band too high for the page, are matched without a line number.
  const struct {
    const char* Text;
    const char* Message;
  } Cases[] = {
      {"band masterdata height=5\n  text x=0 y=0 w=5 h=5 \"a\"\n", "line 1: the band has no end"},
      {"bnad title height=5\nend\n", "line 1: unknown statement 'bnad'"},
      {"band footer height=5\nend\n", "line 1: band needs a kind"},
      {"band title\nend\n", "line 1: band needs a height"},
      {"band title height=-3\nend\n", "line 1: height is not a length: '-3'"},
      {"band title height=5\n  text x=0 y=0 w=5 h=5 \"open\nend\n",
       "line 2: a text has no closing quote"},
      {"band title height=5\n  text x=0 y=0 w=5 h=5 \"[Page\"\nend\n",
       "line 2: a value in a text has no closing ']'"},
      {"band title height=5\n  text x=0 y=0 w=5 h=5 \"[Nobody]\"\nend\n",
       "line 2: unknown name 'Nobody'"},
      {"band title height=5\n  text x=0 y=0 w=5 h=5 \"[a b]\"\nend\n",
       "line 2: 'a b' is not a name"},
      {"band title height=5\n  text x=0 y=0 h=5 \"a\"\nend\n",
       "line 2: text needs a width w and a height h"},
      {"band title height=5\n  text x=0 y=0 w=5 h=5 align=middle \"a\"\nend\n",
       "line 2: align is left"},
      {"band title height=5\n  picture x=0 y=0 w=5 h=5\nend\n", "line 2: picture needs a field"},
      {"band title height=5\n  circle x=0\nend\n", "line 2: unknown statement 'circle'"},
      {"band title height=5 stretch\nend\n", "line 1: 'stretch' does not belong to a band"},
      {"band groupheader height=5\nend\n", "line 1: a group header needs the field of its group"},
      {"band title height=5\nend\nband title height=5\nend\n", "line 3: a second title band"},
      {"band pagefooter height=5\n  text x=0 y=0 w=5 h=5 \"[ReportData.a]\"\nend\n",
       "line 2: page headers and footers print no rows and no sums"},
      {"band groupfooter height=5\nend\n", "a group footer needs a group header"},
      {"band title height=500\nend\n", "a band is higher than the page leaves room for"},
      {"end\n", "line 1: end without a band"},
      {"money Amount hours=ReportData.h\n", "line 1: money takes a name, hours= and rate="},
  };
  for (const auto& Case : Cases) {
    try {
      ParseReportTemplate(Case.Text, "t.fr3");
      // Not fatal, so the remaining cases still run after a text is wrongly accepted.
      ADD_FAILURE() << "accepted: " << Case.Text;
    } catch (const EReportError& Error) {
      // The name passed to the parser must appear in the message, although no such file is read.
      EXPECT_NE(std::string(Error.what()).find(std::string("t.fr3")), std::string::npos)
          << Error.what();
      EXPECT_NE(std::string(Error.what()).find(Case.Message), std::string::npos)
          << Error.what() << " <- " << Case.Text;
    }
  }
}

TEST(ReportTemplate, AMissingOrMalformedFileRaisesAndKeepsTheTemplateBefore) {
  TempDir Folder;
  TReportComponent Report;
  Report.LoadFromFile(ShippedTemplate("billingrate.fr3"));
  const std::string Before = Report.TemplateText();
  EXPECT_THROW(Report.LoadFromFile(Folder.Path() + "/missing.fr3"), EReportError);
  // Needs its own check because on Linux a folder can often be opened like a file, and only
  // reading from it fails.
  EXPECT_THROW(Report.LoadFromFile(Folder.Path()), EReportError);  // a folder
  {
    std::FILE* File = std::fopen((Folder.Path() + "/bad.fr3").c_str(), "w");
    std::fputs("band title height=5\n", File);
    // Closing flushes the buffered text; loading before that could find an empty file.
    std::fclose(File);
  }
  try {
    Report.LoadFromFile(Folder.Path() + "/bad.fr3");
    ADD_FAILURE();
  } catch (const EReportError& Error) {
    EXPECT_NE(std::string(Error.what()).find("bad.fr3 line 1: the band has no end"),
              std::string::npos)
        << Error.what();
  }
  // After three failed loads both text and file name are still those of the first template, so a
  // load may replace them only once the new text has parsed.
  EXPECT_EQ(Report.TemplateText(), Before);
  EXPECT_EQ(Report.FileName(), ShippedTemplate("billingrate.fr3"));
}

TEST(ReportTemplate, PreparingWithoutATemplateRaises) {
  TReportComponent Report;
  EXPECT_THROW(Report.PrepareReport(), EReportError);
}

}  // namespace
}  // namespace vorlex::testing
