#include "platform/dataqt/field_binding.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/data/prompts.h"

namespace vorlex {

namespace {

// The text editors' bindings alive, in the order they were made (a form's
// order), so that a question can name every pending text of a record.
std::vector<TFieldBinding*>& TextBindings() {
  static std::vector<TFieldBinding*> Bindings;
  return Bindings;
}

}  // namespace

TFieldBinding::TFieldBinding(TCallbacks Callbacks, QWidget* Editor)
    : FCallbacks(std::move(Callbacks)), FEditor(Editor) {
  FLink.OnDataChange = [this](TObject*) { Show(); };
  FLink.OnEditingChange = [this](TObject*) {
    FAgreed.reset();
    if (FCallbacks.StateChanged) FCallbacks.StateChanged();
  };
  FLink.OnActiveChange = [this](TObject*) {
    FAgreed.reset();
    if (FCallbacks.StateChanged) FCallbacks.StateChanged();
  };
  FLink.OnUpdateData = [this](TObject*) {
    if (FLink.Field() == nullptr || !FCallbacks.Store) return;
    if (FCallbacks.PendingText) CheckPendingText();
    FCallbacks.Store(FLink.Field());
  };
  if (FCallbacks.PendingText) TextBindings().push_back(this);
}

TFieldBinding::~TFieldBinding() {
  std::vector<TFieldBinding*>& Bindings = TextBindings();
  Bindings.erase(std::remove(Bindings.begin(), Bindings.end(), this), Bindings.end());
  FCallbacks = {};
  FLink.SetDataSource(nullptr);
}

bool TFieldBinding::BeginChange() {
  try {
    return FLink.Edit();
  } catch (...) {
    HandleException(nullptr, std::current_exception());
    return false;
  }
}

void TFieldBinding::Commit() {
  try {
    FLink.UpdateRecord();
  } catch (...) {
    FLink.Modified();
    HandleException(nullptr, std::current_exception());
  }
}

void TFieldBinding::Show() {
  FAgreed.reset();
  if (!FCallbacks.Show) return;
  FShowing = true;
  try {
    FCallbacks.Show(FLink.Field());
  } catch (...) {
    FShowing = false;
    HandleException(nullptr, std::current_exception());
    return;
  }
  FShowing = false;
}

bool TFieldBinding::PendsIn(const TDataSet* DataSet) const {
  return FCallbacks.PendingText && FLink.DataSet() == DataSet && FLink.Editing() &&
         FLink.HasChange() && FLink.Field() != nullptr;
}

void TFieldBinding::CheckPendingText() {
  const TPendingText Mine = FCallbacks.PendingText();
  std::optional<QString> Agreed;
  Agreed.swap(FAgreed);
  if (Agreed == Mine.Text) return;
  if (UnstorableCharacters(Mine.Text, Mine.Target).isEmpty()) {
    // Nothing to ask; a write while a question is open still aborts.
    CheckStorableTexts(FEditor, {Mine});
    return;
  }
  // Every text of the record that waits to be written, this one among
  // them, in the form's order: one question for all.
  std::vector<TFieldBinding*> Pending;
  std::vector<TPendingText> Texts;
  for (TFieldBinding* Binding : TextBindings()) {
    if (Binding != this && !Binding->PendsIn(FLink.DataSet())) continue;
    Pending.push_back(Binding);
    Texts.push_back(Binding == this ? Mine : Binding->FCallbacks.PendingText());
  }
  CheckStorableTexts(FEditor, Texts);
  for (std::size_t I = 0; I < Pending.size(); ++I)
    if (Pending[I] != this && !UnstorableCharacters(Texts[I].Text, Texts[I].Target).isEmpty())
      Pending[I]->FAgreed = Texts[I].Text;
}

}  // namespace vorlex
