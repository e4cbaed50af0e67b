// What every field-bound editor shares: a field data link on a data source
// and field name, and the rules for changing the field through it. A change
// must be asked for first (BeginChange): it starts an edit through the
// source when the source's AutoEdit allows, and is refused when the source
// does not edit, the link or the field is read-only, or the dataset cannot
// change. The editor reports its change (Changed) and writes it when the
// dataset asks (Store), on leaving the editor (Commit) or before a post.
#pragma once

#include <functional>
#include <string>

#include "platform/data/datasource.h"

namespace vorlex {

class TField;

class TFieldBinding {
 public:
  struct TCallbacks {
    // Shows the field's value (Field null: no field to show).
    std::function<void(TField* Field)> Show;
    // Writes the editor's value into the field.
    std::function<void(TField* Field)> Store;
    // Editing began or ended, or the link became active or inactive.
    std::function<void()> StateChanged = {};
  };

  explicit TFieldBinding(TCallbacks Callbacks);
  // Leaves the source without calling the editor back.
  ~TFieldBinding();
  TFieldBinding(const TFieldBinding&) = delete;
  TFieldBinding& operator=(const TFieldBinding&) = delete;

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* Value) { FLink.SetDataSource(Value); }
  const std::string& DataField() const { return FLink.FieldName(); }
  void SetDataField(const std::string& Value) { FLink.SetFieldName(Value); }
  TField* Field() const { return FLink.Field(); }
  bool ReadOnly() const { return FLink.ReadOnly(); }
  void SetReadOnly(bool Value) { FLink.SetReadOnly(Value); }

  // The field is in an edit the editor may change.
  bool Editing() const { return FLink.Editing(); }
  // Asks to change the field; true when the editor may go on. An error
  // while starting the edit goes to the installed exception handler.
  bool BeginChange();
  // The editor's value differs from the field's now.
  void Changed() { FLink.Modified(); }
  // Shows the field's value again, dropping a change not written yet.
  void Reset() { FLink.Reset(); }
  // Writes a pending change; an error goes to the exception handler and
  // the change stays pending.
  void Commit();
  // The editor is showing the field's value (so its own change signals are
  // not changes of the user).
  bool Showing() const { return FShowing; }

 private:
  void Show();

  TCallbacks FCallbacks;
  TFieldDataLink FLink;
  bool FShowing = false;
};

}  // namespace vorlex
