/*
 * Puts the preview's questions to the user through Qt's standard dialogs and hands a file to
 * xdg-email for mailing. A cancelled dialog comes back as false or as an empty string, so callers
 * need no other sign. The two file dialogs use the filter text as the key under which a folder is
 * looked up and remembered.
 */
#include "app/reports/preview/preview_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "app/filefolders/file_folders.h"
#include "platform/dataqt/link_opener.h"

namespace vorlex {

// The dialog works on Printer itself, so the choices made in it are there for the caller to print
// with.
bool TPreviewDialogs::Print(QWidget* Parent, QPrinter& Printer) {
  QPrintDialog Dialog(&Printer, Parent);
  return Dialog.exec() == QDialog::Accepted;
}

bool TPreviewDialogs::PageSetup(QWidget* Parent, QPrinter& Printer) {
  QPageSetupDialog Dialog(&Printer, Parent);
  return Dialog.exec() == QDialog::Accepted;
}

std::string TPreviewDialogs::SaveFileName(QWidget* Parent, const std::string& Filter) {
  // Each kind of file (the filter) starts where the last one was saved.
  const QString Chosen = QFileDialog::getSaveFileName(Parent, QString(), FileDialogFolder(Filter),
                                                      QString::fromStdString(Filter));
  // Runs after a cancelled dialog too, with Chosen empty.
  RememberFileDialogFolder(Filter, Chosen);
  return Chosen.toStdString();
}

std::string TPreviewDialogs::OpenFileName(QWidget* Parent, const std::string& Filter) {
  const QString Chosen = QFileDialog::getOpenFileName(Parent, QString(), FileDialogFolder(Filter),
                                                      QString::fromStdString(Filter));
  RememberFileDialogFolder(Filter, Chosen);
  return Chosen.toStdString();
}

// getText gives an empty string on cancel, so cancelling and confirming an empty field look the
// same to the caller.
QString TPreviewDialogs::FindText(QWidget* Parent, const QString& Last) {
  return QInputDialog::getText(Parent, QStringLiteral("Find"), QStringLiteral("Text to find:"),
                               QLineEdit::Normal, Last);
}

void TPreviewDialogs::Error(QWidget* Parent, const std::string& Text) {
  QMessageBox::warning(Parent, QStringLiteral("Hourloom"), QString::fromStdString(Text));
}

// The callback holds this object and Parent and may run after MailTo has returned, so this object
// has to outlive the mail program's start.
bool TPreviewDialogs::MailTo(QWidget* Parent, const std::string& FileName, const QString& Subject) {
  return StartDesktopProgram(
      "xdg-email", {"--subject", Subject.toStdString(), "--attach", FileName}, Parent,
      [this, Parent](const std::string& Reason) {
        Error(Parent, "The report was not handed to the mail program: " + Reason);
      });
}

}  // namespace vorlex
