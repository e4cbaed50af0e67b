/*
 * Shows a prepared report in a modal window with its outline, and prints, mails, saves, exports
 * and searches it. The dialog owns the report; the page widget reads report and zoom back from it
 * through a reference, so a change to either must be followed by Relayout. The scroll bar's
 * position is the one record of the current page: navigation moves the bar, and the page box and
 * buttons are then set from it. User questions go through the dialogs object, and report errors
 * end as messages there.
 */
#include "app/reports/preview/report_preview.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/reports/model/report_error.h"
#include "app/reports/paint/report_painter.h"

namespace vorlex {

namespace {

// Millimetres of gap round and between the pages.
constexpr double Gap = 6;

}  // namespace

// The pages one under the other at the preview's zoom.
class TPreviewPages : public QWidget {
 public:
  // The dialog passes itself while still under construction, so this only stores the reference.
  // Opaque painting means Qt clears nothing beforehand; paintEvent has to cover the whole exposed
  // area, which its grey fill does.
  explicit TPreviewPages(const TReportPreview& Preview) : FPreview(Preview) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // Screen pixels per millimetre at the zoom.
  double PixelsPerMm() const { return FPreview.Zoom() * logicalDpiX() / 25.4; }
  // In pixels from the widget's top. With 297 mm pages, page 0 starts at 6 mm and page 1 at 6 +
  // 303 = 309 mm, before the scale is applied.
  double PageTop(int Page) const {
    const auto& Report = FPreview.Report();
    return (Gap + Page * (Report.PageHeight + Gap)) * PixelsPerMm();
  }
  // Three pages of 210 by 297 mm take 222 by 915 mm with their gaps, rounded up to whole pixels.
  // The explicit update repaints even when the new size equals the old one, as after opening a
  // report of the same shape.
  void Relayout() {
    const auto& Report = FPreview.Report();
    const double Scale = PixelsPerMm();
    const int Count = static_cast<int>(Report.Pages.size());
    resize(static_cast<int>(std::ceil((Report.PageWidth + 2 * Gap) * Scale)),
           static_cast<int>(std::ceil((Gap + Count * (Report.PageHeight + Gap)) * Scale)));
    update();
  }
  // Command is borrowed from the report's own command list and dangles once that report is
  // replaced, so the mark must be cleared before the next paint. Page -1 with null removes it.
  void SetHighlight(int Page, const TDrawCommand* Command) {
    FHighlightPage = Page;
    FHighlight = Command;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter Painter(this);
    Painter.fillRect(Event->rect(), QColor(128, 128, 128));
    const auto& Report = FPreview.Report();
    const double Scale = PixelsPerMm();
    for (int Page = 0; Page < static_cast<int>(Report.Pages.size()); ++Page) {
      const QRectF Target(Gap * Scale, PageTop(Page), Report.PageWidth * Scale,
                          Report.PageHeight * Scale);
      // Leaves out pages outside the exposed area, so scrolling a long report does not paint all
      // of it.
      if (!Target.intersects(Event->rect())) continue;
      Painter.fillRect(Target, Qt::white);
      PaintPage(Painter, Report, Page, Target, Page == FHighlightPage ? FHighlight : nullptr);
    }
  }

 private:
  const TReportPreview& FPreview;
  int FHighlightPage = -1;
  const TDrawCommand* FHighlight = nullptr;
};

TReportPreview::TReportPreview(TPreparedReport Report, TPreviewDialogs& Dialogs, QWidget* Parent)
    : QDialog(Parent), FReport(std::move(Report)), FDialogs(Dialogs) {
  setWindowTitle(FReport.Title.isEmpty() ? QStringLiteral("Preview") : FReport.Title);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setModal(true);
  resize(1100, 760);
  // QPrinter is no QObject and has no parent to delete it; the destructor does. The one printer
  // lives as long as the dialog, so page set-up choices still hold when printing.
  FPrinter = new QPrinter(QPrinter::HighResolution);
  FPrinter->setPageSize(
      QPageSize(QSizeF(FReport.PageWidth, FReport.PageHeight), QPageSize::Millimeter));
  FPrinter->setDocName(FReport.Title);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Bar = new QToolBar(this);
  Layout->addWidget(Bar);
  auto* Split = new QSplitter(this);
  Layout->addWidget(Split, 1);
  FOutline = new QTreeWidget(Split);
  FOutline->setHeaderHidden(true);
  FOutline->setColumnCount(1);
  FScroll = new QScrollArea(Split);
  FScroll->setAlignment(Qt::AlignHCenter);
  // The scroll bar always takes its room, so that fitting the page's width
  // never makes it appear and narrow the view again.
  FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Lets eventFilter see the viewport's resizes, which is what keeps a fitted width fitted.
  FScroll->viewport()->installEventFilter(this);
  FPages = new TPreviewPages(*this);
  FScroll->setWidget(FPages);
  Split->addWidget(FOutline);
  Split->addWidget(FScroll);
  // Extra room goes to the pages when the window grows; the outline keeps its width.
  Split->setStretchFactor(1, 1);
  Split->setSizes({180, 720});

  FPageBox = new QSpinBox(this);
  FPageCount = new QLabel(this);
  // Has to come before the toolbar and menus are filled, since they look their actions up by
  // button.
  MakeButtons();
  auto Add = [&](std::initializer_list<TPreviewButton> Which) {
    for (TPreviewButton Item : Which) Bar->addAction(Button(Item));
    Bar->addSeparator();
  };
  Add({TPreviewButton::Print, TPreviewButton::PageSetup, TPreviewButton::Open,
       TPreviewButton::Save});
  auto* ExportMenu = new QMenu(this);
  for (TPreviewButton Item :
       {TPreviewButton::ExportPdf, TPreviewButton::ExportText, TPreviewButton::ExportHtml,
        TPreviewButton::ExportCsv, TPreviewButton::ExportXml, TPreviewButton::ExportRichText,
        TPreviewButton::ExportJpeg, TPreviewButton::ExportSpreadsheet, TPreviewButton::Email})
    ExportMenu->addAction(Button(Item));
  auto* ExportButton = new QToolButton(this);
  ExportButton->setText(QStringLiteral("Export"));
  ExportButton->setMenu(ExportMenu);
  ExportButton->setPopupMode(QToolButton::InstantPopup);
  Bar->addWidget(ExportButton);
  Bar->addSeparator();
  Add({TPreviewButton::ZoomIn, TPreviewButton::ZoomOut, TPreviewButton::PageWidth,
       TPreviewButton::Find, TPreviewButton::FindNext, TPreviewButton::Outline});
  Bar->addAction(Button(TPreviewButton::First));
  Bar->addAction(Button(TPreviewButton::Prior));
  Bar->addWidget(FPageBox);
  Bar->addWidget(FPageCount);
  Bar->addAction(Button(TPreviewButton::Next));
  Bar->addAction(Button(TPreviewButton::Last));
  Bar->addSeparator();
  auto* ToolsMenu = new QMenu(this);
  for (TPreviewButton Item : {TPreviewButton::ShowOutline, TPreviewButton::HideOutline,
                              TPreviewButton::ExpandOutline, TPreviewButton::CollapseOutline})
    ToolsMenu->addAction(Button(Item));
  auto* ToolsButton = new QToolButton(this);
  ToolsButton->setText(QStringLiteral("Tools"));
  ToolsButton->setMenu(ToolsMenu);
  ToolsButton->setPopupMode(QToolButton::InstantPopup);
  Bar->addWidget(ToolsButton);
  Bar->addAction(Button(TPreviewButton::Edit));

  // The page box counts from 1, pages from 0. The comparison avoids scrolling to the top of a page
  // the view is already on.
  connect(FPageBox, &QSpinBox::valueChanged, this, [this](int Value) {
    if (Value - 1 != CurrentPage()) GoToPage(Value - 1);
  });
  connect(FScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { UpdateNavigator(); });
  // Each item carries its page and its top in millimetres, set by FillOutline. PageTop is in
  // pixels already, so just Top is converted.
  connect(FOutline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
    const int Page = Item->data(0, Qt::UserRole).toInt();
    const double Top = Item->data(0, Qt::UserRole + 1).toDouble();
    FScroll->verticalScrollBar()->setValue(
        static_cast<int>(FPages->PageTop(Page) + Top * FPages->PixelsPerMm()));
  });
  FillOutline();
  FPages->Relayout();
  UpdateNavigator();
}

TReportPreview::~TReportPreview() {
  delete FPrinter;
}

// Creates one action per button, owned by the dialog and filed in FButtons under its button.
// Toolbar, menus and UpdateNavigator share these actions, so enabling or checking one shows
// everywhere. Make returns the action so that a shortcut or a checkable state can be added.
void TReportPreview::MakeButtons() {
  auto Make = [this](TPreviewButton Which, const QString& Text, auto Handler) {
    auto* Action = new QAction(Text, this);
    connect(Action, &QAction::triggered, this, Handler);
    FButtons[Which] = Action;
    return Action;
  };
  Make(TPreviewButton::Print, QStringLiteral("Print"), [this] {
    PrintReport();
  })->setShortcut(QKeySequence::Print);
  Make(TPreviewButton::PageSetup, QStringLiteral("Page Setup"), [this] { PageSetup(); });
  Make(TPreviewButton::Open, QStringLiteral("Open"), [this] { OpenReport(); });
  Make(TPreviewButton::Save, QStringLiteral("Save"), [this] { SaveReport(); });
  const std::pair<TPreviewButton, TExportFormat> Exports[] = {
      {TPreviewButton::ExportPdf, TExportFormat::Pdf},
      {TPreviewButton::ExportText, TExportFormat::Text},
      {TPreviewButton::ExportHtml, TExportFormat::Html},
      {TPreviewButton::ExportCsv, TExportFormat::Csv},
      {TPreviewButton::ExportXml, TExportFormat::Xml},
      {TPreviewButton::ExportRichText, TExportFormat::RichText},
      {TPreviewButton::ExportJpeg, TExportFormat::Jpeg},
      {TPreviewButton::ExportSpreadsheet, TExportFormat::Spreadsheet}};
  // Parallel to Exports by index: a format added there needs its name at the same place here.
  const char* const Names[] = {"PDF file", "Text file",      "HTML file",  "CSV file",
                               "XML file", "Rich text file", "JPEG image", "Excel workbook"};
  for (std::size_t I = 0; I < std::size(Exports); ++I) {
    // Copied into the handler by value, as Exports is gone when the user clicks.
    const TExportFormat Format = Exports[I].second;
    Make(Exports[I].first, QString::fromLatin1(Names[I]), [this, Format] { ExportTo(Format); });
  }
  Make(TPreviewButton::Email, QStringLiteral("E-mail"), [this] { Email(); });
  Make(TPreviewButton::ZoomIn, QStringLiteral("Zoom In"), [this] {
    // Zooming by hand ends the fitted width; otherwise the next resize of the view would undo the
    // user's zoom.
    FFitWidth = false;
    SetZoom(FZoom * 1.25);
  });
  Make(TPreviewButton::ZoomOut, QStringLiteral("Zoom Out"), [this] {
    FFitWidth = false;
    SetZoom(FZoom / 1.25);
  });
  Make(TPreviewButton::PageWidth, QStringLiteral("Page Width"), [this] { FitPageWidth(); });
  Make(TPreviewButton::Find, QStringLiteral("Find"), [this] {
    const QString Text = FDialogs.FindText(this, FLastFind);
    if (Text.isEmpty()) return;
    // A new search starts at the first command of the page in view: Find begins one after
    // FFoundCommand, and -1 + 1 is 0.
    FFoundPage = CurrentPage();
    FFoundCommand = -1;
    Find(Text);
  })->setShortcut(QKeySequence::Find);
  Make(TPreviewButton::FindNext, QStringLiteral("Find Next"), [this] {
    // Goes on from the last match, or from the report's start after a search that found nothing.
    if (!FLastFind.isEmpty()) Find(FLastFind);
  })->setShortcut(QKeySequence::FindNext);
  Make(TPreviewButton::Outline, QStringLiteral("Outline"), [this](bool Checked) {
    FOutline->setVisible(Checked);
  })->setCheckable(true);
  Make(TPreviewButton::First, QStringLiteral("First"), [this] { GoToPage(0); });
  // On the first page this asks for -1, which GoToPage brings back to 0.
  Make(TPreviewButton::Prior, QStringLiteral("Prior"), [this] { GoToPage(CurrentPage() - 1); });
  Make(TPreviewButton::Next, QStringLiteral("Next"), [this] { GoToPage(CurrentPage() + 1); });
  Make(TPreviewButton::Last, QStringLiteral("Last"),
       [this] { GoToPage(static_cast<int>(FReport.Pages.size()) - 1); });
  Make(TPreviewButton::ShowOutline, QStringLiteral("Show Outline"), [this] {
    FOutline->show();
    // setChecked does not emit triggered, so the Outline button's own handler does not run; the
    // tree has to be shown separately.
    Button(TPreviewButton::Outline)->setChecked(true);
  });
  Make(TPreviewButton::HideOutline, QStringLiteral("Hide Outline"), [this] {
    FOutline->hide();
    Button(TPreviewButton::Outline)->setChecked(false);
  });
  Make(TPreviewButton::ExpandOutline, QStringLiteral("Expand Outline"),
       [this] { FOutline->expandAll(); });
  Make(TPreviewButton::CollapseOutline, QStringLiteral("Collapse Outline"),
       [this] { FOutline->collapseAll(); });
  Make(TPreviewButton::Edit, QStringLiteral("Edit"), [] {})->setEnabled(false);
  Button(TPreviewButton::Outline)->setChecked(true);
}

// Builds one top item per page and hangs the groups below the page they start on. Pages is filled
// in page order, so an entry's page number is its index there.
void TReportPreview::FillOutline() {
  FOutline->clear();
  std::vector<QTreeWidgetItem*> Pages;
  for (int Page = 0; Page < static_cast<int>(FReport.Pages.size()); ++Page) {
    auto* Item = new QTreeWidgetItem(FOutline, {QStringLiteral("Page %1").arg(Page + 1)});
    Item->setData(0, Qt::UserRole, Page);
    Item->setData(0, Qt::UserRole + 1, 0.0);
    Pages.push_back(Item);
  }
  for (const TOutlineEntry& Entry : FReport.Outline) {
    // Drops an entry whose page the report does not have, before it is used as an index.
    if (Entry.Page < 0 || Entry.Page >= static_cast<int>(Pages.size())) continue;
    // Line breaks and runs of spaces in a group header become single spaces, so the title fits one
    // row.
    auto* Item = new QTreeWidgetItem(Pages[Entry.Page], {Entry.Title.simplified()});
    Item->setData(0, Qt::UserRole, Entry.Page);
    Item->setData(0, Qt::UserRole + 1, Entry.Top);
  }
  FOutline->expandAll();
}

// Divides the scroll position by the height of a page and its gap. At one pixel per millimetre and
// 297 mm pages the step is 303: a bar at 306 gives 307 / 303, page 1. A report without pages gives
// 0, so callers that index pages must check the count themselves.
int TReportPreview::CurrentPage() const {
  const int Count = static_cast<int>(FReport.Pages.size());
  if (Count == 0) return 0;
  const double Y = FScroll->verticalScrollBar()->value() + 1;
  const double Step = (FReport.PageHeight + Gap) * FPages->PixelsPerMm();
  return std::clamp(static_cast<int>(Y / Step), 0, Count - 1);
}

// Takes page numbers out of range and clamps them. The view stops half a gap above the page, which
// for page 1 in the example of CurrentPage is 309 - 3 = 306, still within that page's step.
void TReportPreview::GoToPage(int Page) {
  const int Count = static_cast<int>(FReport.Pages.size());
  if (Count == 0) return;
  Page = std::clamp(Page, 0, Count - 1);
  FScroll->verticalScrollBar()->setValue(
      static_cast<int>(FPages->PageTop(Page) - Gap * FPages->PixelsPerMm() / 2));
  // The scroll bar signals nothing when its value does not change, so the page box and buttons are
  // refreshed here as well. A page typed into the box that the bar cannot reach is put right this
  // way.
  UpdateNavigator();
}

void TReportPreview::SetZoom(double Zoom) {
  // Read before FZoom changes: CurrentPage divides the bar's position by the scale, and the
  // position still belongs to the old zoom.
  const int Page = CurrentPage();
  FZoom = std::clamp(Zoom, 0.1, 8.0);
  FPages->Relayout();
  GoToPage(Page);
}

// Finds the zoom at which page and side gaps fill the viewport. For a 210 mm page at 96 dots per
// inch, 222 mm are about 839 pixels at zoom 1, so a viewport of 1680 gives (1680 - 2) / 839, about
// 2. The two pixels leave room for Relayout's rounding up.
void TReportPreview::FitPageWidth() {
  const double Width = FScroll->viewport()->width() - 2;
  const double PixelsPerMmAt1 = FPages->logicalDpiX() / 25.4;
  SetZoom(Width / ((FReport.PageWidth + 2 * Gap) * PixelsPerMmAt1));
  // From here on eventFilter fits the page again at each resize of the viewport, until the user
  // zooms by hand.
  FFitWidth = true;
}

bool TReportPreview::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FScroll->viewport() && Event->type() == QEvent::Resize && FFitWidth)
    FitPageWidth();
  // The resize is passed on rather than swallowed, so the scroll area still handles it.
  return QDialog::eventFilter(Watched, Event);
}

// Searches from just after the last match to the report's end, ignoring case. It looks at a
// command's whole Text and not its Lines, so a phrase broken over two printed lines is found. The
// position stays in FFoundPage and FFoundCommand for the next call.
bool TReportPreview::Find(const QString& Text) {
  FLastFind = Text;
  const int Count = static_cast<int>(FReport.Pages.size());
  // The inner max keeps the upper bound at 0 for an empty report, since clamp needs its bounds in
  // order; the loop then does not run.
  int Page = std::clamp(FFoundPage, 0, std::max(0, Count - 1));
  int From = FFoundCommand + 1;
  // From applies to the first page searched. After a match at command 5 of page 2 the search
  // resumes at command 6 there, and page 3 starts at 0 again.
  for (; Page < Count; ++Page, From = 0) {
    const auto& Commands = FReport.Pages[Page].Commands;
    for (int I = From; I < static_cast<int>(Commands.size()); ++I) {
      if (Commands[I].Kind != TDrawKind::Text ||
          !Commands[I].Text.contains(Text, Qt::CaseInsensitive))
        continue;
      FFoundPage = Page;
      FFoundCommand = I;
      FPages->SetHighlight(Page, &Commands[I]);
      // The match near the top of the view, so that its page is the current one.
      const double Scale = FPages->PixelsPerMm();
      FScroll->verticalScrollBar()->setValue(
          static_cast<int>(FPages->PageTop(Page) + (Commands[I].Box.top() - 10) * Scale));
      // Mainly for the horizontal direction: at a zoom wider than the view the text's left edge is
      // scrolled in with 10 pixels to spare.
      FScroll->ensureVisible(
          static_cast<int>((Gap + Commands[I].Box.left()) * Scale),
          static_cast<int>(FPages->PageTop(Page) + Commands[I].Box.top() * Scale), 10, 0);
      UpdateNavigator();
      return true;
    }
  }
  // Nothing found: the mark goes and the position returns to the report's start, so the next Find
  // Next searches from the top.
  FFoundPage = 0;
  FFoundCommand = -1;
  FPages->SetHighlight(-1, nullptr);
  return false;
}

void TReportPreview::UpdateNavigator() {
  const int Count = static_cast<int>(FReport.Pages.size());
  const int Page = CurrentPage();
  // Setting range and value would otherwise signal a page change and scroll. With the box at 9 and
  // a report of three pages just opened, the new range alone would force it to 3 and send the view
  // there.
  FPageBox->blockSignals(true);
  FPageBox->setRange(Count == 0 ? 0 : 1, std::max(1, Count));
  FPageBox->setValue(Page + 1);
  FPageBox->blockSignals(false);
  FPageCount->setText(QStringLiteral(" of %1 ").arg(Count));
  Button(TPreviewButton::First)->setEnabled(Page > 0);
  Button(TPreviewButton::Prior)->setEnabled(Page > 0);
  Button(TPreviewButton::Next)->setEnabled(Page + 1 < Count);
  Button(TPreviewButton::Last)->setEnabled(Page + 1 < Count);
}

void TReportPreview::ReportError(const std::exception& Error) {
  FDialogs.Error(this, Error.what());
}

// True means the path cannot be used and the user has already been told why, so the caller just
// returns. An empty reason stands for a usable path.
bool TReportPreview::Refused(const std::string& FileName, TPathUse Use, const char* Head) {
  const std::string Reason = PathUnusableReason(FileName, Use);
  if (Reason.empty()) return false;
  FDialogs.Error(this, PathRefusedText(Head, FileName, Reason));
  return true;
}

void TReportPreview::PrintReport() {
  // A cancelled dialog ends here without a message; the error below is for a print job that
  // failed.
  if (!FDialogs.Print(this, *FPrinter)) return;
  if (!PaintReport(*FPrinter, FReport))
    FDialogs.Error(this,
                   "The report cannot be printed on " + FPrinter->printerName().toStdString());
}

void TReportPreview::PageSetup() {
  FDialogs.PageSetup(this, *FPrinter);
}

void TReportPreview::OpenReport() {
  const std::string FileName = FDialogs.OpenFileName(this, "Prepared report (*.hrp)");
  if (FileName.empty() ||
      Refused(FileName, TPathUse::puReadFile, "The report cannot be opened from"))
    return;
  try {
    // The load either returns a whole report or throws before the assignment, so after a failure
    // the report on view stays as it was.
    FReport = LoadPreparedReport(FileName);
  } catch (const EReportError& Error) {
    ReportError(Error);
    return;
  }
  // The highlight points into the commands of the report just replaced. It is cleared before
  // control returns to the event loop, where a paint would follow it; the search position belongs
  // to the old report too.
  FPages->SetHighlight(-1, nullptr);
  FFoundPage = 0;
  FFoundCommand = -1;
  setWindowTitle(FReport.Title);
  FillOutline();
  FPages->Relayout();
  GoToPage(0);
}

void TReportPreview::SaveReport() {
  const std::string FileName = FDialogs.SaveFileName(this, "Prepared report (*.hrp)");
  // The empty name is tested first, so cancelling the dialog does not bring up a message about the
  // path.
  if (FileName.empty() || Refused(FileName, TPathUse::puWriteFile, "The report cannot be saved to"))
    return;
  try {
    SavePreparedReport(FReport, FileName);
  } catch (const EReportError& Error) {
    ReportError(Error);
  }
}

void TReportPreview::ExportTo(TExportFormat Format) {
  // The filter also selects the remembered folder in the default dialogs, so each format returns
  // to its own.
  const std::string FileName = FDialogs.SaveFileName(this, ExportFilter(Format));
  if (FileName.empty() ||
      Refused(FileName, TPathUse::puWriteFile, "The report cannot be exported to"))
    return;
  try {
    ExportReport(FReport, Format, FileName);
  } catch (const EReportError& Error) {
    ReportError(Error);
  }
}

void TReportPreview::Email() {
  try {
    const std::string FileName = WriteMailAttachment(FReport);
    // False means the mail program could not be started. A failure after the start is reported by
    // MailTo itself, so it brings no second message here.
    if (!FDialogs.MailTo(this, FileName, FReport.Title))
      FDialogs.Error(this, "There is no mail program (xdg-email) to hand the report to");
  } catch (const EReportError& Error) {
    ReportError(Error);
  }
}

}  // namespace vorlex
