// The check a field-bound editor makes before it writes a text into a
// field. Fields hold Windows-1252, so a character that it lacks would be
// stored as "?". With such characters the installed prompt asks the user,
// naming them, whether to store the text anyway; a "no" aborts the write
// silently (EAbort), so the editor keeps the text as typed and the change
// stays pending for the user to correct. Without a prompt (tools, tests of
// the library) the text is stored as before.
//
// Leaving an editor does not ask: the question would come while the click
// that moved the focus (on Save, say) is still under way, and that click
// would be lost behind it. Such a text stays pending, as typed, and the
// question comes with the write before the post, so that Yes goes on to
// store the record at once.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vorlex {

// Where a text is stored: a memo keeps every character Windows-1252 has;
// a one-line text field ends at its first NUL, so there NUL cannot be
// stored either.
enum class TTextTarget { ttMemo, ttLine };

// The characters of Text that Target cannot hold, each once, in the order
// they first appear.
QString UnstorableCharacters(const QString& Text, TTextTarget Target = TTextTarget::ttMemo);

// Text as Target stores it once the user agreed: what Windows-1252 lacks
// becomes "?" as the text is converted; a NUL of a one-line field becomes
// "?" here, so nothing after it is lost.
QString StorableText(const QString& Text, TTextTarget Target);

// Answers whether to store a text although Characters would become "?";
// Editor is the control that holds it. Returns the prompt it replaced.
using TUnstorableTextPrompt = std::function<bool(QWidget* Editor, const QString& Characters)>;
TUnstorableTextPrompt SetUnstorableTextPrompt(TUnstorableTextPrompt Prompt);

// Asks the installed prompt when Text holds characters that cannot be
// stored; raises EAbort when the user declines. While a question is open,
// a second write (as the focus moves to the question) aborts without asking.
void CheckStorableText(QWidget* Editor, const QString& Text,
                       TTextTarget Target = TTextTarget::ttMemo);

// While one lives (an editor writing as it loses the focus), a text that
// would lose characters is not written and nothing is asked: the check
// raises EAbort and the change stays pending.
class TUnstorableTextDeferral {
 public:
  TUnstorableTextDeferral();
  ~TUnstorableTextDeferral();
  TUnstorableTextDeferral(const TUnstorableTextDeferral&) = delete;
  TUnstorableTextDeferral& operator=(const TUnstorableTextDeferral&) = delete;

 private:
  bool FOuter;
};

}  // namespace vorlex
