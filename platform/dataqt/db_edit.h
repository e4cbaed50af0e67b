// Field-bound text editors: a one-line edit and a memo. Both show the
// field's text, ask their binding before the first change of a keystroke
// (so a source without AutoEdit, a read-only field or a read-only editor
// refuses the keys and the dataset stays browsing), and write their text
// into the field when the dataset posts or the editor loses the focus.
// Escape drops a change not written yet. Outside an edit the widget is
// read-only, so a paste or a drop from its own menus cannot change it
// behind the binding's back; the first keystroke starts the edit.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>

#include "platform/dataqt/field_editor.h"

namespace vorlex {

class TDBEdit : public TFieldEditor<QLineEdit> {
 public:
  explicit TDBEdit(QWidget* Parent = nullptr);

 protected:
  void EditStateChanged() override;
  void keyPressEvent(QKeyEvent* Event) override;
};

class TDBMemo : public TFieldEditor<QPlainTextEdit> {
 public:
  explicit TDBMemo(QWidget* Parent = nullptr);

  // The memo's text in the library's encoding.
  std::string Text() const;

 protected:
  void EditStateChanged() override;
  void keyPressEvent(QKeyEvent* Event) override;
  void insertFromMimeData(const QMimeData* Source) override;
};

}  // namespace vorlex
