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

QString UnstorableCharacters(const QString& Text) {
  QString Found;
  for (const char32_t CodePoint : Text.toUcs4()) {
    if (CodePoint == U'?') continue;
    const QString Character = QString::fromUcs4(&CodePoint, 1);
    if (OSFromNativeText(Character.toStdString()) != "?" || Found.contains(Character)) continue;
    Found += Character;
  }
  return Found;
}

TUnstorableTextPrompt SetUnstorableTextPrompt(TUnstorableTextPrompt Value) {
  TUnstorableTextPrompt Previous = std::move(Prompt());
  Prompt() = std::move(Value);
  return Previous;
}

void CheckStorableText(QWidget* Editor, const QString& Text) {
  if (!Prompt()) return;
  if (Asking()) Abort();
  const QString Characters = UnstorableCharacters(Text);
  if (Characters.isEmpty()) return;
  if (Deferring()) Abort();
  Asking() = true;
  bool Store = false;
  try {
    Store = Prompt()(Editor, Characters);
  } catch (...) {
    Asking() = false;
    throw;
  }
  Asking() = false;
  if (!Store) Abort();
}

TUnstorableTextDeferral::TUnstorableTextDeferral() : FOuter(!Deferring()) {
  Deferring() = true;
}

TUnstorableTextDeferral::~TUnstorableTextDeferral() {
  if (FOuter) Deferring() = false;
}

}  // namespace vorlex
