// TReportComponent: the application's report. It loads a template file,
// reads the data sets bound to it by name ("ReportData", "MasterData") and
// the variables the application answers through OnGetValue, lays the report
// out into pages of draw commands and shows them in a modal preview, from
// which the user prints, sets up the page, saves and loads prepared reports
// and exports them (PDF, text, HTML, CSV, XML, rich text, JPEG, spreadsheet,
// e-mail). The component never opens, closes or frees a data set.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/reports/export/report_export.h"
#include "app/reports/layout/report_layout.h"
#include "app/reports/model/prepared_report.h"
#include "app/reports/model/report_error.h"
#include "app/reports/preview/report_preview.h"
#include "app/reports/template/report_template.h"

class QPrinter;
class QWidget;

namespace vorlex {

class TDataSet;

class TReportComponent {
 public:
  // Parent: the window the preview and the dialogs belong to (may be null).
  explicit TReportComponent(QWidget* Parent = nullptr);
  ~TReportComponent();
  TReportComponent(const TReportComponent&) = delete;
  TReportComponent& operator=(const TReportComponent&) = delete;

  // Binds a data set to a name the template reads ("ReportData",
  // "MasterData"); null unbinds. Not owned; it must outlive the component's
  // use of it and be open when the report is prepared.
  void SetDataSet(const std::string& Name, TDataSet* DataSet);
  TDataSet* DataSet(const std::string& Name) const;

  void SetOnGetValue(TReportGetValueEvent Handler) { FOnGetValue = std::move(Handler); }

  // Reads and parses a template (UTF-8 text). EReportError for a file that
  // is missing or unreadable and for a malformed template; the template
  // loaded before stays loaded then.
  void LoadFromFile(const std::string& FileName);
  // Parses a template text; FileName only names it in messages.
  void LoadFromText(const std::string& Text, const std::string& FileName = {});
  bool Loaded() const { return FTemplate != nullptr; }
  // The file and the text of the template loaded last.
  const std::string& FileName() const { return FFileName; }
  const std::string& TemplateText() const { return FTemplateText; }

  // Lays the report out over the data sets from their first row to their
  // last (the data sets are left on their last row). EReportError for no
  // template, a data set that is not bound or not open, and a field the
  // data set lacks.
  void PrepareReport();
  const TPreparedReport& Prepared() const { return FPrepared; }
  // Takes a prepared report in place of the one laid out (the preview's
  // load button).
  void SetPrepared(TPreparedReport Report) { FPrepared = std::move(Report); }

  // Prepares the report and shows it in the modal preview. EReportError as
  // PrepareReport.
  void ShowReport();
  // The preview while ShowReport shows it; null otherwise.
  TReportPreview* Preview() const { return FPreview; }

  // What the preview asks the user (print dialog, file names, find text);
  // tests answer it.
  void SetPreviewDialogs(std::shared_ptr<TPreviewDialogs> Dialogs);
  TPreviewDialogs& PreviewDialogs() { return *FDialogs; }

  // Prints the prepared report on Printer, one page per sheet.
  void Print(QPrinter& Printer) const;
  // Writes the prepared report to a file; returns the files written.
  std::vector<std::string> Export(TExportFormat Format, const std::string& FileName) const;
  // Writes the prepared report as a PDF into the user's temporary folder and
  // hands it to the desktop's mail program (xdg-email) as an attachment.
  // Returns false when the mail program cannot be started.
  bool EmailReport() const;

  // Edits the text of the template loaded last in a plain dialog; on OK
  // the text is written back to its file and loaded. Returns whether it was
  // saved. EReportError when no template was loaded or the file cannot be
  // written; a malformed text is refused in the dialog.
  bool DesignReport();

 private:
  QWidget* FParent;
  std::map<std::string, TDataSet*> FDataSets;
  TReportGetValueEvent FOnGetValue;
  std::unique_ptr<TReportTemplate> FTemplate;
  std::string FFileName;
  std::string FTemplateText;
  TPreparedReport FPrepared;
  std::shared_ptr<TPreviewDialogs> FDialogs;
  TReportPreview* FPreview = nullptr;
};

}  // namespace vorlex
