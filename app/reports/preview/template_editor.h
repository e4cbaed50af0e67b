// The plain editor of a report template's text: the text in a monospaced
// editor with OK and Cancel. OK is taken only when Check accepts the text;
// otherwise the dialog shows Check's message and stays open.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace vorlex {

class TTemplateEditor : public QDialog {
 public:
  // Check returns an empty text for a good template, else what is wrong.
  TTemplateEditor(const QString& Title, const QString& Text,
                  std::function<std::string(const std::string& Text)> Check,
                  QWidget* Parent = nullptr);

  QPlainTextEdit* Editor() const { return FEditor; }
  QLabel* Message() const { return FMessage; }
  QString Text() const;

  void accept() override;

 private:
  QPlainTextEdit* FEditor;
  QLabel* FMessage;
  std::function<std::string(const std::string& Text)> FCheck;
};

}  // namespace vorlex
