#include "platform/dataqt/db_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace vorlex {

TDBGrid::TDBGrid(QWidget* Parent) : QTableView(Parent), FModel(new TDBGridModel(this)) {
  setModel(FModel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  // One line per row: a long text is cut with an ellipsis, never wrapped
  // onto a second line that the row's height would hide.
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  FModel->OnCurrentRowChanged = [this](int Row) { ShowCurrent(Row); };
  FModel->OnRebuilt = [this] { ShowCurrent(FModel->CurrentRow()); };
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current, const QModelIndex&) {
            if (FFollowing || !Current.isValid()) return;
            FModel->GotoRow(Current.row());
            // A refused move keeps the selection on the dataset's record.
            if (FModel->CurrentRow() != Current.row()) ShowCurrent(FModel->CurrentRow());
          });
}

void TDBGrid::SelectRow(int Row) {
  setCurrentIndex(FModel->index(Row, 0));
}

void TDBGrid::ShowCurrent(int Row) {
  FFollowing = true;
  if (Row < 0) {
    selectionModel()->clearSelection();
  } else {
    const QModelIndex Index = FModel->index(Row, 0);
    selectionModel()->setCurrentIndex(
        Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(Index);
  }
  FFollowing = false;
}

}  // namespace vorlex
