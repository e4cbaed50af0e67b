// Writes a prepared report to a file: PDF, plain text, HTML, CSV, XML, rich
// text, JPEG pages or a spreadsheet. The tabular forms (CSV, XML, HTML,
// spreadsheet, text, rich text) write one row per printed band with one cell
// per text, left to right; PDF and JPEG write the pages as painted. Raises
// EReportError when the file cannot be written.
#pragma once

#include <string>
#include <vector>

#include "app/reports/model/prepared_report.h"

namespace vorlex {

enum class TExportFormat { Pdf, Text, Html, Csv, Xml, RichText, Jpeg, Spreadsheet };

// The file name filter of a save dialog for the format ("PDF file (*.pdf)").
std::string ExportFilter(TExportFormat Format);
// The usual extension, with its dot.
std::string ExportExtension(TExportFormat Format);

// Writes Report to FileName. JPEG writes one file per page: FileName for a
// one-page report, else FileName's base with "_1", "_2", ... before the
// extension. Returns the files written.
std::vector<std::string> ExportReport(const TPreparedReport& Report, TExportFormat Format,
                                      const std::string& FileName);

// Writes Report as a PDF named after its title into a new folder of the
// user's temporary folder that only the user can read, for the mail
// program; returns the file. The folder is left for the mail program.
std::string WriteMailAttachment(const TPreparedReport& Report);

}  // namespace vorlex
