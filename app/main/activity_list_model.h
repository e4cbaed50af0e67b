// The rows of the main window's activity list as a table model: columns
// "ID" (the activity's key), "START", "STOP" and the details button (its
// caption "..." when the activity has notes). A row keeps the values, not
// texts, so that the list is read once and a display text is only built for
// a row the grid paints or asks for; a list of any length fills at once.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/literals/date_time_value.h"

namespace vorlex {

class TDataSet;
class TField;

// One listed activity.
struct TActivityListRow {
  std::int32_t ActivityID = 0;
  TDateTime From = 0;
  TDateTime To = 0;
  bool FromNull = true;
  bool ToNull = true;
  // The notes hold more than blanks and control characters.
  bool HasNotes = false;
};

// What the list's query selects from the activity table: of the notes only
// whether there are none and their first bytes as a short text, so that an
// ordered (canned) result holds no copy of any note. (A stored text loses
// its trailing blanks, and one left empty is null.)
inline constexpr const char* ActivityListColumns =
    "activityID, activefrom, activeto, notes IS NULL AS nonotes, "
    "CAST(notes AS VARCHAR(32)) AS noteshead";

// Reads every record of an open dataset of ActivityListColumns, in its
// order. A row whose notes begin with nothing but blanks and control
// characters (or a NUL) may hold more further on: its index goes to
// Unsettled, for the caller to mark it from its notes (RecordHasNotes).
std::vector<TActivityListRow> ReadActivityRows(TDataSet& DataSet,
                                               std::vector<std::size_t>& Unsettled);

// Whether the current record's notes (a memo or a text field) count as
// notes, read no further than the first character that decides it: a long
// text costs no more than a short one.
bool RecordHasNotes(TDataSet& DataSet, TField* Notes);

// Whether a note counts as one for the list's button: anything but blanks
// and control characters.
bool NotesShown(const std::string& Notes);

class TActivityListModel : public QAbstractTableModel {
 public:
  enum TColumn { colID, colStart, colStop, colButton, colCount };

  explicit TActivityListModel(QObject* Parent = nullptr);

  // Replaces every row.
  void SetRows(std::vector<TActivityListRow> Rows);
  // Puts Row in at Position (0 to RowCount()).
  void InsertRow(int Position, const TActivityListRow& Row);
  int RowCount() const { return static_cast<int>(FRows.size()); }
  const TActivityListRow& Row(int Index) const;
  // The text a cell shows (column colButton: the button's caption).
  QString CellText(int Row, int Column) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;

 private:
  std::vector<TActivityListRow> FRows;
  // The headers' images, drawn once: the header asks at every paint.
  QIcon FHeaderIcons[colCount];
};

}  // namespace vorlex
