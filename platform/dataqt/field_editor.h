// The base of the field-bound editors: a Qt widget with a field binding,
// the accessors every editor offers, the check that lets a key press
// through only when the binding allows the change it makes, and the
// commit of a pending change when the editor loses the focus (a text that
// would lose characters stays pending: see storable_text.h).
#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <string>

#include "platform/dataqt/field_binding.h"
#include "platform/dataqt/storable_text.h"

namespace vorlex {

template <class TWidget>
class TFieldEditor : public TWidget {
 public:
  TDataSource* DataSource() const { return FBinding.DataSource(); }
  void SetDataSource(TDataSource* Value) { FBinding.SetDataSource(Value); }
  const std::string& DataField() const { return FBinding.DataField(); }
  void SetDataField(const std::string& Value) { FBinding.SetDataField(Value); }
  TField* Field() const { return FBinding.Field(); }
  // A read-only editor refuses every change, whatever the source allows.
  bool ReadOnly() const { return FBinding.ReadOnly(); }
  void SetReadOnly(bool Value) {
    FBinding.SetReadOnly(Value);
    EditStateChanged();
  }

 protected:
  TFieldEditor(QWidget* Parent, TFieldBinding::TCallbacks Callbacks)
      : TWidget(Parent), FBinding(WithStateChange(std::move(Callbacks)), this) {}

  // Editing began or ended, the link changed, or ReadOnly changed.
  virtual void EditStateChanged() {}
  // True (and the event taken) when Event would change the value and the
  // binding refuses the change; the caller then drops the event.
  bool Refused(QKeyEvent* Event, bool Changes) {
    if (!Changes || FBinding.BeginChange()) return false;
    Event->accept();
    return true;
  }
  void focusOutEvent(QFocusEvent* Event) override {
    {
      // A text that would lose characters waits for the save to ask.
      const TUnstorableTextDeferral Deferral;
      FBinding.Commit();
    }
    TWidget::focusOutEvent(Event);
  }

  TFieldBinding FBinding;

 private:
  TFieldBinding::TCallbacks WithStateChange(TFieldBinding::TCallbacks Callbacks) {
    Callbacks.StateChanged = [this] { EditStateChanged(); };
    return Callbacks;
  }
};

}  // namespace vorlex
