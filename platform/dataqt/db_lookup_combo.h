// A field-bound lookup combo box: the data field holds a key of the list
// source's KeyField; the box shows the first of the ListField names ("a;b;c")
// for the row whose key equals the field's value, and its drop-down shows
// every list field. Choosing a row writes that row's key into the field
// (after asking the binding, so AutoEdit and the read-only flags hold).
// Keys are matched and written as the key field's text.
#pragma once

#include <QComboBox>
#include <string>

#include "platform/dataqt/db_grid_model.h"
#include "platform/dataqt/field_editor.h"

namespace vorlex {

class TDBLookupComboBox : public TFieldEditor<QComboBox> {
 public:
  explicit TDBLookupComboBox(QWidget* Parent = nullptr);
  TDataSource* ListSource() const { return FList->DataSource(); }
  void SetListSource(TDataSource* Value) { FList->SetDataSource(Value); }
  const std::string& KeyField() const { return FKeyField; }
  void SetKeyField(const std::string& Value);
  const std::string& ListField() const { return FListField; }
  void SetListField(const std::string& Value);
  // The shown text in the library's encoding ("" when no row matches).
  std::string Text() const;
  // Chooses a row of the list as a user would; false when refused.
  bool ChooseRow(int Row);

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  void UpdateColumns();
  void ShowKey();

  TDBGridModel* FList;
  std::string FKeyField;
  std::string FListField;
  int FListCount = 0;
};

}  // namespace vorlex
