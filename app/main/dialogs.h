// The application's modal message dialogs, behind one seam so that tests can
// answer them: information, warnings and errors with OK, confirmations with
// Yes and No.
// Texts are UTF-8.
#pragma once

#include <string>

class QWidget;

namespace vorlex {

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  virtual void Information(QWidget* Parent, const std::string& Text) = 0;
  virtual void Warning(QWidget* Parent, const std::string& Text) = 0;
  virtual void Error(QWidget* Parent, const std::string& Text) = 0;
  // True for Yes.
  virtual bool Confirm(QWidget* Parent, const std::string& Text) = 0;
  // A warning with its own caption, shown before any window exists.
  virtual void Notice(const std::string& Caption, const std::string& Text) = 0;
};

// Message boxes of the platform.
class TMessageBoxDialogs : public TDialogs {
 public:
  void Information(QWidget* Parent, const std::string& Text) override;
  void Warning(QWidget* Parent, const std::string& Text) override;
  void Error(QWidget* Parent, const std::string& Text) override;
  bool Confirm(QWidget* Parent, const std::string& Text) override;
  void Notice(const std::string& Caption, const std::string& Text) override;
};

// A web address the desktop has no program for.
inline constexpr const char* NoBrowserText = "No default browser found!";

// A message followed by why (the opener's failure), when there is a why.
inline std::string WithReason(const std::string& Text, const std::string& Reason) {
  return Reason.empty() ? Text : Text + "\n\n" + Reason;
}

}  // namespace vorlex
