// What the table password dialog does, without its widgets: the form hands
// each change of its edit and each button click to this class and shows
// the state it keeps (the edit's text, which buttons are enabled). Add and
// Remove are enabled exactly when the edit holds text; OK when it holds
// text or a password was added during this showing. Engine errors from
// adding or removing a password (an inactive session, say) propagate to
// the caller, and the state stays as it was.
#pragma once

#include <string>

namespace vorlex {

class TVORLEXSession;

class TPasswordDialogCore {
 public:
  explicit TPasswordDialogCore(TVORLEXSession& Session) : FSession(Session) {}

  const std::string& EditText() const { return FEditText; }
  bool AddEnabled() const { return !FEditText.empty(); }
  bool RemoveEnabled() const { return !FEditText.empty(); }
  bool OKEnabled() const { return !FEditText.empty() || FAdded; }
  bool PasswordAdded() const { return FAdded; }

  void EditChange(const std::string& Text);
  // Adds the edit's text to the session and clears the edit.
  void AddButtonClick();
  // Removes the edit's text from the session and clears the edit.
  void RemoveButtonClick();
  // Removes every password of the session.
  void RemoveAllButtonClick();
  // Adds the edit's text to the session, also when it is empty; the form
  // then closes with OK.
  void OKButtonClick();

 private:
  TVORLEXSession& FSession;
  std::string FEditText;
  bool FAdded = false;
};

}  // namespace vorlex
