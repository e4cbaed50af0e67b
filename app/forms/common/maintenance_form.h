// The base of the maintenance forms (projects, billing rates, clients): a
// modal dialog over one of the data module's live queries, with two modes.
// Browsing: the grid, the search and any filter are usable, the buttons that
// start a change are enabled and Save and Cancel are not. Editing: the grid
// and filter are disabled, the search edit and its label are hidden, and
// only Save and Cancel are enabled. Closing (the close button, Escape or
// "&Close") is refused while the query is in edit or insert.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/main/dialogs.h"

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace vorlex {

class TDataSet;

class TMaintenanceForm : public QDialog {
 public:
  // DataSet: the query the form edits (the close check's and the modes').
  TMaintenanceForm(TDataSet& DataSet, TDialogs& Dialogs, QWidget* Parent);

  bool Editing() const { return FEditing; }
  QLineEdit* SearchEdit() const { return FSearchEdit; }
  QLabel* SearchLabel() const { return FSearchLabel; }
  QPushButton* EditBtn() const { return FEditBtn; }
  QPushButton* AddBtn() const { return FAddBtn; }
  // Null on a form without Delete.
  QPushButton* DeleteBtn() const { return FDeleteBtn; }
  QPushButton* SaveBtn() const { return FSaveBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }
  QPushButton* CloseBtn() const { return FCloseBtn; }

  void CancelBtnClick();
  void CloseBtnClick() { close(); }
  // Escape closes as the close button does.
  void reject() override { close(); }

 protected:
  // The search edit and label, "Edit", "Add", "Delete" (WithDelete), "Save",
  // "Cancel" and "&Close"; the other controls are the form's own.
  void MakeCommonControls(const char* SearchCaption, bool WithDelete);
  // The search label and edit in a row, and the buttons in a row.
  QLayout* SearchRow();
  QLayout* ButtonRow();
  // The form's FormClose of its query: closed, filter empty, not filtered.
  void CloseQuery();
  // Controls usable only while browsing (grid, filter, Edit, Add, Delete).
  void SetBrowseControls(std::vector<QWidget*> Controls) { FBrowseControls = std::move(Controls); }
  void SetEditing(bool Value);
  // Starts an edit or insert (Start), focuses Focus and enters editing;
  // an exception returns to browsing and shows its message.
  void BeginChange(const std::function<void()>& Start, QWidget* Focus);
  // Posts; an exception shows its message and the form stays editing.
  void PostChange();
  // Runs Action; an exception shows its message as a warning. True when
  // no exception escaped.
  bool Guarded(const std::function<void()>& Action);
  // Writes every editor's pending change into the record, so validation
  // sees what the user typed.
  void UpdateRecord();

  // The search over Field: the query's filter as a case-insensitive prefix
  // match, keeping the current row when rows match and showing every row
  // again when none do.
  void Search(const std::string& FieldName);

  TDialogs& Dialogs() { return FDialogs; }
  // The form's FormShow and FormClose (after the close check passed).
  virtual void FormShow() = 0;
  virtual void FormClose() = 0;

  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  TDataSet& FDataSet;
  TDialogs& FDialogs;
  bool FEditing = false;
  std::vector<QWidget*> FBrowseControls;
  QLineEdit* FSearchEdit = nullptr;
  QLabel* FSearchLabel = nullptr;
  QPushButton* FEditBtn = nullptr;
  QPushButton* FAddBtn = nullptr;
  QPushButton* FDeleteBtn = nullptr;
  QPushButton* FSaveBtn = nullptr;
  QPushButton* FCancelBtn = nullptr;
  QPushButton* FCloseBtn = nullptr;
};

// The validation message of a form: the heading and one line per failed
// check, each starting with a line break and " - ".
inline constexpr const char* CorrectionHeading = "The following fields need correcting:\n";
// Gathers the failed checks of a Save.
class TCorrections {
 public:
  void Check(bool Fails, const char* Line) {
    if (!Fails) return;
    FMessage += Line;
    FFailed = true;
  }
  bool Failed() const { return FFailed; }
  const std::string& Message() const { return FMessage; }

 private:
  std::string FMessage = CorrectionHeading;
  bool FFailed = false;
};

inline constexpr const char* StillEditingText =
    "The current record is still being edited.\n\nPress Save or Cancel";

// A search text as the filter on FieldName: "<field> = '<text>*'" quoted.
std::string SearchFilter(const std::string& FieldName, const std::string& Text);

// Sets DataSet's filter to Filter; when nothing matches, shows every row
// again (empty filter); otherwise the current row is kept.
void ApplySearchFilter(TDataSet& DataSet, const std::string& Filter);

}  // namespace vorlex
