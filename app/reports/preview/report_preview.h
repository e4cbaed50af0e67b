// The preview of a prepared report: a modal window showing the pages one
// under the other, at the page's width by default, with a tool bar of the
// preview's buttons: print, page set-up, open and save of a prepared
// report, export (PDF, text, HTML, CSV, XML, rich text, JPEG, spreadsheet,
// e-mail), zoom, find, outline (the groups of each page), the page
// navigator, the tools that show, hide, expand and collapse the outline,
// and edit, which stays disabled: a prepared report is not edited.
#pragma once

#include <QDialog>
#include <map>

#include "app/filefolders/path_kinds.h"
#include "app/reports/export/report_export.h"
#include "app/reports/model/prepared_report.h"
#include "app/reports/preview/preview_dialogs.h"

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QTreeWidget;
class QComboBox;

namespace vorlex {

class TPreviewPages;

enum class TPreviewButton {
  Print,
  PageSetup,
  Open,
  Save,
  ExportPdf,
  ExportText,
  ExportHtml,
  ExportCsv,
  ExportXml,
  ExportRichText,
  ExportJpeg,
  ExportSpreadsheet,
  Email,
  ZoomIn,
  ZoomOut,
  PageWidth,
  Find,
  FindNext,
  Outline,
  First,
  Prior,
  Next,
  Last,
  ShowOutline,
  HideOutline,
  ExpandOutline,
  CollapseOutline,
  Edit,
};

class TReportPreview : public QDialog {
 public:
  // Report is the preview's own copy; Open replaces it. Dialogs is not
  // owned and must outlive the preview.
  TReportPreview(TPreparedReport Report, TPreviewDialogs& Dialogs, QWidget* Parent = nullptr);
  ~TReportPreview() override;

  const TPreparedReport& Report() const { return FReport; }
  QAction* Button(TPreviewButton Which) const { return FButtons.at(Which); }
  QTreeWidget* OutlineTree() const { return FOutline; }

  // The page at the top of the view, from 0.
  int CurrentPage() const;
  void GoToPage(int Page);
  // Scale: 1 shows a millimetre as a millimetre of the screen. The zoom
  // buttons leave the page width, which the page-width button restores.
  double Zoom() const { return FZoom; }
  void SetZoom(double Zoom);
  // Zooms so that a page fills the view's width.
  void FitPageWidth();

  // Finds Text (without regard to case) after the last match, marks it and
  // shows its page; false when there is no further match.
  bool Find(const QString& Text);

  // The actions behind the buttons, for the buttons and for callers.
  void PrintReport();
  void PageSetup();
  void OpenReport();
  void SaveReport();
  void ExportTo(TExportFormat Format);
  void Email();

 protected:
  // Keeps the page at the view's width while the user has not zoomed.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void MakeButtons();
  void FillOutline();
  void UpdateNavigator();
  void ReportError(const std::exception& Error);
  // A chosen file that cannot serve Use is refused with a message (Head,
  // the file, why): true then.
  bool Refused(const std::string& FileName, TPathUse Use, const char* Head);

  TPreparedReport FReport;
  TPreviewDialogs& FDialogs;
  QPrinter* FPrinter = nullptr;
  std::map<TPreviewButton, QAction*> FButtons;
  QScrollArea* FScroll = nullptr;
  TPreviewPages* FPages = nullptr;
  QTreeWidget* FOutline = nullptr;
  QSpinBox* FPageBox = nullptr;
  QLabel* FPageCount = nullptr;
  double FZoom = 1;
  bool FFitWidth = true;
  QString FLastFind;
  // The last match: page and command index; -1 before the first.
  int FFoundPage = 0;
  int FFoundCommand = -1;
};

}  // namespace vorlex
