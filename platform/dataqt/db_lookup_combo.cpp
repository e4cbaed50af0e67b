/*
 * Maps a key in the data field to a row of FList, a grid model holding the list fields followed by
 * the key as last column. ShowKey goes from field to row, ChooseRow from row to field, and both
 * compare or write the text of column FListCount. ShowKey runs again when the field changes or the
 * list is rebuilt. Popup, keys and wheel ask the binding before QComboBox may act.
 */
#include "platform/dataqt/db_lookup_combo.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include "platform/data/field.h"
#include "platform/data/prompts.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

TDBLookupComboBox::TDBLookupComboBox(QWidget* Parent)
    : TFieldEditor(Parent, {.Show = [this](TField*) { ShowKey(); }, .Store = {}}),
      FList(new TDBGridModel(this)) {
  auto* View = new QTableView(this);
  View->horizontalHeader()->hide();
  View->verticalHeader()->hide();
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setShowGrid(false);
  // One line per row: a long name widens its column rather than wrapping.
  View->setWordWrap(false);
  View->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  setModel(FList);
  setView(View);
  FList->OnRebuilt = [this] { ShowKey(); };
  // The activated signal comes only from the user, so ShowKey's setCurrentIndex writes nothing
  // back. The box has already moved by then, hence a refused choice is shown anew.
  connect(this, &QComboBox::activated, this, [this](int Row) {
    if (!ChooseRow(Row)) ShowKey();
  });
}

void TDBLookupComboBox::SetKeyField(const std::string& Value) {
  FKeyField = Value;
  UpdateColumns();
}

void TDBLookupComboBox::SetListField(const std::string& Value) {
  FListField = Value;
  UpdateColumns();
}

void TDBLookupComboBox::UpdateColumns() {
  // The list fields, then the key (hidden in the drop-down).
  std::vector<TDBGridColumn> Columns;
  std::size_t Start = 0;
  while (Start <= FListField.size()) {
    // The min turns "not found" into the length; npos + 1 would wrap to 0 and loop forever. For
    // "a;b", End is 1 and then 3, and Start ends at 4, past the length.
    const std::size_t End = std::min(FListField.find(';', Start), FListField.size());
    std::string Name = FListField.substr(Start, End - Start);
    if (!Name.empty()) Columns.push_back({Name, {}});
    Start = End + 1;
  }
  // Also the key column's index: "a;b" gives columns a, b and key, with FListCount 2. Empty names
  // are skipped, so "a;;b" gives the same.
  FListCount = static_cast<int>(Columns.size());
  Columns.push_back({FKeyField, {}});
  FList->SetColumns(std::move(Columns));
  setModelColumn(0);
  auto* View = static_cast<QTableView*>(view());
  // Sets every column both ways, since an earlier field list may have hidden one that is now
  // shown.
  for (int Column = 0; Column <= FListCount; ++Column)
    View->setColumnHidden(Column, Column == FListCount);
}

void TDBLookupComboBox::ShowKey() {
  TField* Field = FBinding.Field();
  // Stays -1, a blank box, for a null field or an unknown key; among duplicate keys the first row
  // wins.
  int Found = -1;
  if (Field != nullptr && !Field->IsNull()) {
    const std::string Key = Field->DisplayText();
    for (int Row = 0; Row < FList->rowCount() && Found < 0; ++Row)
      if (FList->CellText(Row, FListCount) == Key) Found = Row;
  }
  setCurrentIndex(Found);
}

std::string TDBLookupComboBox::Text() const {
  return FromQString(currentText());
}

bool TDBLookupComboBox::ChooseRow(int Row) {
  TField* Field = FBinding.Field();
  // BeginChange is tested last, so a row out of range starts no edit.
  if (Field == nullptr || Row < 0 || Row >= FList->rowCount() || !FBinding.BeginChange())
    return false;
  try {
    Field->SetAsString(FList->CellText(Row, FListCount));
  } catch (...) {
    HandleException(nullptr, std::current_exception());
    return false;
  }
  ShowKey();
  return true;
}

void TDBLookupComboBox::showPopup() {
  if (!FBinding.BeginChange()) return;
  // The drop-down is as wide as its columns need, at least the box's width.
  auto* View = static_cast<QTableView*>(view());
  // The base class pointer is needed because QTableView makes sizeHintForColumn protected.
  const QAbstractItemView* Items = View;
  int Width = 2 * View->frameWidth();
  // Adds 8 pixels per column: hints of 60 and 100 with a frame of 1 give 2 + 68 + 108 = 178.
  for (int Column = 0; Column < FListCount; ++Column) Width += Items->sizeHintForColumn(Column) + 8;
  if (FList->rowCount() > maxVisibleItems()) Width += View->verticalScrollBar()->sizeHint().width();
  View->setMinimumWidth(std::max(Width, width()));
  QComboBox::showPopup();
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* Event) {
  // Tab and Backtab only leave the box, so they must not start an edit.
  if (Event->key() != Qt::Key_Tab && Event->key() != Qt::Key_Backtab && !FBinding.BeginChange()) {
    Event->accept();
    return;
  }
  QComboBox::keyPressEvent(Event);
}

void TDBLookupComboBox::wheelEvent(QWheelEvent* Event) {
  if (!FBinding.BeginChange()) {
    Event->accept();
    return;
  }
  QComboBox::wheelEvent(Event);
}

}  // namespace vorlex
