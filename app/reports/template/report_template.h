// A report template: the page, the bands and what each band prints, read
// from a declarative text (no scripts). One statement per line; "#" starts a
// comment line; values are words or double-quoted texts (\" and \\ inside);
// lengths are millimetres.
//
//   report "Client Details"                  the report's title
//   page width=210 height=297 margin=10      paper and its margins
//   variable ReportTitle                     a name answered by OnGetValue
//   money Amount hours=ReportData.totalhoursasdec rate=ReportData.perhour
//                                            an activity's amount: the hours
//                                            rounded to 1/10,000 times the
//                                            rate, in fixed point
//   band title|pageheader|groupheader|masterdata|groupfooter|summary|pagefooter
//        height=8 [field=ReportData.projectID] (group header: the group's key)
//        [dataset=ReportData] (master data) [stretch] (grows with wrapped text)
//     text x=0 y=0 w=60 h=5 [size=10] [bold] [italic] [align=left|center|right]
//          [if=ShowInvoiceNum] "Client: [ReportData.clientname]"
//     line x1=0 y1=5 x2=190 y2=5 [width=0.3]
//     box x=0 y=0 w=190 h=8 [width=0.3]
//     picture x=0 y=0 w=40 h=20 field=MasterData.logo
//   end
//
// A text prints its words and, in square brackets, values: a field
// "DataSet.field", a declared variable or money, "Page", "TotalPages",
// "Date", or "SUM(name)" (the group's sum in a group footer, the report's
// elsewhere; sums are kept in fixed point with four decimals), each with an
// optional format after "|" ("[Amount | $#,##0.00]", "[ReportData.activefrom
// | yyyy-mm-dd hh:nn]"). "[[" prints "[". Page headers and footers read no
// "ReportData" fields. A report has at most one group.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/reports/model/prepared_report.h"

namespace vorlex {

// One value in a text: a name, whether it is summed, and its format.
struct TTextValue {
  std::string Name;
  bool Sum = false;
  std::string Format;
};

// A text split into literal runs and values: Parts[i] is literal text when
// Values[i] is empty.
struct TTextPiece {
  std::string Literal;
  std::optional<TTextValue> Value;
};

enum class TObjectKind { Text, Line, Box, Picture };

struct TReportObject {
  TObjectKind Kind = TObjectKind::Text;
  // Text, Box and Picture: the box; Line: from (X, Y) to (X + W, Y + H).
  double X = 0, Y = 0, W = 0, H = 0;
  TTextStyle Style;
  std::vector<TTextPiece> Pieces;
  // Picture: the field that holds it.
  std::string Field;
  // Printed only when this variable or field is true (empty: always).
  std::string If;
  double LineWidth = 0.2;
  int Line = 0;  // of the template, for messages
};

struct TReportBand {
  TBandKind Kind = TBandKind::MasterData;
  double Height = 0;
  std::string GroupField;
  std::string DataSet = "ReportData";
  bool Stretch = false;
  std::vector<TReportObject> Objects;
};

// A money value: the rule of the activity's amount over two fields.
struct TMoneyDefinition {
  std::string Name;
  std::string Hours;
  std::string Rate;
};

struct TReportTemplate {
  std::string Title;
  double PageWidth = 210, PageHeight = 297;
  double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
  std::vector<std::string> Variables;
  std::vector<TMoneyDefinition> Money;
  std::vector<TReportBand> Bands;

  // The band of a kind, or null.
  const TReportBand* Band(TBandKind Kind) const;
};

// Parses a template's text (UTF-8). EReportError "<Name> line <n>: <what>"
// for anything malformed. Name only names the template in messages.
TReportTemplate ParseReportTemplate(const std::string& Text, const std::string& Name);

}  // namespace vorlex
