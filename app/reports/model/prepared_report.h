// A report laid out: its pages, each a list of draw commands in millimetres
// from the page's top left corner, and the outline of groups and pages. The
// painter, the preview and every export read only this, so what is printed,
// shown and exported is one and the same layout. Texts are Unicode and
// already broken into the lines they print as.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace vorlex {

// The bands of a template; a draw command remembers the band it came from.
enum class TBandKind {
  Title,
  PageHeader,
  GroupHeader,
  MasterData,
  GroupFooter,
  Summary,
  PageFooter
};

enum class TTextAlign { Left, Center, Right };

// How a text object prints: the font's size in points, bold and italic, the
// horizontal alignment in its box.
struct TTextStyle {
  double Size = 10;
  bool Bold = false;
  bool Italic = false;
  TTextAlign Align = TTextAlign::Left;
};

enum class TDrawKind { Text, Line, Box, Picture };

// One thing to draw. Text: Lines inside Box (Text is the whole value, for
// find and the exports). Line: from Box's top left to its bottom right.
// Box: a frame round Box. Picture: Picture scaled into Box keeping its
// proportions; a null picture leaves the place empty.
struct TDrawCommand {
  TDrawKind Kind = TDrawKind::Text;
  QRectF Box;
  QString Text;
  QStringList Lines;
  TTextStyle Style;
  double LineWidth = 0.2;
  QImage Picture;
  TBandKind Band = TBandKind::MasterData;
  // The printed band the command belongs to, counted over the whole report
  // from 0: the rows of the tabular exports.
  int Row = 0;
};

struct TPreparedPage {
  std::vector<TDrawCommand> Commands;
};

// A group of the report: its header's text, and where it starts.
struct TOutlineEntry {
  QString Title;
  int Page = 0;  // from 0
  double Top = 0;
};

struct TPreparedReport {
  QString Title;
  double PageWidth = 210;
  double PageHeight = 297;
  std::vector<TPreparedPage> Pages;
  std::vector<TOutlineEntry> Outline;

  // Every text command, page by page, in drawing order: what a test or a
  // text search sees.
  QStringList Texts() const;
};

// Writes a prepared report to a file of its own form (the preview's save
// button), and reads one back. EReportError for a file that cannot be
// written or read, or that holds no prepared report.
void SavePreparedReport(const TPreparedReport& Report, const std::string& FileName);
TPreparedReport LoadPreparedReport(const std::string& FileName);

}  // namespace vorlex
