// The main window's activity list: a read-only grid over an activity list
// model, one row selected at a time, column "ID" hidden, and a 20 x 20
// button in the last column of every row that opens the activity's details.
// The buttons are drawn, not made: the grid only paints and asks for the
// rows it shows, so a list of any length costs what a screenful costs, and
// disabling the grid (while timing) touches no row.
#pragma once

#include <QRect>
#include <QString>
#include <QTableView>
#include <functional>

#include "app/main/activity_list_model.h"

namespace vorlex {

class TActivityGrid : public QTableView {
 public:
  explicit TActivityGrid(QWidget* Parent = nullptr);

  TActivityListModel& Rows() { return *FRows; }
  const TActivityListModel& Rows() const { return *FRows; }
  int RowCount() const { return FRows->RowCount(); }
  QString CellText(int Row, int Column) const { return FRows->CellText(Row, Column); }
  // The caption of a row's button: "..." when the activity has notes.
  QString ButtonCaption(int Row) const {
    return FRows->CellText(Row, TActivityListModel::colButton);
  }
  // Where a row's button is drawn, in the viewport's coordinates (empty
  // when the row is not laid out).
  QRect ButtonRect(int Row) const;

  // The current row (-1: none).
  int CurrentRow() const;
  // Makes Row current and selected without OnRowChanged: the caller shows
  // what follows from it. -1 clears the selection.
  void SetCurrentRow(int Row);

  // The user moved to another row (zero-based; -1: none).
  std::function<void(int OldRow, int NewRow)> OnRowChanged;
  // The user pressed a row's button.
  std::function<void(int Row)> OnButtonClick;

 private:
  class TButtonDelegate;

  TActivityListModel* FRows = nullptr;
  bool FQuiet = false;
};

}  // namespace vorlex
