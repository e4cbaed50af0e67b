#include "app/main/dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace vorlex {

void TMessageBoxDialogs::Information(QWidget* Parent, const std::string& Text) {
  QMessageBox::information(Parent, QApplication::applicationDisplayName(),
                           QString::fromStdString(Text));
}

void TMessageBoxDialogs::Warning(QWidget* Parent, const std::string& Text) {
  QMessageBox::warning(Parent, QApplication::applicationDisplayName(),
                       QString::fromStdString(Text));
}

void TMessageBoxDialogs::Error(QWidget* Parent, const std::string& Text) {
  QMessageBox::critical(Parent, QApplication::applicationDisplayName(),
                        QString::fromStdString(Text));
}

bool TMessageBoxDialogs::Confirm(QWidget* Parent, const std::string& Text) {
  return QMessageBox::question(Parent, QApplication::applicationDisplayName(),
                               QString::fromStdString(Text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMessageBoxDialogs::Notice(const std::string& Caption, const std::string& Text) {
  QMessageBox::warning(nullptr, QString::fromStdString(Caption), QString::fromStdString(Text));
}

}  // namespace vorlex
