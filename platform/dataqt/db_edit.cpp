/*
 * Binds a one-line edit and a memo to a field's text. The lambdas given to the base class load the
 * widget, write it back and offer text not yet stored. Key presses go through Refused before Qt
 * sees them, and real changes are reported with FBinding.Changed.
 */
#include "platform/dataqt/db_edit.h"

#include "platform/data/field.h"
#include "platform/dataqt/edit_keys.h"
#include "platform/dataqt/qt_text.h"
#include "platform/dataqt/storable_text.h"

namespace vorlex {

TDBEdit::TDBEdit(QWidget* Parent)
    : TFieldEditor(Parent,
                   {.Show =
                        [this](TField* Field) {
                          if (Field == nullptr) {
                            clear();
                            return;
                          }
                          // An edit works on the field's plain text; outside one the display form
                          // is shown, so starting or ending an edit may replace the text.
                          const QString Text =
                              ToQString(FBinding.Editing() ? Field->Text() : Field->DisplayText());
                          // Setting the length resets the selection: only when it changes.
                          const int Length =
                              Field->Size() > 0 && !Field->IsBlob() ? Field->Size() : 32767;
                          if (Length != maxLength()) setMaxLength(Length);
                          // The same text is left alone, so the caret stays put
                          // when a keystroke starts the edit.
                          if (Text != text()) setText(Text);
                        },
                    .Store =
                        [this](TField* Field) {
                          Field->SetText(FromQString(StorableText(text(), TTextTarget::ttLine)));
                        },
                    .PendingText =
                        [this] {
                          return TPendingText{text(), TTextTarget::ttLine};
                        }}) {
  // Qt sends textEdited for user input only, not for setText, so Showing need not be asked as in
  // the memo.
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) { FBinding.Changed(); });
  EditStateChanged();
}

void TDBEdit::EditStateChanged() {
  // Qt still delivers key presses to a read-only widget, so keyPressEvent can start an edit.
  setReadOnly(!FBinding.Editing());
}

void TDBEdit::keyPressEvent(QKeyEvent* Event) {
  // Escape is consumed only during an edit; otherwise it goes on to Qt, where it can still close a
  // dialog, for instance.
  if (Event->key() == Qt::Key_Escape && FBinding.Editing()) {
    FBinding.Reset();
    selectAll();
    Event->accept();
    return;
  }
  // Enter adds nothing to a single line, so it must not start an edit; in the memo it does count.
  const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  if (Refused(Event, ChangesText(*Event) && !Enter)) return;
  QLineEdit::keyPressEvent(Event);
}

TDBMemo::TDBMemo(QWidget* Parent)
    : TFieldEditor(Parent, {.Show =
                                [this](TField* Field) {
                                  QString Text =
                                      Field == nullptr ? QString() : ToQString(Field->AsString());
                                  // The memo hands back its lines with "\n". Without this, a field
                                  // with "\r\n" would differ at each comparison below, and
                                  // setPlainText would reset the caret and undo history.
                                  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                                  if (Text != toPlainText()) setPlainText(Text);
                                },
                            .Store = [this](TField* Field) { Field->SetAsString(Text()); },
                            .PendingText = [this] { return TPendingText{toPlainText()}; }}) {
  // Tab moves on to the next control, as in the other editors of a form.
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // Unlike textEdited, textChanged also fires when Show sets the text, which is no user change.
    if (!FBinding.Showing()) FBinding.Changed();
  });
  EditStateChanged();
}

std::string TDBMemo::Text() const {
  return FromQString(toPlainText());
}

void TDBMemo::EditStateChanged() {
  setReadOnly(!FBinding.Editing());
}

void TDBMemo::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && FBinding.Editing()) {
    FBinding.Reset();
    Event->accept();
    return;
  }
  if (Refused(Event, ChangesText(*Event))) return;
  QPlainTextEdit::keyPressEvent(Event);
}

void TDBMemo::insertFromMimeData(const QMimeData* Source) {
  // A menu paste or a drop arrives without a key press, so permission is asked here.
  if (!FBinding.BeginChange()) return;
  QPlainTextEdit::insertFromMimeData(Source);
}

}  // namespace vorlex
