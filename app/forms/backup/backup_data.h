// TBackupData: writes every table of the database into one backup file the
// user names, and shows the engine's backup log while it runs. The table
// list is shown for information only: a backup always holds every table.
// The backup name is three to ten letters or digits; today's "ddmmyy" is
// proposed.
#pragma once

#include <QDialog>

#include "app/main/dialogs.h"

class QFileDialog;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vorlex {

class TDM;

class TBackupData : public QDialog {
 public:
  // Takes the data module's backup log lines while it is visible.
  TBackupData(TDM& DM, TDialogs& Dialogs, QWidget* Parent = nullptr);
  ~TBackupData() override;
  TBackupData(const TBackupData&) = delete;
  TBackupData& operator=(const TBackupData&) = delete;

  void FormShow();
  void BackupBtnClick();
  void SaveLogBtnClick();
  void CloseBtnClick() { close(); }

  QListWidget* TablesCheckListBox() const { return FTablesCheckListBox; }
  QLineEdit* BackupMaskEdit() const { return FBackupMaskEdit; }
  QLineEdit* DescriptionEdit() const { return FDescriptionEdit; }
  QPlainTextEdit* BackupLogMemo() const { return FBackupLogMemo; }
  QPushButton* BackupBtn() const { return FBackupBtn; }
  QPushButton* SaveLogBtn() const { return FSaveLogBtn; }
  QPushButton* CloseBtn() const { return FCloseBtn; }
  // The file dialogs are made at their first use (each lists a folder).
  QFileDialog* BackupSaveDialog();
  QFileDialog* LogSaveDialog();

  // FormClose. The process's current folder is left as it was: no dialog
  // of the program moves it.
  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  TDM& FDM;
  TDialogs& FDialogs;
  QListWidget* FTablesCheckListBox = nullptr;
  QLineEdit* FBackupMaskEdit = nullptr;
  QLineEdit* FDescriptionEdit = nullptr;
  QPlainTextEdit* FBackupLogMemo = nullptr;
  QPushButton* FBackupBtn = nullptr;
  QPushButton* FSaveLogBtn = nullptr;
  QPushButton* FCloseBtn = nullptr;
  QFileDialog* FBackupSaveDialog = nullptr;
  QFileDialog* FLogSaveDialog = nullptr;
};

inline constexpr const char* BackupSucceededText = "Backup was successful!";
// A name the mask does not accept (fewer than three letters or digits).
inline constexpr const char* BackupNameTooShortText =
    "The backup name must be at least 3 characters long.";

}  // namespace vorlex
