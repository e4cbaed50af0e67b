// What every field-bound editor shares: a field data link on a data source
// and field name, and the rules for changing the field through it. A change
// must be asked for first (BeginChange): it starts an edit through the
// source when the source's AutoEdit allows, and is refused when the source
// does not edit, the link or the field is read-only, or the dataset cannot
// change. The editor reports its change (Changed) and writes it when the
// dataset asks (Store), on leaving the editor (Commit) or before a post.
//
// A text editor also tells what it would write (PendingText). Before the
// first of a record's texts that would lose characters is written, one
// question names the characters of every text pending in the record's
// editors; a Yes lets each of them be written as it stood when asked, a No
// leaves every one of them unwritten and pending, as typed (see
// storable_text.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/data/datasource.h"
#include "platform/dataqt/storable_text.h"

class QWidget;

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
    // A text editor's: the text Store would write, and where it goes.
    std::function<TPendingText()> PendingText = {};
  };

  // Editor: the widget the binding serves (the parent of a question).
  TFieldBinding(TCallbacks Callbacks, QWidget* Editor);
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
  // Before a text is written: when it would lose characters and the user
  // has not yet agreed to it, asks about every pending text of the record
  // at once; raises EAbort when the user declines.
  void CheckPendingText();
  // This binding's text waits to be written into DataSet's current record.
  bool PendsIn(const TDataSet* DataSet) const;

  TCallbacks FCallbacks;
  QWidget* FEditor;
  TFieldDataLink FLink;
  bool FShowing = false;
  // The text the user agreed to store with "?" in a question asked for
  // another editor of the record; dropped when written or re-shown.
  std::optional<QString> FAgreed;
};

}  // namespace vorlex
