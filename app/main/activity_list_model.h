// The rows of the main window's activity list as a table model: columns
// "ID" (the activity's key), "START", "STOP" and the details button (its
// caption "..." when the activity has notes). A row keeps the values, not
// texts, so that the list is read once and a display text is only built for
// a row the grid paints or asks for; a list of any length fills at once.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/literals/date_time_value.h"

namespace vorlex {

class TDataSet;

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

// Reads every record of an open dataset with the activity table's fields
// "activityID", "activefrom", "activeto" and "notes", in its order.
std::vector<TActivityListRow> ReadActivityRows(TDataSet& DataSet);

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
