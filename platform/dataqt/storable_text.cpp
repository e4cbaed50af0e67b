/*
 * Finds lost characters by converting each one alone to Windows-1252, then lets the installed
 * prompt decide. CheckStorableTexts returns when the caller may write and leaves by an exception
 * otherwise. Prompt, Asking and Deferring are process-wide and unlocked, so all editors share one
 * question and one deferral.
 */
#include "platform/dataqt/storable_text.h"

#include <QList>
#include <string>

#include "engine/foundation/os/os_text.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

TUnstorableTextPrompt& Prompt() {
  static TUnstorableTextPrompt Installed;
  return Installed;
}

bool& Asking() {
  static bool Open = false;
  return Open;
}

bool& Deferring() {
  static bool Deferred = false;
  return Deferred;
}

}  // namespace

QString UnstorableCharacters(const QString& Text, TTextTarget Target) {
  return UnstorableCharacters(std::vector<TPendingText>{{Text, Target}});
}

QString UnstorableCharacters(const std::vector<TPendingText>& Texts) {
  QString Found;
  for (const TPendingText& Pending : Texts) {
    for (const char32_t CodePoint : Pending.Text.toUcs4()) {
      // A real "?" also converts to "?", so without this skip it would count as lost.
      if (CodePoint == U'?') continue;
      const QString Character = QString::fromUcs4(&CodePoint, 1);
      const bool Lost = OSFromNativeText(Character.toStdString()) == "?" ||
                        (CodePoint == 0 && Pending.Target == TTextTarget::ttLine);
      if (!Lost || Found.contains(Character)) continue;
      Found += Character;
    }
  }
  return Found;
}

QString StorableText(const QString& Text, TTextTarget Target) {
  if (Target != TTextTarget::ttLine || !Text.contains(QChar::Null)) return Text;
  QString Stored = Text;
  return Stored.replace(QChar::Null, QLatin1Char('?'));
}

TUnstorableTextPrompt SetUnstorableTextPrompt(TUnstorableTextPrompt Value) {
  TUnstorableTextPrompt Previous = std::move(Prompt());
  Prompt() = std::move(Value);
  return Previous;
}

void CheckStorableTexts(QWidget* Editor, const std::vector<TPendingText>& Texts) {
  if (!Prompt()) return;
  if (Asking()) Abort();
  const QString Characters = UnstorableCharacters(Texts);
  if (Characters.isEmpty()) return;
  // Tested only after a loss is found, so a text that fits is still written during a deferral.
  if (Deferring()) Abort();
  Asking() = true;
  bool Store = false;
  try {
    Store = Prompt()(Editor, Characters);
  } catch (...) {
    // Left set, the flag would abort later checks without asking.
    Asking() = false;
    throw;
  }
  Asking() = false;
  if (!Store) Abort();
}

// Only the outermost deferral clears the flag; an inner one that ends first leaves it set.
TUnstorableTextDeferral::TUnstorableTextDeferral() : FOuter(!Deferring()) {
  Deferring() = true;
}

TUnstorableTextDeferral::~TUnstorableTextDeferral() {
  if (FOuter) Deferring() = false;
}

}  // namespace vorlex
