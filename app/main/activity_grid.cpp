/*
 * Shows the activity rows in a table and reports two user actions through callbacks: a move to
 * another row and a click on a row's button. A delegate paints the button and tests clicks against
 * the same rectangle, so no widget exists per row. Moves made by SetCurrentRow are kept from the
 * callback by a flag.
 */
#include "app/main/activity_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace vorlex {

namespace {

constexpr int ButtonSize = 20;

// The button's place in a cell: at its left, centred from top to bottom.
QRect ButtonRectIn(const QRect& Cell) {
  // Painting, the click test and ButtonRect all use this, so they cannot drift apart. In a cell 30
  // high the button starts 5 below the top.
  return QRect(Cell.left() + 1, Cell.top() + (Cell.height() - ButtonSize) / 2, ButtonSize,
               ButtonSize);
}

}  // namespace

// Draws the last column's cells as buttons and turns a click on one into
// OnButtonClick.
class TActivityGrid::TButtonDelegate : public QStyledItemDelegate {
 public:
  // The grid is also the delegate's parent and deletes it, so the reference stays valid.
  explicit TButtonDelegate(TActivityGrid& Grid) : QStyledItemDelegate(&Grid), FGrid(Grid) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    if (Index.column() != TActivityListModel::colButton) {
      QStyledItemDelegate::paint(Painter, Option, Index);
      return;
    }
    QStyleOptionButton Button;
    Button.rect = ButtonRectIn(Option.rect);
    Button.text = Index.data().toString();
    Button.state = QStyle::State_Raised;
    // Copied from the cell so that the buttons look disabled when the grid is.
    if (Option.state & QStyle::State_Enabled) Button.state |= QStyle::State_Enabled;
    Button.palette = Option.palette;
    Button.fontMetrics = Option.fontMetrics;
    const QWidget* Widget = Option.widget;
    // A style option may come without a widget; the application's style then draws the button.
    QStyle* Style = Widget != nullptr ? Widget->style() : QApplication::style();
    Style->drawControl(QStyle::CE_PushButton, &Button, Painter, Widget);
  }

  bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override {
    // Acts on release, not on press. Anything else, including a click beside the button, goes to
    // the base class.
    if (Index.column() == TActivityListModel::colButton &&
        Event->type() == QEvent::MouseButtonRelease) {
      const auto* Mouse = static_cast<QMouseEvent*>(Event);
      if (Mouse->button() == Qt::LeftButton &&
          ButtonRectIn(Option.rect).contains(Mouse->position().toPoint())) {
        if (FGrid.OnButtonClick) FGrid.OnButtonClick(Index.row());
        return true;
      }
    }
    return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
  }

 private:
  TActivityGrid& FGrid;
};

TActivityGrid::TActivityGrid(QWidget* Parent) : QTableView(Parent) {
  FRows = new TActivityListModel(this);
  // setModel creates the selection model and the columns, so it must precede the column settings
  // and the connection below.
  setModel(FRows);
  setItemDelegate(new TButtonDelegate(*this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Stops editors from opening; mouse events still reach the delegate's editorEvent.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->setVisible(false);
  // Every row is as high as the first: the grid never measures the others.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setStretchLastSection(true);
  setColumnWidth(TActivityListModel::colStart, 170);
  setColumnWidth(TActivityListModel::colStop, 170);
  setColumnHidden(TActivityListModel::colID, true);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current, const QModelIndex& Previous) {
            // An invalid index has row -1, which is how "no row" reaches the callback.
            if (!FQuiet && OnRowChanged) OnRowChanged(Previous.row(), Current.row());
          });
}

QRect TActivityGrid::ButtonRect(int Row) const {
  // visualRect is empty for a row that is not laid out; without the test the result would be a
  // button-sized rectangle at a meaningless place.
  const QRect Cell = visualRect(FRows->index(Row, TActivityListModel::colButton));
  return Cell.isEmpty() ? QRect() : ButtonRectIn(Cell);
}

int TActivityGrid::CurrentRow() const {
  return selectionModel()->currentIndex().row();
}

void TActivityGrid::SetCurrentRow(int Row) {
  FQuiet = true;
  // With 3 rows, 0 to 2 are accepted; -1 and 3 both clear. clear drops the current index as well
  // as the selection, and it signals too, so it needs the flag.
  if (Row < 0 || Row >= RowCount()) {
    selectionModel()->clear();
  } else {
    // Uses a visible column, as the ID column is hidden; the Rows flag widens the selection to the
    // whole row.
    selectionModel()->setCurrentIndex(
        FRows->index(Row, TActivityListModel::colStart),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // The signal arrives during the calls above, so the flag can be dropped at once.
  FQuiet = false;
}

}  // namespace vorlex
