// The four templates laid out over the fixture's data: what each prints, in
// which order; money by the activity's own rate in fixed point, equal to the
// main window's summary; the errors of a report that cannot be laid out;
// awkward notes and logos.

#include <QBuffer>
#include <QFontMetricsF>
#include <QLabel>

#include "app/main/main_window.h"
#include "app/reports/model/report_font.h"
#include "tests/app/reports/report_fixture.h"

namespace vorlex::testing {
namespace {

using ReportLayoutTest = ReportTest;

// The texts of a prepared report, one string each, in drawing order.
std::vector<std::string> TextsOf(const TPreparedReport& Report) {
  // Takes the whole text of each item, before wrapping: an address with a line break is one string
  // here, its break included.
  std::vector<std::string> Texts;
  for (const QString& Text : Report.Texts()) Texts.push_back(Text.toStdString());
  return Texts;
}

// Whether Wanted appear in Texts in this order (others may lie between).
::testing::AssertionResult InOrder(const std::vector<std::string>& Texts,
                                   const std::vector<std::string>& Wanted) {
  // One pass with a position that only moves forward. Taking the earliest match for each wanted
  // text leaves the most room for the later ones, so no going back is needed.
  std::size_t At = 0;
  for (const std::string& Want : Wanted) {
    while (At < Texts.size() && Texts[At] != Want) ++At;
    // The search ran off the end: the text is absent, or stands only before the previous match.
    // The message lists all texts to tell the two apart.
    if (At == Texts.size()) {
      std::string All;
      for (const auto& Text : Texts) All += "\n  " + Text;
      return ::testing::AssertionFailure() << "missing or out of order: '" << Want << "' in" << All;
    }
    // Steps past the match, so a text wanted twice must be printed twice.
    ++At;
  }
  return ::testing::AssertionSuccess();
}

// Garden's default rate is $45.00, but its rows carry rates of their own. With the default rate
// the second row would be 0.3333 * 45 = 15.00 instead of $13.33. The grand total adds the
// unrounded sums, 81.3886 + 167.7056 = 249.0942, printed $249.09; adding the printed $81.39 and
// $167.71 would give $249.10.
TEST_F(ReportLayoutTest, ByProjectPrintsGroupsRowsAndTotalsByEachActivitysOwnRate) {
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  const TPreparedReport& P = R.Prepared();
  ASSERT_EQ(P.Pages.size(), 1u);
  // Garden: 1.5 h at 45.00 = 67.50; 0.3333 h at 40.00 = 13.332 -> 13.3320;
  // 0.0167 h at 33.3333 = 0.5566661 -> 0.5566. Total 81.3886, printed
  // 81.39. Pond: 2.0833 h at 80.50 = 167.70565 -> 167.7056.
  EXPECT_TRUE(InOrder(TextsOf(P), {"Current Projects",
                                   "Start",
                                   "Amount",
                                   "Garden",
                                   "Client: Acme Gardens",
                                   "Created 2026-12-01",
                                   "Default rate $45.00",
                                   "2026-12-10 09:00",
                                   "1.50",
                                   "$45.00",
                                   "$67.50",
                                   "Dug the beds",
                                   "2026-12-11 08:00",
                                   "$40.00",
                                   "$13.33",
                                   "Notes with < and & in them",
                                   "$33.33",
                                   "$0.56",
                                   "Project total",
                                   "1.85",
                                   "$81.39",
                                   "Pond",
                                   "Client: Blue Water",
                                   "Default rate $80.50",
                                   "2.08",
                                   "$167.71",
                                   "Project total",
                                   "$167.71",
                                   "Grand total",
                                   "3.93",
                                   "$249.09",
                                   "Current Projects",
                                   "Page 1 of 1"}));
  // The project without activities has no rows, so no group.
  for (const std::string& Text : TextsOf(P)) EXPECT_EQ(Text.find("Shed"), std::string::npos);
  // Outline: one entry per group.
  ASSERT_EQ(P.Outline.size(), 2u);
  EXPECT_EQ(P.Outline[0].Title, "Garden");
  EXPECT_EQ(P.Outline[1].Title, "Pond");
  // Lines, boxes and the (empty) logo's place are drawn too.
  int Lines = 0, Boxes = 0, Pictures = 0;
  // Each comparison adds 1 when it holds and 0 otherwise. A box may have a negative width or
  // height, so it is normalized before its upper left corner is checked against the page.
  for (const TDrawCommand& C : P.Pages[0].Commands) {
    Lines += C.Kind == TDrawKind::Line;
    Boxes += C.Kind == TDrawKind::Box;
    Pictures += C.Kind == TDrawKind::Picture;
    EXPECT_TRUE(QRectF(0, 0, P.PageWidth, P.PageHeight).contains(C.Box.normalized().topLeft()));
  }
  EXPECT_EQ(Boxes, 2);
  EXPECT_EQ(Pictures, 1);
  // A lower bound only, so further rules may be added to the template without breaking the test;
  // boxes and pictures are counted exactly.
  EXPECT_GE(Lines, 6);
}

// Compares the printed strings, so the currency sign and the rounding must agree as well as the
// sum.
TEST_F(ReportLayoutTest, ByProjectTotalsEqualTheMainWindowsSummary) {
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  std::vector<std::string> Totals;
  for (const TDrawCommand& C : R.Prepared().Pages[0].Commands)
    if (C.Band == TBandKind::GroupFooter && C.Text.startsWith('$'))
      Totals.push_back(C.Text.toStdString());
  // The totals come in the order of the groups, and the loop below takes the one for project N at
  // index N - 1. Without exactly two of them that index would be wrong.
  ASSERT_EQ(Totals.size(), 2u);
  for (int Project : {1, 2}) {
    // Fills the summary labels for this project; the amount label must be read after it, or it
    // would show the project before.
    Main().GetProjectSummary(std::to_string(Project));
    EXPECT_EQ(Main().AmountLabel(5)->text().toStdString(), Totals[Project - 1]) << Project;
  }
}

TEST_F(ReportLayoutTest, ClientDetailsAndBillingRatesPrintEveryRow) {
  {
    TReportComponent& R = Report("SELECT * FROM client ORDER BY clientname", "clientdetails.fr3");
    R.PrepareReport();
    EXPECT_TRUE(
        InOrder(TextsOf(R.Prepared()),
                {"Client Details", "Client", "Acme Gardens", "Ann Smith", "12 High Street\r\nLeeds",
                 "Pays on time", "Blue Water", "Bob Jones", "Page 1 of 1"}));
    // The address's line break prints as two lines.
    for (const TDrawCommand& C : R.Prepared().Pages[0].Commands) {
      // The check above has already found this text, so the loop cannot pass by matching nothing.
      // Text keeps the address as stored, while Lines holds what is drawn.
      if (C.Text.startsWith("12 High")) {
        EXPECT_EQ(C.Lines, QStringList({"12 High Street", "Leeds"}));
      }
    }
  }
  {
    // The rows follow the query's order, so RUSH comes before STD. The description with "&" and
    // "<late>" must print as it stands, not be read as markup.
    TReportComponent& R = Report("SELECT * FROM billing ORDER BY billingcode", "billingrate.fr3");
    R.PrepareReport();
    EXPECT_TRUE(InOrder(TextsOf(R.Prepared()),
                        {"Billing Rates", "Code", "Per hour", "RUSH", "Rush & <late> work",
                         "$80.50", "STD", "Standard", "$45.00", "Page 1 of 1"}));
  }
}

TEST_F(ReportLayoutTest, TheTimeSheetShowsTitleNumberOnlyWhenAskedAndItsTotal) {
  // Two projects are asked for, but the total equals Garden's alone, so project 3 adds nothing to
  // it.
  const std::string SQL =
      "SELECT activity.*, project.title, project.status, billing.perhour, client.clientname FROM "
      "activity LEFT JOIN project ON activity.projectID = project.projectID left join billing ON "
      "project.billingID = billing.billingID left join client ON project.clientID = "
      "client.clientID WHERE clientID = 1 AND (projectID = 1 OR projectID = 3) ORDER BY projectID, "
      "activefrom";
  ReportTitle = "Project Time Sheet";
  InvoiceNum = "17";
  ShowInvoiceNum = true;
  TReportComponent& R = Report(SQL, "invoice.fr3");
  R.PrepareReport();
  // InOrder compares whole texts, so "Total" is not met by "Project total", and $81.39 has to
  // appear twice: once for the project and once for the sheet.
  EXPECT_TRUE(InOrder(TextsOf(R.Prepared()),
                      {"Project Time Sheet", "Time Sheet No. 17", "Client: Acme Gardens", "Garden",
                       "$67.50", "$13.33", "$0.56", "Project total", "$81.39", "Total", "$81.39",
                       "Hours: 1.85", "Page 1 of 1"}));
  // Only the flag changes and the template is not loaded again, so PrepareReport must read the
  // flag anew on each run.
  ShowInvoiceNum = false;
  R.PrepareReport();
  for (const std::string& Text : TextsOf(R.Prepared()))
    EXPECT_EQ(Text.find("Time Sheet No."), std::string::npos);
  EXPECT_TRUE(InOrder(TextsOf(R.Prepared()), {"Project Time Sheet", "Client: Acme Gardens"}));
}

TEST_F(ReportLayoutTest, AReportThatCannotBeLaidOutRaises) {
  // Each case pairs a small template with a part of the message it must raise. The message names
  // the field or data set at fault, so that someone editing a template can find it.
  const struct {
    const char* Text;
    const char* Message;
  } Cases[] = {
      {"band masterdata height=5\n text x=0 y=0 w=9 h=5 \"[ReportData.nosuch]\"\nend\n",
       "unknown field 'ReportData.nosuch'"},
      {"band title height=5\n picture x=0 y=0 w=9 h=5 field=MasterData.nologo\nend\n",
       "unknown field 'MasterData.nologo'"},
      {"band title height=5\n text x=0 y=0 w=9 h=5 \"[Other.x]\"\nend\n",
       "data set 'Other' is not bound"},
      {"band summary height=5\n text x=0 y=0 w=9 h=5 \"[SUM(ReportData.title)]\"\nend\n"
       "band masterdata height=5\nend\n",
       "SUM(ReportData.title): ReportData.title is not a number"},
  };
  TReportComponent& R = Report(ByProjectSQL(1), "");
  for (const auto& Case : Cases) {
    // The same component takes the templates one after another, so a failed run must leave it fit
    // to load and prepare the next.
    R.LoadFromText(Case.Text, "t.fr3");
    try {
      R.PrepareReport();
      ADD_FAILURE() << Case.Text;
    } catch (const EReportError& Error) {
      EXPECT_NE(std::string(Error.what()).find(Case.Message), std::string::npos) << Error.what();
    }
  }
  // A data set that is not open.
  Program->DM().ReportQuery().Close();
  // This template lays out well over an open query, so the closed one is the only reason for the
  // error.
  R.LoadFromFile(Template("byproject.fr3"));
  EXPECT_THROW(R.PrepareReport(), EReportError);
  // The component never opens or closes a data set.
  EXPECT_FALSE(Program->DM().ReportQuery().Active());
  // The runs above failed halfway; the settings query must still be open after them.
  EXPECT_TRUE(Program->DM().SettingsQuery().Active());
}

TEST_F(ReportLayoutTest, LongNotesWrapInsideTheirBoxAndGoOnOverPages) {
  // Mixes words that can wrap at spaces with markup that must stay text; the 300 letters added at
  // the end have no space to break at and must be split inside the word.
  std::string Long;
  for (int I = 0; I < 40; ++I) Long += "Word" + std::to_string(I) + " <b>&amp; ";
  Long += std::string(300, 'x');  // one word wider than the box
  // Each of the 400 lines ends with a line break, including the last, so the note splits into 401
  // lines of which the last is empty.
  std::string Huge;
  for (int I = 0; I < 400; ++I) Huge += "line " + std::to_string(I) + "\r\n";
  AddActivity(2, "2026-12-11 14:00:00", "2026-12-11 15:00:00", Long, "80.5", 1);
  AddActivity(2, "2026-12-11 16:00:00", "2026-12-11 17:00:00", Huge, "80.5", 1);
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  const TPreparedReport& P = R.Prepared();
  ASSERT_GE(P.Pages.size(), 3u);
  QStringList HugeLines;
  bool SawLong = false;
  for (const TPreparedPage& Page : P.Pages) {
    for (const TDrawCommand& C : Page.Commands) {
      if (C.Kind != TDrawKind::Text) continue;
      // The width is taken as tenths of a point: divided by 10 it is in points, and by 72 / 25.4 =
      // 2.835 in millimetres, the unit of the box. An advance of 1417 is 141.7 points or 50 mm.
      // The 0.01 allows for floating-point error.
      const QFontMetricsF Metrics(ReportFont(C.Style));
      for (const QString& Line : C.Lines)
        EXPECT_LE(Metrics.horizontalAdvance(Line) / 10 / (72 / 25.4), C.Box.width() + 0.01)
            << Line.toStdString();
      // Nothing of the body runs into the page footer.
      if (C.Band == TBandKind::MasterData) {
        // The lowest 18 mm of the page are kept for the footer, so a row must end above them.
        EXPECT_LE(C.Box.bottom(), P.PageHeight - 18 + 0.01);
      }
      if (C.Text == QString::fromStdString(Long)) {
        SawLong = true;
        EXPECT_GT(C.Lines.size(), 5);
        // Wrapping may drop the space at a break, so both sides are compared without spaces. Every
        // other character must be there, once and in order.
        EXPECT_EQ(C.Lines.join("").remove(' '), QString::fromStdString(Long).remove(' '));
      }
      // Each piece of a note that is split over pages keeps the whole note in Text and only its
      // own lines in Lines. That is why all pieces are found by the note's beginning and their
      // lines can be joined.
      if (C.Text.startsWith("line 0")) HugeLines += C.Lines;
    }
  }
  // Without this the checks on the long note would pass unnoticed if it were not printed at all,
  // or not in one piece.
  EXPECT_TRUE(SawLong);
  // Every line of the huge note prints once, in order, over the pages.
  ASSERT_EQ(HugeLines.size(), 401);
  // Compares the 400 numbered lines by position, so a line lost or doubled at a page break shows
  // up at once; the empty last line is left out.
  for (int I = 0; I < 400; ++I) EXPECT_EQ(HugeLines[I], QStringLiteral("line %1").arg(I));
  // Page numbers count every page.
  EXPECT_TRUE(P.Texts().contains(QStringLiteral("Page %1 of %1").arg(P.Pages.size())));
}

TEST_F(ReportLayoutTest, TheLogoPrintsWhenItIsAnImageAndLeavesItsPlaceEmptyOtherwise) {
  QImage Logo(40, 20, QImage::Format_RGB32);
  Logo.fill(Qt::red);
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  Logo.save(&Buffer, "PNG");
  // Runs once with real PNG bytes and once with text that no image reader accepts. The conversion
  // to std::string goes by length, so the zero bytes inside a PNG survive.
  for (const auto& [Bytes, IsImage] :
       {std::pair{Png.toStdString(), true}, std::pair{std::string("not a picture <&>"), false}}) {
    auto Query = ShortQuery(true, {"SELECT * FROM settings"});
    Query->Open();
    Query->Edit();
    // The new logo is posted before the report is prepared, so the layout has to pick up the bytes
    // just stored.
    Query->FieldByName("logo")->SetAsString(Bytes);
    Query->Post();
    Query->Close();
    TReportComponent& R = Report("SELECT * FROM billing ORDER BY billingcode", "billingrate.fr3");
    R.PrepareReport();
    int Pictures = 0;
    for (const TDrawCommand& C : R.Prepared().Pages[0].Commands) {
      if (C.Kind != TDrawKind::Picture) continue;
      ++Pictures;
      // A logo that cannot be decoded still gives a picture item, with a null image in it, and
      // raises no error.
      EXPECT_EQ(!C.Picture.isNull(), IsImage);
      if (IsImage) {
        // PNG loses nothing, so the colour must be exactly red; the point (5, 5) lies well inside
        // the 40 by 20 image.
        EXPECT_EQ(C.Picture.pixelColor(5, 5), QColor(Qt::red));
      }
    }
    EXPECT_EQ(Pictures, 1);
    // The rows must print in both cases; a bad logo may not cost the user the report.
    EXPECT_TRUE(R.Prepared().Texts().contains("STD"));
  }
}

}  // namespace
}  // namespace vorlex::testing
