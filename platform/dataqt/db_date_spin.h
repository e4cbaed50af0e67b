// Field-bound date edit and spin box. The date edit shows the date part of
// a date or timestamp field and keeps the time part when it writes; a null
// field shows blank. The spin box edits an integer field. Both ask their
// binding before a keystroke or a step changes the value, and write the
// value when the dataset posts or the editor loses the focus. Outside an
// edit they are read-only, as the text editors are.
#pragma once

#include <QDateEdit>
#include <QSpinBox>

#include "platform/dataqt/field_editor.h"

namespace vorlex {

class TDBDateEdit : public TFieldEditor<QDateEdit> {
 public:
  explicit TDBDateEdit(QWidget* Parent = nullptr);
  void stepBy(int Steps) override;

 protected:
  void EditStateChanged() override { setReadOnly(!FBinding.Editing()); }
  void keyPressEvent(QKeyEvent* Event) override;
};

class TDBSpinBox : public TFieldEditor<QSpinBox> {
 public:
  explicit TDBSpinBox(QWidget* Parent = nullptr);
  void stepBy(int Steps) override;

 protected:
  void EditStateChanged() override { setReadOnly(!FBinding.Editing()); }
  void keyPressEvent(QKeyEvent* Event) override;
};

}  // namespace vorlex
