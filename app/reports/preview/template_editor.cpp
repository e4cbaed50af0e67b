/*
 * Builds the dialog from an editor, a message label and a button box, and overrides accept so that
 * the check runs each time the user confirms. Text reads the editor's present contents, so the
 * check judges the text as it stands then. Cancel goes straight to reject and skips the check.
 */
#include "app/reports/preview/template_editor.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vorlex {

TTemplateEditor::TTemplateEditor(const QString& Title, const QString& Text,
                                 std::function<std::string(const std::string& Text)> Check,
                                 QWidget* Parent)
    : QDialog(Parent), FCheck(std::move(Check)) {
  setWindowTitle(Title);
  resize(800, 600);
  auto* Layout = new QVBoxLayout(this);
  FEditor = new QPlainTextEdit(this);
  FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  FEditor->setPlainText(Text);
  Layout->addWidget(FEditor, 1);
  FMessage = new QLabel(this);
  FMessage->setWordWrap(true);
  FMessage->setStyleSheet(QStringLiteral("color: darkred"));
  Layout->addWidget(FMessage);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept is virtual, so connecting the base class's member still reaches the override below.
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);
}

QString TTemplateEditor::Text() const {
  return FEditor->toPlainText();
}

void TTemplateEditor::accept() {
  // Calling an empty std::function would throw, so without a check the text is taken as it is.
  const std::string Problem = FCheck ? FCheck(Text().toStdString()) : std::string();
  if (!Problem.empty()) {
    FMessage->setText(QString::fromStdString(Problem));
    return;
  }
  QDialog::accept();
}

}  // namespace vorlex
