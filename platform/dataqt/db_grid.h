// A read-only grid over a data source with whole-row selection: selecting a
// row makes its record the dataset's current one, and the selection follows
// the dataset when it scrolls by other means.
#pragma once

#include <QTableView>
#include <string>
#include <vector>

#include "platform/dataqt/db_grid_model.h"

namespace vorlex {

class TDBGrid : public QTableView {
 public:
  explicit TDBGrid(QWidget* Parent = nullptr);

  TDataSource* DataSource() const { return FModel->DataSource(); }
  void SetDataSource(TDataSource* Value) { FModel->SetDataSource(Value); }
  const std::vector<TDBGridColumn>& Columns() const { return FModel->Columns(); }
  void SetColumns(std::vector<TDBGridColumn> Value) { FModel->SetColumns(std::move(Value)); }
  TDBGridModel& Model() const { return *FModel; }
  // Selects Row as a user would (the dataset moves to its record).
  void SelectRow(int Row);

 private:
  void ShowCurrent(int Row);

  TDBGridModel* FModel;
  bool FFollowing = false;
};

}  // namespace vorlex
