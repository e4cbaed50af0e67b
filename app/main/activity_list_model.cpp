/*
 * Reads the activity list's records into plain rows and serves them to a Qt view as texts, icons
 * and counts. ReadActivityRows walks the dataset once, decides the notes mark from the short head
 * of the notes where it can, and hands back the indexes it cannot decide; RecordHasNotes settles
 * such a row from the full field. SetRows then takes the rows, and data turns one into text
 * through CellText when the view asks. FRows changes between a begin and an end call, which keeps
 * attached views in step.
 */
#include "app/main/activity_list_model.h"

#include <QIcon>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "app/main/hourloom_images.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/os/invariant.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/data/stream.h"

namespace vorlex {

namespace {

// The platform's default text of a date and time value.
QString DateTimeText(TDateTime Value, bool IsNull) {
  std::string Text;
  if (IsNull || !TryFormatDateTime("c", Value, Text)) return {};
  return QString::fromStdString(OSToNativeText(Text));
}

const char* const HeaderTexts[TActivityListModel::colCount] = {"ID", "START", "STOP", ""};
// Image numbers in the 16-pixel list, -1 for no icon: 5 draws the play sign over START, 4 the stop
// sign over STOP, 16 the three dots over the button column.
const int HeaderImages[TActivityListModel::colCount] = {-1, 5, 4, 16};

}  // namespace

bool NotesShown(const std::string& Notes) {
  // The cast matters where char is signed: the UTF-8 byte 0xC3 would there be -61, fall below the
  // blank's 32 and hide an accented letter.
  return std::any_of(Notes.begin(), Notes.end(),
                     [](char Byte) { return static_cast<unsigned char>(Byte) > ' '; });
}

bool RecordHasNotes(TDataSet& DataSet, TField* Notes) {
  if (Notes->IsNull()) return false;
  if (!Notes->IsBlob()) return NotesShown(Notes->AsString());
  const std::unique_ptr<TStream> Stream = DataSet.CreateBlobStream(Notes, bmRead);
  char Chunk[256];
  for (;;) {
    // Each byte is judged by itself, so a character split between two chunks does no harm. A read
    // of zero or less ends the search with false.
    const std::int64_t Read = Stream->Read(Chunk, sizeof Chunk);
    if (Read <= 0) return false;
    if (NotesShown(std::string(Chunk, static_cast<std::size_t>(Read)))) return true;
  }
}

std::vector<TActivityListRow> ReadActivityRows(TDataSet& DataSet,
                                               std::vector<std::size_t>& Unsettled) {
  std::vector<TActivityListRow> Rows;
  Unsettled.clear();
  const int Count = DataSet.RecordCount();
  // The count is a hint for the reservation; the loop goes by Eof, so a count of zero or less
  // loses no rows.
  if (Count > 0) Rows.reserve(static_cast<std::size_t>(Count));
  const TField* ID = DataSet.FieldByName("activityID");
  const TField* From = DataSet.FieldByName("activefrom");
  const TField* To = DataSet.FieldByName("activeto");
  const TField* NoNotes = DataSet.FieldByName("nonotes");
  const TField* Head = DataSet.FieldByName("noteshead");
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    TActivityListRow Row;
    Row.ActivityID = ID->IsNull() ? 0 : ID->AsInteger();
    Row.FromNull = From->IsNull();
    if (!Row.FromNull) Row.From = From->AsDateTime();
    Row.ToNull = To->IsNull();
    if (!Row.ToNull) Row.To = To->AsDateTime();
    if (!NoNotes->AsBoolean()) {
      Row.HasNotes = !Head->IsNull() && NotesShown(Head->AsString());
      // The size before push_back is this row's own index: with three rows stored, the fourth
      // notes 3. After the push it would point one row too far.
      if (!Row.HasNotes) Unsettled.push_back(Rows.size());
    }
    Rows.push_back(Row);
  }
  return Rows;
}

TActivityListModel::TActivityListModel(QObject* Parent) : QAbstractTableModel(Parent) {
  for (int Column = 0; Column < colCount; ++Column)
    if (HeaderImages[Column] >= 0)
      FHeaderIcons[Column] = QIcon(HourloomImage(HeaderImages[Column], 16));
}

void TActivityListModel::SetRows(std::vector<TActivityListRow> Rows) {
  // Rows out and rows in, not a reset: the grid keeps its columns as they
  // are (the hidden key, the widths).
  if (!FRows.empty()) {
    // Qt's row ranges include both ends, so five rows are removed as 0 to 4; an empty list would
    // give -1, hence the check above.
    beginRemoveRows(QModelIndex(), 0, RowCount() - 1);
    FRows.clear();
    endRemoveRows();
  }
  if (Rows.empty()) return;
  beginInsertRows(QModelIndex(), 0, static_cast<int>(Rows.size()) - 1);
  FRows = std::move(Rows);
  endInsertRows();
}

void TActivityListModel::InsertRow(int Position, const TActivityListRow& Row) {
  VORLEX_ASSERT(Position >= 0 && Position <= RowCount(), "a row goes in within the list");
  beginInsertRows(QModelIndex(), Position, Position);
  FRows.insert(FRows.begin() + Position, Row);
  endInsertRows();
}

const TActivityListRow& TActivityListModel::Row(int Index) const {
  VORLEX_ASSERT(Index >= 0 && Index < RowCount(), "a listed row is asked for");
  return FRows[static_cast<std::size_t>(Index)];
}

QString TActivityListModel::CellText(int Row, int Column) const {
  // A cell outside the list gives an empty text here, where Row asserts.
  if (Row < 0 || Row >= RowCount()) return {};
  const TActivityListRow& Listed = FRows[static_cast<std::size_t>(Row)];
  switch (Column) {
    case colID:
      return QString::number(Listed.ActivityID);
    case colStart:
      return DateTimeText(Listed.From, Listed.FromNull);
    case colStop:
      return DateTimeText(Listed.To, Listed.ToNull);
    case colButton:
      return Listed.HasNotes ? QStringLiteral("...") : QString();
    default:
      return {};
  }
}

int TActivityListModel::rowCount(const QModelIndex& Parent) const {
  // A valid parent is a cell, and the cells of a flat table have no children.
  return Parent.isValid() ? 0 : RowCount();
}

int TActivityListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : colCount;
}

QVariant TActivityListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Role != Qt::DisplayRole) return {};
  return CellText(Index.row(), Index.column());
}

QVariant TActivityListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= colCount) return {};
  if (Role == Qt::DisplayRole) return QString::fromLatin1(HeaderTexts[Section]);
  if (Role == Qt::DecorationRole) return FHeaderIcons[Section];
  return {};
}

}  // namespace vorlex
