#include "platform/dataqt/field_binding.h"

#include <exception>

#include "platform/data/prompts.h"

namespace vorlex {

TFieldBinding::TFieldBinding(TCallbacks Callbacks) : FCallbacks(std::move(Callbacks)) {
  FLink.OnDataChange = [this](TObject*) { Show(); };
  FLink.OnEditingChange = [this](TObject*) {
    if (FCallbacks.StateChanged) FCallbacks.StateChanged();
  };
  FLink.OnActiveChange = [this](TObject*) {
    if (FCallbacks.StateChanged) FCallbacks.StateChanged();
  };
  FLink.OnUpdateData = [this](TObject*) {
    if (FLink.Field() != nullptr && FCallbacks.Store) FCallbacks.Store(FLink.Field());
  };
}

TFieldBinding::~TFieldBinding() {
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

}  // namespace vorlex
