// Every export of one report, read back by a standard reader: pdftotext,
// Python's csv, html.parser and xml.etree, openpyxl; the rich text and the
// plain text by their content; JPEG pages by their size. The first pages of
// the four reports are saved as PNG files beside the test program.

#include <QImageReader>

#include "app/reports/paint/report_painter.h"
#include "tests/app/reports/report_fixture.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

using ReportExportTest = ReportTest;

// A row matches only as a whole: the same number of cells, each equal byte for byte. An extra
// empty cell at its end is enough to make it differ.
bool HasRow(const std::vector<std::vector<std::string>>& Rows,
            const std::vector<std::string>& Wanted) {
  for (const auto& Row : Rows)
    if (Row == Wanted) return true;
  return false;
}

// Ends each cell with "|" and each row with a line break, so a failure message shows empty cells
// too: {"a", ""} becomes "a||".
std::string Joined(const std::vector<std::vector<std::string>>& Rows) {
  std::string All;
  for (const auto& Row : Rows) {
    for (const auto& Cell : Row) All += Cell + "|";
    All += "\n";
  }
  return All;
}

TEST_F(ReportExportTest, EveryExportReadsBackWithTheReportsRows) {
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  TempDir Folder;
  auto File = [&](const char* Name) { return Folder.Path() + "/" + Name; };

  // The rows the tabular forms carry: a data row and the grand total.
  const std::vector<std::string> Row = {
      "2026-12-11 08:00", "2026-12-11 08:20", "0.33",
      "$40.00",           "$13.33",           "Notes with < and & in them"};
  // The hours are summed before they are rounded for print: 1.85 for Garden and 2.0833 for Pond
  // make 3.9333, printed 3.93.
  const std::vector<std::string> Total = {"Grand total", "3.93", "$249.09"};

  for (const auto& [Format, Name, Kind] :
       {std::tuple{TExportFormat::Csv, "r.csv", "csv"},
        std::tuple{TExportFormat::Html, "r.html", "html"},
        std::tuple{TExportFormat::Xml, "r.xml", "xml"},
        std::tuple{TExportFormat::Spreadsheet, "r.xlsx", "xlsx"}}) {
    // Export returns the paths it wrote. These forms make one file under exactly the name asked
    // for, whatever the number of pages.
    EXPECT_EQ(R.Export(Format, File(Name)), std::vector<std::string>{File(Name)});
    const auto Rows = ReadBack(Kind, File(Name));
    EXPECT_TRUE(HasRow(Rows, Row)) << Kind << "\n" << Joined(Rows);
    EXPECT_TRUE(HasRow(Rows, Total)) << Kind << "\n" << Joined(Rows);
    // The group header's four texts must come back as four cells of one row, not as rows of their
    // own.
    EXPECT_TRUE(HasRow(
        Rows, {"Garden", "Client: Acme Gardens", "Created 2026-12-01", "Default rate $45.00"}))
        << Kind;
  }
  EXPECT_TRUE(HasRow(ReadBack("xml", File("r.xml")), {"Project Activity"}));

  // The PDF is searched for single texts, not rows, because pdftotext -layout separates columns
  // with a varying number of spaces.
  R.Export(TExportFormat::Pdf, File("r.pdf"));
  const std::string Pdf = CommandOutput("pdftotext -layout " + ShellQuoted(File("r.pdf")) + " -");
  for (const char* Text : {"Current Projects", "Garden", "Notes with < and & in them", "$67.50",
                           "$249.09", "Page 1 of 1"})
    EXPECT_NE(Pdf.find(Text), std::string::npos) << Text << "\n" << Pdf;

  R.Export(TExportFormat::Text, File("r.txt"));
  const std::string Text = ReadAll(File("r.txt"));
  // In plain text the cells of a row are parted by one tab and the row ends with a line feed, with
  // nothing after the last cell.
  EXPECT_NE(Text.find("Grand total\t3.93\t$249.09\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Notes with < and & in them"), std::string::npos);

  R.Export(TExportFormat::RichText, File("r.rtf"));
  const std::string Rtf = ReadAll(File("r.rtf"));
  // rfind with position 0 can match only at the very start, so this is a test for the prefix.
  EXPECT_EQ(Rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(Rtf.find("Grand total\\tab 3.93\\tab $249.09\\par"), std::string::npos) << Rtf;
  // Braces and backslashes stay balanced: the document closes once, at its end.
  int Depth = 0;
  for (std::size_t I = 0; I < Rtf.size(); ++I) {
    // A backslash and the character after it are passed over together, so an escaped brace does
    // not count and the second backslash of a pair cannot escape what follows. In a control word
    // such as \par this skips only the letter p, which changes no depth.
    if (Rtf[I] == '\\') {
      ++I;
      continue;
    }
    Depth += Rtf[I] == '{' ? 1 : Rtf[I] == '}' ? -1 : 0;
    // The depth may fall to zero only within the last two characters, which leaves room for one
    // line break after the closing brace. Anywhere earlier, zero would mean that the document
    // closed too soon.
    if (I + 2 < Rtf.size()) {
      ASSERT_GT(Depth, 0) << I;
    }
  }
  EXPECT_EQ(Depth, 0);

  const auto Jpegs = R.Export(TExportFormat::Jpeg, File("r.jpg"));
  // Stops the test here if the list is empty, since the first path is read next.
  ASSERT_EQ(Jpegs.size(), 1u);
  QImageReader Jpeg(QString::fromStdString(Jpegs[0]));
  EXPECT_EQ(Jpeg.format(), "jpeg");
  // 210 mm / 25.4 * 150 = 1240.2 and 297 mm / 25.4 * 150 = 1753.9, rounded to whole pixels.
  EXPECT_EQ(Jpeg.size(), QSize(1240, 1754));  // A4 at 150 dots per inch
}

TEST_F(ReportExportTest, MarkupAndSeparatorsInTheDataStayText) {
  // The note holds what is special to each form: comma and quotes for CSV, tags and an ampersand
  // for HTML and XML, backslashes and braces for RTF. Its two accented letters go in as the single
  // byte E9.
  AddActivity(2, "2026-12-11 14:00:00", "2026-12-11 15:00:00",
              "a, \"quoted\" </td></tr><script>x</script> & \\par {\\b} \xe9t\xe9", "80.5", 1);
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  TempDir Folder;
  // The same note as the readers return it: the byte E9 has become the UTF-8 pair C3 A9, the rest
  // is unchanged.
  const std::string Note =
      "a, \"quoted\" </td></tr><script>x</script> & \\par {\\b} \xc3\xa9t\xc3\xa9";
  for (const auto& [Format, Name, Kind] :
       {std::tuple{TExportFormat::Csv, "r.csv", "csv"},
        std::tuple{TExportFormat::Html, "r.html", "html"},
        std::tuple{TExportFormat::Xml, "r.xml", "xml"},
        std::tuple{TExportFormat::Spreadsheet, "r.xlsx", "xlsx"}}) {
    const std::string Path = Folder.Path() + "/" + Name;
    R.Export(Format, Path);
    const auto Rows = ReadBack(Kind, Path);
    bool Found = false;
    // The note is the last cell of its row, so only that cell is compared. The check for an empty
    // row must come first, as back() on an empty vector is undefined.
    for (const auto& Row : Rows) Found = Found || (!Row.empty() && Row.back() == Note);
    EXPECT_TRUE(Found) << Kind << "\n" << Joined(Rows);
  }
  const std::string Rtf = Folder.Path() + "/r.rtf";
  R.Export(TExportFormat::RichText, Rtf);
  // In the file each backslash of the note is doubled and each brace has a backslash before it.
  // The accented letter is written by its decimal code, E9 = 233, followed by "?" for readers
  // without Unicode.
  EXPECT_NE(ReadAll(Rtf).find("\\\\par \\{\\\\b\\} \\u233?t\\u233?"), std::string::npos);
}

// An export to a symbolic link writes the file it leads to (also one not
// there yet) and keeps the link, whichever form is written.
TEST_F(ReportExportTest, AnExportThroughALinkWritesItsTargetAndKeepsTheLink) {
  namespace fs = std::filesystem;
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  TempDir Folder;
  const std::string At = Folder.Path() + "/";
  fs::create_directory(At + "real");
  const std::vector<std::string> Total = {"Grand total", "3.93", "$249.09"};
  for (const auto& [Format, Name, Kind] :
       {std::tuple{TExportFormat::Csv, "r.csv", "csv"},
        std::tuple{TExportFormat::Spreadsheet, "r.xlsx", "xlsx"}}) {
    SCOPED_TRACE(Name);
    // The dangling case must come first: its export creates the target, which the second round
    // then overwrites.
    for (const bool Dangling : {true, false}) {
      const std::string Target = At + "real/" + Name;
      if (!Dangling) WriteText(Target, "an older export");
      // Removes the link of the round before, not the file it leads to; in the first round there
      // is nothing to remove and that is no error.
      fs::remove(At + Name);
      // The link's text is relative, so it is resolved from the folder the link lies in and not
      // from the working directory.
      fs::create_symlink("real/" + std::string(Name), At + Name);
      R.Export(Format, At + Name);
      EXPECT_TRUE(fs::is_symlink(At + Name));
      EXPECT_EQ(fs::read_symlink(At + Name), "real/" + std::string(Name));
      EXPECT_TRUE(HasRow(ReadBack(Kind, Target), Total)) << Joined(ReadBack(Kind, Target));
    }
  }
  // Only the two targets may be left in the folder, so a temporary file left behind by an export
  // would fail here. The names are sorted because a directory is listed in no fixed order.
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(At + "real"))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"r.csv", "r.xlsx"}));
}

// The folder is missing altogether, so the write fails even for a user whom permissions do not
// stop.
TEST_F(ReportExportTest, AnExportThatCannotBeWrittenRaises) {
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  for (TExportFormat Format :
       {TExportFormat::Pdf, TExportFormat::Csv, TExportFormat::Spreadsheet, TExportFormat::Jpeg})
    EXPECT_THROW(R.Export(Format, "/nonexistent-folder/r" + ExportExtension(Format)), EReportError);
}

TEST_F(ReportExportTest, FirstPagesOfTheFourReportsAreSavedAsPictures) {
  ReportTitle = "Current Projects";
  InvoiceNum = "17";
  ShowInvoiceNum = true;
  const std::pair<std::string, std::string> Reports[] = {
      {"SELECT * FROM client ORDER BY clientname", "clientdetails.fr3"},
      {ByProjectSQL(1), "byproject.fr3"},
      {"SELECT * FROM billing ORDER BY billingcode", "billingrate.fr3"},
      {"SELECT activity.*, project.title, project.status, billing.perhour, client.clientname FROM "
       "activity LEFT JOIN project ON activity.projectID = project.projectID left join billing ON "
       "project.billingID = billing.billingID left join client ON project.clientID = "
       "client.clientID WHERE clientID = 1 AND (projectID = 1) ORDER BY projectID, activefrom",
       "invoice.fr3"}};
  for (const auto& [SQL, Name] : Reports) {
    TReportComponent& R = Report(SQL, Name);
    R.PrepareReport();
    const QImage Page = PageImage(R.Prepared(), 0, 100);
    // The name up to its first dot is kept: "byproject.fr3" gives "report-byproject.png".
    const std::string Path = Artefact("report-" + Name.substr(0, Name.find('.')) + ".png");
    EXPECT_TRUE(Page.save(QString::fromStdString(Path), "PNG")) << Path;
    // Something is printed: not every pixel is white.
    bool Ink = false;
    // Looks at every third pixel of every third row, and both loops end at the first one that is
    // not white.
    for (int Y = 0; Y < Page.height() && !Ink; Y += 3)
      for (int X = 0; X < Page.width() && !Ink; X += 3)
        Ink = Page.pixel(X, Y) != qRgb(255, 255, 255);
    EXPECT_TRUE(Ink) << Name;
  }
}

}  // namespace
}  // namespace vorlex::testing

namespace vorlex::testing {
namespace {

TEST_F(ReportExportTest, APreparedReportFileReadsBackAndADamagedOneIsRefused) {
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.PrepareReport();
  TempDir Folder;
  const std::string Path = Folder.Path() + "/r.hrp";
  SavePreparedReport(R.Prepared(), Path);
  const TPreparedReport Back = LoadPreparedReport(Path);
  EXPECT_EQ(Back.Texts(), R.Prepared().Texts());
  EXPECT_EQ(Back.Title, "Project Activity");
  // Both projects must be there before the second entry is read by its index.
  ASSERT_EQ(Back.Outline.size(), 2u);
  EXPECT_EQ(Back.Outline[1].Title, "Pond");
  EXPECT_EQ(Back.Pages[0].Commands.size(), R.Prepared().Pages[0].Commands.size());
  EXPECT_EQ(Back.Pages[0].Commands[5].Box, R.Prepared().Pages[0].Commands[5].Box);

  const std::string Whole = ReadAll(Path);
  const std::string Damaged = Folder.Path() + "/damaged.hrp";
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // file is loaded again.
  auto Write = [&](const std::string& Bytes) {
    std::ofstream(Damaged, std::ios::binary | std::ios::trunc) << Bytes;
  };
  // Cut short anywhere, or with a count made huge: refused, never read on.
  for (std::size_t Cut :
       {std::size_t{0}, std::size_t{3}, std::size_t{8}, Whole.size() / 2, Whole.size() - 1}) {
    // The last cut lacks a single byte, so the loader must notice even that the final value is
    // incomplete.
    Write(Whole.substr(0, Cut));
    EXPECT_THROW(LoadPreparedReport(Damaged), EReportError) << Cut;
  }
  // Puts the largest signed 32-bit number, high byte first, at each fourth offset from 8 to 196;
  // the file keeps its length. Where the bytes are not a count the file may still load, so no
  // error is demanded. An exception of another type, or a crash, fails the test.
  for (std::size_t At = 8; At < 200; At += 4) {
    std::string Bytes = Whole;
    Bytes.replace(At, 4, "\x7f\xff\xff\xff");
    Write(Bytes);
    try {
      LoadPreparedReport(Damaged);
    } catch (const EReportError&) {
    }
  }
  EXPECT_THROW(LoadPreparedReport(Folder.Path() + "/missing.hrp"), EReportError);
}

}  // namespace
}  // namespace vorlex::testing
