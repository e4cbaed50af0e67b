/*
 * Turns a laid-out report into files. The tabular formats share one path: Rows regroups each
 * page's text commands into bands by their row number and orders them by position, then the
 * format's branch in ExportReport encodes the cells, escaping what its syntax reads. PDF and JPEG
 * skip the rows and go through the painter instead. Finished bytes reach the target through a
 * QSaveFile, so a failed write leaves an earlier file as it was, and write failures end in
 * CannotWrite, which throws. The mail attachment is the PDF export aimed at a new temporary
 * folder.
 */
#include "app/reports/export/report_export.h"

#include <xlsxwriter.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "app/reports/model/report_error.h"
#include "app/reports/paint/report_painter.h"

namespace vorlex {

namespace {

// The texts of a printed band, left to right.
using TRow = QStringList;

// The rows of every page in order: the bands top to bottom, each band's
// texts left to right.
std::vector<TRow> Rows(const TPreparedReport& Report) {
  std::vector<TRow> Result;
  for (const TPreparedPage& Page : Report.Pages) {
    // The layout gives each placed band one row number, so the number holds together texts whose
    // boxes start at different heights. Lines, boxes and pictures are left out, and a band without
    // any text gives no row.
    std::map<int, std::vector<const TDrawCommand*>> Bands;
    for (const TDrawCommand& Command : Page.Commands)
      if (Command.Kind == TDrawKind::Text) Bands[Command.Row].push_back(&Command);
    std::vector<std::vector<const TDrawCommand*>> Ordered;
    for (auto& Item : Bands) Ordered.push_back(std::move(Item.second));
    // A band enters the map with its first text, so front() exists.
    auto TopOf = [](const std::vector<const TDrawCommand*>& Band) {
      double Top = Band.front()->Box.top();
      for (const TDrawCommand* Command : Band) Top = std::min(Top, Command->Box.top());
      return Top;
    };
    // Row numbers do not follow the order on paper: page headers and footers are built last and
    // carry the highest numbers. Hence this sort by the upper edge.
    std::stable_sort(Ordered.begin(), Ordered.end(),
                     [&](const auto& A, const auto& B) { return TopOf(A) < TopOf(B); });
    for (auto& Band : Ordered) {
      std::stable_sort(Band.begin(), Band.end(), [](const TDrawCommand* A, const TDrawCommand* B) {
        return A->Box.left() < B->Box.left();
      });
      TRow Row;
      // A text split over two pages exports its printed lines on each.
      for (const TDrawCommand* Command : Band) Row << Command->Lines.join(QChar(' '));
      Result.push_back(std::move(Row));
    }
  }
  return Result;
}

// Being noreturn, it lets callers go on as though the checked step had succeeded.
[[noreturn]] void CannotWrite(const std::string& FileName) {
  throw EReportError("The report cannot be exported to " + FileName);
}

void WriteFile(const std::string& FileName, const QByteArray& Bytes) {
  // commit() puts the finished temporary file in the target's place; leaving before it drops the
  // bytes and keeps the old target. A short write counts as a failure too.
  QSaveFile File(QString::fromStdString(FileName));
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
    CannotWrite(FileName);
}

QString Csv(const QString& Cell) {
  // Only a cell holding a comma, a quote or a line break is quoted, so 12.50 stays bare while a,b
  // gets quotes around it.
  if (!Cell.contains(QChar(',')) && !Cell.contains(QChar('"')) && !Cell.contains(QChar('\n')) &&
      !Cell.contains(QChar('\r')))
    return Cell;
  QString Quoted = Cell;
  Quoted.replace(QChar('"'), QStringLiteral("\"\""));
  return '"' + Quoted + '"';
}

// Markup text: the five characters that markup reads, and the control
// characters XML 1.0 cannot carry, which are left out.
QString Escaped(const QString& Text) {
  QString Out;
  for (const QChar C : Text) {
    switch (C.unicode()) {
      case '<':
        Out += QStringLiteral("&lt;");
        break;
      case '>':
        Out += QStringLiteral("&gt;");
        break;
      case '&':
        Out += QStringLiteral("&amp;");
        break;
      case '"':
        Out += QStringLiteral("&quot;");
        break;
      case '\'':
        Out += QStringLiteral("&apos;");
        break;
      default:
        // Tab, newline and carriage return are the only characters below 0x20 that XML 1.0 allows;
        // for the others this break leaves the switch with nothing appended.
        if (C.unicode() < 0x20 && C != '\t' && C != '\n' && C != '\r') break;
        Out += C;
    }
  }
  return Out;
}

QByteArray RichText(const QString& Title, const std::vector<TRow>& Rows) {
  QByteArray Out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}\n";
  auto Text = [](const QString& Value) {
    QByteArray Part;
    for (const QChar C : Value) {
      const char16_t U = C.unicode();
      if (U == '\\' || U == '{' || U == '}') {
        Part += '\\';
        Part += static_cast<char>(U);
      } else if (U == '\n') {
        Part += "\\line ";
      } else if (U < 0x20) {
        // Other control characters carry nothing printable.
      } else if (U < 0x80) {
        Part += static_cast<char>(U);
      } else {
        // Signed 16-bit, as the format counts, then "?" for readers
        // without Unicode.
        Part += "\\u" + QByteArray::number(static_cast<qint16>(U)) + "?";
      }
    }
    return Part;
  };
  Out += "{\\b " + Text(Title) + "\\par}\n";
  for (const TRow& Row : Rows) {
    for (qsizetype I = 0; I < Row.size(); ++I) {
      if (I > 0) Out += "\\tab ";
      Out += Text(Row[I]);
    }
    Out += "\\par\n";
  }
  Out += "}\n";
  return Out;
}

void Spreadsheet(const TPreparedReport& Report, const std::string& FileName) {
  // libxlsxwriter writes a file of its own: the workbook is made in a
  // folder of the export's, then written into the target like every other
  // form (a failed export leaves no half file, and a link stays a link to
  // the new file).
  QTemporaryDir Work(QDir(QDir::tempPath()).filePath(QStringLiteral("hourloom-export-XXXXXX")));
  // A throw from here on still removes the folder, which QTemporaryDir deletes when it goes out of
  // scope.
  if (!Work.isValid()) CannotWrite(FileName);
  const QByteArray Temporary = QFile::encodeName(Work.filePath(QStringLiteral("book.xlsx")));
  lxw_workbook* Book = workbook_new(Temporary.constData());
  if (Book == nullptr) CannotWrite(FileName);
  lxw_worksheet* Sheet = workbook_add_worksheet(Book, nullptr);
  lxw_row_t Line = 0;
  bool Failed = Sheet == nullptr;
  for (const TRow& Row : Rows(Report)) {
    // After a failure no more cells are written, but the code runs on to workbook_close, which
    // also frees the workbook; a throw here would leak it.
    for (qsizetype I = 0; I < Row.size() && !Failed; ++I) {
      const QByteArray Cell = Row[I].toUtf8();
      if (worksheet_write_string(Sheet, Line, static_cast<lxw_col_t>(I), Cell.constData(),
                                 nullptr) != LXW_NO_ERROR)
        Failed = true;
    }
    // The sheet ends at LXW_ROW_MAX rows, so bands beyond that are left out.
    if (++Line >= LXW_ROW_MAX) break;
  }
  // The close stands first in the test so that it runs even when Failed is set. It is also the
  // step that assembles the file on disk.
  if (workbook_close(Book) != LXW_NO_ERROR || Failed) CannotWrite(FileName);
  QFile Made(QFile::decodeName(Temporary));
  if (!Made.open(QIODevice::ReadOnly)) CannotWrite(FileName);
  WriteFile(FileName, Made.readAll());
}

}  // namespace

// A value outside the enumeration gives an empty string. A new format needs a case here, in
// ExportExtension and in ExportReport.
std::string ExportFilter(TExportFormat Format) {
  switch (Format) {
    case TExportFormat::Pdf:
      return "PDF file (*.pdf)";
    case TExportFormat::Text:
      return "Text file (*.txt)";
    case TExportFormat::Html:
      return "HTML file (*.html *.htm)";
    case TExportFormat::Csv:
      return "CSV file (*.csv)";
    case TExportFormat::Xml:
      return "XML file (*.xml)";
    case TExportFormat::RichText:
      return "Rich text file (*.rtf)";
    case TExportFormat::Jpeg:
      return "JPEG image (*.jpg *.jpeg)";
    case TExportFormat::Spreadsheet:
      return "Excel workbook (*.xlsx)";
  }
  return {};
}

// Each extension is the first pattern of the same format's filter; keep the two functions in step.
std::string ExportExtension(TExportFormat Format) {
  switch (Format) {
    case TExportFormat::Pdf:
      return ".pdf";
    case TExportFormat::Text:
      return ".txt";
    case TExportFormat::Html:
      return ".html";
    case TExportFormat::Csv:
      return ".csv";
    case TExportFormat::Xml:
      return ".xml";
    case TExportFormat::RichText:
      return ".rtf";
    case TExportFormat::Jpeg:
      return ".jpg";
    case TExportFormat::Spreadsheet:
      return ".xlsx";
  }
  return {};
}

// The single-file formats break out of the switch to the common return, while JPEG returns its own
// list. A write failure throws, so a returned list names finished files.
std::vector<std::string> ExportReport(const TPreparedReport& Report, TExportFormat Format,
                                      const std::string& FileName) {
  switch (Format) {
    case TExportFormat::Pdf: {
      // Written into a save file: the target is replaced only when whole.
      QSaveFile File(QString::fromStdString(FileName));
      if (!File.open(QIODevice::WriteOnly)) CannotWrite(FileName);
      {
        // The inner scope ends the writer before the commit, so nothing is left to be written to
        // File by then. A throw inside it destroys File uncommitted.
        QPdfWriter Writer(&File);
        Writer.setTitle(Report.Title);
        Writer.setCreator(QStringLiteral("Hourloom"));
        Writer.setPageSize(
            QPageSize(QSizeF(Report.PageWidth, Report.PageHeight), QPageSize::Millimeter));
        // The layout has already added the template's margins to the boxes; a margin here would
        // count them twice.
        Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!PaintReport(Writer, Report)) CannotWrite(FileName);
      }
      if (!File.commit()) CannotWrite(FileName);
      break;
    }
    case TExportFormat::Text: {
      QString Out;
      bool FirstPage = true;
      for (const TPreparedPage& Page : Report.Pages) {
        if (!FirstPage) Out += QChar('\f');
        FirstPage = false;
        // Rows does not tell where a page ends, so each page is wrapped in a report of its own.
        // Two pages give one form feed, between them.
        TPreparedReport One;
        One.Pages.push_back(Page);
        for (const TRow& Row : Rows(One)) Out += Row.join(QStringLiteral("\t")) + '\n';
      }
      WriteFile(FileName, Out.toUtf8());
      break;
    }
    case TExportFormat::Html: {
      QString Out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                    Escaped(Report.Title) + QStringLiteral("</title></head><body>\n<table>\n");
      for (const TRow& Row : Rows(Report)) {
        Out += QStringLiteral("<tr>");
        for (const QString& Cell : Row) {
          // Escaping goes first; the other way round, the inserted line-break tags would be
          // escaped too and show as text.
          QString Text = Escaped(Cell);
          Text.replace(QChar('\n'), QStringLiteral("<br>"));
          Out += QStringLiteral("<td>") + Text + QStringLiteral("</td>");
        }
        Out += QStringLiteral("</tr>\n");
      }
      Out += QStringLiteral("</table>\n</body></html>\n");
      WriteFile(FileName, Out.toUtf8());
      break;
    }
    case TExportFormat::Csv: {
      QString Out;
      for (const TRow& Row : Rows(Report)) {
        QStringList Cells;
        for (const QString& Cell : Row) Cells << Csv(Cell);
        Out += Cells.join(QChar(',')) + QStringLiteral("\r\n");
      }
      WriteFile(FileName, Out.toUtf8());
      break;
    }
    case TExportFormat::Xml: {
      QString Out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report title=\"") +
                    Escaped(Report.Title) + QStringLiteral("\">\n");
      for (const TRow& Row : Rows(Report)) {
        Out += QStringLiteral("  <row>");
        // Cells are known by order alone. An object whose condition is false leaves no command, so
        // the cells after it move one place left.
        for (const QString& Cell : Row)
          Out += QStringLiteral("<cell>") + Escaped(Cell) + QStringLiteral("</cell>");
        Out += QStringLiteral("</row>\n");
      }
      Out += QStringLiteral("</report>\n");
      WriteFile(FileName, Out.toUtf8());
      break;
    }
    case TExportFormat::RichText:
      WriteFile(FileName, RichText(Report.Title, Rows(Report)));
      break;
    case TExportFormat::Jpeg: {
      // A report without pages writes no file and returns an empty list.
      std::vector<std::string> Files;
      const QFileInfo Info(QString::fromStdString(FileName));
      const int Count = static_cast<int>(Report.Pages.size());
      for (int Page = 0; Page < Count; ++Page) {
        // With several pages, out.v2.jpg gives out.v2_1.jpg and out.v2_2.jpg, because
        // completeBaseName cuts at the last dot only. A name without a suffix gets jpg.
        const std::string Name =
            Count == 1 ? FileName
                       : Info.dir()
                             .filePath(Info.completeBaseName() + '_' + QString::number(Page + 1) +
                                       '.' + (Info.suffix().isEmpty() ? "jpg" : Info.suffix()))
                             .toStdString();
        QByteArray Bytes;
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::WriteOnly);
        // The page is encoded in memory first, so an encoder failure leaves its target untouched;
        // pages written before it stay on disk.
        if (!PageImage(Report, Page, 150).save(&Buffer, "JPEG", 90)) CannotWrite(Name);
        WriteFile(Name, Bytes);
        Files.push_back(Name);
      }
      return Files;
    }
    case TExportFormat::Spreadsheet:
      Spreadsheet(Report, FileName);
      break;
  }
  return {FileName};
}

std::string WriteMailAttachment(const TPreparedReport& Report) {
  // Makes the title usable as a file name: runs of blanks shrink to one space and other characters
  // outside the set, path separators included, become underscores. "Hours: May/June" gives "Hours_
  // May_June".
  QString Name = Report.Title.simplified();
  Name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 _-]")), QStringLiteral("_"));
  if (Name.isEmpty()) Name = QStringLiteral("report");
  // A folder of its own, readable by this user only; it stays for the mail
  // program, which reads the file after this returns.
  QTemporaryDir Folder(QDir(QDir::tempPath()).filePath(QStringLiteral("hourloom-mail-XXXXXX")));
  if (!Folder.isValid()) CannotWrite(Name.toStdString() + ".pdf");
  Folder.setAutoRemove(false);
  const std::string FileName = Folder.filePath(Name + ".pdf").toStdString();
  ExportReport(Report, TExportFormat::Pdf, FileName);
  return FileName;
}

}  // namespace vorlex
