/*
 * Carries out a restore in one pass started by a single button: the timing check, the safety
 * backup, the file choice, the preview with its question, and the restore itself. A stage that
 * fails shows its own message and ends the pass, and RestoreBtnClick then closes the form
 * whichever stage was reached. Closing ends in done, which brings the main window up to date. The
 * disabled fields are a preview only: RestoreChosen fills them from the chosen file, and FormShow
 * empties them for the next use.
 */
#include "app/forms/backup/restore_backup.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/data/data_module.h"
#include "app/forms/backup/backup_common.h"
#include "app/forms/common/main_window_refresh.h"
#include "app/main/main_window.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_text.h"
#include "platform/dataqt/qt_text.h"

#include "app/filefolders/file_folders.h"
#include "app/filefolders/path_kinds.h"

namespace vorlex {

TRestoreBackup::TRestoreBackup(TDM& DM, TMain& Main, TDialogs& Dialogs, QWidget* Parent)
    : QDialog(Parent), FDM(DM), FMain(Main), FDialogs(Dialogs) {
  setWindowTitle(QStringLiteral("RestoreBackup"));
  setModal(true);
  auto* Layout = new QVBoxLayout(this);
  FRestoreBtn = new QPushButton(QStringLiteral("Select Backup"), this);
  // Buttons in a QDialog are auto-default unless told otherwise, so without this Enter could start
  // the restore.
  FRestoreBtn->setAutoDefault(false);
  Layout->addWidget(FRestoreBtn, 0, Qt::AlignLeft);
  auto* Fields = new QFormLayout;
  FDescriptionEdit = new QLineEdit(this);
  FDescriptionEdit->setEnabled(false);
  Fields->addRow(QStringLiteral("Description"), FDescriptionEdit);
  FDateEdit = new QLineEdit(this);
  FDateEdit->setEnabled(false);
  Fields->addRow(QStringLiteral("Date"), FDateEdit);
  FTablesListBox = new QListWidget(this);
  FTablesListBox->setEnabled(false);
  Fields->addRow(QStringLiteral("HRL Tables"), FTablesListBox);
  Layout->addLayout(Fields, 1);
  resize(420, 340);

  connect(FRestoreBtn, &QPushButton::clicked, this, [this] { RestoreBtnClick(); });
}

// The form owns the dialog as its Qt parent, and later calls return the same one. The starting
// folder is therefore set at each click, not here.
QFileDialog* TRestoreBackup::RestoreOpenDialog() {
  if (FRestoreOpenDialog == nullptr) {
    FRestoreOpenDialog = new QFileDialog(this, QStringLiteral("Open Backup"));
    FRestoreOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    FRestoreOpenDialog->setFileMode(QFileDialog::ExistingFile);
    FRestoreOpenDialog->setNameFilter(QStringLiteral("HRL Backup (*.bkp)"));
    FRestoreOpenDialog->setDefaultSuffix(QStringLiteral("bkp"));
  }
  return FRestoreOpenDialog;
}

void TRestoreBackup::showEvent(QShowEvent* Event) {
  // A spontaneous show event comes from the window system, for example when a minimized window
  // returns. Clearing the fields then would wipe a preview the user is still being asked about.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

void TRestoreBackup::FormShow() {
  FDescriptionEdit->clear();
  FDateEdit->clear();
  FTablesListBox->clear();
}

void TRestoreBackup::RestoreBtnClick() {
  if (FMain.Timing() != 0) {
    FDialogs.Warning(this, RestoreWhileTimingText);
  } else if (MakeSafetyBackup()) {
    // Backups are opened where the user last saved or opened one.
    QFileDialog* Dialog = RestoreOpenDialog();
    Dialog->setDirectory(FileDialogFolder(BackupFolderKind));
    if (Dialog->exec() == QDialog::Accepted && !Dialog->selectedFiles().isEmpty()) {
      // The folder is remembered before the restore is tried, so it is kept even when the file is
      // refused or the user answers no.
      RememberFileDialogFolder(BackupFolderKind, Dialog->selectedFiles().first());
      RestoreChosen(Dialog->selectedFiles().first());
    }
  }
  // Reached on every path, including a refusal while timing and a cancelled file dialog, so
  // another attempt means opening the form again.
  close();
}

bool TRestoreBackup::MakeSafetyBackup() {
  const QString Folder = QString::fromStdString(FDM.ProgramFolder() + "safety");
  // The folder must take the safety backup: otherwise no restore is offered,
  // and the message says why, of the folder that stopped it when it could
  // not be made.
  std::string Reason = MakeMissingFolder(Folder.toStdString());
  // An empty Reason means no objection. Writing is tested only once the folder is known to exist,
  // so a failure to make it keeps its own reason.
  if (Reason.empty()) Reason = PathUnusableReason(Folder.toStdString(), TPathUse::puWriteFolder);
  if (!Reason.empty()) {
    FDialogs.Information(this, std::string(SafetyFolderMissingText) + "\n\n" +
                                   PathRefusedText("The folder", Folder.toStdString(), Reason));
    return false;
  }
  TWaitCursor Wait;
  try {
    const std::vector<std::string> Tables = TallybookTableNames(FDM);
    std::string Moment;
    // The time in the name keeps apart backups made on one day: 5 March 2024 at 14:07:09 gives
    // "safety050324_140709.bkp".
    TryFormatDateTime("ddmmyy_hhnnss", OSLocalDateTime(), Moment);
    const QString SafetyFile = Folder + "/safety" + QString::fromStdString(Moment) + ".bkp";
    const bool Made = FDM.TallybookDatabase().Backup(
        FromQString(SafetyFile), SafetyBackupDescription, BackupCompression, Tables);
    // The wait cursor is ended before a message box can open, here and in the handler below.
    Wait.Restore();
    if (!Made) FDialogs.Information(this, BackupFailedText);
    // False stops the caller before the file dialog, so a restore is offered only after a safety
    // backup was reported as made.
    return Made;
  } catch (const std::exception& E) {
    Wait.Restore();
    FDialogs.Warning(this, OSToNativeText(E.what()));
    return false;
  }
}

// The table list read from the file is used twice: it is shown in the preview and then passed to
// Restore, so the user confirms the same tables that are asked for.
void TRestoreBackup::RestoreChosen(const QString& FileName) {
  TVORLEXDatabase& Database = FDM.TallybookDatabase();
  std::string Description;
  TDateTime Stamp = 0;
  std::vector<std::string> Tables;
  try {
    // A false result and an exception both return before the preview is filled and before the
    // question, with the database not yet asked to restore anything.
    if (!Database.BackupInfo(FromQString(FileName), Description, Stamp, Tables)) {
      FDialogs.Warning(this, UnreadableBackupHead + FileName.toStdString() + UnreadableBackupTail);
      return;
    }
  } catch (const std::exception& E) {
    FDialogs.Warning(this, OSToNativeText(E.what()));
    return;
  }
  FDescriptionEdit->setText(ToQString(Description));
  std::string When;
  TryFormatDateTime("c", Stamp, When);
  FDateEdit->setText(ToQString(When));
  for (const std::string& Table : Tables) FTablesListBox->addItem(ToQString(Table));

  if (!FDialogs.Confirm(
          this, RestoreQuestionHead + FDM.ProgramFolder() + "safety" + RestoreQuestionTail)) {
    FDialogs.Warning(this, NotRestoredText);
    return;
  }
  TWaitCursor Wait;
  bool Restored = false;
  try {
    Restored = Database.Restore(FromQString(FileName), Tables);
  } catch (const std::exception& E) {
    Wait.Restore();
    FDialogs.Warning(this, OSToNativeText(E.what()));
    return;
  }
  Wait.Restore();
  if (Restored) {
    FDialogs.Information(this, RestoredText);
  } else {
    FDialogs.Warning(this, RestoreFailedText);
  }
}

void TRestoreBackup::done(int Result) {
  // The base call comes first, so the form is already hidden when the refresh runs. That is why a
  // failure is shown over the main window and not over this form. The refresh does not look at
  // Result: it also follows a cancelled or failed attempt.
  QDialog::done(Result);
  try {
    RefreshMainWindow(FMain);
  } catch (const std::exception& E) {
    FDialogs.Warning(&FMain, OSToNativeText(E.what()));
  }
}

}  // namespace vorlex
