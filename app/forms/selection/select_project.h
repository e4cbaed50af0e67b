// TSelectProject: picks the current project from the tray menu while the
// main window is hidden. It lists the current projects with their default
// hourly rates and stays on top; choosing one (double click or the row's
// button) selects it in the main window as its project box does.
#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace vorlex {

class TMain;

class TSelectProject : public QDialog {
 public:
  explicit TSelectProject(TMain& Main, QWidget* Parent = nullptr);

  void FormShow();
  void LoadProjectGrid();
  // Row and Col count the header as row 0, as the grid's cells do.
  void ProjectGridDblClickCell(int Row, int Col);
  void ProjectGridButtonClick(int Col, int Row);
  void CancelBtnClick() { reject(); }

  QTableWidget* ProjectGrid() const { return FProjectGrid; }
  QPushButton* CloseBtn() const { return FCloseBtn; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  TMain& FMain;
  QTableWidget* FProjectGrid = nullptr;
  QPushButton* FCloseBtn = nullptr;
};

}  // namespace vorlex
