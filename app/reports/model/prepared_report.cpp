/*
 * Stores a prepared report as a binary stream and reads it back, refusing a file that does not fit
 * the form. After magic and version come the title and page size, the pages with their commands,
 * then the outline, each list preceded by its count. Saving and loading walk the same order field
 * by field, so a change to one side has to be matched on the other. Failures leave as
 * EReportError, and a loaded report reaches the caller complete or not at all.
 */
#include "app/reports/model/prepared_report.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include "app/reports/model/report_error.h"

namespace vorlex {

namespace {

// The file's first bytes and its form's version; a later form gets a new
// version and this reader refuses it.
constexpr quint32 Magic = 0x48524c50;  // "HRLP"
constexpr quint32 Version = 1;

// Enums and Row go out as qint32, so their size in the file does not hang on the platform's int.
// Read takes the fields in exactly this order.
void Write(QDataStream& Out, const TDrawCommand& Command) {
  Out << static_cast<qint32>(Command.Kind) << Command.Box << Command.Text << Command.Lines
      << Command.Style.Size << Command.Style.Bold << Command.Style.Italic
      << static_cast<qint32>(Command.Style.Align) << Command.LineWidth << Command.Picture
      << static_cast<qint32>(Command.Band) << static_cast<qint32>(Command.Row);
}

// Last is the highest value accepted: for TDrawKind it is Picture, 3, so a raw 4 or -1 is refused
// and Value stays as it was. An enumerator added at the end of an enum needs the bound in Read
// moved along.
template <typename E>
bool ReadEnum(QDataStream& In, E& Value, int Last) {
  qint32 Raw = 0;
  In >> Raw;
  if (Raw < 0 || Raw > Last) return false;
  Value = static_cast<E>(Raw);
  return true;
}

bool Read(QDataStream& In, TDrawCommand& Command) {
  qint32 Row = 0;
  if (!ReadEnum(In, Command.Kind, static_cast<int>(TDrawKind::Picture))) return false;
  In >> Command.Box >> Command.Text >> Command.Lines >> Command.Style.Size >> Command.Style.Bold >>
      Command.Style.Italic;
  if (!ReadEnum(In, Command.Style.Align, static_cast<int>(TTextAlign::Right))) return false;
  In >> Command.LineWidth >> Command.Picture;
  if (!ReadEnum(In, Command.Band, static_cast<int>(TBandKind::PageFooter))) return false;
  In >> Row;
  Command.Row = Row;
  // A stream that has run out yields zeros, which ReadEnum accepts, so it takes the status to tell
  // a short file from a real command.
  return In.status() == QDataStream::Ok;
}

}  // namespace

QStringList TPreparedReport::Texts() const {
  QStringList Result;
  for (const TPreparedPage& Page : Pages)
    for (const TDrawCommand& Command : Page.Commands)
      if (Command.Kind == TDrawKind::Text) Result << Command.Text;
  return Result;
}

void SavePreparedReport(const TPreparedReport& Report, const std::string& FileName) {
  // QSaveFile puts the new file in place at commit; a throw before that leaves an existing file of
  // this name as it was.
  QSaveFile File(QString::fromStdString(FileName));
  if (!File.open(QIODevice::WriteOnly))
    throw EReportError("The prepared report cannot be written to " + FileName);
  QDataStream Out(&File);
  // Pins how strings, rectangles and images are encoded, whichever Qt 6 runs the program; the
  // loader must set the same version.
  Out.setVersion(QDataStream::Qt_6_0);
  Out << Magic << Version << Report.Title << Report.PageWidth << Report.PageHeight
      << static_cast<qint32>(Report.Pages.size());
  for (const TPreparedPage& Page : Report.Pages) {
    Out << static_cast<qint32>(Page.Commands.size());
    for (const TDrawCommand& Command : Page.Commands) Write(Out, Command);
  }
  Out << static_cast<qint32>(Report.Outline.size());
  for (const TOutlineEntry& Entry : Report.Outline)
    Out << Entry.Title << static_cast<qint32>(Entry.Page) << Entry.Top;
  if (Out.status() != QDataStream::Ok || !File.commit())
    throw EReportError("The prepared report cannot be written to " + FileName);
}

TPreparedReport LoadPreparedReport(const std::string& FileName) {
  QFile File(QString::fromStdString(FileName));
  if (!File.open(QIODevice::ReadOnly))
    throw EReportError("The prepared report " + FileName + " cannot be read");
  const EReportError NotAReport(FileName + " is not a prepared report");
  QDataStream In(&File);
  In.setVersion(QDataStream::Qt_6_0);
  quint32 FileMagic = 0, FileVersion = 0;
  In >> FileMagic >> FileVersion;
  if (FileMagic != Magic || FileVersion != Version) throw NotAReport;
  TPreparedReport Report;
  qint32 PageCount = 0;
  In >> Report.Title >> Report.PageWidth >> Report.PageHeight >> PageCount;
  // Counts are checked against what is left of the file, so that a damaged
  // count cannot ask for more memory than the file could fill.
  const qint64 Size = File.size();
  // A page takes at least four bytes, its command count, so a real PageCount is below the file's
  // size.
  if (In.status() != QDataStream::Ok || PageCount < 0 || PageCount > Size) throw NotAReport;
  for (qint32 P = 0; P < PageCount; ++P) {
    qint32 Count = 0;
    In >> Count;
    if (In.status() != QDataStream::Ok || Count < 0 || Count > Size) throw NotAReport;
    TPreparedPage Page;
    for (qint32 C = 0; C < Count; ++C) {
      TDrawCommand Command;
      if (!Read(In, Command)) throw NotAReport;
      Page.Commands.push_back(std::move(Command));
    }
    Report.Pages.push_back(std::move(Page));
  }
  qint32 EntryCount = 0;
  In >> EntryCount;
  if (In.status() != QDataStream::Ok || EntryCount < 0 || EntryCount > Size) throw NotAReport;
  for (qint32 E = 0; E < EntryCount; ++E) {
    TOutlineEntry Entry;
    qint32 Page = 0;
    In >> Entry.Title >> Page >> Entry.Top;
    // With three pages an entry may name page 0 to 2; 3 is refused.
    if (In.status() != QDataStream::Ok || Page < 0 || Page >= PageCount) throw NotAReport;
    Entry.Page = Page;
    Report.Outline.push_back(std::move(Entry));
  }
  return Report;
}

}  // namespace vorlex
