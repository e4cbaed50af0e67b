/*
 * Keeps a report template with its text and file name, and the report laid out from it.
 * LoadFromFile and DesignReport both end in LoadFromText; PrepareReport then lays out the template
 * with the registered datasets into FPrepared, which preview, printing, export and mail read.
 * ShowReport prepares afresh, but Print, Export and EmailReport use the last layout, so
 * PrepareReport has to run after a template or its data changes.
 */
#include "app/reports/component/report_component.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QSaveFile>

#include "app/filefolders/path_kinds.h"
#include "app/reports/paint/report_painter.h"
#include "app/reports/preview/template_editor.h"

namespace vorlex {

TReportComponent::TReportComponent(QWidget* Parent)
    : FParent(Parent), FDialogs(std::make_shared<TPreviewDialogs>()) {}

TReportComponent::~TReportComponent() = default;

// A null DataSet removes the name. The map holds plain pointers, so a dataset must stay alive
// while it is registered.
void TReportComponent::SetDataSet(const std::string& Name, TDataSet* DataSet) {
  if (DataSet == nullptr)
    FDataSets.erase(Name);
  else
    FDataSets[Name] = DataSet;
}

TDataSet* TReportComponent::DataSet(const std::string& Name) const {
  const auto Found = FDataSets.find(Name);
  return Found == FDataSets.end() ? nullptr : Found->second;
}

void TReportComponent::LoadFromFile(const std::string& FileName) {
  QFile File(QString::fromStdString(FileName));
  if (const std::string Reason = PathUnusableReason(FileName, TPathUse::puReadFile);
      !Reason.empty())
    throw EReportError(
        PathRefusedText("The report template cannot be read from", FileName, Reason));
  if (!File.open(QIODevice::ReadOnly))
    throw EReportError("The report template " + FileName + " cannot be read");
  // Templates are small; a file far beyond any template is not one.
  if (File.size() > 4 * 1024 * 1024)
    throw EReportError("The report template " + FileName + " is too large");
  const QByteArray Bytes = File.readAll();
  // readAll gives no error of its own and may return only part of the file, so the error state is
  // checked before the bytes are parsed.
  if (File.error() != QFileDevice::NoError)
    throw EReportError("The report template " + FileName + " cannot be read");
  LoadFromText(Bytes.toStdString(), FileName);
}

void TReportComponent::LoadFromText(const std::string& Text, const std::string& FileName) {
  // Parsing comes first: if it throws, the previous template, name and text all stay in place and
  // still match.
  auto Template = std::make_unique<TReportTemplate>(ParseReportTemplate(Text, FileName));
  FTemplate = std::move(Template);
  FFileName = FileName;
  FTemplateText = Text;
}

void TReportComponent::PrepareReport() {
  if (!FTemplate) throw EReportError("No report template is loaded");
  TReportSources Sources;
  Sources.DataSet = [this](const std::string& Name) { return DataSet(Name); };
  Sources.GetValue = FOnGetValue;
  // Assigned only once the layout succeeds; an exception leaves the earlier report in FPrepared.
  FPrepared = LayoutReport(*FTemplate, Sources);
}

void TReportComponent::ShowReport() {
  PrepareReport();
  TReportPreview Preview(FPrepared, *FDialogs, FParent);
  FPreview = &Preview;
  // FPreview points at a local window. Clear is declared after Preview and so destroyed before it,
  // which resets the pointer while the window still exists, even when exec throws.
  struct TClear {
    TReportPreview*& Slot;
    ~TClear() { Slot = nullptr; }
  } Clear{FPreview};
  Preview.exec();
}

void TReportComponent::SetPreviewDialogs(std::shared_ptr<TPreviewDialogs> Dialogs) {
  // Null brings back the default dialogs, so ShowReport and EmailReport can use FDialogs without a
  // check.
  FDialogs = Dialogs ? std::move(Dialogs) : std::make_shared<TPreviewDialogs>();
}

void TReportComponent::Print(QPrinter& Printer) const {
  if (!PaintReport(Printer, FPrepared))
    throw EReportError("The report cannot be printed on " + Printer.printerName().toStdString());
}

std::vector<std::string> TReportComponent::Export(TExportFormat Format,
                                                  const std::string& FileName) const {
  return ExportReport(FPrepared, Format, FileName);
}

bool TReportComponent::EmailReport() const {
  return FDialogs->MailTo(nullptr, WriteMailAttachment(FPrepared), FPrepared.Title);
}

// Returns false, with nothing changed, when the editor is not accepted. A template loaded without
// a file name is changed in memory only.
bool TReportComponent::DesignReport() {
  if (!FTemplate) throw EReportError("No report template is loaded");
  const std::string Name = FFileName;
  TTemplateEditor Editor(
      QStringLiteral("Report Template - %1")
          .arg(QFileInfo(QString::fromStdString(Name)).fileName()),
      QString::fromStdString(FTemplateText),
      [Name](const std::string& Text) {
        // The parse serves only as a check: an empty result means the text is valid, otherwise it
        // is the parser's message.
        try {
          ParseReportTemplate(Text, Name);
          return std::string();
        } catch (const EReportError& Error) {
          return std::string(Error.what());
        }
      },
      FParent);
  if (Editor.exec() != QDialog::Accepted) return false;
  const std::string Text = Editor.Text().toStdString();
  if (!Name.empty()) {
    // QSaveFile replaces the target only at commit, so a failed write leaves the old template file
    // whole.
    QSaveFile File(QString::fromStdString(Name));
    const QByteArray Bytes = QByteArray::fromStdString(Text);
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
      throw EReportError("The report template " + Name + " cannot be written");
  }
  // Runs after the file is written, so that a failed write also keeps the loaded template as it
  // was. FPrepared still holds the old layout until the next PrepareReport.
  LoadFromText(Text, Name);
  return true;
}

}  // namespace vorlex
