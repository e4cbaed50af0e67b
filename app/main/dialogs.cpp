#include "app/main/dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace vorlex {

namespace {

// The caption of the program's messages.
constexpr const char* DialogCaption = "Hourloom";

}  // namespace

void TMessageBoxDialogs::Information(QWidget* Parent, const std::string& Text) {
  QMessageBox::information(Parent, QString::fromLatin1(DialogCaption),
                           QString::fromStdString(Text));
}

void TMessageBoxDialogs::Warning(QWidget* Parent, const std::string& Text) {
  QMessageBox::warning(Parent, QString::fromLatin1(DialogCaption), QString::fromStdString(Text));
}

void TMessageBoxDialogs::Error(QWidget* Parent, const std::string& Text) {
  QMessageBox::critical(Parent, QString::fromLatin1(DialogCaption), QString::fromStdString(Text));
}

bool TMessageBoxDialogs::Confirm(QWidget* Parent, const std::string& Text) {
  return QMessageBox::question(Parent, QString::fromLatin1(DialogCaption),
                               QString::fromStdString(Text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMessageBoxDialogs::Notice(const std::string& Caption, const std::string& Text) {
  const QString Title = QString::fromStdString(Caption);
  QMessageBox Box(QMessageBox::Warning, Title, QString::fromStdString(Text), QMessageBox::Ok);
  // Window frames do not widen a box for its caption: a spacer as wide as
  // the caption (with room for the frame's buttons) keeps it whole.
  if (auto* Grid = qobject_cast<QGridLayout*>(Box.layout())) {
    const int Width = Box.fontMetrics().horizontalAdvance(Title) + 160;
    Grid->addItem(new QSpacerItem(Width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  Grid->rowCount(), 0, 1, Grid->columnCount());
  }
  Box.exec();
}

}  // namespace vorlex
