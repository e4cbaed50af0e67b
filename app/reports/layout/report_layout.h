// Lays a report template out over its data: the title on the first page,
// a page header and footer on every page, a group header whenever the
// group's field changes and a group footer when its group ends, one master
// data band per row of "ReportData", the summary after the last row; a band
// that no longer fits starts a new page. Texts are filled from the data
// sets' current rows, the variables and the sums, and broken into lines at
// their box's width; a stretching band grows with its tallest text.
#pragma once

#include <functional>
#include <string>

#include "app/reports/model/prepared_report.h"
#include "app/reports/template/report_template.h"
#include "platform/data/variant.h"

namespace vorlex {

class TDataSet;

// Asked for each variable the template declares, each time it prints: Name
// as the template writes it, Value unassigned on entry. A value left
// unassigned prints as empty text.
using TReportGetValueEvent = std::function<void(const std::string& Name, Variant& Value)>;

struct TReportSources {
  // The data set bound to a name, or null.
  std::function<TDataSet*(const std::string& Name)> DataSet;
  TReportGetValueEvent GetValue;
};

// EReportError for a data set the template reads that is not bound or not
// open, a field the data set lacks, and a SUM of a value that is no number.
// The master data set is read from its first row to its last.
TPreparedReport LayoutReport(const TReportTemplate& Template, const TReportSources& Sources);

}  // namespace vorlex
