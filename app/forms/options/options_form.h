// TOptions: edits the "Options" keys of the settings file and the one row
// of table settings (the report logo and the next time-sheet number). Save
// posts the row, writes the keys and has the main window apply them at
// once; closing otherwise drops every change.
#pragma once

#include <QDialog>
#include <QSpinBox>

class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vorlex {

class TDBImage;
class TDBSpinBox;
class TDM;
class TMain;

// A spin box whose emptied text becomes EmptyValue when it is left.
class TOptionSpinEdit : public QSpinBox {
 public:
  TOptionSpinEdit(int Minimum, int Maximum, int EmptyValue, QWidget* Parent = nullptr);
  void fixup(QString& Input) const override;

 private:
  int FEmptyValue;
};

class TOptions : public QDialog {
 public:
  // Test Reminder reaches the desktop as the main window's reminders do.
  TOptions(TDM& DM, TMain& Main, QWidget* Parent = nullptr);

  void FormShow();
  void OpenSoundBtnClick();
  void ReminderBtnClick();
  void SaveBtnClick();

  QTabWidget* OptionsPageControl() const { return FOptionsPageControl; }
  QCheckBox* SkinCheckBox() const { return FSkinCheckBox; }
  QCheckBox* StartupCheckBox() const { return FStartupCheckBox; }
  QButtonGroup* MinimiseOption() const { return FMinimiseOption; }
  TDBImage* LogoDBImage() const { return FLogoDBImage; }
  TOptionSpinEdit* MinActivityEdit() const { return FMinActivityEdit; }
  QButtonGroup* ReminderRadioGroup() const { return FReminderRadioGroup; }
  QLineEdit* ReminderEdit() const { return FReminderEdit; }
  QCheckBox* DisplayTextCheckBox() const { return FDisplayTextCheckBox; }
  QCheckBox* PlaySoundCheckBox() const { return FPlaySoundCheckBox; }
  QLineEdit* SoundEdit() const { return FSoundEdit; }
  QPushButton* OpenSoundBtn() const { return FOpenSoundBtn; }
  TOptionSpinEdit* ReminderMinutesEdit() const { return FReminderMinutesEdit; }
  TOptionSpinEdit* DisplaySecsEdit() const { return FDisplaySecsEdit; }
  QPushButton* ReminderBtn() const { return FReminderBtn; }
  TDBSpinBox* InvoiceEdit() const { return FInvoiceEdit; }
  QPushButton* SaveBtn() const { return FSaveBtn; }
  QFileDialog* OptionsOpenDialog() const { return FOptionsOpenDialog; }

  // FormClose: drops an unsaved settings row and closes its query.
  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  QWidget* BuildGeneralTab();
  QWidget* BuildDateTimeTab();
  QWidget* BuildRemindersTab();
  QWidget* BuildInvoiceTab();

  TDM& FDM;
  TMain& FMain;
  QTabWidget* FOptionsPageControl = nullptr;
  QCheckBox* FSkinCheckBox = nullptr;
  QCheckBox* FStartupCheckBox = nullptr;
  QButtonGroup* FMinimiseOption = nullptr;
  TDBImage* FLogoDBImage = nullptr;
  TOptionSpinEdit* FMinActivityEdit = nullptr;
  QButtonGroup* FReminderRadioGroup = nullptr;
  QLineEdit* FReminderEdit = nullptr;
  QCheckBox* FDisplayTextCheckBox = nullptr;
  QCheckBox* FPlaySoundCheckBox = nullptr;
  QLineEdit* FSoundEdit = nullptr;
  QPushButton* FOpenSoundBtn = nullptr;
  TOptionSpinEdit* FReminderMinutesEdit = nullptr;
  TOptionSpinEdit* FDisplaySecsEdit = nullptr;
  QPushButton* FReminderBtn = nullptr;
  TDBSpinBox* FInvoiceEdit = nullptr;
  QPushButton* FSaveBtn = nullptr;
  QFileDialog* FOptionsOpenDialog = nullptr;
};

}  // namespace vorlex
