// TRestoreBackup: puts the tables of a backup file back in place of the
// current ones. Before anything is offered it writes a safety backup of the
// current data into the program folder's "safety" folder, named after the
// moment ("safety" + "ddmmyy_hhnnss" + ".bkp"); then the user chooses a
// backup, sees its description, date and tables, and confirms. A file that
// is not a readable backup is refused before the question, and nothing is
// restored while an activity is being timed (the restore could remove its
// project). The form closes after every attempt and the main window shows
// the data as it now is.
#pragma once

#include <QDialog>

#include "app/main/dialogs.h"

class QFileDialog;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vorlex {

class TDM;
class TMain;

class TRestoreBackup : public QDialog {
 public:
  TRestoreBackup(TDM& DM, TMain& Main, TDialogs& Dialogs, QWidget* Parent = nullptr);

  void FormShow();
  void RestoreBtnClick();

  QPushButton* RestoreBtn() const { return FRestoreBtn; }
  QLineEdit* DescriptionEdit() const { return FDescriptionEdit; }
  QLineEdit* DateEdit() const { return FDateEdit; }
  QListWidget* TablesListBox() const { return FTablesListBox; }
  // Made at its first use (it lists a folder).
  QFileDialog* RestoreOpenDialog();

  // FormClose: the main window is refreshed. The process's current folder
  // is left as it was: no dialog of the program moves it.
  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The safety backup of every table; false (the user told why) when there
  // is none.
  bool MakeSafetyBackup();
  // Shows the chosen backup and, confirmed, restores it.
  void RestoreChosen(const QString& FileName);

  TDM& FDM;
  TMain& FMain;
  TDialogs& FDialogs;
  QPushButton* FRestoreBtn = nullptr;
  QLineEdit* FDescriptionEdit = nullptr;
  QLineEdit* FDateEdit = nullptr;
  QListWidget* FTablesListBox = nullptr;
  QFileDialog* FRestoreOpenDialog = nullptr;
};

inline constexpr const char* SafetyFolderMissingText =
    "The 'safety' folder does not exist or could not created.";
inline constexpr const char* SafetyBackupDescription = "Safetly Backup";
inline constexpr const char* RestoredText = "The Data has been Restored.";
inline constexpr const char* RestoreFailedText = "The Restore failed.";
inline constexpr const char* NotRestoredText = "You have chosen NOT to Restore.";
inline constexpr const char* RestoreWhileTimingText =
    "You must STOP the current activity before restoring a backup.";
// The question before a restore; the program folder's "safety" folder is
// named between the two parts.
inline constexpr const char* RestoreQuestionHead =
    "Are you sure you wish to 'RESTORE' this backup?\n\nALL CURRENT DATA WILL BE LOST!!\n\n"
    "But...A backup of the current data has been saved to a folder called:\n";
inline constexpr const char* RestoreQuestionTail = "\n\nPress YES to Restore or NO to Quit.";
// A chosen file whose backup header cannot be read; the file is named
// between the two parts.
inline constexpr const char* UnreadableBackupHead = "The file ";
inline constexpr const char* UnreadableBackupTail =
    " cannot be restored: it is not a backup, or it is damaged or cut short.\n\n"
    "Nothing has been changed.";

}  // namespace vorlex
