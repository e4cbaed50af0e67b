// The check a field-bound editor makes before it writes a text into a
// field. Fields hold Windows-1252, so a character that it lacks would be
// stored as "?". With such characters the installed prompt asks the user,
// naming them, whether to store the text anyway; a "no" aborts the write
// silently (EAbort), so the editor keeps the text as typed and the change
// stays pending for the user to correct. Without a prompt (tools, tests of
// the library) the text is stored as before. A record's texts are asked
// about together: one question names the characters of every pending
// editor of the record (see field_binding.h).
//
// Leaving an editor does not ask: the question would come while the click
// that moved the focus (on Save, say) is still under way, and that click
// would be lost behind it. Such a text stays pending, as typed, and the
// question comes with the write before the post, so that Yes goes on to
// store the record at once.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace vorlex {

// Where a text is stored: a memo keeps every character Windows-1252 has;
// a one-line text field ends at its first NUL, so there NUL cannot be
// stored either.
enum class TTextTarget { ttMemo, ttLine };

// The characters of Text that Target cannot hold, each once, in the order
// they first appear.
QString UnstorableCharacters(const QString& Text, TTextTarget Target = TTextTarget::ttMemo);

// A text about to be stored, and where.
struct TPendingText {
  QString Text;
  TTextTarget Target = TTextTarget::ttMemo;
};

// The characters that the Texts' targets cannot hold, each once, in the
// order they first appear.
QString UnstorableCharacters(const std::vector<TPendingText>& Texts);

// Text as Target stores it once the user agreed: what Windows-1252 lacks
// becomes "?" as the text is converted; a NUL of a one-line field becomes
// "?" here, so nothing after it is lost.
QString StorableText(const QString& Text, TTextTarget Target);

// Answers whether to store a text although Characters would become "?";
// Editor is the control that holds it. Returns the prompt it replaced.
using TUnstorableTextPrompt = std::function<bool(QWidget* Editor, const QString& Characters)>;
TUnstorableTextPrompt SetUnstorableTextPrompt(TUnstorableTextPrompt Prompt);

// Asks the installed prompt once when Texts hold characters that cannot be
// stored, naming those of all of them; raises EAbort when the user declines.
// While a question is open, a second write (as the focus moves to the
// question) aborts without asking.
void CheckStorableTexts(QWidget* Editor, const std::vector<TPendingText>& Texts);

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
