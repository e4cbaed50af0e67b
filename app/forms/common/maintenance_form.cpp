/*
 * Runs the two modes of a maintenance form and keeps its controls in step with its dataset. A
 * derived constructor calls MakeCommonControls first and then places the rows and names its browse
 * controls. Showing the form resets it to browsing and opens the query through FormShow;
 * BeginChange enters editing, and PostChange or CancelBtnClick leaves it. Dataset work goes
 * through Guarded, which turns an exception into a message and a false result, so each caller
 * decides which mode follows a failure.
 */
#include "app/forms/common/maintenance_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/dataset.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

TMaintenanceForm::TMaintenanceForm(TDataSet& DataSet, TDialogs& Dialogs, QWidget* Parent)
    : QDialog(Parent), FDataSet(DataSet), FDialogs(Dialogs) {
  setModal(true);
}

void TMaintenanceForm::MakeCommonControls(const char* SearchCaption, bool WithDelete) {
  FSearchLabel = new QLabel(QString::fromUtf8(SearchCaption), this);
  FSearchEdit = new QLineEdit(this);
  FSearchLabel->setBuddy(FSearchEdit);
  FEditBtn = new QPushButton("Edit", this);
  FAddBtn = new QPushButton("Add", this);
  if (WithDelete) FDeleteBtn = new QPushButton("Delete", this);
  FSaveBtn = new QPushButton("Save", this);
  FCancelBtn = new QPushButton("Cancel", this);
  FCloseBtn = new QPushButton("&Close", this);
  FSaveBtn->setEnabled(false);
  // Nothing is being edited yet, so Save and Cancel start disabled.
  FCancelBtn->setEnabled(false);
  // Enter in an editor must not press a button by default.
  for (QPushButton* Button : {FEditBtn, FAddBtn, FDeleteBtn, FSaveBtn, FCancelBtn, FCloseBtn})
    if (Button != nullptr) Button->setAutoDefault(false);
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(FCloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
}

QLayout* TMaintenanceForm::SearchRow() {
  auto* Row = new QHBoxLayout;
  Row->addWidget(FSearchLabel);
  Row->addWidget(FSearchEdit);
  return Row;
}

QLayout* TMaintenanceForm::ButtonRow() {
  auto* Row = new QHBoxLayout;
  for (QPushButton* Button : {FEditBtn, FAddBtn, FDeleteBtn, FSaveBtn, FCancelBtn, FCloseBtn})
    if (Button != nullptr) Row->addWidget(Button);
  return Row;
}

// The dataset is only referenced here and is not the form's own, so a filter left behind would
// still be set for its next use.
void TMaintenanceForm::CloseQuery() {
  FDataSet.Close();
  FDataSet.SetFilter("");
  FDataSet.SetFilteredValue(false);
}

// Changes the controls and the flag only; the dataset's own state is changed by the callers,
// before they call this.
void TMaintenanceForm::SetEditing(bool Value) {
  FEditing = Value;
  for (QWidget* Control : FBrowseControls) Control->setEnabled(!Value);
  FSearchEdit->setVisible(!Value);
  FSearchLabel->setVisible(!Value);
  FSaveBtn->setEnabled(Value);
  FCancelBtn->setEnabled(Value);
}

bool TMaintenanceForm::Guarded(const std::function<void()>& Action) {
  try {
    Action();
    return true;
  } catch (const EAbort&) {
    // The user chose to go back (a text with characters it cannot store).
    return false;
  } catch (const std::exception& E) {
    FDialogs.Warning(this, OSToNativeText(E.what()));
    return false;
  }
}

void TMaintenanceForm::BeginChange(const std::function<void()>& Start, QWidget* Focus) {
  if (!Guarded(Start)) {
    SetEditing(false);
    return;
  }
  SetEditing(true);
  Focus->setFocus();
}

void TMaintenanceForm::PostChange() {
  if (Guarded([this] { FDataSet.Post(); })) SetEditing(false);
}

void TMaintenanceForm::UpdateRecord() {
  // Outside edit or insert there is no pending change to write, so the call does nothing.
  if (IsEditState(FDataSet.State())) FDataSet.UpdateRecord();
}

void TMaintenanceForm::CancelBtnClick() {
  // The result is ignored on purpose: the form returns to browsing even when the cancel fails,
  // after its message.
  Guarded([this] { FDataSet.Cancel(); });
  SetEditing(false);
}

void TMaintenanceForm::Search(const std::string& FieldName) {
  const std::string Text = FromQString(FSearchEdit->text());
  // An empty text must give an empty filter; passed to SearchFilter it would become a filter on
  // '*' alone.
  Guarded([&] { ApplySearchFilter(FDataSet, Text.empty() ? "" : SearchFilter(FieldName, Text)); });
}

void TMaintenanceForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (Event->spontaneous()) return;
  // Clearing the edit would emit textChanged and start a search before FormShow has opened the
  // query.
  const QSignalBlocker Blocker(FSearchEdit);
  FSearchEdit->clear();
  SetEditing(false);
  Guarded([this] { FormShow(); });
}

void TMaintenanceForm::closeEvent(QCloseEvent* Event) {
  if (IsEditState(FDataSet.State())) {
    Event->ignore();
    FDialogs.Warning(this, StillEditingText);
    return;
  }
  // Runs after the editing check and before the form hides. A failure here is shown, but the form
  // still closes.
  Guarded([this] { FormClose(); });
  // Hiding ends a modal run; the dialog's own close handling would reject,
  // which comes back here.
  Event->accept();
}

std::string SearchFilter(const std::string& FieldName, const std::string& Text) {
  // The star is added before quoting so that it ends up inside the quotes: clientname and "Ann"
  // give clientname = 'Ann*'.
  return FieldName + " = " + TVORLEXEngine::QuotedSQLStr(Text + "*");
}

void ApplySearchFilter(TDataSet& DataSet, const std::string& Filter) {
  DataSet.SetFilter(Filter);
  // IsEmpty is asked after the filter is set, so it speaks of the matching rows. An empty dataset
  // with no filter is left alone, as there is nothing to undo.
  if (!Filter.empty() && DataSet.IsEmpty()) DataSet.SetFilter("");
}

}  // namespace vorlex
