/*
 * Builds one question about characters a text cannot keep and asks it by two routes.
 * ConfirmStorableText looks for the characters itself, while the prompt installed by
 * TUnstorableTextQuestion receives them from the editor; both share the same wording.
 */
#include "app/main/storable_text_prompt.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include "platform/dataqt/storable_text.h"

namespace vorlex {

std::string NamedCharacters(const QString& Characters) {
  // Each with its code point: a character the machine has no font for
  // shows as a box, and an invisible one shows as nothing.
  QStringList Named;
  // UCS-4 keeps a character outside the 16-bit range whole instead of naming its two surrogates.
  // Only the code point part is upper-cased: U+03C9 is padded from "3c9" to "03C9" while the
  // letter shown stays lower case.
  for (const char32_t CodePoint : Characters.toUcs4())
    Named << QString::fromUcs4(&CodePoint, 1) +
                 QStringLiteral(" (U+%1)")
                     .arg(static_cast<uint>(CodePoint), 4, 16, QLatin1Char('0'))
                     .toUpper();
  return Named.join(QStringLiteral(", ")).toStdString();
}

std::string UnstorableTextQuestion(const QString& Characters) {
  return "The text holds characters that cannot be stored: " + NamedCharacters(Characters) +
         "\n\nStore it with \"?\" in their place?\n\nChoose No to go back and change them.";
}

bool ConfirmStorableText(TDialogs& Dialogs, QWidget* Parent, const QString& Text,
                         TTextTarget Target) {
  const QString Characters = UnstorableCharacters(Text, Target);
  // With nothing to replace, no dialog appears.
  return Characters.isEmpty() || Dialogs.Confirm(Parent, UnstorableTextQuestion(Characters));
}

TUnstorableTextQuestion::TUnstorableTextQuestion(TDialogs& Dialogs) {
  // The prompt holds a reference, so Dialogs must outlive this object.
  SetUnstorableTextPrompt([&Dialogs](QWidget* Editor, const QString& Characters) {
    return Dialogs.Confirm(Editor != nullptr ? Editor->window() : nullptr,
                           UnstorableTextQuestion(Characters));
  });
}

TUnstorableTextQuestion::~TUnstorableTextQuestion() {
  // Clears the slot rather than restoring an earlier prompt, so two of these objects must not
  // overlap.
  SetUnstorableTextPrompt(nullptr);
}

}  // namespace vorlex
