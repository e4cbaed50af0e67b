// A report template as a user edits it by hand: an input is the template's
// text. A template the reader refuses gives a report error; one it accepts
// must keep the promises the page layout relies on: finite sizes, room on
// the page for every band beside the page header and footer, at most one
// group with a masterdata band under it.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/reports/model/report_error.h"
#include "app/reports/template/report_template.h"
#include "fuzz/support/fuzz_harness.h"

namespace vorlex::fuzz {
namespace {

// The program's own templates, beside one that uses every statement.
const char* const ProgramTemplates[] = {"billingrate.fr3", "byproject.fr3", "clientdetails.fr3",
                                        "invoice.fr3"};

const char* const EveryStatement = R"(# every statement once
report "All \"kinds\" \\ here"
page width=148 height=210 margin=8
variable ShowNumber
money Amount hours=ReportData.hours rate=ReportData.rate
band title height=12
  text x=0 y=0 w=100 h=8 size=14 bold italic align=center if=ShowNumber "Title [[x] [Date | yyyy-mm-dd]"
end
band pageheader height=6
  box x=0 y=0 w=130 h=6 width=0.3
end
band groupheader height=7 field=ReportData.client
  text x=0 y=0 w=80 h=6 "[ReportData.client]"
end
band masterdata height=6 dataset=ReportData stretch
  text x=0 y=0 w=60 h=5 align=right "[Amount | $#,##0.00] [ReportData.hours|0.00]"
  picture x=70 y=0 w=20 h=5 field=ReportData.logo
end
band groupfooter height=6
  text x=0 y=0 w=60 h=5 "[SUM(Amount)]"
end
band summary height=6
  line x1=0 y1=1 x2=130 y2=1 width=0.5
end
band pagefooter height=6
  text x=0 y=0 w=60 h=5 "Page [Page] of [TotalPages]"
end
)";

bool Finite(double Value) {
  return std::isfinite(Value) && Value >= 0 && Value <= 10000;
}

void CheckAccepted(const TReportTemplate& Template) {
  for (double Value : {Template.PageWidth, Template.PageHeight, Template.MarginLeft,
                       Template.MarginTop, Template.MarginRight, Template.MarginBottom})
    if (!Finite(Value)) Fault("a page size out of range accepted");
  const double BodyHeight = Template.PageHeight - Template.MarginTop - Template.MarginBottom;
  if (Template.PageWidth - Template.MarginLeft - Template.MarginRight <= 0)
    Fault("a page without width accepted");
  double Fixed = 0;
  int Groups = 0;
  for (const TReportBand& Band : Template.Bands) {
    if (!Finite(Band.Height)) Fault("a band height out of range accepted");
    if (Band.Kind == TBandKind::PageHeader || Band.Kind == TBandKind::PageFooter)
      Fixed += Band.Height;
    if (Band.Kind == TBandKind::GroupHeader) ++Groups;
    for (const TReportObject& Object : Band.Objects)
      for (double Value : {Object.X, Object.Y, Object.W, Object.H, Object.LineWidth})
        if (!std::isfinite(Value)) Fault("an object size that is no number accepted");
  }
  if (BodyHeight - Fixed < 10) Fault("page headers and footers that fill the page accepted");
  for (const TReportBand& Band : Template.Bands)
    if (Band.Height + Fixed > BodyHeight) Fault("a band higher than the page accepted");
  if (Groups > 1) Fault("a second group accepted");
  if (Groups == 1 && Template.Band(TBandKind::MasterData) == nullptr)
    Fault("a group without masterdata accepted");
}

}  // namespace

std::vector<std::string> Seeds() {
  std::vector<std::string> Out{EveryStatement};
  for (const char* Name : ProgramTemplates) {
    std::ifstream In(std::string(VORLEX_REPORT_TEMPLATES) + "/" + Name, std::ios::binary);
    Out.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  try {
    CheckAccepted(ParseReportTemplate(fuzz::Text(Data, Size), "fuzz.fr3"));
  } catch (const EReportError&) {
  } catch (const std::exception& E) {
    Fault(E.what());
  }
  return 0;
}
