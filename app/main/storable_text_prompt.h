// The question the program asks before it stores a text holding characters
// that the database's Windows-1252 text lacks (they would become "?"): it
// names them, each with its code point, and offers to store the text anyway
// (Yes) or to go back and change it (No). The data-aware editors ask it
// through the library's prompt slot (see platform/dataqt/storable_text.h);
// the forms that write texts themselves ask it directly.
#pragma once

#include <QString>
#include <string>

#include "app/main/dialogs.h"
#include "platform/dataqt/storable_text.h"

class QWidget;

namespace vorlex {

// Characters, each followed by its code point (" (U+03A9)"), joined by ", "; UTF-8.
std::string NamedCharacters(const QString& Characters);

// The question for Characters (UTF-8).
std::string UnstorableTextQuestion(const QString& Characters);

// True when Text can be stored in Target as it is, or the user chose to
// store it with "?" in place of what it lacks (StorableText gives it);
// false when the user chose to go back.
bool ConfirmStorableText(TDialogs& Dialogs, QWidget* Parent, const QString& Text,
                         TTextTarget Target = TTextTarget::ttMemo);

// Installs the question as the data-aware editors' prompt while it lives.
class TUnstorableTextQuestion {
 public:
  explicit TUnstorableTextQuestion(TDialogs& Dialogs);
  ~TUnstorableTextQuestion();
  TUnstorableTextQuestion(const TUnstorableTextQuestion&) = delete;
  TUnstorableTextQuestion& operator=(const TUnstorableTextQuestion&) = delete;
};

}  // namespace vorlex
