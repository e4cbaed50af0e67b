/*
 * Sorts key presses into changing and harmless ones: deleting keys first, then the platform's
 * editing shortcuts, then typed text.
 */
#include "platform/dataqt/edit_keys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace vorlex {

bool ChangesText(const QKeyEvent& Event) {
  if (Event.key() == Qt::Key_Backspace || Event.key() == Qt::Key_Delete) return true;
  for (QKeySequence::StandardKey Key :
       {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine})
    if (Event.matches(Key)) return true;
  const QString Text = Event.text();
  if (Text.isEmpty()) return false;
  // Other Ctrl or Meta combinations can carry text too, but they are commands, not typing.
  if (Event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  // Return and Tab insert characters that isPrint rejects.
  return Text.at(0).isPrint() || Text.at(0) == QChar('\r') || Text.at(0) == QChar('\t');
}

}  // namespace vorlex
