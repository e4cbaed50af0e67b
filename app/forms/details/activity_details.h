// TActivityDetails: edits or deletes one recorded activity. It shows the
// activity's start and stop (date and time apart, to the second), its hourly
// rate and its notes; Save writes them back with the length in decimal
// hours, Delete removes the activity after asking, and either refreshes the
// main window's notes, summary and list.
#pragma once

#include <QDialog>
#include <string>

class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace vorlex {

class TDialogs;
class TMain;
class TMoneyEdit;

class TActivityDetails : public QDialog {
 public:
  TActivityDetails(TMain& Main, TDialogs& Dialogs, QWidget* Parent = nullptr);

  // The activity to edit (its activityID in decimal), set before showing.
  const std::string& ActivityIDText() const { return FActivityIDText; }
  void SetActivityIDText(const std::string& Value) { FActivityIDText = Value; }

  // Reads the activity into the controls.
  void FormShow();
  void PerHourEditExit();
  void DefaultRateBtnClick();
  void SaveBtnClick();
  void DeleteBtnClick();
  void CancelBtnClick() { reject(); }

  QDateEdit* StartDatePicker() const { return FStartDatePicker; }
  QTimeEdit* StartTimePicker() const { return FStartTimePicker; }
  QDateEdit* StopDatePicker() const { return FStopDatePicker; }
  QTimeEdit* StopTimePicker() const { return FStopTimePicker; }
  QPlainTextEdit* ActivityMemo() const { return FActivityMemo; }
  TMoneyEdit* PerHourEdit() const { return FPerHourEdit; }
  QPushButton* DefaultRateBtn() const { return FDefaultRateBtn; }
  QPushButton* SaveBtn() const { return FSaveBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }
  QPushButton* DeleteBtn() const { return FDeleteBtn; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void RefreshMain();

  TMain& FMain;
  TDialogs& FDialogs;
  std::string FActivityIDText;
  QDateEdit* FStartDatePicker = nullptr;
  QTimeEdit* FStartTimePicker = nullptr;
  QDateEdit* FStopDatePicker = nullptr;
  QTimeEdit* FStopTimePicker = nullptr;
  QPlainTextEdit* FActivityMemo = nullptr;
  TMoneyEdit* FPerHourEdit = nullptr;
  QPushButton* FDefaultRateBtn = nullptr;
  QPushButton* FSaveBtn = nullptr;
  QPushButton* FCancelBtn = nullptr;
  QPushButton* FDeleteBtn = nullptr;
};

}  // namespace vorlex
